/*
 * Turns command tokens into calls on the store's review, display and inspection parts. Keys enter
 * through workflowKeyboardCommand, which tests guard, workspace and timestamp; menu items enter
 * through workflowMenuCommand, which sends a key equivalent the same way. Both end in
 * workflowCommand, which checks the workspace again, handles the tokens common to all pages and
 * passes the rest to runInspectionCommand or runComparisonCommand, depending on whether the
 * workflow in force is a singleton review. A token that no branch knows falls through without
 * effect.
 */
#include "store/commands/WorkspaceCommands.h"

#include "platform/MainQueue.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"

#include <charconv>
#include <limits>

namespace selvarin {

namespace {

// A decimal integer token: an optional sign and decimal digits, nothing else,
// within range.
std::optional<std::int64_t> integerToken(const std::string& token) {
    if (token.empty()) return std::nullopt;
    const char* begin = token.data();
    const char* end = token.data() + token.size();
    // from_chars accepts a leading minus but no plus, so the plus is skipped by hand; a lone "+"
    // then ends at the next test.
    if (*begin == '+') ++begin;
    if (begin == end) return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Parsing stops at the first foreign character, so "12a" yields 12 with `stop` short of the
    // end and is refused here.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The inspection and comparison branches share these four tests, so an alias added here takes
// effect on both kinds of page.
bool isKeep(const std::string& t) { return t == "pick" || t == "p" || t == "k"; }
bool isReject(const std::string& t) { return t == "reject" || t == "x"; }
bool isHold(const std::string& t) { return t == "hold" || t == "h"; }
bool isUnreviewed(const std::string& t) { return t == "unreviewed" || t == "u"; }

}  // namespace

WorkspaceCommands::WorkspaceCommands(StoreCore& core, Slices slices)
    : core_(core),
      comparison_(slices.comparison),
      staged_(slices.staged),
      decisions_(slices.decisions),
      display_(slices.display),
      navigation_(slices.navigation),
      opening_(slices.opening),
      inspection_(slices.inspection) {
    loadWorkspacePreferences();
}

// Part of the answer lives in the navigation and opening states. Modal windows and sheets are not
// covered; workflowCommand asks the input link about those separately.
bool WorkspaceCommands::workspaceKeyboardAvailable() const {
    return !core_.isFileOperationRunning() && !core_.openRequest().isOpeningProject &&
           !state_.showingHelpCenter && !state_.showingSettings && !state_.showingLightroomSettings &&
           !state_.showingSaveHealth && !state_.showingReviewGuide && !navigation_.state().showingFinishCheck &&
           !navigation_.state().showingOverviewBoard && !navigation_.state().showingFaceReview &&
           !opening_.state().showingStartBoard;
}

// Less strict than workspaceKeyboardAvailable: the start board, the finish check and the overview
// board, for instance, do not by themselves keep the help centre from opening.
bool WorkspaceCommands::canOpenHelpCenter() const {
    if (core_.isFileOperationRunning() || core_.openRequest().isOpeningProject || state_.showingSettings ||
        state_.showingLightroomSettings)
        return false;
    return !core_.links().input().hasModalWindowOrSheet();
}

bool WorkspaceCommands::workflowKeyboardCommand(const std::string& token, const WorkflowKeyEvent& event) {
    core_.environment().mainQueue->assertMainThread("WorkspaceCommands::workflowKeyboardCommand");
    if (!event.allowedByInputGuard || !workspaceKeyboardAvailable()) {
        state_.lastWorkflowKeyboardOutcome = keyboard_outcome::kBlocked;
        return false;
    }
    // A zero timestamp skips the staleness test. Otherwise the page must be no newer than the key:
    // with a presentation stamp of 120, a key at 119 is stale and one at 120 runs.
    if (event.timestamp == 0 || core_.presentation().presentationStamp <= event.timestamp) {
        // Accepted means handed on, not carried out: workflowCommand can still refuse, for example
        // under a modal window, and the key is swallowed all the same.
        state_.lastWorkflowKeyboardOutcome = keyboard_outcome::kAccepted;
        workflowCommand(token);
        return true;
    }
    // Pressed before the page now on screen appeared: the key goes on to the
    // normal key handling and is never run later.
    state_.lastWorkflowKeyboardOutcome = keyboard_outcome::kStale;
    return false;
}

void WorkspaceCommands::workflowMenuCommand(const std::string& token) {
    if (!core_.links().input().isMenuTracking()) {
        if (const auto event = core_.links().input().currentKeyDownEvent()) {
            // A key equivalent obeys the same guard and staleness test as a key.
            workflowKeyboardCommand(token, *event);
            // Returns whatever the outcome, so a blocked or stale key equivalent is not run by the
            // direct call below.
            return;
        }
    }
    workflowCommand(token);
}

void WorkspaceCommands::workflowCommand(const std::string& token) {
    core_.environment().mainQueue->assertMainThread("WorkspaceCommands::workflowCommand");
    if (core_.links().input().hasModalWindowOrSheet()) return;
    // Repeated here because a menu item chosen without a key has not passed the keyboard entry's
    // test.
    if (!workspaceKeyboardAvailable()) return;
    // Escape undoes one thing per press, and the order of the tests sets the priority: a running
    // output preparation first, then staged explicit decisions, then the focus mode.
    if (token == "escape" && core_.links().outputLink().isPreparingOutput()) {
        core_.links().outputLink().cancelOutputPreparation(true);
        return;
    }
    if (token == "escape" && core_.hasExplicitDecisions()) {
        staged_.cancelExplicitDecisions();
        return;
    }
    if (token == "decision-mode") {
        staged_.changeExplicitDecisionMode(!core_.view().viewExplicitBatchMode, false);
        return;
    }
    if (token == "escape") {
        setFocusMode(false);
        return;
    }
    if (token == "z") {
        decisions_.undoReview();
    } else if (token == "redo") {
        decisions_.redoReview();
    } else if (token == "i") {
        display_.cyclePhotoInfoOverlay();
    } else if (token == "fit") {
        display_.updateSettings([](ProjectSettings& settings) { settings.zoom = ZoomLevel::fit; });
    } else if (token == "l") {
        display_.updateSettings([](ProjectSettings& settings) { settings.loupeEnabled = !settings.loupeEnabled; });
        display_.forgetDrawnMarks();
    } else if (token == "space") {
        display_.cycleLoupeMagnification();
    } else if (core_.workflowInForce().singletonReview) {
        // From here the same token can mean different things: "3" toggles a reject on an
        // inspection page but makes a numbered choice on a comparison page.
        runInspectionCommand(token);
    } else {
        runComparisonCommand(token);
    }
}

void WorkspaceCommands::runInspectionCommand(const std::string& token) {
    const std::optional<InspectionBatch> batch = inspection_.inspectionBatch();
    if (!batch) return;
    const FocusWorkflowRecord current = core_.workflow();
    // The loupe lock goes to the session's selected shot, else to the first of the batch; with an
    // empty batch it stays unset and "loupe-lock" does nothing.
    std::optional<platform::Uuid> lockTarget;
    if (current.inspectionSession && current.inspectionSession->selectedShotID) {
        lockTarget = current.inspectionSession->selectedShotID;
    } else if (!batch->shotIDs.empty()) {
        lockTarget = batch->shotIDs.front();
    }

    // Zero stands for the whole visible page here, while the numbers below name single shots from
    // 1.
    if (token == "0") {
        inspection_.rejectVisibleInspectionPage();
        return;
    }
    // Tokens count from 1 and toggleReject from 0, so "3" passes 2. A negative number fails the
    // test and matches nothing further down.
    if (const auto number = integerToken(token); number && *number >= 1) {
        inspection_.toggleReject(*number - 1, false);
        return;
    }
    if (token == "enter") {
        inspection_.commitInspection(false);
    } else if (isKeep(token)) {
        applyInspectionDecisions(inspection_.inspectionDecisionTargets(), {}, "採用");
    } else if (isReject(token)) {
        applyInspectionDecisions({}, inspection_.inspectionDecisionTargets(), "不採用");
    } else if (isHold(token) || isUnreviewed(token)) {
        const ReviewState state = isHold(token) ? ReviewState::hold : ReviewState::unreviewed;
        std::map<platform::Uuid, ReviewState> decisions;
        // applyInspectionDecisions takes only keep and reject sets, so hold and unreviewed build
        // their decision map here.
        for (const auto& shot : inspection_.inspectionDecisionTargets()) decisions[shot] = state;
        inspection_.saveInspectionDecisions(decisions, isHold(token) ? "保留" : "未判定");
    } else if (token == "loupe-lock") {
        if (lockTarget) lockInspection(*lockTarget);
    } else if (token == "left" || token == "right") {
        inspection_.moveInspectionFocus(token == "left" ? -1 : 1);
    } else if (token == "previous" || token == "next") {
        inspection_.moveInspectionPage(token == "previous" ? -1 : 1);
    }
}

void WorkspaceCommands::runComparisonCommand(const std::string& token) {
    if (const auto number = integerToken(token)) {
        // Subtracting 1 from the smallest 64-bit value would overflow, which is undefined for
        // signed integers, so that value is dropped. Zero and negatives are passed on: "0" gives
        // -1.
        if (*number > std::numeric_limits<std::int64_t>::min()) decisions_.numberedChoice(*number - 1);
        return;
    }
    if (token == "enter") {
        if (core_.view().viewBatchMode) {
            // Enter may belong to a text field being edited, so it must not commit the batch then.
            if (core_.links().input().isEditingText()) return;
            decisions_.commitBatch();
        } else {
            decisions_.finishCurrentGroupAsReviewed();
        }
    } else if (isKeep(token)) {
        decisions_.keyboardReview(ReviewState::keep);
    } else if (isReject(token)) {
        decisions_.keyboardReview(ReviewState::reject);
    } else if (isHold(token)) {
        decisions_.keyboardReview(ReviewState::hold);
    } else if (isUnreviewed(token)) {
        decisions_.keyboardReview(ReviewState::unreviewed);
    } else if (token == "left" || token == "right") {
        comparison_.navigateArrow(token == "left" ? -1 : 1);
    } else if (token == "previous" || token == "next") {
        comparison_.moveComparisonPage(token == "previous" ? -1 : 1);
    } else if (token == "loupe-lock") {
        display_.toggleLoupeLock();
    }
}

void WorkspaceCommands::applyInspectionDecisions(const std::set<platform::Uuid>& keep,
                                                 const std::set<platform::Uuid>& reject,
                                        const std::string& label) {
    // Checked before anything is recorded; without it the reject loop, running second, would
    // silently overwrite the keep of a shot in both sets.
    for (const auto& shot : keep)
        if (reject.count(shot)) return;
    std::map<platform::Uuid, ReviewState> decisions;
    for (const auto& shot : keep) decisions[shot] = ReviewState::keep;
    for (const auto& shot : reject) decisions[shot] = ReviewState::reject;
    inspection_.saveInspectionDecisions(decisions, label);
}

void WorkspaceCommands::lockInspection(const platform::Uuid& shotID) {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return;
    // A shot without a representative in the catalog is ignored, since a new position needs that
    // representative's fingerprint.
    const auto representative = catalog->representatives.find(shotID);
    if (representative == catalog->representatives.end()) return;
    auto& positions = core_.inspectionCoordinator().positions;
    if (const auto found = positions.find(shotID); found != positions.end()) {
        // Only the flag flips, so unlocking and locking again keeps the loupe point where it was.
        found->second.locked = !found->second.locked;
    } else {
        positions[shotID] = IndependentLoupePosition{core_.sourceFingerprint(representative->second), {0.5, 0.5}, true,
                                                     IndependentLoupePosition::kCenterSource};
    }
    // The position was edited directly in the coordinator's map, so both paths must come through
    // here to mark it dirty, notify for the shot, publish the change and schedule the draft.
    core_.inspectionCoordinator().dirty = true;
    core_.inspectionCoordinator().notify(shotID);
    core_.markChanged(StoreChange::workspace);
    core_.scheduleInspectionDraft();
}

}  // namespace selvarin
