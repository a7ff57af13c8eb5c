/*
 * Turns short text tokens from keys and menu items into operations on the store. A key press must
 * pass the guard and staleness test in workflowKeyboardCommand, while a menu pick may go straight
 * to workflowCommand. That method settles escape and the blocking states first, then the tokens
 * common to both views, and hands the rest to the inspection or the comparison branch by the
 * workflow's singletonReview flag. The inspection branch works out its target shots from the
 * selection and the visible batch before it saves decisions. A token that no branch knows does
 * nothing.
 */
#include "store/AppStore.h"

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
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over by hand. "+5"
    // gives 5, and a lone "+" leaves nothing to parse and gives no value.
    if (*begin == '+') ++begin;
    if (begin == end) return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Parsing must end exactly at the last character: "12a" stops at the "a" and is refused, and a
    // number too large for 64 bits comes back as an error.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

bool isKeep(const std::string& t) { return t == "pick" || t == "p" || t == "k"; }
bool isReject(const std::string& t) { return t == "reject" || t == "x"; }
bool isHold(const std::string& t) { return t == "hold" || t == "h"; }
bool isUnreviewed(const std::string& t) { return t == "unreviewed" || t == "u"; }

}  // namespace

// One true flag is enough to block. workflowCommand repeats this test, so menu picks are held back
// by the same panels as keys.
bool AppStore::workspaceKeyboardAvailable() const {
    return !isFileOperationRunning_ && !opening_.isOpeningProject && !inspection_.controlsPresented() &&
           !workspace_.showingHelpCenter && !workspace_.showingSettings && !workspace_.showingLightroomSettings &&
           !workspace_.showingSaveHealth && !workspace_.showingReviewGuide && !review_.showingFinishCheck &&
           !review_.showingOverviewBoard && !faceWork_.showingFaceReview && !opening_.showingStartBoard;
}

// Looser than workspaceKeyboardAvailable: the review guide, the finish check, the boards and face
// review do not stop help from opening, but a modal window or sheet does.
bool AppStore::canOpenHelpCenter() const {
    if (isFileOperationRunning_ || opening_.isOpeningProject || workspace_.showingSettings ||
        workspace_.showingLightroomSettings || inspection_.controlsPresented())
        return false;
    return !input_.hasModalWindowOrSheet();
}

bool AppStore::workflowKeyboardCommand(const std::string& token, const WorkflowKeyEvent& event) {
    environment_.mainQueue->assertMainThread("AppStore::workflowKeyboardCommand");
    if (!event.allowedByInputGuard || !workspaceKeyboardAvailable()) {
        workspace_.lastWorkflowKeyboardOutcome = keyboard_outcome::kBlocked;
        return false;
    }
    // A timestamp of zero skips the staleness test, and equal stamps pass. With a page stamped
    // 100, a key from 100 runs and a key from 99 is stale.
    if (event.timestamp == 0 || presentation_.presentationStamp <= event.timestamp) {
        // True means the key was taken, not that something changed: workflowCommand can still drop
        // the token, for instance while a sheet is open.
        workspace_.lastWorkflowKeyboardOutcome = keyboard_outcome::kAccepted;
        workflowCommand(token);
        return true;
    }
    // Pressed before the page now on screen appeared: the key goes on to the
    // normal key handling and is never run later.
    workspace_.lastWorkflowKeyboardOutcome = keyboard_outcome::kStale;
    return false;
}

void AppStore::workflowMenuCommand(const std::string& token) {
    // While a menu is being tracked the pick counts as a menu choice, so a key event that happens
    // to be current is not tested.
    if (!input_.isMenuTracking()) {
        if (const auto event = input_.currentKeyDownEvent()) {
            // A key equivalent obeys the same guard and staleness test as a key.
            workflowKeyboardCommand(token, *event);
            return;
        }
    }
    workflowCommand(token);
}

void AppStore::workflowCommand(const std::string& token) {
    environment_.mainQueue->assertMainThread("AppStore::workflowCommand");
    // This must stay ahead of the availability test below, which is false while the inspection
    // controls are shown; after it, escape could not close them.
    if (token == "escape" && inspection_.controlsPresented()) {
        inspection_.closeControls();
        return;
    }
    if (input_.hasModalWindowOrSheet()) return;
    if (!workspaceKeyboardAvailable()) return;
    // Escape undoes one layer for each press: output preparation first, then staged decisions, and
    // focus mode when neither is there.
    if (token == "escape" && output_.isPreparingOutput()) {
        output_.cancelOutputPreparation(true);
        return;
    }
    if (token == "escape" && hasExplicitDecisions()) {
        cancelExplicitDecisions();
        return;
    }
    if (token == "decision-mode") {
        changeExplicitDecisionMode(!view_.viewExplicitBatchMode, false);
        return;
    }
    if (token == "escape") {
        setFocusMode(false);
        return;
    }
    // From here on come the tokens that mean the same in both views, so they are matched before
    // the split on singletonReview.
    if (token == "z") {
        undoReview();
    } else if (token == "redo") {
        redoReview();
    } else if (token == "i") {
        cyclePhotoInfoOverlay();
    } else if (token == "fit") {
        updateSettings([](ProjectSettings& settings) { settings.zoom = ZoomLevel::fit; });
    } else if (token == "l") {
        updateSettings([](ProjectSettings& settings) { settings.loupeEnabled = !settings.loupeEnabled; });
        forgetDrawnMarks();
    } else if (token == "space") {
        loupe_.cycleLoupeMagnification();
    } else if (workflow().singletonReview) {
        runInspectionCommand(token);
    } else {
        runComparisonCommand(token);
    }
}

void AppStore::runInspectionCommand(const std::string& token) {
    const std::optional<InspectionBatchView> batch = inspection_.inspectionBatch();
    if (!batch) return;
    const FocusWorkflowRecord current = workflow();
    // The loupe lock acts on a single shot: the one selected in the session, or the first of the
    // batch when the session has none.
    std::optional<platform::Uuid> lockTarget;
    if (current.inspectionSession && current.inspectionSession->selectedShotID) {
        lockTarget = current.inspectionSession->selectedShotID;
    } else if (!batch->shotIDs.empty()) {
        lockTarget = batch->shotIDs.front();
    }

    if (token == "0") {
        inspection_.rejectVisibleInspectionPage();
        return;
    }
    // Numbers count from 1 on the keyboard and from 0 in the call, so "3" toggles index 2.
    // Negative numbers fail the test, match no later branch and do nothing.
    if (const auto number = integerToken(token); number && *number >= 1) {
        inspection_.toggleReject(*number - 1, false);
        return;
    }
    if (token == "enter") {
        inspection_.commitInspection(false);
    } else if (isKeep(token)) {
        applyInspectionDecisions(inspectionDecisionTargets(), {}, "採用");
    } else if (isReject(token)) {
        applyInspectionDecisions({}, inspectionDecisionTargets(), "不採用");
    } else if (isHold(token) || isUnreviewed(token)) {
        // Hold and unreviewed build their own map because applyInspectionDecisions takes only keep
        // and reject sets.
        const ReviewState state = isHold(token) ? ReviewState::hold : ReviewState::unreviewed;
        std::map<platform::Uuid, ReviewState> decisions;
        for (const auto& shot : inspectionDecisionTargets()) decisions[shot] = state;
        inspection_.saveInspectionDecisions(decisions, isHold(token) ? "保留" : "未判定");
    } else if (token == "loupe-lock") {
        if (lockTarget) lockInspection(*lockTarget);
    } else if (token == "left" || token == "right") {
        inspection_.moveInspectionFocus(token == "left" ? -1 : 1);
    } else if (token == "previous" || token == "next") {
        inspection_.moveInspectionPage(token == "previous" ? -1 : 1);
    }
}

void AppStore::runComparisonCommand(const std::string& token) {
    if (const auto number = integerToken(token)) {
        // Taking one from the smallest 64-bit value would overflow, so that number is swallowed.
        // Other integers, zero and negatives included, reach numberedChoice less one: "0" arrives
        // as -1.
        if (*number > std::numeric_limits<std::int64_t>::min()) numberedChoice(*number - 1);
        return;
    }
    if (token == "enter") {
        if (view_.viewBatchMode) {
            // The text check is made here for a batch commit; the decision tokens below get theirs
            // inside keyboardReview.
            if (input_.isEditingText()) return;
            commitBatch();
        } else {
            finishCurrentGroupAsReviewed();
        }
    } else if (isKeep(token)) {
        keyboardReview(ReviewState::keep);
    } else if (isReject(token)) {
        keyboardReview(ReviewState::reject);
    } else if (isHold(token)) {
        keyboardReview(ReviewState::hold);
    } else if (isUnreviewed(token)) {
        keyboardReview(ReviewState::unreviewed);
    } else if (token == "left" || token == "right") {
        navigateArrow(token == "left" ? -1 : 1);
    } else if (token == "previous" || token == "next") {
        comparison_.moveComparisonPage(token == "previous" ? -1 : 1);
    } else if (token == "loupe-lock") {
        const std::optional<NormalizedPoint> livePoint = liveLoupe_.point();
        updateSettings([&livePoint](ProjectSettings& settings) {
            settings.loupeLocked = !settings.loupeLocked;
            // The point under the live loupe is stored only when the lock goes on. Unlocking
            // leaves the stored point as it was.
            if (settings.loupeLocked) settings.loupePoint = livePoint;
        });
    }
}

// Picks that are not on the current page are left out. With page A, B, C and picks B and D the
// result is B; with D alone picked it is the session's selected shot if that is on the page, else
// A.
std::set<platform::Uuid> AppStore::inspectionDecisionTargets() const {
    const std::optional<InspectionBatchView> batch = inspection_.inspectionBatch();
    if (!batch) return {};
    const std::set<platform::Uuid> page(batch->shotIDs.begin(), batch->shotIDs.end());
    std::set<platform::Uuid> picked;
    for (const auto& shot : inspection_.inspectionSelectedShotIDs())
        if (page.count(shot)) picked.insert(shot);
    if (!picked.empty()) return picked;
    const FocusWorkflowRecord current = workflow();
    if (current.inspectionSession && current.inspectionSession->selectedShotID &&
        page.count(*current.inspectionSession->selectedShotID))
        return {*current.inspectionSession->selectedShotID};
    if (!batch->shotIDs.empty()) return {batch->shotIDs.front()};
    return {};
}

void AppStore::applyInspectionDecisions(const std::set<platform::Uuid>& keep, const std::set<platform::Uuid>& reject,
                                        const std::string& label) {
    // A shot named in both sets voids the whole call, since the map below would otherwise let
    // reject silently win.
    for (const auto& shot : keep)
        if (reject.count(shot)) return;
    std::map<platform::Uuid, ReviewState> decisions;
    for (const auto& shot : keep) decisions[shot] = ReviewState::keep;
    for (const auto& shot : reject) decisions[shot] = ReviewState::reject;
    inspection_.saveInspectionDecisions(decisions, label);
}

void AppStore::lockInspection(const platform::Uuid& shotID) {
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog) return;
    const auto representative = catalog->representatives.find(shotID);
    if (representative == catalog->representatives.end()) return;
    auto& positions = inspectionCoordinator_.positions;
    // A known shot only has its lock flipped and keeps its point. A new one starts locked at the
    // centre, 0.5 by 0.5, tied to the fingerprint of its representative photo.
    if (const auto found = positions.find(shotID); found != positions.end()) {
        found->second.locked = !found->second.locked;
    } else {
        positions[shotID] = IndependentLoupePosition{sourceFingerprint(representative->second), {0.5, 0.5}, true,
                                                     IndependentLoupePosition::kCenterSource};
    }
    // The entry was changed through a plain reference, which tells nobody, so the dirty flag, the
    // notices and the draft are raised by hand.
    inspectionCoordinator_.dirty = true;
    inspectionCoordinator_.notify(shotID);
    markChanged(StoreChange::workspace);
    scheduleInspectionDraft();
}

}  // namespace selvarin
