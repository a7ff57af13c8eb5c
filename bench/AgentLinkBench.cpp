// The agent link over a link folder on the temporary disk, its own transport
// queue (a worker thread) and a project of 2,000 (a wedding) and of 10,000 photos held by the test
// application:
// - BM_AgentRequestToResponse: from the poll that finds a request file to its
//   answer being readable in "responses", for a job query and for a decision
//   (a stand-in operation that publishes its running and completed receipts
//   and keeps every photo). An agent waits at most one poll interval more for
//   that poll to begin; the counter "withPollWait_ms" adds it. Beside it,
//   "diskFloor_ms": the same number of small files written and synced as the
//   disk's fresh-file floor writes them, each a new file as the link's are
//   (the answer and "state.json" for the query, and the two receipts and two
//   job files besides for the decision), measured after each request in the
//   same run. Medians of the requests.
// - BM_AgentPollMainThread: the main thread's share of one poll that finds
//   nothing new: the status snapshot and its hand-over, then the poll's result
//   taken back.
// Report medians.
#include "AgentLinkFixture.h"
#include "DiskFloor.h"
#include "Spread.h"

#include "agent/SelvarinAutomationService.h"
#include "platform/Json.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace selvarin;
namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;
using bench::kPhotos;
using bench::LinkBench;
using bench::median;

constexpr int kRepetitions = 5;

// Each request's time and the disk's floor for its writes, in seconds.
class RequestTimes {
public:
    RequestTimes(const fs::path& folder, int durableWrites) : folder_(folder), writes_(durableWrites) {
        fs::create_directories(folder_);
        descriptor_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor_ < 0) std::abort();
    }
    ~RequestTimes() { ::close(descriptor_); }
    RequestTimes(const RequestTimes&) = delete;
    RequestTimes& operator=(const RequestTimes&) = delete;

    // Notes one request's time, then writes the floor's files and notes theirs.
    void add(double seconds) {
        requests_.push_back(seconds);
        const std::string bytes(512, 'x');
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < writes_; ++i) bench::writeFreshLikeTheFloor(bytes, folder_, descriptor_);
        floors_.push_back(Seconds(std::chrono::steady_clock::now() - started).count());
    }

    void report(benchmark::State& state) const {
        const double poll = Seconds(SelvarinAutomationService::kPollInterval).count();
        state.counters["median_ms"] = 1000.0 * median(requests_);
        state.counters["p99_ms"] = 1000.0 * bench::percentile99(requests_);
        state.counters["withPollWait_ms"] = 1000.0 * (median(requests_) + poll);
        state.counters["diskFloor_ms"] = 1000.0 * median(floors_);
    }

private:
    fs::path folder_;
    int writes_;
    int descriptor_ = -1;
    std::vector<double> requests_, floors_;
};

void BM_AgentRequestToResponse_Job(benchmark::State& state) {
    LinkBench bench(static_cast<int>(state.range(0)));
    // The job asked about: a decision already completed.
    const platform::Uuid target = bench.send("apply", platform::Json{{"includeRejects", false}});
    bench.pollUntilAnswered(target);
    RequestTimes times(bench.chosen.path() / "floor", 2);
    platform::Uuid id;
    for (auto _ : state) {
        state.PauseTiming();
        id = bench.send("job", platform::Json{{"targetOperationID", target.text()}});
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        bench.pollUntilAnswered(id);
        const double took = Seconds(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        times.add(took);
        state.ResumeTiming();
    }
    if (!bench.answeredWell(id)) state.SkipWithError("the job query was refused");
    times.report(state);
}

void BM_AgentRequestToResponse_Decision(benchmark::State& state) {
    LinkBench bench(static_cast<int>(state.range(0)));
    RequestTimes times(bench.chosen.path() / "floor", 6);
    for (auto _ : state) {
        state.PauseTiming();
        const platform::Uuid id = bench.send("apply", platform::Json{{"includeRejects", false}});
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        bench.pollUntilAnswered(id);
        const double took = Seconds(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        times.add(took);
        state.ResumeTiming();
    }
    if (bench.decisions->methods.size() != static_cast<std::size_t>(state.iterations()) ||
        !bench.answeredWell(bench.decisions->ids.back())) {
        state.SkipWithError("a decision did not reach its operation");
    }
    times.report(state);
}

void BM_AgentPollMainThread(benchmark::State& state) {
    LinkBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::size_t waiting = bench.loop.pendingCount();  // the poll timer's
        bench.receiver->schedulePoll();
        // The worker's part of the poll is not the main thread's.
        state.PauseTiming();
        while (bench.loop.pendingCount() == waiting) std::this_thread::yield();
        state.ResumeTiming();
        bench.loop.runUntilIdle();
        if (bench.receiver->transportInFlight()) state.SkipWithError("the poll was not taken back");
    }
}

#define SELVARIN_AGENT_SIZES(name) \
    BENCHMARK(name)                                                                                                      \
        ->Arg(bench::kWeddingPhotos)                                                                                     \
        ->Arg(kPhotos)                                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                                                  \
        ->Repetitions(kRepetitions)                                                                                      \
        ->ReportAggregatesOnly(true)

SELVARIN_AGENT_SIZES(BM_AgentRequestToResponse_Job);
SELVARIN_AGENT_SIZES(BM_AgentRequestToResponse_Decision);
SELVARIN_AGENT_SIZES(BM_AgentPollMainThread);

}  // namespace
