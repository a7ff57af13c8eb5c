// The Lightroom link at 10,000 photos (small files of their own in one
// folder): building the decision document off the main thread, as a
// hand-over does (goal under 1 s; bounded by one attribute read per photo),
// and the main thread's part of one poll cycle of the real store (the gate's
// refresh, the captures, and the result step with the evaluation and the
// monitor's update; the poll step itself runs off the main thread and is not
// counted), goal under 2 ms; and the main thread's part of queueing a
// hand-over after a committed decision (the signature of every photo, the
// copies the build takes), within the 16 ms of a user action.
#include "lightroom/LightroomLinkExport.h"
#include "lightroom/LightroomStoreRig.h"
#include "platform/PosixFileSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace selvarin;
using lightroom::testing::LightroomStoreRig;

std::vector<ReviewState> decisions(int photos) {
    std::vector<ReviewState> out;
    out.reserve(static_cast<std::size_t>(photos));
    for (int i = 0; i < photos; ++i)
        out.push_back(i % 4 == 0 ? ReviewState::keep : i % 4 == 1 ? ReviewState::reject
                                  : i % 4 == 2 ? ReviewState::hold : ReviewState::unreviewed);
    return out;
}

void BM_LightroomDocumentOffTheMainThread(benchmark::State& state) {
    testing::TempFolder folder;
    const ProjectRecord project =
        lightroom::testing::projectWithPhotos(folder / "shoot", decisions(static_cast<int>(state.range(0))));
    platform::PosixFileSystem files;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string document;
        std::thread worker([&] { document = lightroom::LightroomLinkExport::document(files, project, {}); });
        worker.join();
        bytes = document.size();
        benchmark::DoNotOptimize(document);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LightroomDocumentOffTheMainThread)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LightroomPollMainThread(benchmark::State& state) {
    LightroomStoreRig rig;
    rig.open(decisions(static_cast<int>(state.range(0))));
    rig.publish();
    if (rig.state().autoStatus != lightroom::LightroomLinkTexts::kPublished) {
        state.SkipWithError(("not published: " + rig.state().autoStatus).c_str());
        return;
    }
    lightroom::LightroomLink& link = rig.lightroom();
    rig.holdPolls = true;  // the step waits for the loop below, off the clock
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        link.scheduleLightroomAutoPoll();
        auto elapsed = std::chrono::steady_clock::now() - begin;
        // The poll step: off the main thread in the application.
        std::vector<platform::Work> steps = std::move(rig.polls);
        rig.polls.clear();
        for (auto& step : steps) step();
        const auto resumed = std::chrono::steady_clock::now();
        rig.loop().runUntilIdle();
        elapsed += std::chrono::steady_clock::now() - resumed;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }

}
BENCHMARK(BM_LightroomPollMainThread)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LightroomQueueMainThread(benchmark::State& state) {
    LightroomStoreRig rig;
    rig.open(decisions(static_cast<int>(state.range(0))));
    rig.publish();
    lightroom::LightroomLink& link = rig.lightroom();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        link.queueLightroomAutoSync(true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        // The hand-over it started: its pause and build are not the main thread's.
        rig.publish();
    }
}
BENCHMARK(BM_LightroomQueueMainThread)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
