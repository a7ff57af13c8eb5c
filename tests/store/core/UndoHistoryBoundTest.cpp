/*
 * Checks that the undo and redo steps in a project record stay within a byte budget. measuredSize
 * foretells what a step adds to the encoded record, and the tests hold it against real encodings.
 * Many of them pass one bound object through related steps, where a part remembered from an
 * earlier step and wrongly reused would show as a wrong size. trim adds up such sizes and drops
 * undo steps from the oldest end. The last tests run the same rule through the store's decisions,
 * group edits and companion edits.
 */
#include "store/DecisionFixtures.h"

#include "platform/JsonTree.h"
#include "storage/persistence/StateMigration.h"
#include "store/core/UndoHistoryBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;

// The same list serves as both halves, so `changes` counts the decisions in each half, not in
// total. The creation time is fixed so that the clock cannot make two steps differ in size.
FastUndoEntry step(const std::string& label, std::size_t changes = 1) {
    std::vector<ReviewChange> before;
    for (std::size_t i = 0; i < changes; ++i)
        before.push_back(ReviewChange{Uuid::random(), ReviewState::keep, DecisionOrigin::manual, true, std::nullopt});
    FastUndoEntry entry = FastUndoEntry::recorded(label, before, before, Uuid::random(), Uuid::random(), {}, {});
    entry.createdAt = platform::Date::fromSecondsSince1970(1765000000);
    return entry;
}

std::string companionBytes(const ProjectV12Record& record) {
    return PersistenceService::portableBytes(record.toJson(PersistenceService::coding()));
}

TEST(UndoHistoryBound, takesHalfOfTheRecordReadBound) {
    // The budget is tied to the reader's limit, so both move together if that limit changes.
    EXPECT_EQ(UndoHistoryBound::budgetBytes(), StateMigration::kMaxRecordBytes / 2);
}

TEST(UndoHistoryBound, aMeasuredSizeCoversWhatTheStepAddsToEitherRecordFile) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}}});
    ProjectV12Record record = ProjectV12Record::bootstrap(project);
    UndoHistoryBound bound;
    std::size_t measured = 0;
    // Sizes before any step is added. The growth from here is compared with the sum of the
    // measured sizes, once for the portable encoding and once for the compact one.
    std::size_t previous = companionBytes(record).size();
    const std::size_t previousCompact = PersistenceService::recoveryBytes(record.toJson(PersistenceService::coding())).size();
    // The steps carry 0, 3, 6, 9 and 12 decisions per half. Even ones go to the undo history and
    // odd ones to the redo history, so both lists are covered.
    for (int i = 0; i < 5; ++i) {
        FastUndoEntry entry = step("「IMG/" + std::to_string(i) + "」を採用", static_cast<std::size_t>(i) * 3);
        entry.beforeGroups = project.groups;
        measured += bound.measuredSize(entry);
        (i % 2 ? record.redoHistory : record.undoHistory).push_back(entry);
    }
    const std::size_t grown = companionBytes(record).size() - previous;
    const std::size_t grownCompact =
        PersistenceService::recoveryBytes(record.toJson(PersistenceService::coding())).size() - previousCompact;
    EXPECT_LE(grown, measured);
    EXPECT_LE(grownCompact, measured);
    // Allows two bytes too many for each of the five steps, 10 in all. Together with the checks
    // above, the measure may never be too small and only barely too large.
    EXPECT_GE(grown + 5 * 2, measured);  // tight: at most the separators are counted over
}

// The size a step takes by its whole encoding.
std::size_t wholeSize(const FastUndoEntry& entry) {
    const std::string whole = PersistenceService::portableBytes(entry.toJson(PersistenceService::coding()));
    // Adds four bytes for each line and four more for the step. The + 1 counts the last line,
    // which ends without a newline: 50 bytes with 2 newlines are 3 lines, so 50 + 12 + 4 = 66.
    return whole.size() + (static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')) + 1) * 4 + 4;
}

// A step with a long decision list in each half, its decisions of several kinds.
struct LongStep {
    // Also becomes the test's name, so it must be unique in the suite and hold only characters
    // GoogleTest accepts there.
    std::string name;
    std::size_t before = 0;
    std::size_t after = 0;
    bool withWorkflowAndPages = false;
};

void PrintTo(const LongStep& c, std::ostream* os) { *os << c.name; }

class UndoHistoryBoundLongSteps : public ::testing::TestWithParam<LongStep> {};

// The kinds of decision a step may record, absent fields included.
ReviewChange changeOfKind(std::size_t i) {
    static const std::vector<ReviewChange> kinds = {
        {Uuid(), ReviewState::keep, DecisionOrigin::manual, true, std::nullopt},
        {Uuid(), ReviewState::reject, std::nullopt, std::nullopt, std::nullopt},
        {Uuid(), ReviewState::hold, DecisionOrigin::fresh, false, true},
        {Uuid(), ReviewState::unreviewed, DecisionOrigin::legacyUnknown, std::nullopt, false},
        {Uuid(), ReviewState::keep, DecisionOrigin::singleton, false, std::nullopt},
    };
    // Adding i / 3 breaks the plain cycle of five, so equal kinds fall at uneven distances. The
    // first nine indices give the kinds 0, 2, 4, 2, 4, 1, 4, 1, 3, which already includes all
    // five.
    ReviewChange change = kinds[(i * 7 + i / 3) % kinds.size()];
    // The table's entries share an empty ID; each decision needs a photo of its own.
    change.assetID = Uuid::random();
    return change;
}

TEST_P(UndoHistoryBoundLongSteps, measuresWhatTheWholeEncodingTakes) {
    const LongStep& c = GetParam();
    // The quotes in the label need escaping in JSON, so its encoded length differs from its plain
    // length.
    FastUndoEntry entry = step("「IMG_0001.jpg」ほか\"長い\"手順");
    // step() puts one decision in each half; they go, so that the counts are exactly those of the
    // case.
    entry.before.clear();
    entry.after.clear();
    for (std::size_t i = 0; i < c.before; ++i) entry.before.push_back(changeOfKind(i));
    // Starting three further on makes the second half begin with kinds 2, 4, 1 where the first
    // begins with 0, 2, 4.
    for (std::size_t i = 0; i < c.after; ++i) entry.after.push_back(changeOfKind(i + 3));
    if (c.withWorkflowAndPages) {
        // Fills one side of each pair and leaves the other as it was, so present and absent fields
        // are measured in the same step.
        entry.beforeVisibleAssetIDs = {Uuid::random(), Uuid::random()};
        entry.afterPendingRejectIDs = std::vector<Uuid>{Uuid::random()};
        entry.beforeWorkflow = FocusWorkflowRecord{};
        entry.afterGroups = testing::projectOf({{{"jpg"}, {"jpg", "arw"}}}).groups;
    }
    UndoHistoryBound bound;
    EXPECT_EQ(bound.measuredSize(entry), wholeSize(entry));

    // The kinds measured for one step serve the next with other photos and other counts.
    FastUndoEntry next = entry;
    next.id = Uuid::random();
    // Halving can only shrink the list, so no default decision is added; a single decision becomes
    // an empty list.
    next.before.resize(c.before / 2);
    for (auto& change : next.after) change.assetID = Uuid::random();
    EXPECT_EQ(bound.measuredSize(next), wholeSize(next));
}

// The last two shapes hold 40 + 23 = 63 and 40 + 24 = 64 decisions over both halves, so they sit
// on either side of a change at 64.
INSTANTIATE_TEST_SUITE_P(
    Shapes, UndoHistoryBoundLongSteps,
    ::testing::Values(LongStep{"bothHalves", 300, 300, false}, LongStep{"beforeOnly", 200, 0, false},
                      LongStep{"afterOnly", 0, 90, false}, LongStep{"oneBeforeManyAfter", 1, 120, true},
                      LongStep{"withWorkflowGroupsAndPages", 150, 150, true}, LongStep{"justUnderTheSplit", 40, 23, true},
                      LongStep{"justAtTheSplit", 40, 24, false}),
    [](const ::testing::TestParamInfo<LongStep>& info) { return info.param.name; });

// A workflow whose inspection session holds `pages` pages of six shots, the
// first `decided` of them with a draft reject and a verdict.
FocusWorkflowRecord inspecting(std::size_t pages, std::size_t decided) {
    FocusWorkflowRecord workflow;
    workflow.singletonReview = true;
    workflow.dockFraction = 0.41;
    InspectionSession session;
    for (std::size_t p = 0; p < pages; ++p) {
        InspectionBatch batch;
        for (int i = 0; i < 6; ++i) batch.shotIDs.push_back(Uuid::random());
        if (p < decided) {
            batch.draftReject.insert(batch.shotIDs[1]);
            InspectionRecord verdict;
            verdict.shotID = batch.shotIDs[0];
            // Holds a slash and quotes, so that escaping inside the workflow is measured too.
            verdict.fingerprint = "size:123/\"mtime\"";
            verdict.status = InspectionStatus::confirmedRetain;
            verdict.magnification = 2.5;
            workflow.records[verdict.shotID] = verdict;
        }
        session.batches.push_back(std::move(batch));
    }
    // Read only after the pages are in the session; with no pages there is no current one.
    session.currentBatchID = session.batches.empty() ? std::nullopt : std::optional(session.batches.back().id);
    workflow.inspectionSession = std::move(session);
    return workflow;
}

TEST(UndoHistoryBound, stepsThatCarryTheWorkflowMeasureWhatTheirWholeEncodingTakes) {
    // A session decided page by page: each step's workflow before is the one after of the step before.
    UndoHistoryBound bound;
    FocusWorkflowRecord current = inspecting(40, 0);
    for (std::size_t decided = 1; decided <= 4; ++decided) {
        // Odd steps hold 4 decisions over both halves and even ones 140, so the workflow is
        // measured beside short and long lists in turn.
        FastUndoEntry entry = step("単独 6枚・不採用", decided % 2 ? 2 : 70);
        entry.beforeWorkflow = current;
        // New pages get new random IDs, so consecutive workflows differ throughout and not only in
        // the added page.
        current = inspecting(40 + decided, decided);
        entry.afterWorkflow = current;
        EXPECT_EQ(bound.measuredSize(entry), wholeSize(entry)) << "step " << decided;
    }
    // Only one half, the other absent; a workflow with nothing set.
    FastUndoEntry onlyAfter = step("片側");
    onlyAfter.afterWorkflow = inspecting(3, 3);
    EXPECT_EQ(bound.measuredSize(onlyAfter), wholeSize(onlyAfter));
    FastUndoEntry plain = step("既定");
    plain.beforeWorkflow = FocusWorkflowRecord{};
    EXPECT_EQ(bound.measuredSize(plain), wholeSize(plain));
    // A workflow remembered from an earlier step, changed by one draft, is measured again.
    FastUndoEntry changed = step("下書き");
    changed.beforeWorkflow = current;
    changed.afterWorkflow = current;
    // current now has four decided pages, so page 0 does hold a draft reject to clear. A size
    // remembered for the unchanged workflow would be too large for this half.
    changed.afterWorkflow->inspectionSession->batches[0].draftReject.clear();
    EXPECT_EQ(bound.measuredSize(changed), wholeSize(changed));
}

TEST(UndoHistoryBound, dropsTheOldestUndoStepsUntilBothHistoriesFit) {
    UndoHistoryBound measure;
    ProjectV12Record record;
    for (int i = 0; i < 6; ++i) record.undoHistory.push_back(step("手順" + std::to_string(i)));
    record.redoHistory.push_back(step("戻した手順"));
    // All six undo labels have the same length, so the first step's size stands for the others.
    const std::size_t one = measure.measuredSize(record.undoHistory[0]);
    // Room for the redo step and three undo steps of the same size.
    UndoHistoryBound bound(one * 4 + one / 2);
    // Copied before trimming, so that the survivors can be compared in content and order and not
    // just in number.
    const auto newest = std::vector<FastUndoEntry>(record.undoHistory.end() - 3, record.undoHistory.end());
    EXPECT_EQ(bound.trim(record), 3u);
    EXPECT_EQ(record.undoHistory, newest);
    EXPECT_EQ(record.redoHistory.size(), 1u);
    // A second pass finds the histories within the budget and drops nothing.
    EXPECT_EQ(bound.trim(record), 0u);
}

TEST(UndoHistoryBound, keepsTheNewestStepEvenWhenItAloneIsTooLarge) {
    ProjectV12Record record;
    record.undoHistory = {step("古い"), step("大きい", 50)};
    // Ten bytes cannot hold any step, so only the rule that the newest one stays ends the
    // dropping.
    UndoHistoryBound bound(10);
    EXPECT_EQ(bound.trim(record), 1u);
    ASSERT_EQ(record.undoHistory.size(), 1u);
    EXPECT_EQ(record.undoHistory[0].label, "大きい");
}

// Inside this namespace a plain testing:: means the project's own helpers, so GoogleTest's class
// needs the leading colons.
class StoreUndoHistoryBound : public testing::DecisionFixture, public ::testing::Test {};

TEST_F(StoreUndoHistoryBound, aDecisionDropsTheOldestStepsAndSaysSo) {
    for (int i : {2, 3, 4}) rig.store.decisions().setReview(ReviewState::keep, ids({i}));
    UndoHistoryBound measure;
    const std::size_t one = measure.measuredSize(history().undoHistory[0]);
    // Room for two and a half steps: the next decision makes four, so the two oldest go and the
    // message below counts 2.
    AppStoreTestAccess::boundUndoHistory(rig.store, one * 2 + one / 2);
    const auto kept = history().undoHistory.back();

    rig.store.decisions().setReview(ReviewState::reject, ids({5}));
    ASSERT_EQ(history().undoHistory.size(), 2u);
    EXPECT_EQ(history().undoHistory[0], kept);
    EXPECT_EQ(history().undoHistory[1].label, "「IMG_1005.jpg」を不採用");
    EXPECT_EQ(activity(), "1ショットを不採用。選択は維持しています（古い取り消し履歴2件を整理しました）");
    // The stored record must have been trimmed as well, not just the history in memory.
    EXPECT_EQ(rig.snapshot(project()).v12.undoHistory, history().undoHistory);

    // Undo and redo move steps without dropping any.
    rig.store.decisions().undoReview();
    rig.store.decisions().redoReview();
    EXPECT_EQ(history().undoHistory.size(), 2u);
    EXPECT_EQ(activity(), "やり直し: 「IMG_1005.jpg」を不採用");
}

TEST_F(StoreUndoHistoryBound, groupAndCompanionEditsKeepTheBoundToo) {
    for (int i : {2, 3}) rig.store.decisions().setReview(ReviewState::keep, ids({i}));
    // One byte is less than any step takes, so each edit below leaves itself as the only undo
    // step.
    AppStoreTestAccess::boundUndoHistory(rig.store, 1);
    ASSERT_TRUE(rig.store.viewEdits().addChecklistItem("ピント"));
    ASSERT_EQ(history().undoHistory.size(), 1u);
    EXPECT_EQ(history().undoHistory[0].label, undo_text::kExtensionChange);
    ProjectRecord edited = project();
    edited.groups[0].title = "一・改";
    ASSERT_TRUE(rig.store.groups().commitGroupEdit(edited));
    ASSERT_EQ(history().undoHistory.size(), 1u);
    EXPECT_EQ(history().undoHistory[0].label, undo_text::kGroupEdit);
}

}  // namespace
}  // namespace selvarin
