#include "store/display/DisplayRotation.h"

namespace selvarin::display_rotation {

NormalizedPoint displayPoint(const NormalizedPoint& p, std::int64_t steps) {
    switch (steps) {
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

}  // namespace selvarin::display_rotation
