// What the store's group navigation and edits ask of the comparison workflow,
// the inspection mode and the loupe, which sit above the store and plug in
// here. A member nobody has filled in does nothing and reports that nothing
// was shown. Main thread only, like the store.
#pragma once

#include "platform/Uuid.h"
#include "store/WorkflowQueue.h"

#include <cstdint>
#include <optional>

namespace selvarin {

class ReviewNavigationFeatures {
public:
    virtual ~ReviewNavigationFeatures() = default;

    // The comparison workflow: leaving the instant decision mode tied to the
    // group that stops being current; showing a page (false when refused);
    // stepping `offset` pages; detecting faces on the shown photos.
    virtual void prepareDecisionModeForGroup(const platform::Uuid& /*groupID*/) {}
    virtual bool showComparisonPage(const WorkflowQueue::Page& /*page*/) { return false; }
    virtual void moveComparisonPage(std::int64_t /*offset*/) {}
    virtual void detectVisibleFaces(bool /*force*/) {}

    // The loupe: clearing the live loupe point (telling its observers when it
    // was set) and the live hover position.
    virtual void clearLiveLoupePoint() {}
    virtual void resetLiveHover() {}

    // The inspection mode: stepping batches, selecting a shot of the session,
    // and the group of the current batch's first shot.
    virtual void moveInspectionPage(std::int64_t /*offset*/) {}
    virtual void selectInspectionShot(const platform::Uuid& /*shotID*/) {}
    virtual std::optional<platform::Uuid> inspectionBatchFirstGroupID() const { return std::nullopt; }
};

}  // namespace selvarin
