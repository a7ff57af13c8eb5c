// A monotonic clock behind an interface, so that timers and time-outs can be
// driven by a fake clock in tests. Implementations are safe for concurrent use.
#pragma once

#include <chrono>

namespace selvarin::platform {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // Monotonic: never goes backwards, unaffected by changes of the wall clock.
    virtual TimePoint now() const = 0;
};

// CLOCK_MONOTONIC (std::chrono::steady_clock on Linux).
class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace selvarin::platform
