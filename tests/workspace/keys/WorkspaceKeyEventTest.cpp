// A key event's time read from the window system's stamp: a 32-bit count of
// milliseconds on the system's monotonic clock, taken as the uptime it stands
// for when it falls within a minute before now, across the wrap too.
#include "workspace/keys/WorkspaceKeyEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

struct UptimeCase {
    std::string name;
    std::uint64_t stamp;
    double now;
    double uptime;
};
std::ostream& operator<<(std::ostream& out, const UptimeCase& c) { return out << c.name; }

class KeyTime : public ::testing::TestWithParam<UptimeCase> {};

TEST_P(KeyTime, ReadsTheWindowSystemsStamp) {
    EXPECT_DOUBLE_EQ(keyEventUptime(GetParam().stamp, GetParam().now), GetParam().uptime);
}

INSTANTIATE_TEST_SUITE_P(
    KeyEventStamps, KeyTime,
    ::testing::Values(UptimeCase{"noStamp", 0, 100.0, 0},
                      UptimeCase{"aMomentAgo", 99'500, 100.0, 99.5},
                      UptimeCase{"aMomentAhead", 100'200, 100.0, 100.0},
                      UptimeCase{"tooOldForTheSameClock", 10'000, 100.0, 0},
                      UptimeCase{"farAheadIsAnotherClock", 500'000, 100.0, 0},
                      // Past 49.7 days the 32-bit stamp has wrapped.
                      UptimeCase{"afterTheWrap", 1000, 4294967.296 + 2.0, 4294967.296 + 1.0},
                      UptimeCase{"justBeforeTheWrap", 4294967295ull, 4294967.296 + 0.5, 4294967.295}),
    [](const ::testing::TestParamInfo<UptimeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
