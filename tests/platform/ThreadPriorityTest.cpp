#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <linux/ioprio.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace selvarin::platform {
namespace {

// The scheduling policy of the thread `tid` as the kernel reports it: the
// 41st field of /proc/self/task/<tid>/stat (the name, the second, is in
// parentheses and may hold spaces: counted from after it).
int policyOf(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t closing = line.rfind(')');
    if (closing == std::string::npos) return -1;
    std::istringstream fields(line.substr(closing + 1));
    std::string field;
    for (int i = 3; i <= 41 && fields >> field; ++i)
        if (i == 41) return std::stoi(field);
    return -1;
}

long currentTid() { return static_cast<long>(::syscall(SYS_gettid)); }

TEST(ThreadPriority, PutsTheCallingThreadAloneUnderTheIdlePolicy) {
    const long mainTid = currentTid();
    ASSERT_EQ(policyOf(mainTid), SCHED_OTHER);
    long lowered = 0;
    int seenInside = -1;
    int diskPriority = -1;
    bool reported = false;
    std::thread thread([&] {
        lowered = currentTid();
        runCurrentThreadAtIdlePriority();
        seenInside = policyOf(lowered);
        diskPriority = static_cast<int>(::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0));
        reported = currentThreadRunsAtIdlePriority();
    });
    thread.join();
    EXPECT_EQ(seenInside, SCHED_IDLE);
    EXPECT_TRUE(reported);
    EXPECT_EQ(IOPRIO_PRIO_CLASS(diskPriority), IOPRIO_CLASS_BE) << "its disk requests are not put in the idle class";
    EXPECT_EQ(policyOf(mainTid), SCHED_OTHER) << "the thread that started it keeps its policy";
    EXPECT_FALSE(currentThreadRunsAtIdlePriority());
}

}  // namespace
}  // namespace selvarin::platform
