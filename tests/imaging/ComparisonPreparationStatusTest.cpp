/*
 * Checks how ComparisonPreparationStatus::of turns a progress snapshot and a flag into the texts,
 * controls and bar of the preparation panel. Each test builds a snapshot, mostly through
 * progressOf, and compares the derived values directly, with no cache or queue involved.
 */
#include "imaging/ComparisonPreparationStatus.h"

#include <gtest/gtest.h>

namespace selvarin::imaging {
namespace {

using Control = ComparisonPreparationStatus::Control;

// Counts are copied as given, with no check that they add up; failed becomes that many entries, so
// 3 yields DSC0.JPG to DSC2.JPG.
ComparisonPreparationProgress progressOf(std::int64_t total, std::int64_t ready, std::int64_t reused, int failed,
                                         std::int64_t deferred, bool running, bool cancelled) {
    ComparisonPreparationProgress p;
    p.total = total;
    p.ready = ready;
    p.reused = reused;
    for (int i = 0; i < failed; ++i)
        p.failures.push_back({platform::Uuid::random(), "DSC" + std::to_string(i) + ".JPG", "元画像を読み取れません"});
    p.deferredForCapacity = deferred;
    p.running = running;
    p.cancelled = cancelled;
    return p;
}

TEST(ComparisonPreparationStatus, beforeAnyRunOffersToPrepareWithTheCacheMenuAndNoBar) {
    const auto status = ComparisonPreparationStatus::of({}, false);
    EXPECT_EQ(status.statusLine, "比較プレビューは未準備です");
    EXPECT_EQ(status.controls, (std::vector<Control>{Control::startButton, Control::cacheMenu}));
    EXPECT_EQ(status.startTitle, "比較プレビューを準備");
    EXPECT_FALSE(status.progressBar);
    EXPECT_FALSE(status.showsCapacityNotice);
    EXPECT_TRUE(status.enabled);
}

TEST(ComparisonPreparationStatus, whileRunningOffersOnlyToStopAndShowsTheBar) {
    const auto status = ComparisonPreparationStatus::of(progressOf(40, 12, 0, 0, 0, true, false), false);
    EXPECT_EQ(status.statusLine, "比較プレビュー確認 12/40（準備済み12・失敗0）");
    EXPECT_EQ(status.controls, std::vector<Control>{Control::cancelButton});
    EXPECT_EQ(status.progressBar, (std::pair<std::int64_t, std::int64_t>{12, 40}));
}

TEST(ComparisonPreparationStatus, failuresAStopOrAFullCacheOfferARecheckAndTheFailureList) {
    // 6 ready and 3 failed already make 9, so the 2 reused are not counted on top.
    const auto failed = ComparisonPreparationStatus::of(progressOf(9, 6, 2, 3, 0, false, false), false);
    // Comparing vectors fixes the order of the controls as well as their presence.
    EXPECT_EQ(failed.controls, (std::vector<Control>{Control::reusedCount, Control::failuresButton,
                                                     Control::startButton, Control::cacheMenu}));
    EXPECT_EQ(failed.reusedText, "再利用 2");
    EXPECT_EQ(failed.startTitle, "準備を再確認");
    EXPECT_EQ(failed.failureHeading, "未準備の素材 3件");
    // Stops the test here on a wrong size, since index 2 below would otherwise read past the end.
    ASSERT_EQ(failed.failures.size(), 3u);
    EXPECT_EQ(failed.failures[2].name, "DSC2.JPG");

    // Stopped at 2 of 9 without failures: cancellation alone changes the title.
    EXPECT_EQ(ComparisonPreparationStatus::of(progressOf(9, 2, 0, 0, 0, false, true), false).startTitle, "準備を再確認");
    // 5 ready plus 4 deferred make 9, so the deferred count alone brings the notice and the
    // recheck title.
    const auto full = ComparisonPreparationStatus::of(progressOf(9, 5, 0, 0, 4, false, false), false);
    EXPECT_EQ(full.startTitle, "準備を再確認");
    EXPECT_TRUE(full.showsCapacityNotice);
}

TEST(ComparisonPreparationStatus, anEmptyProjectNeverShowsABarWithoutAWholeAndAFileOperationDisablesThePanel) {
    const auto empty = ComparisonPreparationStatus::of(progressOf(0, 0, 0, 0, 0, false, false), true);
    EXPECT_EQ(empty.statusLine, "比較プレビューは未準備です");
    EXPECT_FALSE(empty.progressBar);
    EXPECT_FALSE(empty.enabled);
    // Running with a total of 0 still gives a bar, but its whole is raised to 1, so a fraction of
    // it never divides by zero.
    const auto odd = ComparisonPreparationStatus::of(progressOf(0, 0, 0, 0, 0, true, false), false);
    ASSERT_TRUE(odd.progressBar);
    EXPECT_EQ(odd.progressBar->second, 1);
}

}  // namespace
}  // namespace selvarin::imaging
