// The spread of a benchmark's timed samples, as the benchmarks report it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace selvarin::bench {

// The value below which 99 % of `values` lie (the largest of fewer than a
// hundred); 0 when there are none.
inline double percentile99(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// Runs `key` once per iteration (with `between` untimed before it), gives
// each run's time as the iteration's (for a benchmark that uses manual time)
// and reports the median, the 99th percentile and the largest in milliseconds.
template <class Between, class Key>
void timeEachAfter(benchmark::State& state, Between between, Key key) {
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        between();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        key();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = percentile99(samples);
    state.counters["max_ms"] = samples.back();
}

}  // namespace selvarin::bench
