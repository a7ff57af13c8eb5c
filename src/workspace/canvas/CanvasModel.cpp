/*
 * Gathers what each canvas's draw depends on, has it planned and compares the outcome with the
 * last pass. update takes the views through planOne, which collects the input with inputOf and the
 * image facts with factsOf and gives both to CanvasDrawPlanner. Two maps carry state between
 * passes: entries_ is what the next pass is compared with, and viewports_ hands a loupe's size to
 * the tile of the same photo.
 */
#include "workspace/canvas/CanvasModel.h"

#include "storage/access/ActiveProjectContext.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/images/ImageWork.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/loupe/DockLoupeLayout.h"
#include "workspace/loupe/WorkflowDisplayPoint.h"

#include <algorithm>

namespace selvarin {

// The remainder of a negative number is negative or zero in C++, so 4 is added before the second
// remainder: −1 becomes 3, and 5 becomes 1, then 5, then 1.
int DisplayRotation::normalized(std::int64_t steps) { return static_cast<int>(((steps % 4) + 4) % 4); }

NormalizedPoint DisplayRotation::displayPoint(const NormalizedPoint& p, std::int64_t steps) {
    NormalizedPoint q = p;
    // One clockwise quarter turn with y upward: the top-left corner goes to the top-right.
    for (int i = 0; i < normalized(steps); ++i) q = NormalizedPoint{q.y, 1 - q.x};
    return q;
}

// Undoes displayPoint step by step, so the two must change together. With one step (0.2, 0.7) is
// displayed at (0.7, 0.8), and this leads back to (1 − 0.8, 0.7).
NormalizedPoint DisplayRotation::sourcePoint(const NormalizedPoint& d, std::int64_t steps) {
    NormalizedPoint q = d;
    for (int i = 0; i < normalized(steps); ++i) q = NormalizedPoint{1 - q.y, q.x};
    return q;
}

int DisplayRotation::of(const StoreCore& core, const platform::Uuid& assetID) {
    if (!core.project()) return 0;
    const auto& steps = core.project()->settings.displayRotationSteps;
    const auto it = steps.find(assetID);
    return it == steps.end() ? 0 : normalized(it->second);
}

namespace {

std::optional<Size> sizeOf(const SharedImage& image) {
    if (!image) return std::nullopt;
    return Size{static_cast<double>(image->width()), static_cast<double>(image->height())};
}

// A turn of 0 needs no turned copy, so the answer is then true even without an image; read it
// together with the matching has flag.
bool held(const SharedImageResource& r, SharedImageResource::RotationKind kind, int rotation) {
    return rotation == 0 || r.rotatedMap(kind).count(rotation) > 0;
}

}  // namespace

CanvasImageFacts CanvasModel::factsOf(SharedImageResource& r, int rotation, const std::optional<Size>& recorded) {
    using K = SharedImageResource::RotationKind;
    CanvasImageFacts f;
    f.hasPreview = static_cast<bool>(r.preview());
    // Read before rotated is asked for the copy, so the flag tells what was held before this
    // request. The full image below keeps the same order.
    f.rotatedPreviewHeld = held(r, K::preview, rotation);
    if (f.hasPreview) f.previewPixels = sizeOf(r.rotated(r.preview(), rotation, K::preview));
    f.hasFull = static_cast<bool>(r.full());
    f.rotatedFullHeld = held(r, K::full, rotation);
    if (f.hasFull) f.fullPixels = sizeOf(r.rotated(r.full(), rotation, K::full));
    f.recordedPixels = recorded;
    f.exposure = r.exposure();
    f.exposureIsInteractive = r.exposureIsInteractive();
    // An adjusted image left from another exposure does not count: the two values must be exactly
    // equal.
    f.adjustedFullForExposure = static_cast<bool>(r.adjustedFull()) && r.completedExposure() == r.exposure();
    f.rotatedAdjustedFullHeld = held(r, K::adjustedFull, rotation);
    f.adjustedPreviewForExposure = static_cast<bool>(r.adjustedPreviewImage(rotation));
    f.interactivePreviewAvailable = static_cast<bool>(r.interactivePreviewImage(rotation));
    f.rotatedAdjustedPreviewHeld = held(r, K::adjustedPreview, rotation);
    f.quality = r.quality();
    return f;
}

CanvasDrawInput CanvasModel::inputOf(const CanvasView& view) const {
    CanvasDrawInput in;
    in.loupe = view.loupe;
    in.bounds = view.bounds;
    in.backingScale = view.backingScale;
    const platform::Uuid& asset = view.slot.assetID;
    in.rotation = DisplayRotation::of(core_, asset);
    // In singleton review the centre is the position recorded for the shot, or the middle without
    // one; otherwise it is worked out for the asset. Either is turned only once, below.
    NormalizedPoint centre{0.5, 0.5};
    if (core_.workflowInForce().singletonReview) {
        const auto& positions = core_.inspectionCoordinator().positions;
        if (const auto it = positions.find(view.slot.shotID); it != positions.end()) centre = it->second.center;
    } else {
        centre = workflowDisplayPoint(core_, navigation_, live_, faces_, cache_, asset);
    }
    in.displayPoint = DisplayRotation::displayPoint(centre, in.rotation);
    const ProjectSettings settings = core_.displaySettings();
    in.magnification = live_.magnification().value_or(settings.magnification);
    in.shape = DockLoupeLayout::inForce(core_).displayShape();
    in.photoScale = navigation_.showsWholePhotos() ? 1.0 : live_.photoScale().value_or(settings.photoScale);
    in.pressure = images_.state().imageMemoryPressureLevel;
    in.loupeEnabled = settings.loupeEnabled;
    // A loupe's own viewport stays out of its input. Otherwise the pass after its first recording
    // would see a different input and report the loupe as changed.
    if (!view.loupe)
        if (const auto it = viewports_.find(asset); it != viewports_.end()) {
            in.loupeViewport = it->second.size;
            in.loupeViewportBacking = it->second.backing;
        }
    return in;
}

CanvasModelEntry CanvasModel::planOne(const CanvasView& view) const {
    CanvasModelEntry entry;
    // A stale entry keeps default input, facts and plan, so two stale passes in a row compare
    // equal and the canvas is not reported again.
    entry.stale = !view.resource || view.generation != core_.presentation().presentation.generation;
    if (entry.stale) return entry;
    entry.input = inputOf(view);
    std::optional<Size> recorded;
    const auto& context = core_.open().activeContext;
    if (core_.project() && context) {
        const auto& assets = core_.project()->assets;
        const auto it = std::find_if(assets.begin(), assets.end(),
                                     [&view](const AssetRecord& a) { return a.id == view.slot.assetID; });
        if (it != assets.end()) {
            const imaging::PixelSize p = cache_.cachedPixelSize(context->root() / it->currentRelativePath);
            recorded = Size{static_cast<double>(p.width), static_cast<double>(p.height)};
        }
    }
    entry.facts = factsOf(*view.resource, entry.input.rotation, recorded);
    entry.plan = CanvasDrawPlanner::plan(entry.input, entry.facts);
    return entry;
}

std::vector<CanvasModel::Key> CanvasModel::update(const std::vector<CanvasView>& views) {
    std::vector<Key> changed;
    std::map<Key, CanvasModelEntry> next;
    // Loupes first, so the tiles' outlines follow this pass's viewports.
    std::vector<const CanvasView*> order;
    for (const CanvasView& v : views) if (v.loupe) order.push_back(&v);
    for (const CanvasView& v : views) if (!v.loupe) order.push_back(&v);
    for (const CanvasView* v : order) {
        CanvasModelEntry entry = planOne(*v);
        // A stale loupe has an empty plan, and recording it would overwrite the last viewport with
        // 0 × 0. Viewports are not dropped with their canvas as entries are, so a tile can still
        // read one after the loupe has gone.
        if (v->loupe && !entry.stale)
            viewports_[v->slot.assetID] = Viewport{entry.plan.viewport, entry.plan.viewportBacking};
        next.emplace(Key{v->slot.assetID, v->loupe}, std::move(entry));
    }
    for (const CanvasView& v : views) {
        const Key key{v.slot.assetID, v.loupe};
        const auto before = entries_.find(key);
        // Every view has put its key into next, so at always finds it. entries_ must still hold
        // the previous pass here, which is why it is replaced after the loop.
        if (before == entries_.end() || !(before->second == next.at(key))) {
            if (std::find(changed.begin(), changed.end(), key) == changed.end()) changed.push_back(key);
        }
    }
    entries_ = std::move(next);
    return changed;
}

// The pointer holds only until the next update, which replaces the whole map.
const CanvasModelEntry* CanvasModel::entry(const Key& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace selvarin
