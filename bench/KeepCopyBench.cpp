// The keep-copy of 200 kept RAW+JPEG shots (400 files) into the kept-output
// folder, every copy synced, read back and verified by SHA-256 and every step
// journalled, beside what a user would otherwise run: cp of the same files,
// then sha256sum of the copies; and the same with each copy synced before it
// is hashed, which is what the keep-copy's own copies cost the disk. The shoot
// is written once by SampleShoot into SELVARIN_BENCH_DIR (a real disk, never
// tmpfs) and reused.
#include "SampleShoot.h"
#include "model/ProjectRecord.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/PosixFileSystem.h"
#include "storage/PersistenceFakes.h"

#include <benchmark/benchmark.h>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace selvarin;

constexpr int kShots = 200;

fs::path benchBase() {
    fs::path base = std::getenv("SELVARIN_BENCH_DIR") ? fs::path(std::getenv("SELVARIN_BENCH_DIR"))
                                                      : fs::temp_directory_path();
    struct statfs info {};
    if (::statfs(base.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC) base = fs::current_path();
    return base;
}

// The photo folder with its shoot in the all-data folder, the project record
// of 200 kept RAW+JPEG shots, and the services of the run.
class Shoot {
public:
    static Shoot& shared() {
        static Shoot shoot;
        return shoot;
    }

    fs::path root;
    ProjectRecord project;
    std::vector<fs::path> files;  // the 400 sources, absolute
    std::int64_t bytes = 0;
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
    Shoot() {
        root = benchBase() / "selvarin-keepcopy-bench" / "撮影";
        locations = std::make_shared<testing::FakeLocations>(root.parent_path() / "support", root.parent_path() / "ext");
        project = ProjectRecord::makeNew(root.string(), platform::Date::now());
        project.revision = 1;
        const fs::path photos = root / project.allDataRelativePath;
        bench::SampleShootResult shoot;
        if (fs::exists(photos)) shoot = bench::listSampleShoot(photos, [](const fs::path&) { return true; });
        if (shoot.raws.empty()) {
            bench::SampleShootOptions options;
            options.shots = kShots * 3 / 2;
            options.rawPixels = false;  // previews only: the files are the size of a camera's JPEGs
            shoot = bench::makeSampleShoot(photos, options);
        }
        // The generated shoot has JPEG-only bodies and damaged files: the
        // pairs are topped up to 200 with copies of its first pairs under new names.
        const auto pairsOf = [](const bench::SampleShootResult& made) {
            std::map<std::string, fs::path> jpegs;
            for (const auto& jpeg : made.jpegs) jpegs[jpeg.stem().string()] = jpeg;
            std::vector<std::pair<fs::path, fs::path>> out;
            for (const auto& raw : made.raws) {
                const auto jpeg = jpegs.find(raw.stem().string());
                if (jpeg != jpegs.end() && fs::file_size(raw) > 0) out.emplace_back(raw, jpeg->second);
            }
            return out;
        };
        auto pairs = pairsOf(shoot);
        for (std::size_t i = 0; pairs.size() + i < static_cast<std::size_t>(kShots) && i < pairs.size(); ++i) {
            for (const auto& file : {pairs[i].first, pairs[i].second})
                fs::copy_file(file, photos / ("B" + file.filename().string()), fs::copy_options::skip_existing);
        }
        shoot = bench::listSampleShoot(photos, [](const fs::path&) { return true; });
        std::map<std::string, fs::path> jpegs;
        for (const auto& jpeg : shoot.jpegs) jpegs[jpeg.stem().string()] = jpeg;
        int shots = 0;
        for (const auto& raw : shoot.raws) {
            const auto jpeg = jpegs.find(raw.stem().string());
            if (jpeg == jpegs.end() || fs::file_size(raw) == 0 || shots == kShots) continue;
            const platform::Uuid shot = platform::Uuid::random();
            for (const auto& file : {raw, jpeg->second}) {
                AssetRecord asset;
                asset.id = platform::Uuid::random();
                asset.shotID = shot;
                asset.originalName = file.filename().string();
                asset.originalRelativePath = project.allDataRelativePath + "/" + asset.originalName;
                asset.currentRelativePath = asset.originalRelativePath;
                asset.ext = file.extension().string().substr(1);
                asset.byteSize = static_cast<std::int64_t>(fs::file_size(file));
                asset.review = ReviewState::keep;
                project.assets.push_back(asset);
                files.push_back(file);
                bytes += asset.byteSize;
            }
            ++shots;
        }
        if (shots < kShots) throw std::runtime_error("the sample shoot has too few RAW+JPEG pairs");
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
    std::string cp = "cp";
    std::string sums = "sha256sum";
    for (const auto& file : shoot.files) {
        cp += " '" + file.string() + "'";
        sums += " '" + (destination / file.filename()).string() + "'";
    }
    cp += " '" + destination.string() + "/'";
    sums += " > /dev/null";
    const std::string command = cp + " && " + sums;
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
    std::string cp = "cp";
    std::string copies;
    for (const auto& file : shoot.files) {
        cp += " '" + file.string() + "'";
        copies += " '" + (destination / file.filename()).string() + "'";
    }
    cp += " '" + destination.string() + "/'";
    const std::string command =
        cp + " && sync '" + destination.string() + "'" + copies + " && sha256sum" + copies + " > /dev/null";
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
