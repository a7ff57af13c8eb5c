#include "workspace/keys/WorkspaceKeyEvent.h"

#include <cmath>

namespace selvarin {

double keyEventUptime(std::uint64_t eventMilliseconds, double nowSeconds) {
    if (eventMilliseconds == 0 || !std::isfinite(nowSeconds) || nowSeconds <= 0) return 0;
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    constexpr std::uint64_t kWindow = 60'000;
    const auto now = static_cast<std::uint64_t>(nowSeconds * 1000.0);
    // The stamp's full value is the latest one not after now with the same low 32 bits.
    std::uint64_t full = (now & ~(kWrap - 1)) | (eventMilliseconds & (kWrap - 1));
    if (full > now) {
        if (full - now <= 1000) return nowSeconds;  // a stamp a moment ahead: taken as now
        if (full < kWrap) return 0;
        full -= kWrap;
    }
    if (now - full > kWindow) return 0;
    return static_cast<double>(full) / 1000.0;
}

}  // namespace selvarin
