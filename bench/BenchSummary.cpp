/*
 * Sums timings by name and turns them into means per item, verdicts and text. recordTime adds to a
 * map that lasts for the whole process, and the per-item functions read it without creating
 * entries. A mean of -1 stands for no figure: it passes through Times to met, which returns false,
 * and to the text functions, which print "-". Summaries are kept as callbacks, so they see the
 * figures as they stand when printSummaries runs.
 */
#include "BenchSummary.h"

#include <time.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace selvarin::bench {
namespace {

struct Figure {
    double seconds = 0;
    long items = 0;
    double cpu = 0;
    // Counted apart from items, so that records without processor time do not dilute the processor
    // mean.
    long cpuItems = 0;
};

double clockSeconds(clockid_t clock) {
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::map<std::string, Figure>& figures() {
    static std::map<std::string, Figure> all;
    return all;
}

// Built on first call, so a static initializer in another source file can already register a
// summary.
std::vector<std::function<void()>>& summaries() {
    static std::vector<std::function<void()>> all;
    return all;
}

}  // namespace

void recordTime(const std::string& name, double seconds, long items, double cpuSeconds) {
    Figure& f = figures()[name];
    f.seconds += seconds;
    f.items += items;
    if (cpuSeconds >= 0) {
        f.cpu += cpuSeconds;
        f.cpuItems += items;
    }
}

double secondsPerItem(const std::string& name) {
    const auto it = figures().find(name);
    // find rather than operator[], so that asking for an unknown name adds no empty figure.
    if (it == figures().end() || it->second.items == 0) return -1;
    return it->second.seconds / static_cast<double>(it->second.items);
}

double cpuSecondsPerItem(const std::string& name) {
    const auto it = figures().find(name);
    if (it == figures().end() || it->second.cpuItems == 0) return -1;
    return it->second.cpu / static_cast<double>(it->second.cpuItems);
}

double processCpuSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double threadCpuSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

Times timesPerItem(const std::string& name) { return {secondsPerItem(name), cpuSecondsPerItem(name)}; }

bool met(const Times& ours, const Times& anchor, double goal) {
    return ours.cpu >= 0 && anchor.cpu > 0 && ours.cpu <= goal * anchor.cpu;
}

std::string verdictText(const Times& ours, const Times& anchor, double goal) {
    if (ours.cpu < 0 || anchor.cpu <= 0) return "-";
    char b[96];
    if (ours.wall >= 0 && anchor.wall > 0)
        std::snprintf(b, sizeof b, "cpu %.2f %-7s (wall %.2f)", ours.cpu / anchor.cpu,
                      met(ours, anchor, goal) ? "met" : "NOT MET", ours.wall / anchor.wall);
    else
        std::snprintf(b, sizeof b, "cpu %.2f %-7s", ours.cpu / anchor.cpu, met(ours, anchor, goal) ? "met" : "NOT MET");
    return b;
}

void runInTurn(int round, std::initializer_list<std::function<void()>> sides) {
    const int count = static_cast<int>(sides.size());
    if (count == 0) return;
    const int shift = round % count;
    // With three sides and round 1, shift is 1 and the indices run 2, 0, 1. Adding count keeps the
    // sum from going negative before the remainder.
    for (int i = 0; i < count; ++i) (sides.begin() + (i + count - shift) % count)->operator()();
}

// A floor of 0.040 s gives a goal of 0.066 s.
double floorGoalSeconds(double floorSeconds) { return 1.25 * floorSeconds + 0.016; }

bool withinFloorGoal(double operationSeconds, double floorSeconds) {
    return floorSeconds > 0 && operationSeconds <= floorGoalSeconds(floorSeconds);
}

void addSummary(std::function<void()> summary) {
    summaries().push_back(std::move(summary));
}

void printSummaries() {
    for (const auto& s : summaries()) s();
}

std::string millisText(double seconds, int decimals) {
    if (seconds < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimals, seconds * 1000);
    return b;
}

}  // namespace selvarin::bench
