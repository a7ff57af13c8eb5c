#include "workspace/RootViewModel.h"

#include "project/StartupWelcomePolicy.h"
#include "store/AppStore.h"
#include "workspace/ShellSession.h"

#include <charconv>

namespace selvarin {

RootRoutingInput RootRoutingInput::of(const AppStore& store, const ShellSession& session) {
    const FocusWorkflowRecord workflow = store.workflow();
    RootRoutingInput input;
    input.focusMode = store.workspace().focusMode;
    input.hasProject = store.project().has_value();
    input.showingFinishCheck = store.review().showingFinishCheck;
    input.simpleInterface = session.state().simpleInterface;
    input.singletonReview = workflow.singletonReview;
    input.destination = workflow.destination;
    input.showsWholePhotos = store.showsWholePhotos();
    input.showingOverviewBoard = store.review().showingOverviewBoard;
    input.showingStartBoard = store.opening().showingStartBoard;
    input.isOpeningProject = store.opening().isOpeningProject;
    input.isFileOperationRunning = store.isFileOperationRunning();
    return input;
}

RootRouting routeRoot(const RootRoutingInput& input) {
    RootRouting routing;
    const bool workspaceLayout = input.destination != LoupeDestination::legacyFloating || input.singletonReview ||
                                 input.showsWholePhotos;
    const RootRouting::MainArea review =
        workspaceLayout ? RootRouting::MainArea::workspaceLayout : RootRouting::MainArea::legacyComparison;
    if (input.focusMode && input.hasProject && !input.showingFinishCheck) {
        routing.arrangement = RootRouting::Arrangement::focusWorkspace;
        routing.header = RootRouting::Header::none;
        routing.mainArea = review;
    } else {
        routing.arrangement = RootRouting::Arrangement::split;
        if (!input.hasProject || input.showingFinishCheck) {
            routing.header = RootRouting::Header::none;
        } else if (input.simpleInterface) {
            routing.header = RootRouting::Header::simpleHeader;
        } else {
            routing.header = input.singletonReview ? RootRouting::Header::none : RootRouting::Header::toolbar;
        }
        if (!input.hasProject) {
            routing.mainArea = RootRouting::MainArea::welcome;
        } else if (input.showingFinishCheck) {
            routing.mainArea = RootRouting::MainArea::finishCheck;
        } else {
            routing.mainArea = review;
        }
    }
    if (input.showingOverviewBoard) {
        routing.overlay = RootRouting::Overlay::overviewBoard;
    } else if (input.showingStartBoard) {
        routing.overlay = RootRouting::Overlay::startBoard;
    } else if (input.isOpeningProject) {
        routing.overlay = RootRouting::Overlay::openingCard;
    } else if (input.isFileOperationRunning) {
        routing.overlay = RootRouting::Overlay::fileOperation;
    }
    routing.arrangementEnabled = !input.isFileOperationRunning;
    return routing;
}

RootViewModel::RootViewModel(AppStore& store, ShellSession& session, ShellOutputSeam& output)
    : store_(store), session_(session), output_(output) {}

RootRouting RootViewModel::routing() const { return routeRoot(RootRoutingInput::of(store_, session_)); }

std::optional<SheetRequest> RootViewModel::sheet() {
    const WorkspaceCommandState& shell = store_.workspace();
    const bool flags[11] = {
        false,  // organisation plan: its own identity
        false,  // output plan: its own identity
        showGettingStarted,
        shell.showingSettings,
        shell.showingHelpCenter,
        store_.faceWork().showingFaceReview,
        shell.showingLightroomSettings,
        false,  // recovery offer: the offer's id
        false,  // migration offer: the offer's id
        store_.fileOperations().showingOperationRecovery,
        store_.comparisonWorkflow().showingSelectionCompletion,
    };
    // Every flag's identity follows its flag, shown or not, so that a sheet
    // that was hidden behind another one comes back as a new presentation.
    const int settings = static_cast<int>(SheetKind::settings);
    const bool settingsWereOn = flagIdentities_[settings].on;
    platform::Uuid flagIDs[11];
    for (int index = 0; index < 11; ++index) flagIDs[index] = flagIdentities_[index].of(flags[index]);
    // The settings opened: an abandoned grouping draft does not survive the reopening.
    if (flags[settings] && !settingsWereOn) refreshGroupingTimeDraft();

    if (const auto plan = output_.organizationPlan())
        return SheetRequest{SheetKind::organizationPlan, organizationIdentity_.of(*plan)};
    if (const auto plan = output_.outputPlan()) return SheetRequest{SheetKind::outputPlan, outputIdentity_.of(*plan)};
    for (const SheetKind kind : {SheetKind::gettingStarted, SheetKind::settings, SheetKind::helpCenter,
                                 SheetKind::faceReview, SheetKind::lightroomSettings}) {
        const int index = static_cast<int>(kind);
        if (flags[index]) return SheetRequest{kind, flagIDs[index]};
    }
    if (const auto& offer = store_.catalogRecoveryOffer()) return SheetRequest{SheetKind::catalogRecovery, offer->id};
    if (const auto& offer = store_.opening().storageMigrationOffer)
        return SheetRequest{SheetKind::storageMigration, offer->id};
    for (const SheetKind kind : {SheetKind::operationRecovery, SheetKind::selectionCompletion}) {
        const int index = static_cast<int>(kind);
        if (flags[index]) return SheetRequest{kind, flagIDs[index]};
    }
    return std::nullopt;
}

void RootViewModel::sheetDismissed(SheetKind kind) {
    switch (kind) {
        case SheetKind::organizationPlan:
            if (output_.organizationPlan()) output_.clearOrganizationPlan();
            break;
        case SheetKind::outputPlan:
            if (output_.outputPlan()) output_.clearOutputPlan();
            if (namingAfterOutput) {
                namingAfterOutput = false;
                settingsTab = kOutputSettingsTab;
                store_.setShowingSettings(true);
            }
            break;
        case SheetKind::gettingStarted: showGettingStarted = false; break;
        case SheetKind::settings:
            store_.setShowingSettings(false);
            if (outputAfterSettings) {
                outputAfterSettings = false;
                output_.prepareOutput();
            }
            break;
        case SheetKind::helpCenter:
            store_.setShowingHelpCenter(false);
            break;
        case SheetKind::faceReview:
            // The face review closes itself through the store when it is plugged in.
            break;
        case SheetKind::lightroomSettings:
            store_.setShowingLightroomSettings(false);
            break;
        case SheetKind::catalogRecovery:
            if (store_.catalogRecoveryOffer()) store_.setCatalogRecoveryOffer(std::nullopt);
            break;
        case SheetKind::storageMigration:
            if (store_.opening().storageMigrationOffer) store_.dismissStorageMigrationOffer();
            break;
        case SheetKind::operationRecovery:
            store_.setShowingOperationRecovery(false);
            break;
        case SheetKind::selectionCompletion:
            if (store_.comparisonWorkflow().showingSelectionCompletion) store_.setShowingSelectionCompletion(false);
            break;
    }
}

std::optional<std::string> RootViewModel::errorAlert() const { return store_.save().errorMessage; }

void RootViewModel::acknowledgeError() {
    if (store_.save().errorMessage) store_.setErrorMessage(std::nullopt);
}

std::optional<RecentProjectAlert> RootViewModel::recentProjectAlert() const {
    return store_.opening().recentProjectAlert;
}

void RootViewModel::answerRecentProjectAlert(RecentProjectAnswer answer) {
    const std::optional<RecentProjectAlert> alert = store_.opening().recentProjectAlert;
    if (!alert) return;
    store_.dismissRecentProjectAlert();
    switch (answer) {
        case RecentProjectAnswer::chooseAgain: store_.reauthorizeProject(alert->entry); break;
        case RecentProjectAnswer::cancel: break;
        case RecentProjectAnswer::retry: store_.openRecentProject(alert->entry); break;
    }
}

bool RootViewModel::showsRegroupConfirmation() const { return store_.groupEdit().showingRegroupConfirmation; }

void RootViewModel::confirmRegroup() {
    store_.setShowingRegroupConfirmation(false);
    store_.confirmRegroup();
}

void RootViewModel::cancelRegroup() { store_.setShowingRegroupConfirmation(false); }

void RootViewModel::closeCompletion() { store_.setShowingSelectionCompletion(false); }

void RootViewModel::closeCompletionShowingBoard() {
    store_.setShowingSelectionCompletion(false);
    store_.setShowingOverviewBoard(true);
}

std::string RootViewModel::openingDetail() const { return store_.opening().openingDetail; }

void RootViewModel::appeared() {
    if (evaluatedGettingStarted) return;
    evaluatedGettingStarted = true;
    const auto& defaults = store_.persistence().services().defaults;
    if (!defaults) return;
    const bool priorWork = store_.project().has_value() || !store_.opening().recentProjects.empty() ||
                           defaults->dataValue(kAgentFolderBookmarkKey).has_value();
    showGettingStarted = StartupWelcomePolicy::consume(*defaults, priorWork);
}

void RootViewModel::applicationWillTerminate() { session_.keepInspectionPositionsAtTermination(); }

void RootViewModel::refreshGroupingTimeDraft() {
    // "%g" whatever locale the interface runs in.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, store_.displaySettings().timeWindowSeconds,
                                   std::chars_format::general, 6);
    groupingTimeDraft.assign(text, end.ptr);
    groupingTimeError.reset();
}

}  // namespace selvarin
