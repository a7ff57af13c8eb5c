/*
 * Moves the tick count forward atomically; a failed exchange reloads current, so a later time set
 * by another thread stands.
 */
#include "platform/FakeClock.h"

namespace selvarin::platform {

void FakeClock::advance(Duration amount) {
    if (amount.count() > 0) ticks_.fetch_add(amount.count());
}

void FakeClock::advanceTo(TimePoint time) {
    const Duration::rep target = time.time_since_epoch().count();
    Duration::rep current = ticks_.load();
    while (current < target && !ticks_.compare_exchange_weak(current, target)) {
    }
}

}  // namespace selvarin::platform
