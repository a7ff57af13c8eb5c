// A tool call through the exported culling package's tool server, as a host
// makes it: the server (server/launch, Python) runs as a child process over
// standard input and output against the link of AgentLinkFixture.h (2,000
// photos, a wedding, and 10,000); each iteration writes one "tools/call" line and waits for its
// answer line. The receiver's poll starts as soon as the server's request file
// appears (an inotify watch in place of the 0.5 s timer), so the time holds
// the server's work, the receiver's answer and the server's wait for it (it
// looks every 50 ms); "withPollWait_ms" adds the one poll interval an agent
// may wait more for the poll to begin.
// - BM_AgentToolCall_Job: "job" about a completed decision.
// - BM_AgentToolCall_Decision: "apply" of a proposal (the stand-in decision);
//   beside it, run in the same invocation, BM_AgentRequestToResponse_Decision
//   (AgentLinkBench.cpp) is the same decision as a direct mailbox request.
// Report medians.
#include "AgentLinkFixture.h"
#include "Spread.h"

#include "agent/ChildProcess.h"
#include "agent/CullingAgentPackage.h"
#include "platform/Folders.h"
#include "platform/Json.h"
#include "platform/PosixFileSystem.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace selvarin;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using json = nlohmann::json;

constexpr int kRepetitions = 5;
constexpr auto kAnswerBound = std::chrono::seconds(30);

// The server of a package exported for the link of `link`, initialised.
class ToolServer {
public:
    explicit ToolServer(bench::LinkBench& link)
        : link_(link),
          package_(exported(link, exportTo_.path())),
          server_({(package_ / CullingAgentPackage::kLauncher).string()}, true),
          watch_(link.root() / "requests") {
        send(json{{"jsonrpc", "2.0"},
                  {"id", 0},
                  {"method", "initialize"},
                  {"params",
                   {{"protocolVersion", "2025-06-18"},
                    {"capabilities", json::object()},
                    {"clientInfo", {{"name", "selvarin-bench"}, {"version", "1"}}}}}});
        answer();
        send(json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    }

    // Calls `tool` and answers its result; an error result is not an answer.
    json call(const std::string& tool, const json& arguments) {
        send(json{{"jsonrpc", "2.0"},
                  {"id", ++last_},
                  {"method", "tools/call"},
                  {"params", {{"name", tool}, {"arguments", arguments}}}});
        return answer().value("result", json::object());
    }

private:
    static std::filesystem::path exported(bench::LinkBench& link, const std::filesystem::path& parent) {
        platform::PosixFileSystem files;
        return CullingAgentPackage::exportPackage(
            files, platform::Folders::resourceFolder() / CullingAgentPackage::kResourceFolder, parent,
            link.chosen.path(), {});
    }

    void send(const json& message) {
        const std::string line = message.dump() + "\n";
        if (::write(server_.input(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            throw std::runtime_error("the tool server does not read");
        }
    }

    // The next line of the server's output; the receiver served meanwhile.
    json answer() {
        const bool answered = testing::serveUntil(
            server_, &watch_, output_, Clock::now() + kAnswerBound,
            [](const std::string& output) { return output.find('\n') != std::string::npos; },
            [this] {
                link_.test.wallClock = platform::Date::now();
                link_.receiver->schedulePoll();
                link_.finishPoll();
            });
        const std::size_t end = output_.find('\n');
        if (!answered || end == std::string::npos) throw std::runtime_error("the tool server did not answer");
        const json message = json::parse(output_.substr(0, end));
        output_.erase(0, end + 1);
        return message;
    }

    bench::LinkBench& link_;
    testing::TempFolder exportTo_;
    std::filesystem::path package_;
    testing::ChildProcess server_;
    testing::RequestWatch watch_;
    std::string output_;
    int last_ = 0;
};

void report(benchmark::State& state, const std::vector<double>& calls) {
    state.counters["median_ms"] = 1000.0 * bench::median(calls);
    state.counters["p99_ms"] = 1000.0 * bench::percentile99(calls);
    state.counters["withPollWait_ms"] =
        1000.0 * (bench::median(calls) + Seconds(SelvarinAutomationService::kPollInterval).count());
}

// Times `call` once an iteration; false from `call` ends the run with an error.
template <class Call>
void timeCalls(benchmark::State& state, Call call) {
    std::vector<double> calls;
    for (auto _ : state) {
        const auto started = Clock::now();
        const bool good = call();
        calls.push_back(Seconds(Clock::now() - started).count());
        if (!good) {
            state.SkipWithError("the tool call was refused");
            return;
        }
    }
    report(state, calls);
}

bool succeeded(const json& result) { return result.is_object() && !result.value("isError", false); }

void BM_AgentToolCall_Job(benchmark::State& state) {
    bench::LinkBench link(static_cast<int>(state.range(0)));
    ToolServer server(link);
    const json applied = server.call("apply", json{{"proposal", json::object()}});
    const std::string target = applied.value("structuredContent", json::object()).value("operationID", "");
    timeCalls(state, [&] { return succeeded(server.call("job", json{{"targetOperationID", target}})); });
}

void BM_AgentToolCall_Decision(benchmark::State& state) {
    bench::LinkBench link(static_cast<int>(state.range(0)));
    ToolServer server(link);
    timeCalls(state, [&] { return succeeded(server.call("apply", json{{"proposal", json::object()}})); });
}

#define SELVARIN_TOOL_CALL_SIZES(name)                                                                              \
    BENCHMARK(name)                                                                                                      \
        ->Arg(bench::kWeddingPhotos)                                                                                     \
        ->Arg(bench::kPhotos)                                                                                            \
        ->Unit(benchmark::kMillisecond)                                                                                  \
        ->Repetitions(kRepetitions)                                                                                      \
        ->ReportAggregatesOnly(true)

SELVARIN_TOOL_CALL_SIZES(BM_AgentToolCall_Job);
SELVARIN_TOOL_CALL_SIZES(BM_AgentToolCall_Decision);

}  // namespace
