#include "imaging/MemoryPressureSource.h"
#include "imaging/PressureStallMemorySource.h"

#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace selvarin::imaging {
namespace {

using namespace std::chrono_literals;
using Level = ImageMemoryPressureLevel;

TEST(MemoryPressureLevels, theHighestLevelOfAReportWins) {
    EXPECT_EQ(highestPressureLevel({Level::warning, Level::critical}), Level::critical);
    EXPECT_EQ(highestPressureLevel({Level::normal, Level::warning}), Level::warning);
    EXPECT_EQ(highestPressureLevel({Level::normal}), Level::normal);
    EXPECT_FALSE(highestPressureLevel({}));
}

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
    EXPECT_EQ(parsePressureStall("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"), (PressureStall{0, 0}));
    EXPECT_FALSE(parsePressureStall(""));
    EXPECT_FALSE(parsePressureStall("full avg10=1.00 avg60=0.00 avg300=0.00 total=0\n"));
    EXPECT_FALSE(parsePressureStall("some avg10=x avg60=0.00\n"));
    EXPECT_FALSE(parsePressureStall("something avg10=5.00\n"));
}

struct StallCase {
    const char* name;
    friend void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }
    PressureStall stall;
    Level level;
};
class PressureStallLevel : public ::testing::TestWithParam<StallCase> {};

TEST_P(PressureStallLevel, mapsStallsToLevels) { EXPECT_EQ(pressureLevelOf(GetParam().stall), GetParam().level); }

INSTANTIATE_TEST_SUITE_P(
    PressureStall, PressureStallLevel,
    ::testing::Values(StallCase{"idle", {0, 0}, Level::normal}, StallCase{"lightStalls", {9.99, 1.99}, Level::normal},
                      StallCase{"someStalls", {10, 0}, Level::warning}, StallCase{"fewFullStalls", {3, 2}, Level::warning},
                      StallCase{"manyStalls", {40, 0}, Level::critical},
                      StallCase{"fullStalls", {12, 10}, Level::critical}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST(PressureStallSource, samplesOnItsTimerAndReportsEachChangeOfLevelOnce) {
    platform::ManualMainLoop loop;
    std::map<std::string, std::string> files{{"/system", "some avg10=0.00 avg60=0 avg300=0 total=0\n"},
                                             {"/group", "some avg10=0.00 avg60=0 avg300=0 total=0\n"}};
    PressureStallMemorySource::Options options;
    options.mainQueue = &loop;
    options.files = {"/system", "/group", "/gone"};
    options.read = [&](const std::filesystem::path& file) -> std::optional<std::string> {
        const auto it = files.find(file.string());
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    PressureStallMemorySource source(options);
    std::vector<Level> heard;
    source.start([&](Level level) { heard.push_back(level); });

    loop.advance(3s);
    EXPECT_TRUE(heard.empty());  // normal from the start: nothing to report
    files["/group"] = "some avg10=15.00 avg60=0 avg300=0 total=9\nfull avg10=0.00 avg60=0 avg300=0 total=0\n";
    loop.advance(1s);
    loop.advance(2s);
    EXPECT_EQ(heard, std::vector<Level>{Level::warning});
    files["/system"] = "some avg10=60.00 avg60=0 avg300=0 total=9\n";
    loop.advance(1s);
    files["/system"] = files["/group"] = "some avg10=1.00 avg60=0 avg300=0 total=9\n";
    loop.advance(1s);
    EXPECT_EQ(heard, (std::vector<Level>{Level::warning, Level::critical, Level::normal}));

    source.cancel();
    files["/system"] = "some avg10=60.00 avg60=0 avg300=0 total=9\n";
    loop.advance(5s);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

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
