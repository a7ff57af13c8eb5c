// Data a benchmark reads from outside its own code (the shared photo data, a
// kept shoot named by the environment, a tool's model): where it cannot be
// had, the benchmark says so and is skipped, and the run goes on to the next.
#pragma once

#include <benchmark/benchmark.h>

#include <exception>
#include <string>

namespace selvarin::bench {

// Runs `load`, which reads what the benchmark needs. True when it could;
// else the benchmark is skipped with the reason, and false (the caller
// returns before its loop).
template <class Load>
bool dataReady(benchmark::State& state, Load&& load) {
    try {
        load();
        return true;
    } catch (const std::exception& error) {
        state.SkipWithError(("the data this benchmark needs is missing: " + std::string(error.what())).c_str());
        return false;
    }
}

}  // namespace selvarin::bench
