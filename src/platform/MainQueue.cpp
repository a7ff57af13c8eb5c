/*
 * Ends the process, after a message on stderr, when the concrete queue's isMainThread() says the
 * caller is on another thread.
 */
#include "platform/MainQueue.h"

#include <cstdio>
#include <cstdlib>

namespace selvarin::platform {

void MainQueue::assertMainThread(std::string_view where) const {
    if (isMainThread()) return;
    std::fprintf(stderr, "Selvarin: %.*s must run on the main thread\n", static_cast<int>(where.size()),
                 where.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace selvarin::platform
