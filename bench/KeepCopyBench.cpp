// The keep-copy of 200 kept RAW+JPEG shots (400 files) into the kept-output
// folder, every copy synced, read back and verified by SHA-256 and every step
// journalled, beside what a user would otherwise run: cp of the same files,
// then sha256sum of the copies; and the same with each copy synced before it
// is hashed, which is what the keep-copy's own copies cost the disk; the
// three in turn in one benchmark, so that all see the same load. The shoot
// is written once by SampleShoot into SELVARIN_BENCH_DIR (a real disk, never
// tmpfs) and reused.
#include "BenchSummary.h"
#include "KeptShoot.h"
#include "model/ProjectRecord.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/PosixFileSystem.h"
#include "storage/PersistenceFakes.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Runs `command` through the shell; false when it fails. `cpuSeconds`: the
// processor time of the tools it ran (every child waited for).
bool runShell(const std::string& command, double& cpuSeconds) {
    struct rusage before {};
    struct rusage after {};
    ::getrusage(RUSAGE_CHILDREN, &before);
    const bool ran = std::system(command.c_str()) == 0;
    ::getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const struct rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    cpuSeconds = seconds(after) - seconds(before);
    return ran;
}

constexpr const char* kKeepCopy = "keep-copy of 200 RAW+JPEG shots";
constexpr const char* kCp = "cp, then sha256sum";
constexpr const char* kCpSync = "cp, sync of each copy, then sha256sum";

// The keep-copy and its two anchors in turn, each round in another order
// (the keep-copy first, second, then third), every side starting from a
// clean folder with the sources in the page cache: the keep-copy's wall time
// is the iteration's, every side's wall and processor time a figure of the
// summary (the keep-copy's the process's, the anchors' their tools').
void BM_KeepCopyInTurnWithCp200RawJpegShots(benchmark::State& state) {
    Shoot& shoot = Shoot::shared();
    const fs::path destination = shoot.root.parent_path() / "cp-copies";
    const std::string plain = bench::copyCommand(shoot.files, destination, false);
    const std::string synced = bench::copyCommand(shoot.files, destination, true);
    int round = 0;
    for (auto _ : state) {
        double keepCopySeconds = 0;
        const auto keepCopy = [&] {
            shoot.clean();
            const OutputService service(shoot.services());
            const OutputPlan plan = service.makePlan(shoot.project, OutputMode::both, {});
            ProjectRecord result = shoot.project;
            const double cpu = bench::processCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            service.execute(plan, result);
            keepCopySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bench::recordTime(kKeepCopy, keepCopySeconds, 1, bench::processCpuSeconds() - cpu);
            if (plan.items.size() != shoot.files.size()) state.SkipWithError("plan does not cover every file");
        };
        const auto anchor = [&](const std::string& command, const char* figure) {
            shoot.clean();
            fs::create_directories(destination);
            double cpu = 0;
            const auto start = std::chrono::steady_clock::now();
            if (!runShell(command, cpu)) state.SkipWithError("cp, sync or sha256sum failed");
            bench::recordTime(figure, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1,
                              cpu);
        };
        bench::runInTurn(round++, {keepCopy, [&] { anchor(plain, kCp); }, [&] { anchor(synced, kCpSync); }});
        state.SetIterationTime(keepCopySeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * shoot.bytes);
    state.counters["files"] = static_cast<double>(shoot.files.size());
    shoot.clean();
}
BENCHMARK(BM_KeepCopyInTurnWithCp200RawJpegShots)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

const bool summary = [] {
    bench::addSummary([] {
        const bench::Times ours = bench::timesPerItem(kKeepCopy);
        if (ours.wall < 0) return;
        std::printf("\nthe keep-copy of 200 RAW+JPEG shots beside cp and sha256sum of the same files, in turn "
                    "(goal: the synced cp's processor time)\n");
        std::printf("  %-40s %9.0f ms (cpu %7.0f ms)\n", kKeepCopy, ours.wall * 1000, ours.cpu * 1000);
        for (const char* anchor : {kCp, kCpSync}) {
            const bench::Times theirs = bench::timesPerItem(anchor);
            std::printf("  %-40s %9.0f ms (cpu %7.0f ms)  ours: %s\n", anchor, theirs.wall * 1000, theirs.cpu * 1000,
                        bench::verdictText(ours, theirs, 1.0).c_str());
        }
    });
    return true;
}();

}  // namespace
