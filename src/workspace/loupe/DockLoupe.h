// The docked loupe's store operations behind its gestures and control bar:
// the context a gesture is taken under and tested against at every step, the
// slot the loupe follows and whether it is locked, reset to the default point,
// pan, and live zoom with one owner at a time, committed or dropped at the
// end. In comparison mode every loupe looks at one shared point (the live
// hover point, frozen by the lock); in single-shot review each shot has its
// own point and lock in the inspection coordinator. Refusals are silent.
// Main thread only.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/PresentationSnapshot.h"
#include "platform/Uuid.h"
#include "store/display/LiveLoupeState.h"
#include "workspace/loupe/LoupeSeams.h"

#include <cstdint>
#include <optional>

namespace selvarin {

class InspectionReview;
class ProjectOpening;
class ReviewNavigation;
class StoreCore;

struct DockLoupeMath {
    // `magnification` × `factor` clamped to 0.1 … 4.0; none for a
    // magnification not above 0, or a factor not finite or not above 0.
    static std::optional<double> zoomed(double magnification, double factor);
};

// What a gesture started on: the slot, the presentation's generation and the
// slot photo's display rotation then. Compared field by field.
struct DockLoupeContext {
    PresentationSlot slot;
    platform::Uuid generation;
    std::int64_t rotation = 0;

    static DockLoupeContext make(const StoreCore& core, const PresentationSlot& slot);
    // Whether the screen still shows what the context was taken on: the same
    // generation, the slot still presented, the same rotation, and no file
    // operation, finish check, overview board, face review or start board up.
    bool matches(const StoreCore& core, const ProjectOpening& opening, const ReviewNavigation& navigation) const;

    friend bool operator==(const DockLoupeContext&, const DockLoupeContext&) = default;
};

class DockLoupeOperations {
public:
    // Every reference must outlive the operations.
    DockLoupeOperations(StoreCore& core, ProjectOpening& opening, ReviewNavigation& navigation, LiveLoupeState& live,
                        LoupeDisplayControls& controls, const InspectionReview& inspection)
        : core_(core),
          opening_(opening),
          navigation_(navigation),
          live_(live),
          controls_(controls),
          inspection_(inspection) {}

    bool matches(const DockLoupeContext& context) const { return context.matches(core_, opening_, navigation_); }
    std::optional<PresentationSlot> activeDockLoupeSlot() const;
    bool dockLoupeLocked() const;
    void resetDockLoupeCenter();
    // `point` in the slot photo's source coordinates; true when the loupe moved.
    bool panDockLoupe(const NormalizedPoint& point, const DockLoupeContext& context);
    // True when the live zoom was set and `owner` now owns it.
    bool previewDockZoom(double magnification, const platform::Uuid& owner, const DockLoupeContext& context);
    // Commits the owner's live zoom, or drops it when the context went stale.
    void finishDockZoom(const platform::Uuid& owner, const DockLoupeContext& context);
    // Drops the owner's live zoom.
    void cancelDockZoom(const platform::Uuid& owner);

private:
    StoreCore& core_;
    ProjectOpening& opening_;
    ReviewNavigation& navigation_;
    LiveLoupeState& live_;
    LoupeDisplayControls& controls_;
    const InspectionReview& inspection_;
};

}  // namespace selvarin
