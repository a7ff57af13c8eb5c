// The source fingerprint of a 10,000-photo project (one stat per photo, no
// contents read) beside what a user would otherwise run to notice a changed
// photo folder: `find -printf` of inode, size and times piped to sha256sum.
// The folder is made once in a temp folder and removed at exit.
#include "model/ProjectRecord.h"
#include "storage/access/SourceFingerprint.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
// Builds a folder of small files and a project record that lists them, then times two ways of
// summing up their state. Shoot owns both and makes them once, on the first call of shared(),
// which comes before the timed loop. The fingerprint benchmark works from the record, the shell
// pipeline from the folder path, and both count photos as items.
constexpr int kPhotos = 10000;

class Shoot {
public:
    static Shoot& shared() {
        static Shoot shoot;
        return shoot;
    }
    const selvarin::ProjectRecord& project() const { return project_; }
    const fs::path& root() const { return root_; }
    ~Shoot() {
        std::error_code ignored;
        // The error_code overload is used because an exception leaving a destructor would end the
        // program.
        fs::remove_all(root_, ignored);
    }

private:
    Shoot() {
        std::string pattern = (fs::temp_directory_path() / "selvarin-bench-XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the X characters, so it needs
        // a writable buffer; pattern holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        project_ = selvarin::ProjectRecord::makeNew(root_.string(), selvarin::platform::Date::now());
        for (int i = 0; i < kPhotos; ++i) {
            // A thousand photos go into each folder, day0 to day9: photo 4321 becomes
            // day4/DSC14321.ARW.
            const std::string relative = "day" + std::to_string(i / 1000) + "/DSC" + std::to_string(10000 + i) + ".ARW";
            fs::create_directories((root_ / relative).parent_path());
            // The temporary stream closes at the end of this statement, so the bytes are on file
            // before file_size reads the length below.
            std::ofstream(root_ / relative) << "raw " << i;
            selvarin::AssetRecord asset;
            asset.id = selvarin::platform::Uuid::random();
            asset.currentRelativePath = relative;
            asset.originalRelativePath = relative;
            asset.byteSize = static_cast<std::int64_t>(fs::file_size(root_ / relative));
            project_.assets.push_back(asset);
        }
    }
    fs::path root_;
    selvarin::ProjectRecord project_;
};

void BM_SourceFingerprint10k(benchmark::State& state) {
    const Shoot& shoot = Shoot::shared();
    for (auto _ : state) benchmark::DoNotOptimize(selvarin::SourceFingerprint::binding(shoot.project()));
    state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_SourceFingerprint10k)->Unit(benchmark::kMillisecond);

void BM_FindPrintfSha256sum10k(benchmark::State& state) {
    const Shoot& shoot = Shoot::shared();
    // %P prints paths relative to the root, which keeps the random folder name out of the digest.
    // find promises no order, so the lines are sorted before hashing.
    const std::string command =
        "find '" + shoot.root().string() + "' -type f -printf '%P|%i|%s|%T@|%C@\\n' | sort | sha256sum";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) throw std::runtime_error("popen");
        char buffer[128];
        // Reads to the end so that the pipeline can finish; pclose then waits for the shell and
        // releases the stream.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        }
        ::pclose(pipe);
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_FindPrintfSha256sum10k)->Unit(benchmark::kMillisecond);

}  // namespace
