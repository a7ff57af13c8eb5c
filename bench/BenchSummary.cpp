#include "BenchSummary.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace selvarin::bench {
namespace {

struct Figure {
    double seconds = 0;
    long items = 0;
};

std::map<std::string, Figure>& figures() {
    static std::map<std::string, Figure> all;
    return all;
}

std::vector<std::function<void()>>& summaries() {
    static std::vector<std::function<void()>> all;
    return all;
}

}  // namespace

void recordTime(const std::string& name, double seconds, long items) {
    Figure& f = figures()[name];
    f.seconds += seconds;
    f.items += items;
}

double secondsPerItem(const std::string& name) {
    const auto it = figures().find(name);
    if (it == figures().end() || it->second.items == 0) return -1;
    return it->second.seconds / static_cast<double>(it->second.items);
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
