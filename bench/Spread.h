// The spread of a benchmark's timed samples, as the benchmarks report it.
#pragma once

#include <algorithm>
#include <vector>

namespace selvarin::bench {

// The value below which 99 % of `values` lie (the largest of fewer than a
// hundred); 0 when there are none.
inline double percentile99(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

}  // namespace selvarin::bench
