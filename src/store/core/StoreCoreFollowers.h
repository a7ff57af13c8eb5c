// What flows up from the store's core and its lower slices to the slices
// built over them. The slices are ordered: each takes only the core and the
// slices below it (store/AppStore.cpp builds them in that order, and
// scripts/check-layers keeps it), so what a lower one needs of a higher one
// goes through this, as the core's own calls do. The store that owns them all
// (AppStore) answers each call through the slice named beside it; a test that
// builds a few slices over a core answers with its own. Main thread only.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/PresentationSnapshot.h"
#include "platform/Uuid.h"
#include "store/core/WorkflowQueue.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace selvarin {

class ActiveProjectContext;

// The points of one detected face in the photo's coordinates: the centre of
// its bounds, and the midpoint of the eyes with the eye of smaller and of
// larger x (all three present or all absent).
struct FacePoints {
    NormalizedPoint boundsCentre;
    std::optional<NormalizedPoint> eyes;
    std::optional<NormalizedPoint> imageLeftEye;
    std::optional<NormalizedPoint> imageRightEye;

    friend bool operator==(const FacePoints&, const FacePoints&) = default;
};

class StoreCoreFollowers {
public:
    virtual ~StoreCoreFollowers() = default;

    // --- The image work (asked by the core) ---------------------------------------------
    // The page on screen was published or refreshed: prefetch around it.
    virtual void pagePresented() = 0;
    // The application quits or the project closes: every image job of the open project stops.
    virtual void stopImageWork() = 0;

    // --- The loupe (asked by the core) ----------------------------------------------------
    // The shown photos were replaced: the loupe's live hover is dropped.
    virtual void shownPhotosReplaced() = 0;
    // The shared live loupe point on screen now; none while the loupe follows no point.
    virtual std::optional<NormalizedPoint> liveLoupePoint() const = 0;
    // An open starts the shared loupe at `point` (the live point this computer kept).
    virtual void startLiveLoupeAt(const NormalizedPoint& point) = 0;

    // --- The inspection mode (asked by the core) -------------------------------------
    // Closes the open inspection run (the project closes); false when it was refused.
    virtual bool endInspection() = 0;
    // Saves the inspection resume position (the quit check); throws the save's error.
    virtual void checkpointInspectionResume(bool forUpdate) = 0;
    // Runs the scheduled inspection draft save.
    virtual void saveInspectionDraft() = 0;
    // A new inspection page was published: the face preparation of its slots starts.
    virtual void prepareIndependentFaces(const std::vector<PresentationSlot>& slots) = 0;

    // --- The review navigation (asked by the inspection mode and the staged decisions) ---
    // An inspection run started or came back: the sidebar lists the single-shot groups.
    virtual void showSingleShotGroups() = 0;
    // Whether the finish check is showing.
    virtual bool showingFinishCheck() const = 0;

    // --- Face mode (asked by the loupe and the review navigation) -----------------------
    // Detects faces on the shown photos (`force`: again where already done).
    virtual void detectVisibleFaces(bool force) = 0;
    // The points the loupe aligns on in face mode: the photo the others are
    // matched to, the eye point the user set on a photo, and the face of the
    // followed person found on a photo; none when there is none.
    virtual std::optional<platform::Uuid> faceReferenceID() const = 0;
    virtual std::optional<NormalizedPoint> manualEyePoint(const platform::Uuid& assetID) const = 0;
    virtual std::optional<FacePoints> faceForAsset(const platform::Uuid& assetID) const = 0;

    // --- The comparison workflow (asked by the inspection mode and the review navigation)
    // The next pending group, the single-shot inspection or the completion sheet.
    virtual void routeAfterSelectionSessionCompletion() = 0;
    // Shows the adjacent page, or says that the end is reached.
    virtual void moveComparisonPage(std::int64_t offset) = 0;
    // Makes `page` the one on screen (see ComparisonWorkflow::showComparisonPage).
    virtual bool showComparisonPage(const WorkflowQueue::Page& page) = 0;

    // --- The opening (asked by the image work, the staged decisions and the recovery) -
    // The reopening of the last project at launch is scheduled or running.
    virtual bool startupRestorePending() const = 0;
    // An installed recovery is read by an ordinary open of its photo folder, as the user's own.
    virtual void reopenProject(const std::filesystem::path& photo, std::shared_ptr<ActiveProjectContext> context) = 0;
};

}  // namespace selvarin
