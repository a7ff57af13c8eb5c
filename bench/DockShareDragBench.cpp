// One step of a dock-share drag (the divider or a slider) with 10,000 photos
// open: the store's one preview value set and its change told to every
// observer, then the split of photos and docked loupe planned again for the
// new share, as the review screen does on each mouse move. The main thread's
// share only (no drawing). Goal: far inside a 16 ms frame.
#include "OpenStoreBench.h"

#include "store/display/DisplaySettings.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"

#include <benchmark/benchmark.h>

namespace selvarin::bench {
namespace {

void BM_DockShareDragStep(benchmark::State& state) {
    OpenStore open(10000, 0);
    testing::StoreRig& rig = open.rig;
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), fakes, rig.loop};
    const Size live{1400, 800};
    double share = 0.3;
    for (auto _ : state) {
        share = share >= 0.55 ? 0.3 : share + 0.001;
        layout.setDockFractionPreview(share);
        rig.loop.runUntilIdle();
        benchmark::DoNotOptimize(layout.split(live));
    }
    layout.setDockFractionPreview(std::nullopt);
}

}  // namespace

BENCHMARK(BM_DockShareDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace selvarin::bench
