// The sheets the root view presents over the window: the one its model asks
// for made (the settings sheet kept between opens), kept up while the same
// is asked, refreshed in place, closed and replaced when the request changes.
#include "ui/shell/RootView.h"

#include "agent/store/AgentLink.h"
#include "output/OperationRecoverySheetModel.h"
#include "output/store/FileOperations.h"
#include "store/images/ImageWork.h"
#include "store/opening/ProjectOpening.h"
#include "store/recovery/RecordRecovery.h"
#include "ui/sheets/CatalogRecoverySheet.h"
#include "ui/sheets/OperationRecoverySheet.h"
#include "ui/sheets/ScreenFaultSheet.h"
#include "ui/sheets/SelectionCompletionSheet.h"
#include "ui/sheets/OrganizationSheet.h"
#include "ui/sheets/OutputSheet.h"
#include "ui/widgets/QtStrings.h"
#include "ui/shell/WelcomeTerminationMarker.h"
#include "ui/agent/GroupingAssistanceView.h"
#include "help/HelpLibrary.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "help/store/HelpDesk.h"
#include "ui/help/GettingStartedSheet.h"
#include "ui/help/HelpCenterSheet.h"
#include "ui/help/HelpShellSeam.h"
#include "workspace/sheets/GettingStartedGuideModel.h"
#include "workspace/sheets/GettingStartedGuideSource.h"
#include "faces/store/FaceReview.h"
#include "faces/FaceReviewAnalysis.h"
#include "imaging/ImageCache.h"
#include "store/browse/BrowseSettings.h"
#include "ui/faces/FaceReviewAgentLinkMenu.h"
#include "ui/faces/FaceReviewSheet.h"
#include "ui/storage/ExternalStorageSettingsView.h"
#include "ui/storage/StorageMigrationSheet.h"
#include "ui/lightroom/LightroomLinkSettingsView.h"
#include "ui/lightroom/LightroomSettingsSheet.h"
#include "workspace/sheets/CatalogRecoverySheetModel.h"
#include "workspace/sheets/OrganizationSheetModel.h"
#include "workspace/sheets/OutputSheetModel.h"
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/simple/SimpleWorkspaceContext.h"
#include "ui/lightroom/LightroomSyncStatusPanel.h"

#include <QDialog>

namespace selvarin::ui {

// Compares the model's request with presented_, the one the current sheet was made for. An equal
// request refreshes the sheet in place, none on both sides does nothing, and anything else takes
// the old sheet down before making the new one. The two requests are compared whole, so a request
// of the same kind with different content also replaces the sheet.
void RootView::refreshSheet() {
    const std::optional<SheetRequest> wanted = model_->sheet();
    // The same sheet stays up as it is; the report sheet follows the store's list.
    if (wanted && presented_ && *wanted == *presented_) {
        // qobject_cast gives null both for a sheet of another class and for an emptied sheet_, so
        // these lines need no check of their own. Kinds without a line here, such as settings, are
        // left as they are.
        if (auto* reports = qobject_cast<OperationRecoverySheet*>(sheet_.data())) reports->refresh();
        if (auto* output = qobject_cast<OutputSheet*>(sheet_.data())) output->refresh();
        if (auto* guide = qobject_cast<GettingStartedSheet*>(sheet_.data())) guide->refresh();
        if (auto* help = qobject_cast<HelpCenterSheet*>(sheet_.data())) help->refresh();
        if (auto* faces = qobject_cast<FaceReviewSheet*>(sheet_.data())) faces->refresh();
        return;
    }
    if (!wanted && !presented_) return;
    // sheet_ empties itself when the dialog is destroyed by other means. This block is then
    // skipped, the model is told of no dismissal, and the reset further down drops the leftover
    // request.
    if (sheet_) {
        QDialog* old = sheet_;
        // Must come before close(): closing a visible dialog emits finished, and the handler
        // connected below would then dismiss the sheet and call refresh() from the middle of this
        // replacement.
        old->disconnect(this);
        old->close();
        sheet_ = nullptr;
        letSheetGo(old);
        // Copied out first, because the reset on the next line destroys the request that holds it.
        const SheetKind kind = presented_->kind;
        presented_.reset();
        // A newer sheet of the same kind replaces the old one without closing what it shows.
        if (!wanted || wanted->kind != kind) model_->sheetDismissed(kind);
    }
    presented_.reset();
    if (!wanted) return;
    QDialog* dialog = makeSheet(*wanted);
    presented_ = std::make_unique<SheetRequest>(*wanted);
    // The request and the dialog are both recorded before open(), so a refresh arriving while the
    // sheet opens finds an equal request and does not make a second dialog.
    sheet_ = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    const SheetKind kind = wanted->kind;
    // A kept sheet was watched at its earlier opens.
    disconnect(dialog, &QDialog::finished, this, nullptr);
    // The path for a sheet that finishes by itself, such as when the user closes it. The view's
    // own state is cleared first, then the model is told, and refresh() comes last so that the
    // model's next answer already counts the dismissal. If that answer is another sheet, it is
    // opened from here.
    connect(dialog, &QDialog::finished, this, [this, dialog, kind](int) {
        // Ignores a dialog that is no longer the current one, so a late finish cannot clear the
        // state of its successor.
        if (sheet_ != dialog) return;
        sheet_ = nullptr;
        presented_.reset();
        // The dialog is still emitting finished at this point, so it has to outlive this call.
        letSheetGo(dialog);
        model_->sheetDismissed(kind);
        refresh();
    });
    // open() returns at once instead of running its own event loop; the outcome arrives through
    // finished.
    dialog->open();
}

// Builds the sheet on the first call and returns the same one afterwards, until it is deleted and
// keptSettings_ goes null. The views are fixed when it is built, so a later change of
// settingsViews_ does not reach a sheet that already exists.
SettingsSheet* RootView::keptSettingsSheet() {
    if (keptSettings_) return keptSettings_;
    // A copy, so the defaults filled in below do not stick in settingsViews_ and are chosen afresh
    // at the next build.
    SettingsSheetViews views = settingsViews_;
    if (!views.externalStorage)
        views.externalStorage = [this](QWidget* parent) -> QWidget* {
            return new ExternalStorageSettingsView(store_.core, store_.core, store_.recovery,
                                                   store_.storageSwitching, parent);
        };
    // Without a link and without a supplied view the slot stays empty. The lambda reads lightroom_
    // when it runs, not when it is made, so the link must still be set then.
    if (!views.lightroomLink && lightroom_)
        views.lightroomLink = [this](QWidget* parent) -> QWidget* {
            return new LightroomLinkSettingsView(*lightroom_, parent);
        };
    if (!views.externalDataMode) views.externalDataMode = [this] { return output_.externalDataMode(); };
    // The lambdas below capture the slice this refers to, not a local object, so they stay valid
    // for as long as the kept sheet lives after this function returns.
    FileOperations& files = store_.fileOperationsSlice;
    keptSettings_ = new SettingsSheet(
        SettingsSheet::Parts{
            store_.core,
            SettingsSheetSlices{store_.core, store_.display, store_.groups, store_.staged, store_.inspection,
                                store_.commands, store_.viewEdits, store_.navigation},
            SettingsSheetDrafts{model_->settingsTab, model_->groupingTimeDraft, model_->groupingTimeError,
                                model_->outputAfterSettings},
            SettingsFileActions{[this] { output_.prepareOrganization(); },
                                [&files] { files.createPortableRecords(); },
                                [&files] { files.openSelectedInFinder(); }},
            session_, files.external(), std::move(views)},
        this);
    // Parked straight after building, so a sheet built ahead of its first use and one built on
    // demand start alike; makeSheet brings either up with reopen().
    keptSettings_->park();
    return keptSettings_;
}

// Never returns null, because refreshSheet uses the result unchecked. When what a sheet needs is
// absent, a ScreenFaultSheet takes its place. Apart from the kept settings sheet, each call makes
// a new dialog.
QDialog* RootView::makeSheet(const SheetRequest& request) {
    switch (request.kind) {
        case SheetKind::organizationPlan:
            return new OrganizationSheet(std::make_unique<OrganizationSheetModel>(output_), this);
        case SheetKind::outputPlan:
            return new OutputSheet(
                std::make_unique<OutputSheetModel>(store_.core, output_, store_.inspection,
                                                   model_->namingAfterOutput), this);
        case SheetKind::gettingStarted: return makeGettingStartedSheet();
        // The same object comes back at every opening, which is why refreshSheet drops the earlier
        // finished connection before adding its own.
        case SheetKind::settings: {
            SettingsSheet* sheet = keptSettingsSheet();
            sheet->reopen();
            return sheet;
        }
        case SheetKind::helpCenter: return makeHelpCenterSheet();
        case SheetKind::faceReview: return makeFaceReviewSheet();
        case SheetKind::lightroomSettings:
            if (lightroom_) return new LightroomSettingsSheet(*lightroom_, this);
            return new ScreenFaultSheet(QStringLiteral("Lightroom連携"), "sheet.lightroomSettings", this);
        case SheetKind::catalogRecovery:
            // The offer is looked up when the sheet is made, so a request whose offer has gone in
            // the meantime ends in the fault sheet instead of reading an empty optional.
            if (const auto& offer = store_.recovery.state().catalogRecoveryOffer)
                return new CatalogRecoverySheet(std::make_unique<CatalogRecoverySheetModel>(store_.recovery, *offer),
                                                this);
            return new ScreenFaultSheet(QStringLiteral("保存記録の復旧確認"), "sheet.catalogRecovery", this);
        case SheetKind::storageMigration:
            if (const auto& offer = store_.opening.state().storageMigrationOffer)
                return new StorageMigrationSheet(
                    std::make_unique<StorageMigrationSheetModel>(store_.opening, store_.storageSwitching, *offer), this);
            return new ScreenFaultSheet(QStringLiteral("保存記録の取り込み"), "sheet.storageMigration", this);
        case SheetKind::operationRecovery:
            return new OperationRecoverySheet(std::make_unique<OperationRecoverySheetModel>(store_.core,
                    output_, store_.fileOperationsSlice.external()), this);
        case SheetKind::selectionCompletion: return new SelectionCompletionSheet(*model_, this);
    }
    // The switch has no default, so a kind without a case lands here and gets a fault sheet with
    // an empty title.
    return new ScreenFaultSheet(QString(), "sheet.unknown", this);
}

QDialog* RootView::makeGettingStartedSheet() {
    // Made once and shared by every later guide sheet. Its lambdas look up simpleContext_ when
    // called.
    if (!helpOpener_) {
        helpOpener_ = std::make_shared<GettingStartedHelpOpener>();
        helpOpener_->canOpenHelpCenter = [this] { return simpleContext_->canOpenHelpCenter(); };
        helpOpener_->open = [this](HelpTopic topic) { simpleContext_->openHelp(topic); };
    }
    GettingStartedSheetServices services;
    services.inputs = [this] { return gettingStarted_->inputs(); };
    services.begin = [this](GettingStartedAction action, const std::function<void()>& close) {
        gettingStarted_->begin(action, close);
    };
    services.unavailable = [this](GettingStartedAction action) { return gettingStarted_->unavailable(action); };
    // Does not close the dialog directly: it clears the model's flag, and the refresh then finds
    // the request changed and lets refreshSheet take the sheet down.
    services.close = [this] {
        model_->showGettingStarted = false;
        refresh();
    };
    services.mainQueue = &mainQueue_;
    services.helpOpener = helpOpener_;
    auto* sheet = new GettingStartedSheet(std::move(services), this);
    // quitRequest_ is read when the user asks, so one set after the sheet was made still counts;
    // with none set, nothing happens.
    WelcomeTerminationMarker::attach(*sheet, [this] { if (quitRequest_) quitRequest_(); });
    return sheet;
}

QDialog* RootView::makeHelpCenterSheet() {
    HelpDesk* desk = helpSeam_->desk();
    if (!desk) {
        // Without the store's help desk there is nothing to show: the sheet closes at once.
        session_.setShowingHelpCenter(false);
        // A bare dialog, since refreshSheet needs something to open even here.
        return new QDialog(this);
    }
    // The sources are callbacks, not values, so an open help centre can ask again and get the
    // store's present state, including no project ID once the project is closed.
    HelpStatusSources sources;
    sources.state = [this] {
        return HelpDiagnosticsState{store_.core.saveStatus(), store_.core.hasExplicitDecisions()};
    };
    sources.openProjectID = [this]() -> std::optional<platform::Uuid> {
        if (!store_.core.project()) return std::nullopt;
        return store_.core.project()->projectID;
    };
    sources.lightroom = [this] {
        const LightroomSyncAssessment assessment = simpleContext_->lightroom().lightroomSyncAssessment();
        return std::make_pair(assessment.title, assessment.detail);
    };
    // The link is captured as it is now, so this sheet keeps it even if lightroom_ changes later,
    // and the link must outlive the sheet.
    if (lightroom::LightroomLink* link = lightroom_)
        sources.lightroomPanel = [link](QWidget* parent) { return new LightroomSyncStatusPanel(*link, parent); };
    // The initial topic is read once, here; a later change of it does not pass through this call
    // while the sheet stays up.
    auto* sheet = new HelpCenterSheet(*desk, HelpLibrary(desk->resources()), store_.commands.state().helpInitialTopic,
                                      std::move(sources), this);
    if (const AgentLink* agent = agent_) {
        sheet->setGroupingPage([this, agent](QWidget* parent) {
            GroupingAssistanceView::Source source;
            source.unavailableReason = [agent] { return agent->groupingAssistanceUnavailableReason(); };
            // Gathers the plan, the project and the agent's switch anew at each call. A null
            // pointer stands for no plan or no open project, so a plan without a project arrives
            // as a plan and null.
            source.content = [this, agent] {
                const auto& plan = agent->state().groupingRepairPlan;
                return GroupingAssistanceContent::make(plan ? &*plan : nullptr,
                                                       store_.core.project() ? &*store_.core.project() : nullptr,
                                                       agent->linkSwitch().agentEnabled(),
                                                       agent->groupingAssistanceUnavailableReason());
            };
            return new GroupingAssistanceView(std::move(source), parent);
        });
    }
    WelcomeTerminationMarker::attach(*sheet, [this] { if (quitRequest_) quitRequest_(); });
    return sheet;
}

QDialog* RootView::makeFaceReviewSheet() {
    ImageWork& images = store_.images;
    FaceReviewSheetServices services{&store_.browse, &images.imageCache().decodeQueue(), &mainQueue_,
                                     FaceReviewPixelServices{store_.core.environment().persistence.access,
                                                             FaceReviewAnalysis::previewsFrom(images.imageCache())}};
    std::unique_ptr<FaceReviewAgentMenu> agent;
    // Decided when the sheet is made: without an agent the menu stays null, and an agent set later
    // is picked up by the next face review sheet.
    if (agent_) agent = std::make_unique<FaceReviewAgentLinkMenu>(*agent_);
    return new FaceReviewSheet(
        FaceReviewSheetSlices{store_.core, store_.faceReviewSlice, store_.decisions, store_.navigation, nullptr},
        std::move(services), std::move(agent), this);
}

}  // namespace selvarin::ui
