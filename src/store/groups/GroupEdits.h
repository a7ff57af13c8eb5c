// The edits of how photos are grouped: a finished group edit committed as one
// undoable step, unpairing a RAW+JPEG pair, separating a shot into a group of
// its own, merging the next group in, and regrouping with the current grouping
// settings in the background. None of them changes a decision. Main thread
// only.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"
#include "store/groups/RegroupServices.h"

#include <memory>
#include <optional>
#include <vector>

namespace selvarin {

class FaceMode;
class InspectionReview;
class LoupeDisplay;
class ReviewNavigation;
class StoreCore;

// Regrouping: the confirmation asked during inspection and the grouping under
// way in the background.
struct GroupEditState {
    bool showingRegroupConfirmation = false;  // published: review
    bool isRegrouping = false;                // published: review
    // The regroup whose result is awaited; a newer one voids it (plain).
    std::optional<platform::Uuid> regroupRequest;
};

class GroupEdits {
public:
    // `regrouping`: the shot grouping that regroup runs and where its work goes.
    GroupEdits(StoreCore& core, ReviewNavigation& navigation, LoupeDisplay& loupe, FaceMode& faceMode,
               InspectionReview& inspection, RegroupServices regrouping);
    ~GroupEdits();
    GroupEdits(const GroupEdits&) = delete;
    GroupEdits& operator=(const GroupEdits&) = delete;

    const GroupEditState& state() const noexcept { return state_; }
    // Commits an edit of the project's groups (decisions unchanged) as one
    // undoable step, choosing the group and photos shown next. Touches the disk.
    bool commitGroupEdit(ProjectRecord edited);
    // The window's regroup confirmation closed, whichever button was used.
    void setShowingRegroupConfirmation(bool on);
    // Gives the photo of a RAW+JPEG pair a shot of its own; not undoable.
    // Touches the disk.
    void unpairShot(const platform::Uuid& assetID);
    // Moves the shot of a photo of the current group into a new last group
    // "手動分割"; never empties the group. Touches the disk.
    void separateAsset(const platform::Uuid& assetID);
    // Appends the next group's photos to the current group and removes it. Touches the disk.
    void mergeNextGroup();
    // The regroup command: refused while choices are staged; during inspection
    // it asks first (showingRegroupConfirmation).
    void regroup();
    // The user confirmed the regroup: ends the inspection, then regroups.
    void confirmRegroup();
    // Rebuilds every group with the current grouping settings. The grouping
    // runs in the background; its result is committed on the main thread, as
    // one undoable step, only while the open project is still the one it was
    // computed from. Touches the disk when it commits.
    void performRegroup();

private:
    // Commits a finished grouping of the regroup `request` computed from `original`.
    void finishRegroup(const platform::Uuid& request, const ProjectRecord& original, const platform::Uuid& generation,
                       std::vector<AssetRecord> grouped, std::vector<GroupRecord> groups, bool failed);

    StoreCore& core_;
    ReviewNavigation& navigation_;
    LoupeDisplay& loupe_;
    FaceMode& faceMode_;
    InspectionReview& inspection_;
    RegroupServices regrouping_;
    GroupEditState state_;
    // The queue regrouping runs on when none is given; made on first use and
    // destroyed first, finishing its work while the rest of the store stands.
    std::unique_ptr<platform::SerialQueue> regroupQueue_;
    std::shared_ptr<GroupEdits*> alive_;
};

}  // namespace selvarin
