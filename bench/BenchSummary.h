// Figures the benchmarks collect while they run, printed side by side after
// Google Benchmark's own report (e.g. our decode time beside another tool's)
// once every benchmark has run. Used from the benchmark thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace selvarin::bench {

// Adds `seconds` spent on `items` items to the figure named `name`;
// `cpuSeconds`, when not negative, the processor time spent on them (the
// process's, or a tool's own).
void recordTime(const std::string& name, double seconds, long items, double cpuSeconds = -1);

// Mean seconds per item of a figure; negative when nothing was recorded.
double secondsPerItem(const std::string& name);
// Mean processor seconds per item; negative when none was recorded.
double cpuSecondsPerItem(const std::string& name);

// The processor time this process has spent so far, every thread's, and the
// calling thread's own, in seconds.
double processCpuSeconds();
double threadCpuSeconds();

// Runs the sides of a comparison one after another, the order turned by
// `round` (round 0 begins with the first side, round 1 with the last, …), so
// that over the rounds each side runs first, in the middle and last.
void runInTurn(int round, std::initializer_list<std::function<void()>> sides);

// One side of a comparison: wall and processor seconds (negative: none).
struct Times {
    double wall = -1;
    double cpu = -1;
};
// A figure's means per item.
Times timesPerItem(const std::string& name);

// The one verdict of a comparison of our code with its anchor (the tool a
// user would otherwise run): met when our processor time is at most `goal`
// times the anchor's. Wall time is shown beside it and never decides.
// Neither side's processor time known: no verdict (false).
bool met(const Times& ours, const Times& anchor, double goal);

// The comparison as printed: the processor-time ratio with the verdict and
// the wall-time ratio beside it, e.g. "cpu 1.03 met  (wall 0.97)";
// "-" without both sides.
std::string verdictText(const Times& ours, const Times& anchor, double goal);

// Beside a disk floor the time is the disk's wait, which no processor time
// shows: an operation that writes a record meets its goal when its wall
// time is within 1.25 times the floor's plus 16 ms of its own main-thread
// work. The goal in seconds, and whether it is met.
double floorGoalSeconds(double floorSeconds);
bool withinFloorGoal(double operationSeconds, double floorSeconds);

// Runs after all benchmarks, in the order of registration.
void addSummary(std::function<void()> summary);

// Prints every summary; the benchmark main calls it after the run.
void printSummaries();

// Seconds as milliseconds with `decimals` decimals; "-" when negative (no figure).
std::string millisText(double seconds, int decimals);

}  // namespace selvarin::bench
