// The docked workspace's plans on a live loupe move: twelve photo tiles and
// their twelve loupe canvases planned again for a new loupe point (each step
// of a hover or drag), with the comparison to the previous pass that tells
// the widgets which canvases to redraw. Full images are 24 MP, held and
// turned; half the photos have a display exposure with its adjusted full
// image ready. One core, the main thread's share only (no drawing). Goal: far
// inside a 16 ms frame.
#include "workspace/canvas/CanvasDrawPlan.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace selvarin::bench {
namespace {

void BM_LiveLoupeMoveTwelvePhotos(benchmark::State& state) {
    std::vector<CanvasImageFacts> facts(12);
    for (std::size_t i = 0; i < facts.size(); ++i) {
        CanvasImageFacts& f = facts[i];
        f.hasPreview = f.rotatedPreviewHeld = true;
        f.previewPixels = Size{1400, 933};
        f.hasFull = f.rotatedFullHeld = true;
        f.fullPixels = Size{6000, 4000};
        f.quality = imaging::ImageQuality::rawFull;
        if (i % 2) {
            f.exposure = 0.7;
            f.adjustedFullForExposure = f.rotatedAdjustedFullHeld = true;
            f.adjustedPreviewForExposure = f.interactivePreviewAvailable = f.rotatedAdjustedPreviewHeld = true;
        }
    }
    std::vector<CanvasDrawPlan> previous(24);
    double t = 0;
    std::int64_t changed = 0;
    for (auto _ : state) {
        t += 0.001;
        const NormalizedPoint point{0.3 + t - static_cast<int>(t), 0.6};
        for (std::size_t i = 0; i < 12; ++i) {
            CanvasDrawInput loupe;
            loupe.loupe = true;
            loupe.bounds = Rect{0, 0, 300, 220};
            loupe.backingScale = 2;
            loupe.displayPoint = point;
            loupe.magnification = 2;
            const CanvasDrawPlan lp = CanvasDrawPlanner::plan(loupe, facts[i]);
            CanvasDrawInput tile;
            tile.bounds = Rect{0, 0, 240, 180};
            tile.displayPoint = point;
            tile.magnification = 2;
            tile.loupeEnabled = true;
            tile.loupeViewport = lp.viewport;
            tile.loupeViewportBacking = lp.viewportBacking;
            const CanvasDrawPlan tp = CanvasDrawPlanner::plan(tile, facts[i]);
            changed += !(previous[2 * i] == lp) + !(previous[2 * i + 1] == tp);
            previous[2 * i] = lp;
            previous[2 * i + 1] = tp;
        }
        benchmark::DoNotOptimize(changed);
    }
    state.counters["canvases"] = 24;
}
BENCHMARK(BM_LiveLoupeMoveTwelvePhotos)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace selvarin::bench
