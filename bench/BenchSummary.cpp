#include "BenchSummary.h"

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

// Prints when static objects are destroyed, after the benchmark main returns.
struct Summaries {
    std::vector<std::function<void()>> all;
    ~Summaries() {
        for (const auto& s : all) s();
    }
};

Summaries& summaries() {
    static Summaries instance;
    return instance;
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
    figures();   // built first, so destroyed after the summaries have read it
    summaries().all.push_back(std::move(summary));
}

}  // namespace selvarin::bench
