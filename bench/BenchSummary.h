// Figures the benchmarks collect while they run, printed side by side after
// Google Benchmark's own report (e.g. our decode time beside another tool's)
// once every benchmark has run. Used from the benchmark thread only.
#pragma once

#include <functional>
#include <string>

namespace selvarin::bench {

// Adds `seconds` spent on `items` items to the figure named `name`.
void recordTime(const std::string& name, double seconds, long items);

// Mean seconds per item of a figure; negative when nothing was recorded.
double secondsPerItem(const std::string& name);

// Runs after all benchmarks, in the order of registration.
void addSummary(std::function<void()> summary);

// Prints every summary; the benchmark main calls it after the run.
void printSummaries();

// Seconds as milliseconds with `decimals` decimals; "-" when negative (no figure).
std::string millisText(double seconds, int decimals);

}  // namespace selvarin::bench
