/*
 * Keeps the main thread's id in one atomic and compares the caller's own id with it, so the checks
 * need no lock. Both assertions go through isMainThread() and end in abort(), which NDEBUG does
 * not remove.
 */
#include "platform/MainThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <sys/types.h>
#include <unistd.h>

namespace selvarin::platform {
namespace {

// 0: no thread designated; the process's initial thread (tid == pid) is the main thread.
std::atomic<pid_t> designatedThread{0};

}  // namespace

void designateMainThread() {
    designatedThread.store(gettid());
}

bool isMainThread() {
    const pid_t designated = designatedThread.load();
    const pid_t self = gettid();
    // Before any designation, a process with pid 4100 accepts only thread 4100; once thread 4107
    // designates itself, only 4107 passes.
    return designated != 0 ? self == designated : self == getpid();
}

void assertMainThread(std::string_view where) {
    if (isMainThread()) return;
    std::fprintf(stderr, "Selvarin: %.*s must run on the main thread (called from thread %d)\n",
                 static_cast<int>(where.size()), where.data(), static_cast<int>(gettid()));
    std::fflush(stderr);
    std::abort();
}

void assertNotMainThread(std::string_view where) {
    if (!isMainThread()) return;
    std::fprintf(stderr, "Selvarin: %.*s must not run on the main thread\n", static_cast<int>(where.size()),
                 where.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace selvarin::platform
