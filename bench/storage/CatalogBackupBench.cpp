// The catalog package of an external data folder of 100 projects (200 photos
// each), exported with its manifest, read back and published, and restored
// from it; beside what a user would otherwise run to keep a checked copy:
// `cp -r` of the folder and `sha256sum` of every file copied. Also the state
// backup export of 100 local records. Everything lies on the fast temporary
// folder (/dev/shm where it exists), made once and removed at exit.
#include "storage/backup/BackupFixtures.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/StateBackup.h"

#include "platform/InMemoryPreferenceStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace selvarin;

// Measures export and restore against one catalog that BenchCatalog builds on first use and keeps
// for the whole process. Its constructor also exports the catalog once and keeps the preview of
// that package, which the restore benchmark uses each round. The catalog benchmarks empty their
// destination with the clock stopped and count files as items. The state backup benchmark shares
// none of this: it builds its own folders and counts projects.
constexpr int kProjects = 100;
constexpr int kPhotos = 200;

struct BenchCatalog {
    // Declared first because the members below build their paths from it; it is therefore also
    // destroyed last.
    testing::TempFolder temp{testing::fastTemporaryParent()};
    testing::CatalogFolder catalog{temp / "external", temp / "photos"};
    fs::path destinations = temp / "destinations";
    std::optional<CatalogTransfer::Preview> preview;
    std::size_t files = 0;

    static BenchCatalog& shared() {
        static BenchCatalog bench;
        return bench;
    }

    // The order matters: the projects must exist before the export, and the package before its
    // preview. The package goes into the temp folder itself, not under destinations, so
    // freshDestination never clears it away.
    BenchCatalog() {
        for (int i = 0; i < kProjects; ++i) catalog.addProject("案件" + std::to_string(i), kPhotos);
        fs::create_directories(destinations);
        CatalogTransfer transfer(platform::realFileSystem());
        preview = transfer.preview(transfer.exportCatalog(catalog.root, temp.path()));
        files = preview->files.size();
    }

    fs::path freshDestination(const std::string& name) {
        const fs::path folder = destinations / name;
        // Removing a folder that does not exist yet is no error, so the first round needs no
        // special case. Each name belongs to one benchmark, whose earlier output is lost here.
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }
};

void BM_CatalogExport(benchmark::State& state) {
    BenchCatalog& bench = BenchCatalog::shared();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path to = bench.freshDestination("export");
        state.ResumeTiming();
        benchmark::DoNotOptimize(CatalogTransfer(platform::realFileSystem()).exportCatalog(bench.catalog.root, to));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bench.files));
}
BENCHMARK(BM_CatalogExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatalogRestore(benchmark::State& state) {
    BenchCatalog& bench = BenchCatalog::shared();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path to = bench.freshDestination("restore");
        state.ResumeTiming();
        // The preview can be dereferenced without a check because the constructor fills it before
        // shared() returns.
        benchmark::DoNotOptimize(CatalogTransfer(platform::realFileSystem()).restore(*bench.preview, to, {}));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bench.files));
}
BENCHMARK(BM_CatalogRestore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyAndSha256sumBaseline(benchmark::State& state) {
    BenchCatalog& bench = BenchCatalog::shared();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path to = bench.freshDestination("copy");
        // The && starts the hashing only after a successful copy, and a failure in either part
        // reaches the exit status tested below. Neither path may contain a single quote, since
        // that would end the shell quoting.
        const std::string command = "cp -r '" + (bench.catalog.root / "Data").string() + "' '" + to.string() +
                                    "' && find '" + to.string() + "' -type f -exec sha256sum {} + > /dev/null";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("cp or sha256sum failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bench.files));
}
// The work happens in child processes, whose CPU time is not counted for this thread, so the rate
// has to come from wall time.
BENCHMARK(BM_CopyAndSha256sumBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StateBackupExport(benchmark::State& state) {
    testing::DataFolders folders;
    const fs::path projects = folders.support / "Ostrelle" / "Projects";
    // This setup lies outside the timed loop, but it runs again whenever the library calls the
    // function to settle on an iteration count.
    for (int i = 0; i < kProjects; ++i) {
        const auto saved = testing::savedProject(folders.temp / "photos" / std::to_string(i), kPhotos);
        testing::writeFile(projects / (saved.id() + ".recovery.json"), saved.snapshotBytes());
    }
    ExternalStorage storage(folders.environment());
    platform::InMemoryPreferenceStore preferences;
    preferences.setValue("Selvarin.simpleInterface", true);
    const StateMigration::Services services{platform::realFileSystem(), storage, preferences,
                                            [] { return platform::Date::now(); }};
    const fs::path to = folders.temp / "backups";
    for (auto _ : state) {
        state.PauseTiming();
        // Cleared with the clock stopped, so that no round finds the backup of the one before.
        fs::remove_all(to);
        fs::create_directories(to);
        state.ResumeTiming();
        benchmark::DoNotOptimize(StateMigration::exportBackup(services, to, std::nullopt, std::nullopt, {}));
    }
    state.SetItemsProcessed(state.iterations() * kProjects);
}
BENCHMARK(BM_StateBackupExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
