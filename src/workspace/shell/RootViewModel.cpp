/*
 * Turns store state into what the main window shows and carries the user's answers back to the
 * store. For the layout, RootRoutingInput::of takes a snapshot and routeRoot judges it without
 * touching the store. Sheets run as a loop: sheet() picks the first request in SheetKind order,
 * and sheetDismissed() clears the state behind it so that a later call can move on to the next.
 * sheet() is not a pure read: it updates the remembered identities and may refill the grouping
 * draft, so it has to be called again after the store changes.
 */
#include "workspace/shell/RootViewModel.h"
#include "platform/PreferenceStore.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include "project/StartupWelcomePolicy.h"
#include "store/links/FaceReviewControls.h"
#include "store/links/KeepCopyControls.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/browse/BrowseSettings.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/groups/GroupEdits.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "store/recovery/RecordRecovery.h"
#include "workspace/shell/ShellSession.h"

#include <charconv>

namespace selvarin {

RootRoutingInput RootRoutingInput::of(const RootViewSlices& store, const ShellSession& session) {
    const FocusWorkflowRecord& workflow = store.core.workflowInForce();
    RootRoutingInput input;
    input.focusMode = store.commands.state().focusMode;
    input.hasProject = store.core.project().has_value();
    input.showingFinishCheck = store.navigation.state().showingFinishCheck;
    input.simpleInterface = session.state().simpleInterface;
    input.singletonReview = workflow.singletonReview;
    input.destination = workflow.destination;
    input.showsWholePhotos = store.navigation.showsWholePhotos();
    input.showingOverviewBoard = store.navigation.state().showingOverviewBoard;
    input.showingStartBoard = store.opening.state().showingStartBoard;
    input.isOpeningProject = store.core.openRequest().isOpeningProject;
    input.isFileOperationRunning = store.core.isFileOperationRunning();
    return input;
}

RootRouting routeRoot(const RootRoutingInput& input) {
    RootRouting routing;
    // One condition is enough for the workspace layout. The legacy comparison needs all three to
    // fail: a legacyFloating destination, no singleton review and no whole photos.
    const bool workspaceLayout = input.destination != LoupeDestination::legacyFloating || input.singletonReview ||
                                 input.showsWholePhotos;
    const RootRouting::MainArea review =
        workspaceLayout ? RootRouting::MainArea::workspaceLayout : RootRouting::MainArea::legacyComparison;
    // Without a project, or during the finish check, focus mode gives way to the split
    // arrangement, because only that branch can show the welcome and finish check areas. The
    // focusMode flag itself is untouched, so the focus view returns once the check ends.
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
            // Singleton review hides the header only here. The simple interface is tested earlier
            // and keeps its own header even during singleton review.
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
    // The overlay is chosen apart from the arrangement, and the first match wins. With the start
    // board up while a project is opening, the result is startBoard and the opening card stays
    // hidden.
    if (input.showingOverviewBoard) {
        routing.overlay = RootRouting::Overlay::overviewBoard;
    } else if (input.showingStartBoard) {
        routing.overlay = RootRouting::Overlay::startBoard;
    } else if (input.isOpeningProject) {
        routing.overlay = RootRouting::Overlay::openingCard;
    } else if (input.isFileOperationRunning) {
        routing.overlay = RootRouting::Overlay::fileOperation;
    }
    // Follows the operation, not the overlay: if the overview board is up while a file operation
    // runs, the overlay is overviewBoard, yet the arrangement is still disabled.
    routing.arrangementEnabled = !input.isFileOperationRunning;
    return routing;
}

RootViewModel::RootViewModel(const RootViewSlices& store, ShellSession& session)
    : store_(store), session_(session) {}

RootRouting RootViewModel::routing() const { return routeRoot(RootRoutingInput::of(store_, session_)); }

std::optional<SheetRequest> RootViewModel::sheet() {
    const WorkspaceCommandState& shell = store_.commands.state();
    // Indexed by the numeric value of SheetKind, so the entries must keep the enum's order;
    // settings, for example, is 3. The false entries only hold the places of sheets identified in
    // another way. A new kind needs an entry here and a larger size in flagIDs, the loop below and
    // flagIdentities_.
    const bool flags[11] = {
        false,  // organisation plan: its own identity
        false,  // output plan: its own identity
        showGettingStarted,
        shell.showingSettings,
        shell.showingHelpCenter,
        store_.navigation.state().showingFaceReview,
        shell.showingLightroomSettings,
        false,  // recovery offer: the offer's id
        false,  // migration offer: the offer's id
        store_.fileOperations.state().showingOperationRecovery,
        store_.comparison.state().showingSelectionCompletion,
    };
    // Every flag's identity follows its flag, shown or not, so that a sheet
    // that was hidden behind another one comes back as a new presentation.
    const int settings = static_cast<int>(SheetKind::settings);
    // Read before the loop, which overwrites the remembered state; afterwards the change from off
    // to on could no longer be seen.
    const bool settingsWereOn = flagIdentities_[settings].on;
    platform::Uuid flagIDs[11];
    // Changes are noticed only at these calls. A flag seen on, off and on again gets a new
    // identity the second time; one that went off and on between two calls keeps the old one.
    for (int index = 0; index < 11; ++index) flagIDs[index] = flagIdentities_[index].of(flags[index]);
    // The settings opened: an abandoned grouping draft does not survive the reopening.
    if (flags[settings] && !settingsWereOn) refreshGroupingTimeDraft();

    const FileOperationState& files = store_.fileOperations.state();
    // Plans are compared by value, so publishing an equal plan again keeps the identity and leaves
    // the sheet up, while a different plan gets a new one.
    if (const auto& plan = files.organizationPlan)
        return SheetRequest{SheetKind::organizationPlan, organizationIdentity_.of(*plan)};
    if (const auto& plan = files.outputPlan) return SheetRequest{SheetKind::outputPlan, outputIdentity_.of(*plan)};
    for (const SheetKind kind : {SheetKind::gettingStarted, SheetKind::settings, SheetKind::helpCenter,
                                 SheetKind::faceReview, SheetKind::lightroomSettings}) {
        const int index = static_cast<int>(kind);
        if (flags[index]) return SheetRequest{kind, flagIDs[index]};
    }
    if (const auto& offer = store_.recovery.state().catalogRecoveryOffer)
        return SheetRequest{SheetKind::catalogRecovery, offer->id};
    if (const auto& offer = store_.opening.state().storageMigrationOffer)
        return SheetRequest{SheetKind::storageMigration, offer->id};
    // Kept apart from the loop above because the two offers rank between the groups; merging the
    // loops would break the SheetKind order.
    for (const SheetKind kind : {SheetKind::operationRecovery, SheetKind::selectionCompletion}) {
        const int index = static_cast<int>(kind);
        if (flags[index]) return SheetRequest{kind, flagIDs[index]};
    }
    return std::nullopt;
}

void RootViewModel::sheetDismissed(SheetKind kind) {
    switch (kind) {
        case SheetKind::organizationPlan:
            if (store_.fileOperations.state().organizationPlan) store_.fileOperations.clearOrganizationPlan();
            break;
        case SheetKind::outputPlan:
            if (store_.fileOperations.state().outputPlan) store_.fileOperations.clearOutputPlan();
            // Outside the plan test, so the hand-over runs even if the plan was already cleared.
            // The request is lowered first and so is served once, and the tab is chosen before the
            // settings open.
            if (namingAfterOutput) {
                namingAfterOutput = false;
                settingsTab = kOutputSettingsTab;
                store_.commands.setShowingSettings(true);
            }
            break;
        case SheetKind::gettingStarted: showGettingStarted = false; break;
        case SheetKind::settings:
            store_.commands.setShowingSettings(false);
            // The settings flag is already off here, and the request is lowered before the output
            // is prepared, so one request prepares it once.
            if (outputAfterSettings) {
                outputAfterSettings = false;
                store_.fileOperations.prepareOutput();
            }
            break;
        case SheetKind::helpCenter:
            store_.commands.setShowingHelpCenter(false);
            break;
        case SheetKind::faceReview:
            store_.faceReview.closeFaceReview();
            break;
        case SheetKind::lightroomSettings:
            store_.commands.setShowingLightroomSettings(false);
            break;
        case SheetKind::catalogRecovery:
            if (store_.recovery.state().catalogRecoveryOffer) store_.recovery.setCatalogRecoveryOffer(std::nullopt);
            break;
        case SheetKind::storageMigration:
            if (store_.opening.state().storageMigrationOffer) store_.opening.dismissStorageMigrationOffer();
            break;
        case SheetKind::operationRecovery:
            store_.fileOperations.setShowingOperationRecovery(false);
            break;
        case SheetKind::selectionCompletion:
            if (store_.comparison.state().showingSelectionCompletion)
                store_.comparison.setShowingSelectionCompletion(false);
            break;
    }
}

std::optional<std::string> RootViewModel::errorAlert() const { return store_.core.save().errorMessage; }

void RootViewModel::acknowledgeError() {
    if (store_.core.save().errorMessage) store_.core.setErrorMessage(std::nullopt);
}

std::optional<RecentProjectAlert> RootViewModel::recentProjectAlert() const {
    return store_.opening.state().recentProjectAlert;
}

void RootViewModel::answerRecentProjectAlert(RecentProjectAnswer answer) {
    // A copy, because the entry is still needed after the alert is dismissed below. Dismissing
    // comes before the answer is carried out, so that a new alert raised by another attempt is not
    // wiped; cancel does nothing more.
    const std::optional<RecentProjectAlert> alert = store_.opening.state().recentProjectAlert;
    if (!alert) return;
    store_.opening.dismissRecentProjectAlert();
    switch (answer) {
        case RecentProjectAnswer::chooseAgain: store_.opening.reauthorizeProject(alert->entry); break;
        case RecentProjectAnswer::cancel: break;
        case RecentProjectAnswer::retry: store_.opening.openRecentProject(alert->entry); break;
    }
}

bool RootViewModel::showsRegroupConfirmation() const { return store_.groups.state().showingRegroupConfirmation; }

void RootViewModel::confirmRegroup() {
    // The question is taken down before the regroup starts; cancelling lowers the same flag and
    // starts nothing.
    store_.groups.setShowingRegroupConfirmation(false);
    store_.groups.confirmRegroup();
}

void RootViewModel::cancelRegroup() { store_.groups.setShowingRegroupConfirmation(false); }

void RootViewModel::closeCompletion() { store_.comparison.setShowingSelectionCompletion(false); }

void RootViewModel::closeCompletionShowingBoard() {
    store_.comparison.setShowingSelectionCompletion(false);
    // The completion flag has just been lowered, so no modal is reported. The result is ignored:
    // the completion sheet closes even when the rule keeps the board shut.
    showOverviewBoard({store_.core, store_.commands, store_.navigation, store_.opening, store_.browse}, false);
}

std::string RootViewModel::openingDetail() const { return store_.opening.state().openingDetail; }

void RootViewModel::appeared() {
    if (evaluatedGettingStarted) return;
    // Set before the preferences are looked up, so the single evaluation is used up even when
    // there are none.
    evaluatedGettingStarted = true;
    const auto& defaults = store_.core.environment().persistence.defaults;
    if (!defaults) return;
    // Any one sign counts as prior work: with no project and no recent projects, a stored bookmark
    // alone makes this true.
    const bool priorWork = store_.core.project().has_value() || !store_.opening.state().recentProjects.empty() ||
                           defaults->dataValue(kAgentFolderBookmarkKey).has_value();
    showGettingStarted = StartupWelcomePolicy::consume(*defaults, priorWork);
}

void RootViewModel::applicationWillTerminate() { session_.keepInspectionPositionsAtTermination(); }

void RootViewModel::refreshGroupingTimeDraft() {
    // "%g" whatever locale the interface runs in.
    char text[64];
    // std::to_chars ignores the locale but writes no terminator, so the text is cut at the
    // returned end. Six significant digits turn 1.234567 into "1.23457", and such text fits easily
    // in 64 characters.
    const auto end = std::to_chars(text, text + sizeof text, store_.core.displaySettings().timeWindowSeconds,
                                   std::chars_format::general, 6);
    groupingTimeDraft.assign(text, end.ptr);
    groupingTimeError.reset();
}

}  // namespace selvarin
