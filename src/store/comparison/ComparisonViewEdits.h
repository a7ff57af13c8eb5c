// The edits of the comparison view: this computer's workflow (the page size,
// the reference photo, exclusions, A/B mode, the shown photos), saved with the
// view position, and the companion record's alignment anchors, position sets,
// checklist and presets, each one undoable step through the commit path.
// Main thread only.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/NormalizedPoint.h"
#include "model/ProjectExtensionRecord.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <string>

namespace selvarin {

class ComparisonPaging;
class FaceMode;
class ReviewNavigation;
class StoreCore;

class ComparisonViewEdits {
public:
    ComparisonViewEdits(StoreCore& core, ComparisonPaging& paging, ReviewNavigation& navigation, FaceMode& faceMode);
    ComparisonViewEdits(const ComparisonViewEdits&) = delete;
    ComparisonViewEdits& operator=(const ComparisonViewEdits&) = delete;

    // Applies `edit` to a copy of the workflow; a changed one becomes this
    // computer's workflow (saved with the view position), committed first as
    // the companion record's when its default-reject choice changed. False
    // without a project or when that commit failed.
    bool updateWorkflow(const std::function<void(FocusWorkflowRecord&)>& edit);
    // The page size (0: the largest offered), kept in this computer's workflow.
    void setComparisonCount(std::int64_t count);
    // Shows the photo first, followed by the current group's first other
    // representatives that are not excluded.
    void setReferenceAsset(const platform::Uuid& assetID);
    // Excludes the photo from comparison or admits it again (undoable), then
    // hides or shows it.
    void toggleComparisonExclusion(const platform::Uuid& assetID);
    void toggleABMode();
    // Makes a shown photo the A/B one; nothing for a photo not shown.
    void chooseABAsset(const platform::Uuid& assetID);
    // Shows or hides the photo; the last shown photo stays.
    void toggleVisible(const platform::Uuid& assetID);
    // Chooses the position set this computer shows; the record is not changed.
    void choosePositionSet(const platform::Uuid& setID);
    // The kept shots ticked for the checklist item.
    std::int64_t checklistKeepCount(const platform::Uuid& itemID) const;
    // Leaves the finish check for the photo: its group current, the photo shown and active.
    void selectAssetFromFinishCheck(const platform::Uuid& assetID);

    // The companion-record edits below return true when their change was
    // committed; each is one undoable step and touches the disk.
    // Sets the anchor of the photo's shot in the active position set and
    // unmarks the shot as seen; in face mode stores the eye point instead.
    bool setAnchor(const NormalizedPoint& point, const platform::Uuid& assetID);
    bool resetAnchors();
    bool deleteActivePositionSet();
    bool toggleSeen(const platform::Uuid& assetID);
    bool removeChecklistItem(const platform::Uuid& itemID);
    bool toggleChecklistAssignment(const platform::Uuid& itemID, const platform::Uuid& assetID);
    bool addChecklistItem(const std::string& title);
    bool renameActivePositionSet(const std::string& name);
    bool addPositionSet();
    bool applyPreset(const std::string& name);
    // Applies `edit` to a copy of the companion record and commits a changed record.
    bool updateExtension(const std::function<void(ProjectExtensionRecord&)>& edit);

private:
    StoreCore& core_;
    ComparisonPaging& paging_;
    ReviewNavigation& navigation_;
    FaceMode& faceMode_;
};

}  // namespace selvarin
