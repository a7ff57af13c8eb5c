// A clock that moves only when told to, for tests. Starts at the steady
// clock's epoch. Safe for concurrent use.
#pragma once

#include "platform/Clock.h"

#include <atomic>

namespace selvarin::platform {

class FakeClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(Duration(ticks_.load())); }

    // Moves the clock forward; a negative amount is ignored (the clock is monotonic).
    void advance(Duration amount);
    // Sets the clock to `time` if that is later than now.
    void advanceTo(TimePoint time);

private:
    std::atomic<Duration::rep> ticks_{0};
};

}  // namespace selvarin::platform
