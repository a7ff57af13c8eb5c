/*
 * Checks the status screen of the help window: how sizes and times are written, when a storage row
 * warns, and how checks of the storage places start, finish or are dropped. The formatting tests
 * call plain functions with fixed values. The screen tests hold back the reader's background work
 * in a queue and turn the main loop by hand, so they can look at the screen in the middle of a
 * check, change the project or close the screen, and only then let the result arrive.
 */
#include "help/HelpDiagnosticsScreen.h"

#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

// A size in bytes and the exact text expected for it.
struct BytesCase {
    const char* name;
    friend void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }
    std::int64_t bytes;
    std::string expected;
};

class ByteCount : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ByteCount, IsWrittenAsAFileSize) { EXPECT_EQ(byteCountText(GetParam().bytes), GetParam().expected); }

// Units grow by 1000, not 1024, so 2^30 bytes read as 1.07 GB. Kilobytes are whole, with a half
// rounded up (12.5 becomes 13); megabytes keep one decimal and larger units two, and zeros at the
// end are dropped. 999600 bytes are 999.6 KB, which would round to 1000 KB and so moves on to 1
// MB. The largest case shows that the full range of the type is handled.
INSTANTIATE_TEST_SUITE_P(Cases, ByteCount,
                         ::testing::Values(BytesCase{"zero", 0, "0 バイト"},
                                           BytesCase{"bytes", 999, "999 バイト"},
                                           BytesCase{"oneKilobyte", 1000, "1 KB"},
                                           BytesCase{"kilobytesRounded", 12500, "13 KB"},
                                           BytesCase{"roundsUpIntoMegabytes", 999600, "1 MB"},
                                           BytesCase{"megabytesWithOneFraction", 1500000, "1.5 MB"},
                                           BytesCase{"wholeMegabytesWithoutFraction", 2000000, "2 MB"},
                                           BytesCase{"gigabytesWithTwoFractions", 12345678901, "12.35 GB"},
                                           BytesCase{"oneGibibyte", std::int64_t{1} << 30, "1.07 GB"},
                                           BytesCase{"terabytes", 4000000000000, "4 TB"},
                                           BytesCase{"largest", INT64_MAX, "9.22 EB"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeOfDay, HasHoursWithoutAndMinutesWithALeadingZero) {
    EXPECT_EQ(timeOfDayText(9, 5), "9:05");
    EXPECT_EQ(timeOfDayText(0, 0), "0:00");
    EXPECT_EQ(timeOfDayText(23, 59), "23:59");
}

struct ToneCase {
    const char* name;
    friend void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }
    // Empty when the free space is not known, which by itself is no reason to warn.
    std::optional<std::int64_t> freeBytes;
    bool readOnly;
    HelpTextTone tone;
};

class StorageRowTone : public ::testing::TestWithParam<ToneCase> {};

// The warning tone appears for read-only media however much space is free, and for less than one
// GiB. Only the tone is compared.
TEST_P(StorageRowTone, WarnsOfReadOnlyMediaAndLowSpace) {
    StorageDiagnosticRow row{"local", "題", std::nullopt, GetParam().freeBytes, GetParam().readOnly, "詳細"};
    EXPECT_EQ(HelpDiagnosticsScreen::rowView(row).detailTone, GetParam().tone);
}

// 1073741824 bytes. The limit for the warning is binary although the text counts in thousands.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// The limit itself is still fine and one byte less warns, which fixes the comparison as strictly
// below.
INSTANTIATE_TEST_SUITE_P(Cases, StorageRowTone,
                         ::testing::Values(ToneCase{"plenty", 5 * kGiB, false, HelpTextTone::secondary},
                                           ToneCase{"exactlyOneGiB", kGiB, false, HelpTextTone::secondary},
                                           ToneCase{"belowOneGiB", kGiB - 1, false, HelpTextTone::reject},
                                           ToneCase{"readOnly", 5 * kGiB, true, HelpTextTone::reject},
                                           ToneCase{"noFreeSpace", std::nullopt, false, HelpTextTone::secondary}),
                         [](const auto& info) { return std::string(info.param.name); });

// A path or size that is missing leaves its line empty instead of showing a substitute. The size
// is passed through the same rounding as above: 1500000000 bytes become 1.5 GB, followed by the
// words for free space.
TEST(StorageRowView, ShowsOnlyTheLinesItHas) {
    const StorageRowView full = HelpDiagnosticsScreen::rowView(
        {"portable", "写真フォルダの案件記録", "/photos/99_選別記録_a", 1500000000, false, "確認時点の空き容量です。"});
    EXPECT_EQ(full, (StorageRowView{"写真フォルダの案件記録", "/photos/99_選別記録_a", "1.5 GB の空き（目安）",
                                    "確認時点の空き容量です。", HelpTextTone::secondary}));
    const StorageRowView bare = HelpDiagnosticsScreen::rowView({"unloaded", "保存先の設定", std::nullopt, std::nullopt,
                                                                false, "お知らせ"});
    EXPECT_EQ(bare.path, std::nullopt);
    EXPECT_EQ(bare.freeSpace, std::nullopt);
}

// The saved state is the same in both calls; only the flag decides whether the line appears.
TEST(HelpDiagnosticsScreen, TellsOfChoicesNotYetConfirmedOnlyWhileThereAreSome) {
    EXPECT_EQ(HelpDiagnosticsScreen::unconfirmedChoicesLine({"案件フォルダ保存済み", false}), std::nullopt);
    EXPECT_EQ(HelpDiagnosticsScreen::unconfirmedChoicesLine({"案件フォルダ保存済み", true}),
              "Enterで確定する前の採否があります。");
}

// The screen over a reader whose background work and main loop the test turns.
class StatusScreen : public ::testing::Test {
protected:
    // The services are built by a lambda called on the spot, because the screen takes them as a
    // finished value. All the lambdas capture the fixture and use the loop, the queue and the
    // counter.
    StatusScreen()
        : screen(
              [this] {
                  StorageDiagnosticReader::Services services;
                  services.mainQueue = &loop;
                  services.background = [this](platform::Work work) { background.push_back(std::move(work)); };
                  // Echoes the request's id into the row, so a test can tell which request a row
                  // came from. Two GiB keeps the rows clear of the low-space warning.
                  services.probe = [](const StorageDiagnosticRequest& request) {
                      return StorageDiagnosticRow{request.id, request.title, std::nullopt, 2 * kGiB, false, "ok"};
                  };
                  return services;
              }(),
              [this] {
                  ++asked;
                  return std::vector<StorageDiagnosticRequest>{{project ? "portable" : "local", "題", std::nullopt,
                                                                std::nullopt, nullptr}};
              },
              [this](HelpTopic topic) { opened.push_back(topic); }) {}

    // Plays a whole check to its end: first the work of the background, then the main loop, which
    // delivers the results.
    void finishAll() {
        while (!background.empty()) {
            // Taken out of the queue before it runs, so work that queues more does not disturb the
            // item being run.
            platform::Work work = std::move(background.front());
            background.pop_front();
            work();
        }
        loop.runUntilIdle();
    }
    // Collects the ids of the rows, which tell a check without a project (local) from one with a
    // project (portable); the titles are the same in both.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        for (const auto& row : screen.reader().rows()) out.push_back(row.id);
        return out;
    }

    platform::ManualMainLoop loop;
    std::deque<platform::Work> background;
    int asked = 0;
    std::optional<platform::Uuid> project;
    std::vector<HelpTopic> opened;
    // Declared last, since it is built with lambdas that refer to the members above, and is
    // therefore destroyed first.
    HelpDiagnosticsScreen screen;
};

// Appearing starts a check at once. Until its result has arrived there is a loading line, no time
// of checking, and a refresh button that does nothing even when its handler is called.
TEST_F(StatusScreen, ChecksWhenShownAndKeepsTheRefreshButtonDisabledMeanwhile) {
    screen.appeared(project);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(screen.loadingLine(), "空き容量を確認中…");
    EXPECT_FALSE(screen.canRefresh());
    EXPECT_EQ(screen.checkedTimeText(), std::nullopt);
    screen.refreshPressed();
    EXPECT_EQ(asked, 1) << "the disabled button does nothing";
    finishAll();
    EXPECT_EQ(screen.loadingLine(), std::nullopt);
    EXPECT_TRUE(screen.canRefresh());
    EXPECT_TRUE(screen.checkedTimeText().has_value());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"local"});
    screen.refreshPressed();
    EXPECT_EQ(asked, 2);
}

// The old rows go as soon as the project changes, without waiting for the new result, so rows of
// another project are not left on view. The count of 2 is one request for appearing and one for
// the change; announcing the same project again adds none.
TEST_F(StatusScreen, AnotherProjectClearsTheRowsAndChecksAgainForIt) {
    screen.appeared(project);
    finishAll();
    project = platform::Uuid::random();
    screen.projectChanged(project);
    EXPECT_TRUE(screen.reader().rows().empty());
    EXPECT_TRUE(screen.reader().isLoading());
    finishAll();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"portable"});
    screen.projectChanged(project);
    EXPECT_EQ(asked, 2) << "the same project checks nothing again";
}

// Two checks are waiting in the queue when they are finished, the older one for no project. It
// runs too, but its row must not appear: only the newest check may fill the list.
TEST_F(StatusScreen, AProjectChangeDuringACheckShowsOnlyTheNewProjectsRows) {
    screen.appeared(project);
    project = platform::Uuid::random();
    screen.projectChanged(project);
    finishAll();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"portable"});
}

// Closing ends the loading state at once, though the work stays queued. When that work finishes
// later, its result is ignored, so there are neither rows nor a time of checking.
TEST_F(StatusScreen, ClosingDuringACheckLeavesTheReaderNotLoadingAndUnchangedByTheLateResult) {
    screen.appeared(project);
    screen.disappeared();
    EXPECT_FALSE(screen.reader().isLoading());
    finishAll();
    EXPECT_TRUE(screen.reader().rows().empty());
    EXPECT_EQ(screen.checkedTimeText(), std::nullopt);
}

// Neither button needs a check to have run; each just passes its topic to the function given at
// construction.
TEST_F(StatusScreen, TheTwoButtonsOpenTheRecoveryAndSupportGuides) {
    screen.openRecoveryGuide();
    screen.openSupportGuide();
    EXPECT_EQ(opened, (std::vector<HelpTopic>{HelpTopic::recovery, HelpTopic::support}));
}

}  // namespace
}  // namespace selvarin
