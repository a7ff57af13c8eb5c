// The keep-copy of 200 kept RAW+JPEG shots (400 files) into the kept-output
// folder, every copy synced, read back and verified by SHA-256 and every step
// journalled, beside what a user would otherwise run: cp of the same files,
// then sha256sum of the copies; and the same with each copy synced before it
// is hashed, which is what the keep-copy's own copies cost the disk. The shoot
// is written once by SampleShoot into SELVARIN_BENCH_DIR (a real disk, never
// tmpfs) and reused.
#include "KeptShoot.h"
#include "model/ProjectRecord.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/PosixFileSystem.h"
#include "storage/PersistenceFakes.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace selvarin;

constexpr int kShots = 200;

// The photo folder with its shoot in the all-data folder, the project record
// of 200 kept RAW+JPEG shots, and the services of the run.
class Shoot : public bench::KeptShoot {
public:
    static Shoot& shared() {
        static Shoot shoot;
        return shoot;
    }

    std::shared_ptr<testing::FakeLocations> locations;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();

    OutputServices services() {
        OutputServices out;
        out.files = &platform::realFileSystem();
        out.access = access.get();
        out.locations = locations.get();
        out.now = [] { return platform::Date::now(); };
        return out;
    }

    // Everything a run wrote: the kept copies, the history, the journals.
    void clean() {
        std::error_code ignored;
        fs::remove_all(root / project.selectedRelativePath, ignored);
        fs::remove_all(root / project.recordsRelativePath, ignored);
        fs::remove_all(root.parent_path() / "support", ignored);
        fs::remove_all(root.parent_path() / "cp-copies", ignored);
        ::sync();
    }

private:
    Shoot() : KeptShoot(bench::keptRawJpegShoot(kShots)) {
        locations = std::make_shared<testing::FakeLocations>(root.parent_path() / "support", root.parent_path() / "ext");
        access->addRoot(root);
    }
};

void BM_KeepCopy200RawJpegShots(benchmark::State& state) {
    Shoot& shoot = Shoot::shared();
    for (auto _ : state) {
        shoot.clean();
        const OutputService service(shoot.services());
        const OutputPlan plan = service.makePlan(shoot.project, OutputMode::both, {});
        ProjectRecord result = shoot.project;
        const auto start = std::chrono::steady_clock::now();
        service.execute(plan, result);
        const auto end = std::chrono::steady_clock::now();
        if (plan.items.size() != shoot.files.size()) state.SkipWithError("plan does not cover every file");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * shoot.bytes);
    state.counters["files"] = static_cast<double>(shoot.files.size());
    shoot.clean();
}
BENCHMARK(BM_KeepCopy200RawJpegShots)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CpThenSha256sum200RawJpegShots(benchmark::State& state) {
    Shoot& shoot = Shoot::shared();
    const fs::path destination = shoot.root.parent_path() / "cp-copies";
    const std::string command = bench::copyCommand(shoot.files, destination, false);
    for (auto _ : state) {
        shoot.clean();
        fs::create_directories(destination);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp or sha256sum failed");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * shoot.bytes);
    shoot.clean();
}
BENCHMARK(BM_CpThenSha256sum200RawJpegShots)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same with every copy made durable before it is hashed, as the keep-copy
// makes each of its copies: cp, then sync of each copied file and of their
// folder (coreutils sync syncs each file it is given), then sha256sum.
void BM_CpSyncThenSha256sum200RawJpegShots(benchmark::State& state) {
    Shoot& shoot = Shoot::shared();
    const fs::path destination = shoot.root.parent_path() / "cp-copies";
    const std::string command = bench::copyCommand(shoot.files, destination, true);
    for (auto _ : state) {
        shoot.clean();
        fs::create_directories(destination);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp, sync or sha256sum failed");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * shoot.bytes);
    shoot.clean();
}
BENCHMARK(BM_CpSyncThenSha256sum200RawJpegShots)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
