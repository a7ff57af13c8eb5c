// The decisions staged on a comparison page before Enter commits them, and
// the mode that stages them: instant decisions (a number key decides at
// once), batch choices (the number keys choose keeps, 0 reserves the
// rejection of every shown photo) and the explicit draft (choose keep or
// reject, then Enter), with the draft's own undo and redo. This slice is the
// one writer of the decision-mode fields of the view state (batch, explicit
// and instant-return mode, the staged keeps and rejects, the reject-all
// reservation, the fast-best view); the commits that turn them into
// decisions are the review decisions' (store/decisions/ReviewDecisions.h),
// the pages they stand on the comparison workflow's. Every change saves the
// view position at once; a change rolled back on a failed save says so.
// Refusals and results go to `activity`. Main thread only.
#pragma once

#include "model/ReviewState.h"
#include "platform/Uuid.h"
#include "store/decisions/ExplicitDecisionDraft.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace selvarin {

class StoreCore;

// The explicit draft's own history and the decision-mode preference.
struct StagedDecisionsState {
    // Single-photo stagings keep at most this many earlier drafts.
    static constexpr std::size_t kMaxStagingUndo = 64;

    std::vector<ExplicitDecisionDraft> explicitDraftUndo;  // newest last (plain)
    std::vector<ExplicitDecisionDraft> explicitDraftRedo;  // newest last (plain)
    // "Selvarin.preferInstantDecisions": true when absent (published: view).
    bool preferInstantDecisions = true;
};

class StagedDecisions {
public:
    // The decision mode as a page change may hand it over, to put back when
    // the change is rolled back.
    struct Handover {
        bool explicitMode = false;
        bool batchMode = false;
        bool rejectAll = false;
        std::optional<platform::Uuid> instantReturnGroupID;
        std::vector<ExplicitDecisionDraft> draftUndo;
        std::vector<ExplicitDecisionDraft> draftRedo;
    };
    // What an undone or redone step leaves staged (the step's own record of it).
    struct AfterStep {
        std::set<platform::Uuid> keeps;
        bool rejectAll = false;
        std::set<platform::Uuid> rejects;
        std::optional<bool> explicitMode;  // the step changed the decision mode
        std::optional<platform::Uuid> instantReturnGroupID;  // with explicitMode
        std::optional<bool> batchMode;  // the step was a batch commit of this explicit mode (no mode change)
    };

    // Reads the decision-mode preference from the user defaults.
    explicit StagedDecisions(StoreCore& core);
    StagedDecisions(const StagedDecisions&) = delete;
    StagedDecisions& operator=(const StagedDecisions&) = delete;

    const StagedDecisionsState& state() const noexcept { return state_; }

    // --- The decision mode ---------------------------------------------------------

    // A project is open and settled: none is being opened, restored or reopened at launch.
    bool canChangeDecisionMode() const;
    void changeExplicitDecisionMode(bool explicitMode, bool automatic);
    // Before `groupID` becomes current: leaves explicit mode that was switched
    // on automatically for the group being left.
    void prepareDecisionModeForGroup(const platform::Uuid& groupID);
    // What prepareDecisionModeForGroup may change, and putting it back.
    Handover handover() const;
    void putBack(const Handover& before);
    // The user preference, written to "Selvarin.preferInstantDecisions".
    void setPreferInstantDecisions(bool on);
    // The single-shot inspection runs.
    bool inspectionRunning() const;
    // A file operation or the finish check holds the store.
    bool busyForDecisions() const;
    // The staged-decision refusal: its text (the unconfirmed-save one while a
    // save is unconfirmed) into `activity`.
    void refuseForStagedDecisions();

    // --- The explicit draft ---------------------------------------------------------

    // The draft of explicit (choose-then-Enter) mode.
    ExplicitDecisionDraft explicitDraft() const;
    // Sets the draft and clears the reject-all reservation.
    void setExplicitDraft(ExplicitDecisionDraft draft);
    std::optional<ReviewState> pendingExplicitDecision(const platform::Uuid& assetID) const;
    ReviewPresentation reviewPresentation(const platform::Uuid& assetID) const;
    // Stages keep or reject for a shown photo; the same decision again unstages it.
    void stageExplicitDecision(ReviewState decision, const platform::Uuid& assetID);
    // Stages `decision` for every shown photo, dropping every other staged photo.
    void stageAllExplicit(ReviewState decision);
    void cancelExplicitDecisions();
    // Step the draft; true when the request was taken here.
    bool undoExplicitDraft();
    bool redoExplicitDraft();
    void clearExplicitDraftHistory();
    // The shown photos a commit of the draft turns into rejects besides the staged ones.
    std::set<platform::Uuid> explicitCompletionRejectIDs() const;
    // The draft was committed: it is emptied with its history, and explicit
    // mode stays on (else goes back to instant decisions) with `returnGroup`.
    void draftCommitted(bool staysExplicit, std::optional<platform::Uuid> returnGroup);

    // --- Batch choices -----------------------------------------------------------------

    // Batch mode: chooses or unchooses the shown photo at `index` (explicit mode: stages it kept).
    void togglePendingKeep(std::int64_t index);
    // Batch mode: reserves the rejection of every shown photo (key 0).
    void reserveBatchRejectAll();
    // The pending keeps among the shown photos.
    std::int64_t visiblePendingCount() const;
    // A commit took the choices on the page: `left` stay chosen, the reservation goes.
    void choicesCommitted(std::set<platform::Uuid> left);

    // --- Undo --------------------------------------------------------------------------

    // An undone or redone step puts back what it left staged; the draft's history goes.
    void restoreAfterStep(AfterStep after);

private:
    StoreCore& core_;
    StagedDecisionsState state_;
};

}  // namespace selvarin
