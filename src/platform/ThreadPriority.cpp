#include "platform/ThreadPriority.h"

#include <linux/ioprio.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace selvarin::platform {

void runCurrentThreadAtIdlePriority() {
    // Who 0 is the calling thread for both calls below: nice and the disk
    // class are kept per thread on Linux.
    (void)::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7));
    const sched_param none{};  // the idle policy has no priorities of its own
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0) return;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

bool currentThreadRunsAtIdlePriority() {
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE;
}

}  // namespace selvarin::platform
