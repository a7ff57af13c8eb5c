// Parsing outside JSON with its nesting bounded: an array of 40,000 empty
// objects (the shape of a large agent request) and a project record of
// 50,000 assets, each parsed by parseJson (a counting pass over the bytes,
// then nlohmann-json's plain parse) beside the same parse with the bound
// kept in a parser callback (the earlier way: nlohmann-json rescans the
// parent container whenever a value closes, so an array of n objects costs
// n²) and beside the plain parse with no bound at all (the floor).
// The project record is also decoded whole, as opening one does.
#include "../tests/storage/PersistenceFakes.h"
#include "BenchSummary.h"
#include "model/ProjectRecord.h"
#include "model/RecordCoding.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace selvarin::bench {
namespace {

using platform::Json;

std::string emptyObjects(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
    return text + "]";
}

const std::string& projectBytes() {
    static const std::string bytes = [] {
        const ProjectRecord project = testing::sampleProject("/bench/shoot", 50000);
        return encodeRecord(project, platform::JsonWriteOptions::compactRecord());
    }();
    return bytes;
}

const std::string& input(int which) {
    static const std::string objects = emptyObjects(40000);
    return which == 0 ? objects : projectBytes();
}

const char* inputName(int which) { return which == 0 ? "40,000 {}" : "50,000-asset project"; }

Json callbackParse(const std::string& bytes) {
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= platform::kMaxJsonDepth) {
            throw platform::JsonDecodeError("", "too deep");
        }
        return true;
    };
    return Json::parse(bytes.begin(), bytes.end(), limitDepth, true, false);
}

template <class Parse>
void measure(benchmark::State& state, const char* figure, Parse parse) {
    const std::string& bytes = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Json parsed = parse(bytes);
        benchmark::DoNotOptimize(parsed);
        recordTime(std::string(figure) + "/" + inputName(static_cast<int>(state.range(0))),
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ParseJsonBounded(benchmark::State& state) {
    measure(state, "parseJson", [](const std::string& bytes) { return platform::parseJson(bytes); });
}

void BM_ParseJsonWithDepthCallback(benchmark::State& state) { measure(state, "callback", callbackParse); }

void BM_ParseJsonUnbounded(benchmark::State& state) {
    measure(state, "plain", [](const std::string& bytes) { return Json::parse(bytes.begin(), bytes.end()); });
}

void BM_DecodeProjectRecord50000(benchmark::State& state) {
    const std::string& bytes = projectBytes();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ProjectRecord project = decodeRecord<ProjectRecord>(bytes);
        benchmark::DoNotOptimize(project);
        recordTime("decode/50,000-asset project",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1);
    }
}

BENCHMARK(BM_ParseJsonBounded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJsonWithDepthCallback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseJsonUnbounded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeProjectRecord50000)->Unit(benchmark::kMillisecond);

const bool kSummary = [] {
    addSummary([] {
        if (secondsPerItem("parseJson/40,000 {}") < 0) return;
        std::printf("\nJSON parse with the nesting bound (ms; goal: linear, near the plain parse)\n");
        std::printf("%-22s %12s %16s %12s\n", "input", "parseJson", "depth callback", "plain parse");
        for (const int which : {0, 1}) {
            const std::string name = inputName(which);
            const auto ms = [&](const char* figure) {
                const double seconds = secondsPerItem(std::string(figure) + "/" + name);
                char text[32];
                std::snprintf(text, sizeof text, seconds < 0 ? "n/a" : "%.1f", seconds * 1000);
                return std::string(text);
            };
            std::printf("%-22s %12s %16s %12s\n", name.c_str(), ms("parseJson").c_str(), ms("callback").c_str(),
                        ms("plain").c_str());
        }
        const double decode = secondsPerItem("decode/50,000-asset project");
        if (decode >= 0) std::printf("decoding the 50,000-asset project record whole: %.1f ms\n", decode * 1000);
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
