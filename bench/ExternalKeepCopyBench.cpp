// The external keep-copy of 200 kept RAW+JPEG shots (400 files) while the
// project's records live in an external data folder: the destination opened
// and checked, the journal planned and saved in the data folder, every source
// hashed, copied through a synced temporary, read back and verified, every
// step journalled, the folder synced and the run completed. Beside it what a
// user would otherwise run over the same files into the same destination
// folder: cp, sync of every copy and of the folder, and sha256sum of the
// copies. The shoot, the data folder and the destination are on the same real
// disk (SELVARIN_BENCH_DIR, never tmpfs).
#include "KeptShoot.h"
#include "model/ExternalCopyJournal.h"
#include "model/OutputPlan.h"
#include "output/ExternalCopyDestination.h"
#include "output/ExternalCopyService.h"
#include "output/ExternalCopyServices.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/PosixFileSystem.h"
#include "storage/LocationsFixtures.h"
#include "storage/PersistenceFakes.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/locations/AppPersistenceLocations.h"
#include "storage/locations/ExternalStorage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace selvarin;

constexpr int kShots = 200;

// The kept shoot with its records in an external data folder beside it, the
// photo folder's context open as opening the project leaves it, and an empty
// destination folder next to them.
class ExternalShoot : public bench::KeptShoot {
public:
    static ExternalShoot& shared() {
        static ExternalShoot shoot;
        return shoot;
    }

    testing::ExternalFolderSetup setup{root.parent_path()};
    ExternalStorage storage{environment()};
    AppPersistenceLocations locations{storage};
    ProjectResourceResolver resolver;
    ProjectAccessServices folders;
    std::shared_ptr<ActiveProjectContext> photoContext;
    fs::path destination = root.parent_path() / "外部出力先";

    ExternalCopyServices services() {
        ExternalCopyServices out;
        out.files = &platform::realFileSystem();
        out.locations = &locations;
        out.folders = folders;
        out.freeSpace = ExternalStorage::fileSystemFreeSpace;
        out.now = [] { return platform::Date::now(); };
        return out;
    }

    // The keep-copy plan of the kept photos, as the preparation builds it.
    OutputPlan keepCopyPlan() const {
        testing::FakeLocations plain(root.parent_path() / "support", root.parent_path() / "ext");
        testing::FakeAccess access;
        access.addRoot(root);
        OutputServices services;
        services.files = &platform::realFileSystem();
        services.access = &access;
        services.locations = &plain;
        services.now = [] { return platform::Date::now(); };
        return OutputService(services).makePlan(project, OutputMode::both, {});
    }

    // Everything a run wrote: the copies and the journals; the destination is left empty.
    void clean() const {
        std::error_code ignored;
        fs::remove_all(destination, ignored);
        fs::remove_all(setup.external / "Data" / ExternalCopyService::kFolder, ignored);
        fs::remove_all(root.parent_path() / "support", ignored);
        fs::remove_all(root.parent_path() / "ext", ignored);
        fs::create_directories(destination);
        ::sync();
    }

private:
    ExternalShoot() : KeptShoot(bench::keptRawJpegShoot(kShots)) {
        setup.writeSelection();
        folders.resolver = &resolver;
        folders.storage = &storage;
        folders.bookmarks = &setup.bookmarks;
        folders.files = &platform::realFileSystem();
        folders.grantsFile = setup.support / AccessGrantStore::kFile;
        photoContext = ProjectAccessCoordinator::selected(root, std::nullopt, folders);
        photoContext->bind(project);
    }

    // The data folder's own, with the free space its file system tells.
    ExternalStorage::Environment environment() {
        ExternalStorage::Environment out = setup.environment();
        out.freeSpace = ExternalStorage::fileSystemFreeSpace;
        return out;
    }
};

void BM_ExternalKeepCopy200RawJpegShots(benchmark::State& state) {
    ExternalShoot& shoot = ExternalShoot::shared();
    const OutputPlan plan = shoot.keepCopyPlan();
    if (plan.items.size() != shoot.files.size()) state.SkipWithError("plan does not cover every file");
    for (auto _ : state) {
        shoot.clean();
        ProjectRecord result = shoot.project;
        const ExternalCopyService service(shoot.services());
        const auto start = std::chrono::steady_clock::now();
        const auto destination = ExternalCopyDestination::open(shoot.destination, result, false, shoot.services());
        ExternalCopyJournal journal = service.plan(plan, result, *destination);
        service.execute(journal, result, *destination, [] { return false; }, {});
        ExternalCopyService::complete(journal, result, service.now());
        service.save(journal);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * shoot.bytes);
    state.counters["files"] = static_cast<double>(shoot.files.size());
    shoot.clean();
}
BENCHMARK(BM_ExternalKeepCopy200RawJpegShots)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CpSyncSha256sumToExternal200RawJpegShots(benchmark::State& state) {
    ExternalShoot& shoot = ExternalShoot::shared();
    const std::string command = bench::copyCommand(shoot.files, shoot.destination, true);
    for (auto _ : state) {
        shoot.clean();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp, sync or sha256sum failed");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * shoot.bytes);
    shoot.clean();
}
BENCHMARK(BM_CpSyncSha256sumToExternal200RawJpegShots)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
