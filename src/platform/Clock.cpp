/*
 * Hands out one process-wide clock, made thread-safely on first use.
 */
#include "platform/Clock.h"

namespace selvarin::platform {

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

}  // namespace selvarin::platform
