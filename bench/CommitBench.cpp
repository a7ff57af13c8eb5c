// One decision committed through the store on projects of 1,000, 10,000 and
// 50,000 photos with 200 undo entries: the whole main-thread commit (snapshot
// write included) with the steps of its snapshot write as counters (the stored
// snapshot's check, the encoding, the write, the read-back), and the disk's
// floor for the same bytes measured in the same run (write, sync, rename and
// folder sync alone) as the snapshot is written (over a kept file) and as a
// new file, both after every commit and on their own. Report medians of the
// repetitions.
#include "DiskFloor.h"
#include "OpenStoreBench.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/persistence/RecoveryEncodingCache.h"
#include "storage/persistence/StateMigration.h"
#include "store/StoreTestRig.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace selvarin;
namespace fs = std::filesystem;

constexpr int kUndoEntries = 200;
constexpr int kRepetitions = 5;

// A store with one project open, its history full.
struct OpenStore : bench::OpenStore {
    explicit OpenStore(int photos) : bench::OpenStore(photos, kUndoEntries) {}
    // The arguments of the next decision's commit, as a decision operation
    // builds them: the records (copied the store's own way, into the storage
    // the last commit left ready) and the photo it changed.
    struct Decision {
        ProjectRecord changed;
        ProjectV12Record history;
        std::vector<platform::Uuid> photos;
    };
    Decision nextDecision() {
        ProjectRecord changed = rig.store.core().editableProject();
        const int step = ++steps;
        auto& asset = changed.assets[static_cast<std::size_t>(step) % changed.assets.size()];
        asset.review = asset.review == ReviewState::keep ? ReviewState::reject : ReviewState::keep;
        std::vector<platform::Uuid> photos{asset.id};
        ProjectV12Record history = rig.store.core().editableHistory();
        history.undoHistory.erase(history.undoHistory.begin());
        history.undoHistory.push_back(bench::sampleDecisionStep(changed, kUndoEntries + step));
        return {std::move(changed), std::move(history), std::move(photos)};
    }

    int steps = 0;
};

// The whole commit, timed by the framework, with its snapshot write's steps and
// the disk's floor for its bytes beside it (see FloorComparison).
void BM_CommitOneDecision(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    bench::FloorComparison floor(open.snapshotFile());
    for (auto _ : state) {
        state.PauseTiming();
        auto [changed, history, photos] = open.nextDecision();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        if (!open.rig.store.core().commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt,
                                                        std::nullopt, std::move(photos)))
            state.SkipWithError("commit refused");
        const auto took = std::chrono::steady_clock::now() - started;
        state.PauseTiming();
        floor.add(took, selvarin::AppStoreTestAccess::persistence(open.rig.store.core()).lastEncodingStatistics());
        state.ResumeTiming();
    }
    floor.report(state);
    const auto& statistics = selvarin::AppStoreTestAccess::persistence(open.rig.store.core()).lastEncodingStatistics();
    state.counters["reusedEntries"] = static_cast<double>(statistics.reused);
    state.counters["reusedAssets"] = static_cast<double>(statistics.assets.reused);
    state.counters["encodedAssets"] = static_cast<double>(statistics.assets.encoded);
    state.counters["checkedAssets"] = static_cast<double>(statistics.assets.checked);
    state.counters["bytes"] = static_cast<double>(fs::file_size(open.snapshotFile()));
}

// The encoding a commit does: the snapshot composed through the encoding cache.
void BM_CommitEncode(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    RecoveryCache cache;
    const fs::path url = open.snapshotFile();
    RecoverySnapshot snapshot{*open.rig.store.core().project(), *open.rig.store.core().open().extensionRecord,
                              *open.rig.store.core().open().v12Record, std::nullopt, std::nullopt};
    cache.last = cache.prepare(snapshot, url, {});
    for (auto _ : state) {
        state.PauseTiming();
        auto [changed, history, photos] = open.nextDecision();
        snapshot.project = std::move(changed);
        snapshot.v12 = std::move(history);
        snapshot.extensionRecord.coreRevision = snapshot.project.revision;
        state.ResumeTiming();
        auto save = cache.prepare(snapshot, url, {});
        state.PauseTiming();
        cache.last = std::move(save);
        state.ResumeTiming();
    }
}

// The write a commit does: atomic replacement with a previous copy, then the read-back.
void BM_CommitWriteAndReadBack(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    const fs::path target = open.snapshotFile();
    const std::string bytes = StateMigration::checkedRead(platform::realFileSystem(), target);
    for (auto _ : state) {
        AtomicRecordWriter::write(platform::realFileSystem(), bytes, target, target.parent_path(), true);
        benchmark::DoNotOptimize(StateMigration::checkedRead(platform::realFileSystem(), target) == bytes);
    }
}

// The disk's fresh-file floor: the same bytes written to a new file, synced
// and renamed into place, the folder synced.
void BM_DiskFloorSameBytes(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    const fs::path target = open.snapshotFile();
    const std::string bytes = StateMigration::checkedRead(platform::realFileSystem(), target);
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) bench::writeFreshLikeTheFloor(bytes, target.parent_path(), folder);
    ::close(folder);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The floor of the way the snapshot is written: the same bytes over a file
// kept from an earlier write, with the previous copy's link and swap (see
// KeptFileFloor).
void BM_DiskFloorOverKeptFile(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    const fs::path target = open.snapshotFile();
    const std::string bytes = StateMigration::checkedRead(platform::realFileSystem(), target);
    bench::KeptFileFloor floor(target.parent_path());
    floor.warm(bytes);
    for (auto _ : state) floor.write(bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

#define SELVARIN_COMMIT_SIZES(name)                                                                       \
    BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Repetitions(       \
        kRepetitions)->ReportAggregatesOnly(true)

SELVARIN_COMMIT_SIZES(BM_CommitOneDecision);
SELVARIN_COMMIT_SIZES(BM_CommitEncode);
SELVARIN_COMMIT_SIZES(BM_CommitWriteAndReadBack);
SELVARIN_COMMIT_SIZES(BM_DiskFloorSameBytes);
SELVARIN_COMMIT_SIZES(BM_DiskFloorOverKeptFile);

}  // namespace
