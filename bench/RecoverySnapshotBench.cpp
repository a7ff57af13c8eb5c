// The recovery snapshot written for one committed change, for projects of
// 1,000 and 10,000 photos with 200 undo entries: the encoding through the
// encoding cache beside a full encoding of the same snapshot (what the writer
// would do without the cache), and the write (atomic replacement with a
// previous copy, then the read-back) on its own. The whole saveRecovery of a
// commit is measured too. Counters report how many entries were reused.
#include "../tests/storage/PersistenceFakes.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/persistence/RecoveryEncodingCache.h"
#include "storage/persistence/StateMigration.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace selvarin;
namespace fs = std::filesystem;

constexpr int kUndoEntries = 200;

// mkdtemp fills in the X characters in place, so after the call the pattern is itself the path of
// the new folder. A failure ends the whole run, as no benchmark here can work without it.
fs::path scratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "selvarin-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// Builds an undo entry that takes four photos from unreviewed to keep. Each index starts four
// photos further on and wraps at the end of the project: with 1,000 photos, index 250 covers
// photos 0 to 3 again. The project must have at least one photo, or the modulo divides by zero.
FastUndoEntry decision(const ProjectRecord& project, int index) {
    FastUndoEntry entry;
    entry.id = platform::Uuid::random();
    entry.label = "採用";
    entry.createdAt = platform::Date::fromSecondsSince1970(1714555800 + index);
    for (int i = 0; i < 4; ++i) {
        const auto& asset = project.assets[static_cast<std::size_t>(index * 4 + i) % project.assets.size()];
        entry.before.push_back(ReviewChange{asset.id, ReviewState::unreviewed, std::nullopt, std::nullopt, std::nullopt});
        entry.after.push_back(ReviewChange{asset.id, ReviewState::keep, std::nullopt, std::nullopt, std::nullopt});
        entry.beforeVisibleAssetIDs.push_back(asset.id);
        entry.afterVisibleAssetIDs.push_back(asset.id);
    }
    return entry;
}

// A project with a full undo history in its own scratch folder. Members are initialised in the
// order they are declared, so folder must stay ahead of rig and project, which are both built from
// it.
struct Fixture {
    explicit Fixture(int photos) : folder(scratchFolder()), rig(folder), project(testing::sampleProject(folder / "shoot", photos)) {
        v12 = ProjectV12Record::bootstrap(project);
        for (int i = 0; i < kUndoEntries; ++i) v12.undoHistory.push_back(decision(project, i));
        extension = ProjectExtensionRecord::bootstrap(project);
    }
    ~Fixture() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The next commit: one more decision, the oldest entry dropped.
    void commit(int step) {
        project.revision += 1;
        project.assets[static_cast<std::size_t>(step) % project.assets.size()].review = ReviewState::keep;
        // Dropping the front and appending one keeps the history at kUndoEntries, so the
        // snapshot's size stays about the same however many iterations run. The other 199 entries
        // are carried over untouched, which leaves the cache something to reuse.
        v12.undoHistory.erase(v12.undoHistory.begin());
        // Counting on from kUndoEntries gives the new entry a later creation time than those made
        // in the constructor: step 1 uses index 201, while the last initial one was 199.
        v12.undoHistory.push_back(decision(project, kUndoEntries + step));
    }
    // commit raises only the project's revision, so the copies of the two companion records are
    // brought level with it here. The fixture's own records keep their old coreRevision.
    RecoverySnapshot snapshot() const {
        RecoverySnapshot s{project, extension, v12, std::nullopt, std::nullopt};
        s.extensionRecord.coreRevision = project.revision;
        s.v12.coreRevision = project.revision;
        return s;
    }

    fs::path folder;
    testing::PersistenceRig rig;
    ProjectRecord project;
    ProjectExtensionRecord extension;
    ProjectV12Record v12;
};

// Times only prepare. Making the commit, copying the snapshot and storing the result all happen
// while the clock is paused.
void BM_EncodeWithCache(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    const fs::path url = "/bench/Projects/" + fixture.project.projectID.text() + ".recovery.json";
    RecoveryCache cache;
    // Primes the cache before the loop, so that even the first timed encoding has a predecessor to
    // reuse from.
    cache.last = cache.prepare(fixture.snapshot(), url, {});
    RecoveryCache::Statistics statistics;
    int step = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.commit(++step);
        const RecoverySnapshot snapshot = fixture.snapshot();
        state.ResumeTiming();
        auto save = cache.prepare(snapshot, url, {}, &statistics);
        bytes = save.bytes.size();
        state.PauseTiming();
        // Each result becomes the base for the next commit, so an iteration differs from its
        // predecessor by one commit. The size is read before this line because the move may empty
        // save.
        cache.last = std::move(save);
        state.ResumeTiming();
    }
    state.counters["reused"] = static_cast<double>(statistics.reused);
    state.counters["encoded"] = static_cast<double>(statistics.encoded);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Goes through the same commits as the cached benchmark, but every iteration encodes the whole
// snapshot and then validates the text. Both steps are inside the timing.
void BM_EncodeFull(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    int step = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.commit(++step);
        const RecoverySnapshot snapshot = fixture.snapshot();
        state.ResumeTiming();
        const std::string encoded = RecoverySnapshotCoding::encode(snapshot);
        // A full encoding is checked by decoding it whole.
        benchmark::DoNotOptimize(StateMigration::validateRecord(encoded, "Projects/" +
                                                                              fixture.project.projectID.text() +
                                                                              ".recovery.json"));
        bytes = encoded.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_WriteAndReadBack(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    // Encoded once, outside the loop, so the figures hold only file work. The same bytes are
    // written each time, and from the second iteration on the target already exists and is
    // replaced.
    const std::string bytes = RecoverySnapshotCoding::encode(fixture.snapshot());
    const fs::path projects = fixture.folder / "Projects";
    const fs::path target = projects / (fixture.project.projectID.text() + ".recovery.json");
    for (auto _ : state) {
        AtomicRecordWriter::write(platform::realFileSystem(), bytes, target, projects, true);
        // The comparison with the original bytes is timed along with the read.
        benchmark::DoNotOptimize(StateMigration::checkedRead(platform::realFileSystem(), target) == bytes);
    }
    // Counts the payload once per iteration, although it is both written and read back.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_SaveRecoveryOfOneCommit(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    PersistenceService service(fixture.rig.services());
    // A first save outside the loop, so that the timed ones follow an earlier save by the same
    // service, as they would in a running session.
    service.saveRecovery(fixture.project, fixture.extension, fixture.v12);
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.commit(++step);
        state.ResumeTiming();
        service.saveRecovery(fixture.project, fixture.extension, fixture.v12);
    }
    state.counters["reused"] = static_cast<double>(service.lastEncodingStatistics().reused);
    state.counters["encoded"] = static_cast<double>(service.lastEncodingStatistics().encoded);
}

// The argument is the number of photos, read back through state.range(0); the undo history has
// kUndoEntries entries at both sizes.
BENCHMARK(BM_EncodeWithCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFull)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAndReadBack)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecoveryOfOneCommit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
