// One decision committed through the store on projects of 1,000, 10,000 and
// 50,000 photos with 200 undo entries: the whole main-thread commit (snapshot
// write included), its encoding and its write with read-back apart, and the
// disk's floor for the same bytes measured in the same run (write, sync,
// rename and folder sync alone). Report medians of the repetitions.
#include "storage/files/AtomicRecordWriter.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/persistence/StateMigration.h"
#include "store/StoreTestRig.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace selvarin;
namespace fs = std::filesystem;

constexpr int kUndoEntries = 200;
constexpr int kRepetitions = 5;

FastUndoEntry decision(const ProjectRecord& project, int index) {
    FastUndoEntry entry;
    entry.id = platform::Uuid::random();
    entry.label = "採用";
    entry.createdAt = platform::Date::fromSecondsSince1970(1714555800 + index);
    const auto& asset = project.assets[static_cast<std::size_t>(index) % project.assets.size()];
    entry.before.push_back(ReviewChange{asset.id, ReviewState::unreviewed, std::nullopt, std::nullopt, std::nullopt});
    entry.after.push_back(ReviewChange{asset.id, ReviewState::keep, std::nullopt, std::nullopt, std::nullopt});
    entry.beforeVisibleAssetIDs.push_back(asset.id);
    entry.afterVisibleAssetIDs.push_back(asset.id);
    return entry;
}

// A store with one project open, its history full.
struct OpenStore {
    explicit OpenStore(int photos) {
        ProjectRecord project = rig.makeProject("shoot", photos);
        ProjectV12Record v12 = ProjectV12Record::bootstrap(project);
        for (int i = 0; i < kUndoEntries; ++i) v12.undoHistory.push_back(decision(project, i));
        rig.store.finishOpen(project, ProjectExtensionRecord::bootstrap(project), v12, std::nullopt, std::nullopt,
                             false, rig.store.opening().scanRequest, nullptr);
        if (!rig.store.project()) std::abort();
    }
    // The arguments of the next decision's commit, as a decision operation builds them.
    std::pair<ProjectRecord, ProjectV12Record> nextDecision() {
        ProjectRecord changed = *rig.store.project();
        const int step = ++steps;
        auto& asset = changed.assets[static_cast<std::size_t>(step) % changed.assets.size()];
        asset.review = asset.review == ReviewState::keep ? ReviewState::reject : ReviewState::keep;
        ProjectV12Record history = *rig.store.open().v12Record;
        history.undoHistory.erase(history.undoHistory.begin());
        history.undoHistory.push_back(decision(changed, kUndoEntries + step));
        return {std::move(changed), std::move(history)};
    }
    fs::path snapshotFile() {
        return PersistenceService::recoveryFile(rig.persistence.locations->projects(), rig.store.project()->projectID);
    }

    testing::StoreRig rig;
    int steps = 0;
};

void BM_StoreCommitOneDecision(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto [changed, history] = open.nextDecision();
        state.ResumeTiming();
        if (!open.rig.store.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt,
                                                        std::nullopt))
            state.SkipWithError("commit refused");
    }
    const auto& statistics = open.rig.store.persistence().lastEncodingStatistics();
    state.counters["reusedEntries"] = static_cast<double>(statistics.reused);
    state.counters["bytes"] = static_cast<double>(fs::file_size(open.snapshotFile()));
}

// The encoding a commit does: the snapshot composed through the encoding cache.
void BM_CommitEncode(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    RecoveryCache cache;
    const fs::path url = open.snapshotFile();
    RecoverySnapshot snapshot{*open.rig.store.project(), *open.rig.store.open().extensionRecord,
                              *open.rig.store.open().v12Record, std::nullopt, std::nullopt};
    cache.last = cache.prepare(snapshot, url, {});
    for (auto _ : state) {
        state.PauseTiming();
        auto [changed, history] = open.nextDecision();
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
    const std::string bytes = StateMigration::checkedRead(target);
    for (auto _ : state) {
        AtomicRecordWriter::write(platform::realFileSystem(), bytes, target, target.parent_path(), true);
        benchmark::DoNotOptimize(StateMigration::checkedRead(target) == bytes);
    }
}

// The disk's floor: the same bytes written, synced and renamed into place, the folder synced.
void BM_DiskFloorSameBytes(benchmark::State& state) {
    OpenStore open(static_cast<int>(state.range(0)));
    const fs::path target = open.snapshotFile();
    const std::string bytes = StateMigration::checkedRead(target);
    const fs::path temporary = target.parent_path() / "floor.tmp";
    const fs::path floorTarget = target.parent_path() / "floor.json";
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) std::abort();
            done += static_cast<std::size_t>(wrote);
        }
        ::fsync(fd);
        ::close(fd);
        std::rename(temporary.c_str(), floorTarget.c_str());
        ::fsync(folder);
    }
    ::close(folder);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

#define SELVARIN_COMMIT_SIZES(name)                                                                       \
    BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Repetitions(       \
        kRepetitions)->ReportAggregatesOnly(true)

SELVARIN_COMMIT_SIZES(BM_StoreCommitOneDecision);
SELVARIN_COMMIT_SIZES(BM_CommitEncode);
SELVARIN_COMMIT_SIZES(BM_CommitWriteAndReadBack);
SELVARIN_COMMIT_SIZES(BM_DiskFloorSameBytes);

}  // namespace
