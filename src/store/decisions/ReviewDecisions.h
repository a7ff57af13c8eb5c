// Decisions: keep, reject, hold and unreviewed on whole shots (a RAW and its
// JPEG together), the fast choice of one photo of a page, the commits of the
// staged decisions (the batch choices and the explicit draft of
// store/decisions/StagedDecisions.h), and the undo and redo of the project's
// saved history. Every decision is one undoable step through the commit path;
// the outcome shows in the records, `activity` and `errorMessage`. Those that
// commit touch the disk; none throws. Main thread only.
#pragma once

#include "model/GroupRecord.h"
#include "model/ProjectRecord.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"
#include "store/core/ReviewChangeForms.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class ComparisonPaging;
class ComparisonWorkflow;
class DisplaySettings;
class FaceMode;
class ImageWork;
class InspectionReview;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;

class ReviewDecisions {
public:
    struct Slices {
        ReviewNavigation& navigation;
        ComparisonWorkflow& comparison;
        StagedDecisions& staged;
        DisplaySettings& display;
        ImageWork& images;
        FaceMode& faceMode;
        InspectionReview& inspection;
        ComparisonPaging& paging;
    };
    ReviewDecisions(StoreCore& core, Slices slices);
    ReviewDecisions(const ReviewDecisions&) = delete;
    ReviewDecisions& operator=(const ReviewDecisions&) = delete;

    // Decides the shots of `assetIDs`; in explicit mode stages a keep or reject
    // of the shown ones instead. Never moves the page.
    void setReview(ReviewState state, const std::set<platform::Uuid>& assetIDs);
    // setReview on decisionSelectionTargets, unless a text field is being edited.
    void keyboardReview(ReviewState state);
    // A tile's button: the whole multi-selection when the tile is in it, else the tile's photo.
    void setReviewFromTile(ReviewState state, const platform::Uuid& assetID);
    // Puts every decision of the groups back to unreviewed and shows the first of them.
    void restartSelection(const std::set<platform::Uuid>& groupIDs);
    // Rejects the undecided shots of the page (other pages still untouched)
    // or of the group, and moves on to what is left to decide.
    void finishCurrentGroupAsReviewed();
    // The number keys: `index` 0 for "1", -1 for "0".
    void numberedChoice(std::int64_t index);
    void rejectAllChoice();
    // Keeps the shot of the page's photo at `index`, rejects the page's other
    // shots and shows the next page that needs work.
    void fastChoose(std::int64_t index);
    // Rejects every shot on the page and shows the next page that needs work.
    void fastRejectAll();
    // Step the drafts first, then the project's saved history.
    void undoReview();
    void redoReview();
    // What the next undo would take back, for the status line.
    std::string undoHint() const;
    // Enter in explicit mode: the draft becomes decisions of whole shots as one
    // undoable step and the view moves to the next page. Touches the disk.
    void commitExplicitDecisions();
    // Enter: in explicit mode commits the draft; in batch mode the chosen shots
    // become keeps (the other shown shots rejects when reject-unchosen is on)
    // as one undoable step and the view moves on. Touches the disk.
    void commitBatch();
    // Stores the reject-unchosen option in the companion record. Touches the disk.
    void setRejectUnchosen(bool on);
    // The shown photos a decision key acts on: the shown part of the
    // multi-selection, else the shown active photo, else the first slot's.
    std::set<platform::Uuid> decisionSelectionTargets() const;

private:
    // The end of a fast choice or reject-all on `page` of `group`: records the
    // step `label` and commits `changed` with the screen on the next page that
    // needs work, then says `movedOnText`, or `finishedText` when none is left.
    // False when the commit was refused.
    bool commitPageDecision(ProjectRecord changed, const GroupRecord& group, const std::vector<platform::Uuid>& page,
                            const std::string& label, std::vector<ReviewChange> before,
                            std::vector<ReviewChange> after, bool clearPendingRejectAll,
                            const std::string& movedOnText, const std::string& finishedText);
    void stepHistory(bool undo);

    StoreCore& core_;
    ReviewNavigation& navigation_;
    ComparisonWorkflow& comparison_;
    StagedDecisions& staged_;
    DisplaySettings& display_;
    ImageWork& images_;
    FaceMode& faceMode_;
    InspectionReview& inspection_;
    ComparisonPaging& paging_;
};

}  // namespace selvarin
