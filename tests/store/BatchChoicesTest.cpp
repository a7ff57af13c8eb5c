// Numbered batch choices: numbers choose, 0 reserves the rejection of the
// page, Enter commits the page as one undoable step, with the unchosen shown
// shots rejected only while reject-unchosen is on.
#include "store/ComparisonWorkflowRig.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

// Group 0: a pair (JPG 0 + ARW 1), then JPEGs 2, 3 and 4 (page 1, 2, 3, 4); group 1: JPEGs 5 and 6.
struct BatchRig : WorkflowRig {
    BatchRig() : WorkflowRig({{{"JPG", "ARW"}, {"jpg"}, {"jpg"}, {"jpg"}}, {{"jpg"}, {"jpg"}}}) {
        AppStoreTestAccess::setViewBatchMode(s().core(), true);
    }
};

struct BatchCase {
    std::string name;
    std::optional<bool> rejectUnchosen;
    std::vector<std::int64_t> keys;  // number keys as indices, -1 for 0
    std::map<int, ReviewState> decided;  // every photo of the page that changes
    std::string label;
    std::string activity;
};

std::ostream& operator<<(std::ostream& out, const BatchCase& c) { return out << c.name; }

class BatchCommit : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchCommit, decidesTheChosenShotsAndTheOthersByTheOption) {
    BatchRig rig;
    const BatchCase& c = GetParam();
    ProjectV12Record history = rig.history();
    history.rejectUnchosen = c.rejectUnchosen;
    rig.s().core().setV12Record(history);
    const ProjectRecord before = rig.project();
    for (const auto key : c.keys) rig.s().decisions().numberedChoice(key);

    rig.s().decisions().commitBatch();

    for (int photo = 0; photo < 7; ++photo) {
        const auto it = c.decided.find(photo);
        const ReviewState expected = it == c.decided.end() ? before.assets[photo].review : it->second;
        EXPECT_EQ(rig.asset(photo).review, expected) << "photo " << photo;
        if (it != c.decided.end()) {
            EXPECT_EQ(rig.asset(photo).decisionOrigin, DecisionOrigin::manual);
        }
    }
    const FastUndoEntry& step = rig.history().undoHistory.back();
    EXPECT_EQ(step.label, c.label);
    EXPECT_EQ(step.before.size(), c.decided.size());
    EXPECT_EQ(step.before.front().origin, DecisionOrigin::fresh);
    EXPECT_FALSE(step.before.front().exactDecisionMetadata);
    EXPECT_EQ(rig.activity(), c.activity);
    EXPECT_EQ(rig.view().selectedGroupID, rig.group(1).id);
    EXPECT_TRUE(rig.view().viewBatchMode);
    EXPECT_FALSE(rig.view().viewPendingRejectAll);
}

const auto K = ReviewState::keep;
const auto R = ReviewState::reject;

INSTANTIATE_TEST_SUITE_P(
    Options, BatchCommit,
    ::testing::Values(
        BatchCase{"rejectUnchosenNeverSet", std::nullopt, {1}, {{2, K}, {0, R}, {1, R}, {3, R}, {4, R}},
                  "1ショットを採用して次へ", "1ショットを採用・保存。次の表示へ。Ctrl+Zで前の判定へ戻せます"},
        BatchCase{"rejectUnchosenOn", true, {0, 2}, {{0, K}, {1, K}, {3, K}, {2, R}, {4, R}},
                  "2ショットを採用して次へ", "2ショットを採用・保存。次の表示へ。Ctrl+Zで前の判定へ戻せます"},
        BatchCase{"rejectUnchosenOff", false, {1}, {{2, K}}, "1ショットを採用して次へ",
                  "1ショットを採用・保存。次の表示へ。Ctrl+Zで前の判定へ戻せます"},
        BatchCase{"rejectAllWithTheOptionOff", false, {-1}, {{0, R}, {1, R}, {2, R}, {3, R}, {4, R}},
                  "表示中を不採用にして次へ", "表示中を不採用として保存。次の表示へ。Ctrl+Zで前の判定へ戻せます"},
        BatchCase{"aChoiceAfterZeroCancelsTheReservation", false, {-1, 3}, {{4, K}}, "1ショットを採用して次へ",
                  "1ショットを採用・保存。次の表示へ。Ctrl+Zで前の判定へ戻せます"},
        BatchCase{"zeroAfterAChoiceDropsIt", true, {3, -1}, {{0, R}, {1, R}, {2, R}, {3, R}, {4, R}},
                  "表示中を不採用にして次へ", "表示中を不採用として保存。次の表示へ。Ctrl+Zで前の判定へ戻せます"}),
    [](const auto& info) { return info.param.name; });

TEST(BatchChoices, numbersToggleAndCountThePendingKeeps) {
    BatchRig rig;
    rig.s().decisions().numberedChoice(2);
    rig.s().decisions().numberedChoice(3);
    EXPECT_EQ(rig.s().staged().visiblePendingCount(), 2);
    rig.s().decisions().numberedChoice(2);
    EXPECT_EQ(rig.view().viewPendingKeepIDs, rig.ids({4}));
    rig.s().decisions().numberedChoice(9);  // no such photo
    EXPECT_EQ(rig.s().staged().visiblePendingCount(), 1);
    EXPECT_EQ(rig.storedView()->pendingKeepIDs, rig.list({4}));
}

TEST(BatchChoices, enterWithNothingChosenExplains) {
    BatchRig rig;
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.activity(), "1〜8で採用候補を選ぶか、0で表示中を不採用に予約してからEnterを押してください");
}

TEST(BatchChoices, pendingKeepsOfOtherPagesSurviveTheCommit) {
    BatchRig rig;
    rig.pageSize(2);
    rig.s().decisions().numberedChoice(0);                    // photo 1, on this page
    AppStoreTestAccess::setViewPendingKeepIDs(rig.s().core(), rig.ids({1, 4}));  // photo 4 chosen on the next page earlier
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.view().viewPendingKeepIDs, rig.ids({4}));
    EXPECT_EQ(rig.history().pendingKeepIDs, rig.list({4}));
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({3, 4}));
    EXPECT_EQ(rig.s().staged().visiblePendingCount(), 1);
}

TEST(BatchChoices, theLastPageCommitsOnceAndStays) {
    BatchRig rig;
    rig.s().navigation().select(rig.group(1).id);
    rig.s().decisions().numberedChoice(0);
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.activity(), "1ショットを採用・保存。最後の表示です。Ctrl+Zで戻せます");
    EXPECT_TRUE(rig.s().navigation().state().comparisonFinished);
    const std::int64_t revision = rig.project().revision;
    rig.s().decisions().numberedChoice(1);
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.project().revision, revision);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({5, 6}));
}

TEST(BatchChoices, aRefusedCommitKeepsTheChoicesAndThePage) {
    BatchRig rig;
    rig.s().decisions().numberedChoice(1);
    rig.failRecovery = true;
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.view().viewPendingKeepIDs, rig.ids({2}));
    EXPECT_EQ(rig.view().selectedGroupID, rig.group(0).id);
    EXPECT_FALSE(rig.s().navigation().state().comparisonFinished);
    EXPECT_EQ(rig.asset(2).review, ReviewState::unreviewed);
}

TEST(BatchChoices, enterInExplicitModeCommitsTheDraftEvenAfterTheLastPage) {
    BatchRig rig;
    rig.s().navigation().setComparisonFinished(true);
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().decisions().numberedChoice(1);  // stages photo 2 as keep
    EXPECT_EQ(rig.view().viewPendingKeepIDs, rig.ids({2}));
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.asset(2).review, ReviewState::keep);
}

TEST(BatchChoices, theOptionIsWrittenOnceAsAnExplicitValue) {
    BatchRig rig;
    const std::int64_t revision = rig.project().revision;
    rig.s().decisions().setRejectUnchosen(true);
    EXPECT_EQ(rig.history().rejectUnchosen, true);
    EXPECT_EQ(rig.project().revision, revision + 1);
    rig.s().decisions().setRejectUnchosen(true);
    EXPECT_EQ(rig.project().revision, revision + 1);
    EXPECT_TRUE(rig.history().undoHistory.empty());
}

}  // namespace
}  // namespace selvarin::testing
