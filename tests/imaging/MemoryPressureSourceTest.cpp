/*
 * Works out memory pressure from kernel text and checks what reaches a listener. The text is
 * parsed into a stall and, where it can be read, the memory left; the stall gives a level, which
 * is held back while enough memory is left. Literal strings test the parsers, then a map of paths
 * to texts takes the place of the file system for the whole source, sampled directly or by a timer
 * on a hand-driven loop. The stall source begins at normal and reports changes of level between
 * start and cancel.
 */
#include "imaging/MemoryPressureSource.h"
#include "imaging/PressureStallMemorySource.h"

#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>

namespace selvarin::imaging {
namespace {

using namespace std::chrono_literals;
using Level = ImageMemoryPressureLevel;

// An empty report has no highest level, so the result is empty rather than normal, and "nothing
// said" stays distinct from "pressure is over".
TEST(MemoryPressureLevels, theHighestLevelOfAReportWins) {
    EXPECT_EQ(highestPressureLevel({Level::warning, Level::critical}), Level::critical);
    EXPECT_EQ(highestPressureLevel({Level::normal, Level::warning}), Level::warning);
    EXPECT_EQ(highestPressureLevel({Level::normal}), Level::normal);
    EXPECT_FALSE(highestPressureLevel({}));
}

// Three of the four reports must leave no trace: one comes before start, one is empty and one
// follows cancel. The remaining report holds two levels but calls the handler once, with critical.
TEST(MemoryPressureLevels, aManualSourceReportsOnlyWhileStarted) {
    ManualMemoryPressureSource source;
    std::vector<Level> heard;
    source.report({Level::warning});
    source.start([&](Level level) { heard.push_back(level); });
    source.report({Level::warning, Level::critical});
    source.report({});
    source.cancel();
    source.report({Level::normal});
    EXPECT_EQ(heard, std::vector<Level>{Level::critical});
}

TEST(PressureStallParsing, readsTheTenSecondAverages) {
    const auto stall = parsePressureStall(
        "some avg10=12.50 avg60=3.00 avg300=1.00 total=123456\n"
        "full avg10=2.25 avg60=0.50 avg300=0.10 total=2345\n");
    ASSERT_TRUE(stall);
    EXPECT_DOUBLE_EQ(stall->someAvg10, 12.5);
    EXPECT_DOUBLE_EQ(stall->fullAvg10, 2.25);
    // A lone "some" line is enough, and the absent full average counts as 0. A lone "full" line,
    // below, is refused.
    EXPECT_EQ(parsePressureStall("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"), (PressureStall{0, 0}));
    EXPECT_FALSE(parsePressureStall(""));
    EXPECT_FALSE(parsePressureStall("full avg10=1.00 avg60=0.00 avg300=0.00 total=0\n"));
    EXPECT_FALSE(parsePressureStall("some avg10=x avg60=0.00\n"));
    // The first word has to match whole; a mere prefix match on "some" would read this line as a
    // stall of 5.
    EXPECT_FALSE(parsePressureStall("something avg10=5.00\n"));
}

// GoogleTest finds PrintTo through the argument's type and names a failing case with it. As a
// friend it leaves the struct an aggregate, so the table fills name, stall and level by position.
struct StallCase {
    const char* name;
    friend void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }
    PressureStall stall;
    Level level;
};
class PressureStallLevel : public ::testing::TestWithParam<StallCase> {};

TEST_P(PressureStallLevel, mapsStallsToLevels) { EXPECT_EQ(pressureLevelOf(GetParam().stall), GetParam().level); }

// Either average can raise the level by itself: {3, 2} is a warning through its full average
// alone, and {12, 10} is critical through the full average though 12 alone is below the 40 of
// manyStalls. The pair {9.99, 1.99} sits just under both warning marks, 10 and 2, which themselves
// already count.
INSTANTIATE_TEST_SUITE_P(
    PressureStall, PressureStallLevel,
    ::testing::Values(StallCase{"idle", {0, 0}, Level::normal}, StallCase{"lightStalls", {9.99, 1.99}, Level::normal},
                      StallCase{"someStalls", {10, 0}, Level::warning}, StallCase{"fewFullStalls", {3, 2}, Level::warning},
                      StallCase{"manyStalls", {40, 0}, Level::critical},
                      StallCase{"fullStalls", {12, 10}, Level::critical}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST(PressureStallParsing, readsTheMemoryLeftOfTheSystemAndOfAGroup) {
    // The kernel's kB are units of 1024 bytes, and the room is given as available, then total. The
    // LL suffix matters: 20969996 * 1024 is about 21.5 billion, too large for a 32-bit int.
    EXPECT_EQ(parseMemoryInfo("MemTotal:       24680692 kB\nMemFree:        13669304 kB\n"
                              "MemAvailable:   20969996 kB\n"),
              (MemoryRoom{20969996LL * 1024, 24680692LL * 1024}));
    EXPECT_FALSE(parseMemoryInfo("MemTotal:       24680692 kB\nMemFree:        13669304 kB\n"))
        << "a kernel without MemAvailable";
    EXPECT_FALSE(parseMemoryInfo("MemTotal:       many kB\nMemAvailable:   1 kB\n"));
    // The arguments are the group's maximum, its high mark and its current use. Here 4294967296 -
    // 4000000000 leaves 294967296.
    EXPECT_EQ(groupRoom("4294967296\n", "max\n", "4000000000\n"), (MemoryRoom{294967296, 4294967296}));
    // Use of 1500 over a limit of 1000 gives a room of 0, not -500.
    EXPECT_EQ(groupRoom("max\n", "1000\n", "1500\n"), (MemoryRoom{0, 1000})) << "the lower limit, over it";
    EXPECT_FALSE(groupRoom("max\n", "max\n", "4000000000\n")) << "no limit of its own";
    EXPECT_FALSE(groupRoom(std::nullopt, std::nullopt, "1\n"));
    // Trailing characters make the number invalid; it is not read as 12.
    EXPECT_FALSE(groupRoom("12x\n", "max\n", "1\n"));
    // The boundary is exclusive: 14 of 100 is short, 15 of 100 is not.
    EXPECT_TRUE((MemoryRoom{14, 100}).isShort());
    EXPECT_FALSE((MemoryRoom{15, 100}).isShort());
}

// Reads a file from `files` (a path to its text; it must outlive the reader); none for a path not there.
std::function<std::optional<std::string>(const std::filesystem::path&)> readingStallFiles(
    const std::map<std::string, std::string>& files) {
    // The map is captured by reference, so a test can change a file's text between samples and the
    // next read sees it.
    return [&files](const std::filesystem::path& file) -> std::optional<std::string> {
        const auto it = files.find(file.string());
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

// One sample of a source over `files` (a file's path to its text), watching
// `pressure`: the levels it reported.
std::vector<Level> levelsOfOneStallSample(const std::map<std::string, std::string>& files,
                                          const std::string& pressure) {
    // Declared before the source, the loop is destroyed after it, and the pointer in the options
    // stays valid for the source's whole life.
    platform::ManualMainLoop loop;
    PressureStallMemorySource::Options options;
    options.mainQueue = &loop;
    options.files = {pressure};
    options.memoryInfo = "/proc/meminfo";
    options.read = readingStallFiles(files);
    PressureStallMemorySource source(options);
    std::vector<Level> heard;
    source.start([&](Level level) { heard.push_back(level); });
    // Called directly, so the loop never has to advance; the handler has run by the time this
    // returns.
    source.sample();
    return heard;
}

// An empty `heard` means that no report was made, since the source starts out at normal. Leaving a
// path out of `files` makes that file unreadable.
struct StallRoomCase {
    const char* name;
    friend void PrintTo(const StallRoomCase& c, std::ostream* os) { *os << c.name; }
    std::string pressure;  // the file sampled
    std::map<std::string, std::string> files;
    std::vector<Level> heard;
};
class PressureStallRoom : public ::testing::TestWithParam<StallRoomCase> {};

TEST_P(PressureStallRoom, aStallIsPressureOnlyWhileTheMemoryItSpeaksForIsShort) {
    EXPECT_EQ(levelsOfOneStallSample(GetParam().files, GetParam().pressure), GetParam().heard);
}

constexpr const char* kSystemStall = "/proc/pressure/memory";
constexpr const char* kGroupStall = "/sys/fs/cgroup/app.slice/memory.pressure";
const std::string kWarningStall = "some avg10=15.00 avg60=3.00 avg300=1.00 total=9\nfull avg10=0.00 avg60=0 avg300=0 total=0\n";
// Both averages are past their critical marks, 60 against 40 and 20 against 10, so silence in a
// case using this text can only come from the memory left.
const std::string kCriticalStall = "some avg10=60.00 avg60=9.00 avg300=1.00 total=9\nfull avg10=20.00 avg60=0 avg300=0 total=9\n";
// 24 GiB in all, with 16 GiB or 1 GiB of it available.
const std::string kMostMemoryFree = "MemTotal:       25165824 kB\nMemFree:        12582912 kB\nMemAvailable:   16777216 kB\n";
// 1048576 of 25165824 kB is about 4 percent, which is short; the 16777216 kB above are about 67
// percent.
const std::string kLittleMemoryLeft = "MemTotal:       25165824 kB\nMemFree:          262144 kB\nMemAvailable:    1048576 kB\n";
// A group's warning stall beside its limits ("max": none), what it uses, and the system's counts.
std::map<std::string, std::string> groupStallFiles(const char* max, const char* high, const char* current,
                                                   const std::string& system) {
    // Has to be the directory of kGroupStall: the source is given only the pressure file's path
    // and finds the group's limits beside it.
    const std::string group = "/sys/fs/cgroup/app.slice/";
    return {{kGroupStall, kWarningStall},
            {"/proc/meminfo", system},
            {group + "memory.max", std::string(max) + "\n"},
            {group + "memory.high", std::string(high) + "\n"},
            {group + "memory.current", std::string(current) + "\n"}};
}

// A group is judged by its lower limit. Near the high mark, 2147483648 - 2000000000 leaves about 7
// percent, so the warning passes, though the maximum alone would leave about 77 percent. Far from
// its limit, 8589934592 - 1073741824 leaves 87.5 percent and nothing is heard. With both limits at
// "max" the system's counts decide, and with no counts at all the stall is reported as it is.
INSTANTIATE_TEST_SUITE_P(
    PressureStall, PressureStallRoom,
    ::testing::Values(
        StallRoomCase{"systemStallWithMostMemoryFree", kSystemStall,
                      {{kSystemStall, kWarningStall}, {"/proc/meminfo", kMostMemoryFree}}, {}},
        StallRoomCase{"heavySystemStallWithMostMemoryFree", kSystemStall,
                      {{kSystemStall, kCriticalStall}, {"/proc/meminfo", kMostMemoryFree}}, {}},
        StallRoomCase{"systemStallWithLittleMemoryLeft", kSystemStall,
                      {{kSystemStall, kWarningStall}, {"/proc/meminfo", kLittleMemoryLeft}}, {Level::warning}},
        StallRoomCase{"heavySystemStallWithLittleMemoryLeft", kSystemStall,
                      {{kSystemStall, kCriticalStall}, {"/proc/meminfo", kLittleMemoryLeft}}, {Level::critical}},
        StallRoomCase{"systemStallWithoutMemoryCounts", kSystemStall, {{kSystemStall, kWarningStall}},
                      {Level::warning}},
        StallRoomCase{"groupStallNearItsLimit", kGroupStall,
                      groupStallFiles("4294967296", "max", "4000000000", kMostMemoryFree), {Level::warning}},
        StallRoomCase{"groupStallNearItsHighMark", kGroupStall,
                      groupStallFiles("8589934592", "2147483648", "2000000000", kMostMemoryFree), {Level::warning}},
        StallRoomCase{"groupStallFarFromItsLimit", kGroupStall,
                      groupStallFiles("8589934592", "max", "1073741824", kMostMemoryFree), {}},
        StallRoomCase{"groupStallWithoutALimitAndMostMemoryFree", kGroupStall,
                      groupStallFiles("max", "max", "4000000000", kMostMemoryFree), {}},
        StallRoomCase{"groupStallWithoutALimitAndLittleMemoryLeft", kGroupStall,
                      groupStallFiles("max", "max", "4000000000", kLittleMemoryLeft), {Level::warning}}),
    [](const ::testing::TestParamInfo<StallRoomCase>& info) { return std::string(info.param.name); });

TEST(PressureStallSource, samplesOnItsTimerAndReportsEachChangeOfLevelOnce) {
    platform::ManualMainLoop loop;
    std::map<std::string, std::string> files{{"/system", "some avg10=0.00 avg60=0 avg300=0 total=0\n"},
                                             {"/group", "some avg10=0.00 avg60=0 avg300=0 total=0\n"}};
    PressureStallMemorySource::Options options;
    options.mainQueue = &loop;
    // "/gone" is not in the map: a file that can't be read must not keep the others from being
    // sampled. No memory counts are there either, so the stalls alone set the level.
    options.files = {"/system", "/group", "/gone"};
    options.read = readingStallFiles(files);
    PressureStallMemorySource source(options);
    std::vector<Level> heard;
    source.start([&](Level level) { heard.push_back(level); });

    loop.advance(3s);
    EXPECT_TRUE(heard.empty());  // normal from the start: nothing to report
    files["/group"] = "some avg10=15.00 avg60=0 avg300=0 total=9\nfull avg10=0.00 avg60=0 avg300=0 total=0\n";
    loop.advance(1s);
    // Further samples find the same warning, which must not be reported again.
    loop.advance(2s);
    EXPECT_EQ(heard, std::vector<Level>{Level::warning});
    // The group still stands at warning; the higher level of the two files is the one reported.
    files["/system"] = "some avg10=60.00 avg60=0 avg300=0 total=9\n";
    loop.advance(1s);
    // Both files have to drop, as either one left high would hold the level up.
    files["/system"] = files["/group"] = "some avg10=1.00 avg60=0 avg300=0 total=9\n";
    loop.advance(1s);
    EXPECT_EQ(heard, (std::vector<Level>{Level::warning, Level::critical, Level::normal}));

    // The text set next would be critical, so an unchanged count shows that sampling has stopped.
    // The empty loop shows that the timer is gone too, not just ignored.
    source.cancel();
    files["/system"] = "some avg10=60.00 avg60=0 avg300=0 total=9\n";
    loop.advance(5s);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

// With no files to watch, start must not put a timer on the loop, which would otherwise wake for
// nothing.
TEST(PressureStallSource, withoutPressureFilesItNeverSamples) {
    platform::ManualMainLoop loop;
    PressureStallMemorySource::Options options;
    options.mainQueue = &loop;
    PressureStallMemorySource source(options);
    source.start([](Level) { FAIL() << "nothing to report"; });
    EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
}  // namespace selvarin::imaging
