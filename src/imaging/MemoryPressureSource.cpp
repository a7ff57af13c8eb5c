/*
 * Reduces a report to its highest level, by the enum's own order, and passes only that to the
 * handler.
 */
#include "imaging/MemoryPressureSource.h"

#include <algorithm>

namespace selvarin::imaging {

std::optional<ImageMemoryPressureLevel> highestPressureLevel(const std::vector<ImageMemoryPressureLevel>& events) {
    if (events.empty()) return std::nullopt;
    return *std::max_element(events.begin(), events.end());
}

void ManualMemoryPressureSource::report(const std::vector<ImageMemoryPressureLevel>& events) {
    const auto level = highestPressureLevel(events);
    // Calling an empty std::function would throw.
    if (level && handler_) handler_(*level);
}

}  // namespace selvarin::imaging
