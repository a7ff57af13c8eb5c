// The model behind the photo canvases of one page: for every canvas on screen
// (a tile or a loupe of a presented slot) it reads the store, the live loupe
// state and the photo's shared image resource, and plans the draw with
// CanvasDrawPlanner. It keeps the last plan of each canvas so that each new
// pass says which canvases changed, and a widget redraws only those. A canvas
// configured for an older presentation is stale: it draws only its
// background. Main thread only; nothing here decodes.
#pragma once

#include "imaging/ImageCache.h"
#include "model/PresentationSnapshot.h"
#include "store/display/LiveLoupeState.h"
#include "workspace/canvas/CanvasDrawPlan.h"
#include "workspace/canvas/SharedImageResource.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace selvarin {

class FaceMode;
class ImageWork;
class ReviewNavigation;
class StoreCore;

// The display rotation of a point: quarter turns clockwise on screen, in
// coordinates with y upward; steps are taken modulo 4 (−1 is 3).
struct DisplayRotation {
    static int normalized(std::int64_t steps);
    static NormalizedPoint displayPoint(const NormalizedPoint& photo, std::int64_t steps);
    static NormalizedPoint sourcePoint(const NormalizedPoint& display, std::int64_t steps);
    // The open project's turn of the photo; 0 without a project or an entry.
    static int of(const StoreCore& core, const platform::Uuid& assetID);
};

// One canvas as its widget is configured.
struct CanvasView {
    PresentationSlot slot;
    bool loupe = false;
    platform::Uuid generation;  // the presentation it was configured for
    Rect bounds;
    double backingScale = 1;
    // The photo's shared image state; null: none (only the background is drawn).
    std::shared_ptr<SharedImageResource> resource;
};

struct CanvasModelEntry {
    bool stale = false;  // draws only the background
    CanvasDrawInput input;
    CanvasImageFacts facts;
    CanvasDrawPlan plan;
    friend bool operator==(const CanvasModelEntry&, const CanvasModelEntry&) = default;
};

class CanvasModel {
public:
    // Every reference must outlive the model.
    CanvasModel(const StoreCore& core, const ReviewNavigation& navigation, const ImageWork& images,
                const LiveLoupeState& live, const FaceMode& faces, const imaging::ImageCache& cache)
        : core_(core), navigation_(navigation), images_(images), live_(live), faces_(faces), cache_(cache) {}

    // The key of a canvas: its asset and role.
    using Key = std::pair<platform::Uuid, bool>;

    // The loupe viewports recorded by loupe canvases, read by the tiles' outline.
    struct Viewport {
        Size size;
        double backing = 1;
        friend bool operator==(const Viewport&, const Viewport&) = default;
    };

    // Plans every canvas of `views` (tiles first is not required: loupe
    // viewports of this pass are recorded before the tiles are planned) and
    // returns the keys whose entry differs from the previous pass, in the
    // order of `views`. Canvases no longer given are forgotten. Asks the
    // resources for the turned copies they draw, as a draw would.
    std::vector<Key> update(const std::vector<CanvasView>& views);

    const CanvasModelEntry* entry(const Key& key) const;
    const std::map<platform::Uuid, Viewport>& viewports() const noexcept { return viewports_; }

    // What one canvas would plan, without remembering it.
    CanvasModelEntry planOne(const CanvasView& view) const;
    // The input of a canvas from the store and the live state.
    CanvasDrawInput inputOf(const CanvasView& view) const;
    // What the resource holds for `rotation`; `recorded` the cache's size of the file.
    static CanvasImageFacts factsOf(SharedImageResource& resource, int rotation, const std::optional<Size>& recorded);

private:
    const StoreCore& core_;
    const ReviewNavigation& navigation_;
    const ImageWork& images_;
    const LiveLoupeState& live_;
    const FaceMode& faces_;
    const imaging::ImageCache& cache_;
    std::map<Key, CanvasModelEntry> entries_;
    std::map<platform::Uuid, Viewport> viewports_;
};

}  // namespace selvarin
