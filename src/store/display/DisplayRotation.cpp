/*
 * Converts normalized points between a photo's unturned and drawn coordinates and looks up the
 * turns stored for a photo.
 */
#include "store/display/DisplayRotation.h"

namespace selvarin::display_rotation {

NormalizedPoint displayPoint(const NormalizedPoint& p, std::int64_t steps) {
    switch (steps) {
    // One turn takes (0.2, 0.1) to (0.9, 0.2); sourcePoint with the same step gives (0.2, 1 -
    // 0.9), the starting point.
    case 1: return {1 - p.y, p.x};
    case 2: return {1 - p.x, 1 - p.y};
    case 3: return {p.y, 1 - p.x};
    default: return p;
    }
}

NormalizedPoint sourcePoint(const NormalizedPoint& p, std::int64_t steps) {
    switch (steps) {
    case 1: return {p.y, 1 - p.x};
    case 2: return {1 - p.x, 1 - p.y};
    case 3: return {1 - p.y, p.x};
    default: return p;
    }
}

std::int64_t stepsOf(const std::optional<ProjectRecord>& project, const platform::Uuid& assetID) {
    if (!project) return 0;
    const auto& steps = project->settings.displayRotationSteps;
    const auto found = steps.find(assetID);
    return found == steps.end() ? 0 : found->second;
}

}  // namespace selvarin::display_rotation
