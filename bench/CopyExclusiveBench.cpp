// The verified exclusive copy of a 1 GiB photo-sized file beside what a user
// would otherwise run (cp, then sha256sum of the copy), and SHA-256 throughput
// beside OpenSSL's own figure (bench/copy_exclusive_ratio.sh prints both
// ratios). The files live in a temp folder on a real disk, never tmpfs.
#include "platform/Sha256.h"
#include "storage/files/SecureProjectFiles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Has to stay a multiple of the 1 MiB block that Scratch writes, since the source is filled in
// whole blocks: 2^30 / 2^20 = 1024 writes. Both copy benchmarks also report their throughput from
// this size.
constexpr std::size_t kFileBytes = std::size_t{1} << 30;

// A scratch folder on a disk-backed file system with one 1 GiB source file,
// made once for all benchmarks and removed at exit.
class Scratch {
public:
    // The folder and its file are made at the first call, so a run filtered to BM_Sha256 alone
    // writes nothing to disk.
    static Scratch& shared() {
        static Scratch scratch;
        return scratch;
    }
    const fs::path& root() const { return root_; }
    fs::path sourceRoot() const { return root_ / "source"; }
    fs::path destinationRoot() const { return root_ / "destination"; }

    ~Scratch() {
        std::error_code ignored;
        // The error_code overload reports a failure instead of throwing, which inside a destructor
        // would end the process.
        fs::remove_all(root_, ignored);
    }

private:
    Scratch() {
        fs::path base = std::getenv("SELVARIN_BENCH_DIR") ? fs::path(std::getenv("SELVARIN_BENCH_DIR"))
                                                          : fs::temp_directory_path();
        struct statfs info {};
        // Applies to the folder from the environment as well as to the default one; when statfs
        // fails, the chosen base is kept.
        if (::statfs(base.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC) base = fs::current_path();
        std::string pattern = (base / "selvarin-bench-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and
        // pattern holds the real folder name only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        fs::create_directories(sourceRoot());
        fs::create_directories(destinationRoot());

        const int fd = ::open((sourceRoot() / "photo.arw").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The fixed seed gives the same bytes in each run, and random data leaves a compressing
        // file system nothing to shrink.
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
        for (std::size_t written = 0; written < kFileBytes; written += block.size() * 8) {
            for (auto& word : block) word = random();
            // A short write counts as a failure too, so the source never ends up smaller than the
            // size the throughput is computed from.
            if (::write(fd, block.data(), block.size() * 8) != static_cast<ssize_t>(block.size() * 8)) {
                throw std::runtime_error("write source");
            }
        }
        ::fsync(fd);
        ::close(fd);
    }
    fs::path root_;
};

// Both copy benchmarks write the same destination name, so each pass starts by clearing it; a
// missing file is no error here. The sync writes out pending data, so that one pass's writeback
// does not run into the next one's timing. It does not empty the page cache: the source may still
// be read from memory.
void removeCopy() {
    std::error_code ignored;
    fs::remove(Scratch::shared().destinationRoot() / "photo.arw", ignored);
    ::sync();
}

void BM_CopyExclusive1GiB(benchmark::State& state) {
    // Fetched before the loop, so that making the source file stays out of the measured time.
    Scratch& scratch = Scratch::shared();
    for (auto _ : state) {
        removeCopy();
        const auto start = std::chrono::steady_clock::now();
        std::string digest = selvarin::SecureProjectFiles::copyExclusive(selvarin::platform::realFileSystem(), 
            "photo.arw", "photo.arw", scratch.sourceRoot(), scratch.destinationRoot());
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(digest);
        // UseManualTime takes the iteration's time from this call, in seconds, which leaves
        // removeCopy and its sync uncounted.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileBytes));
    removeCopy();
}
BENCHMARK(BM_CopyExclusive1GiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CpThenSha256sum1GiB(benchmark::State& state) {
    Scratch& scratch = Scratch::shared();
    // The && runs the hash only after a successful copy and makes the exit status cover both
    // steps. The time includes starting the shell and the two programs.
    const std::string command = "cp '" + (scratch.sourceRoot() / "photo.arw").string() + "' '" +
                                (scratch.destinationRoot() / "photo.arw").string() + "' && sha256sum '" +
                                (scratch.destinationRoot() / "photo.arw").string() + "' > /dev/null";
    for (auto _ : state) {
        removeCopy();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp or sha256sum failed");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileBytes));
    removeCopy();
}
BENCHMARK(BM_CpThenSha256sum1GiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Hashing alone, in the chunk sizes the copy (1 MiB) and the hasher (4 MiB) use.
void BM_Sha256(benchmark::State& state) {
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> buffer(chunk, 0x5a);
    for (auto _ : state) {
        selvarin::platform::Sha256 hash;
        // One digest covers 64 chunks, so the work grows with the argument: 1 MiB at 16384, 64 MiB
        // at 1 MiB, 256 MiB at 4 MiB. Compare the arguments by throughput, not by time.
        for (int i = 0; i < 64; ++i) hash.update(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(hash.finish());
    }
    // The 64 repeats the update loop's count; change both together.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * static_cast<std::int64_t>(chunk));
}
BENCHMARK(BM_Sha256)->Arg(16384)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
