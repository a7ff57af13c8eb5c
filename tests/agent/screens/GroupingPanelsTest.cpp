// The two screens of AI grouping repair as texts: the work estimate and its
// guide, the overview board's progress panel through a plan's life, the
// reasons a repair may not be requested (first one wins), the assistance
// page's status rows with their record line, estimate and preview, and the
// copy button that never touches the clipboard while a reason applies.
#include "agent/screens/GroupingPanels.h"

#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/grouping/GroupingShoot.h"
#include "agent/grouping/GroupingWorkEstimate.h"
#include "model/ProjectRecord.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;

// A plan of `shots` shots with pages covering `checked` of them; the
// boundaries in `flagged` named for close comparison, those in `local`
// flagged by the scene triage, and `verdicts` (relations) on the first pairs.
GroupingRepairPlan planOf(std::int64_t shots, std::int64_t checked, std::vector<std::int64_t> flagged = {},
                          std::vector<std::int64_t> local = {}, std::vector<const char*> verdicts = {}) {
    // Steps build on each other: shots first, then the pairs that name them, then the overview
    // pages, and last the verdicts, which need detailPairs() to see those pages.
    GroupingRepairPlan plan;
    plan.id = Uuid::random();
    plan.projectID = Uuid::random();
    // The tests derive the revision they pass from this one, so a match is plan.revision and a
    // mismatch plan.revision + 1.
    plan.revision = 4;
    for (std::int64_t i = 0; i < shots; ++i) {
        VisualSelection::Shot shot;
        shot.index = i + 1;
        shot.shotID = Uuid::random();
        plan.shots.push_back(shot);
    }
    // Each neighbouring pair of shots gets one pair record, so n shots make n - 1 pairs. The loop
    // starts at 1, which leaves a plan of no shots or one shot without pairs.
    for (std::int64_t i = 1; i < shots; ++i) {
        GroupingRepairPair pair;
        pair.id = Uuid::random();
        pair.left = plan.shots[static_cast<std::size_t>(i - 1)].shotID;
        pair.right = plan.shots[static_cast<std::size_t>(i)].shotID;
        plan.pairs.push_back(pair);
    }
    // Pages hold fifteen shots and the last one takes the remainder: checked = 20 would give a
    // page of 15 at offset 0 and one of 5 at offset 15. With checked = 0 the loop does not run, so
    // `flagged` and `local` are dropped as well.
    for (std::int64_t offset = 0; offset < checked; offset += 15) {
        GroupingOverviewRecord record;
        record.offset = offset;
        record.count = std::min<std::int64_t>(15, checked - offset);
        // Both boundary lists go on the first page only, so a boundary is recorded once however
        // many pages there are.
        if (offset == 0) {
            record.input.inspectBoundaries = flagged;
            if (!local.empty()) record.localInspectBoundaries = local;
        }
        plan.overview.push_back(record);
    }
    // detailPairs() is asked only after the pages are in place, and verdicts go to its pairs in
    // order. A list longer than the pairs is cut off without an error, so a test that passes too
    // many verdicts would still build a plan.
    const std::vector<GroupingRepairPair> pairs = plan.detailPairs();
    for (std::size_t i = 0; i < verdicts.size() && i < pairs.size(); ++i)
        plan.decisions.push_back({pairs[i].id, verdicts[i], "理由", Uuid::random(), std::string(64, 'a')});
    return plan;
}

// `checked` is what the recorded pages cover and `pagesLeft` the expected remainder. No case flags
// a boundary, which is why the test can expect zero detail pairs throughout.
struct EstimateCase {
    const char* name;
    std::int64_t shots;
    std::int64_t checked;
    std::int64_t pagesLeft;
    std::string guide;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const EstimateCase& c, std::ostream* out) { *out << c.name; }

class WorkEstimate : public ::testing::TestWithParam<EstimateCase> {};

// Pages left are the unchecked shots divided by fifteen, rounded up. The guide gives them as a
// lower bound, since a later page may still flag boundaries and add detail pairs.
TEST_P(WorkEstimate, CountsPagesOfFifteenRoundedUpAndWordsTheGuide) {
    const EstimateCase& c = GetParam();
    const GroupingWorkEstimate estimate = GroupingWorkEstimate::make(planOf(c.shots, c.checked));
    EXPECT_EQ(estimate.overviewPagesLeft, c.pagesLeft);
    EXPECT_EQ(estimate.detailPairsLeft, 0);
    EXPECT_EQ(estimate.guide(), c.guide);
}

// The cases sit on both sides of a page boundary: 31 - 0 = 31 shots need 3 pages, 45 - 15 = 30
// need exactly 2, 46 - 15 = 31 need 3 again, and 15 - 15 = 0 need none, which switches the guide
// to its completed wording.
INSTANTIATE_TEST_SUITE_P(
    Plans, WorkEstimate,
    ::testing::Values(EstimateCase{"ThirtyOneShotsNonePageRecorded", 31, 0, 3,
                                   "確認量の目安：全体あと3回以上・詳細0組以上。気になる組は追加されます。"},
                      EstimateCase{"ThirtyShotsLeftMakeTwoPages", 45, 15, 2,
                                   "確認量の目安：全体あと2回以上・詳細0組以上。気になる組は追加されます。"},
                      EstimateCase{"ThirtyOneShotsLeftMakeThree", 46, 15, 3,
                                   "確認量の目安：全体あと3回以上・詳細0組以上。気になる組は追加されます。"},
                      EstimateCase{"NothingLeftIsComplete", 15, 15, 0,
                                   "画像の比較は完了。結果を保存して初めてグループに反映されます。"}),
    [](const auto& info) { return std::string(info.param.name); });

// This plain test shares only its name with the parameterised fixture, whose cases are registered
// under Plans/WorkEstimate.
TEST(WorkEstimate, CountsTheDetailPairsStillWithoutAVerdict) {
    // All ten shots are covered and four boundaries flagged, so there are four detail pairs; the
    // one verdict leaves 4 - 1 = 3. With the overview done the guide gives an exact number of
    // pairs instead of a lower bound.
    const GroupingWorkEstimate estimate =
        GroupingWorkEstimate::make(planOf(10, 10, {2, 3, 4, 5}, {}, {"same_scene"}));
    EXPECT_EQ(estimate.detailPairsLeft, 3);
    EXPECT_EQ(estimate.guide(), "確認量の目安：詳細あと3組。チャットで確認中だけ進みます。");
}

using Bar = GroupingProgressContent::Bar;

TEST(GroupingProgressPanel, ANewPlanShowsTheOverviewUnderWayWithABarOverItsShots) {
    // No page is recorded, so the bar runs over shots (0 of 31), and without triage boundaries the
    // flagged line is absent rather than a line saying zero.
    const GroupingRepairPlan plan = planOf(31, 0);
    const GroupingProgressContent content = GroupingProgressContent::make(plan, plan.revision);
    EXPECT_EQ(content.title, "選別前のグループ整理");
    EXPECT_EQ(content.counts, "全体 0/31枚 ・ 詳細 0/0組 ・ 要確認 0組");
    EXPECT_FALSE(content.flaggedLine);
    EXPECT_EQ(content.bar, (Bar{0, 31}));
    EXPECT_EQ(content.status, "全体確認の途中です。チャットで続行を依頼すると、気になる部分を後で詳しく比べます。");
    EXPECT_EQ(content.guide, "確認量の目安：全体あと3回以上・詳細0組以上。気になる組は追加されます。");
}

TEST(GroupingProgressPanel, FollowsThePlanThroughItsDetailComparisonsToTheSave) {
    // A finished overview moves the bar from shots to detail pairs. With no such pairs that would
    // be 0 of 0, so the panel reports 1 of 1 and the bar is drawn full.
    GroupingRepairPlan plan = planOf(10, 10);
    GroupingProgressContent content = GroupingProgressContent::make(plan, plan.revision);
    EXPECT_EQ(content.bar, (Bar{1, 1})) << "a complete overview without detail pairs is a full bar";
    EXPECT_EQ(content.status, "比較記録が揃いました。グループ変更の保存待ちです。");
    EXPECT_EQ(content.guide, "画像の比較は完了。結果を保存して初めてグループに反映されます。");

    // The triage boundaries 3 and 4 are also among the flagged ones, so the total stays at four
    // pairs, not six; the flagged line counts just those two. The uncertain verdict counts twice
    // over: as one pair compared (1/4) and as one pair to be confirmed.
    plan = planOf(10, 10, {2, 3, 4, 5}, {3, 4}, {"uncertain"});
    content = GroupingProgressContent::make(plan, plan.revision);
    EXPECT_EQ(content.bar, (Bar{1, 4}));
    EXPECT_EQ(content.counts, "全体 10/10枚 ・ 詳細 1/4組 ・ 要確認 1組");
    EXPECT_EQ(content.flaggedLine, "色・構図の変化から詳細比較が必要：2組（AI確認前の手掛かり）");
    EXPECT_EQ(content.status, "詳しい比較が残っています。チャットで続けられます。判断できない組は元の構成を保ちます。");
    EXPECT_EQ(content.guide, "確認量の目安：詳細あと3組。チャットで確認中だけ進みます。");

    // Two flagged boundaries with two definite verdicts: the comparison is complete at 2/2 and the
    // uncertain count stays at zero.
    plan = planOf(10, 10, {2, 3}, {}, {"same_scene", "different_scene"});
    EXPECT_EQ(GroupingProgressContent::make(plan, plan.revision).counts, "全体 10/10枚 ・ 詳細 2/2組 ・ 要確認 0組")
        << "only uncertain verdicts count as uncertain";

    // A finished operation takes precedence over the revision: the project has moved on by one,
    // yet the title is that of a saved record and not that of an outdated plan. Bar and guide go,
    // because no work is left to measure.
    plan.finishedOperationID = Uuid::random();
    content = GroupingProgressContent::make(plan, plan.revision + 1);
    EXPECT_EQ(content.title, "類似グループ：保存した比較記録");
    EXPECT_FALSE(content.bar);
    EXPECT_FALSE(content.guide);
    EXPECT_EQ(content.status, "以前の処理の記録です。現在の全写真を確認済みという意味ではありません。採否・編集は維持します。");
}

TEST(GroupingProgressPanel, APlanOfAnotherRevisionOrWithoutAProjectIsAPastRecord) {
    const GroupingRepairPlan plan = planOf(12, 5);
    // The revision one higher is a project changed since the plan was made, and -1 is passed when
    // no project is open. Both drop the bar and the guide, but the counts still tell how far the
    // old check got: one page of 5 of the 12 shots.
    for (const std::int64_t revision : {plan.revision + 1, std::int64_t{-1}}) {
        const GroupingProgressContent content = GroupingProgressContent::make(plan, revision);
        EXPECT_EQ(content.title, "類似グループ：過去の確認記録");
        EXPECT_FALSE(content.bar);
        EXPECT_FALSE(content.guide);
        EXPECT_EQ(content.status, "案件が変更されています。以前の確認を今の結果として扱いません。");
        EXPECT_EQ(content.counts, "全体 5/12枚 ・ 詳細 0/0組 ・ 要確認 0組");
    }
}

// `set` is a plain function pointer, so the lambdas in the cases below must not capture anything.
struct ReasonCase {
    const char* name;
    void (*set)(GroupingAssistanceConditions&);
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class AssistanceReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(AssistanceReason, NamesTheConditionThatHolds) {
    GroupingAssistanceConditions conditions;
    // A default-constructed set of conditions has no project open, which is a reason of its own;
    // it has to be cleared first or it would hide the reason under test.
    conditions.projectOpen = true;
    // This baseline shows that the reason read after the setter comes from the setter and was not
    // there before.
    EXPECT_FALSE(conditions.unavailableReason()) << "an open project and nothing under way: a request may be made";
    GetParam().set(conditions);
    EXPECT_EQ(conditions.unavailableReason(), std::string(GetParam().reason));
}

// Several conditions share these two texts: three kinds of unsettled edits give the first, seven
// kinds of work or open proposals the second.
constexpr const char* kPending = "未確定の採否・表示編集を確定または取消してから依頼してください。";
constexpr const char* kBusy = "進行中の処理・提案・出力の確認を終えてから依頼してください。";

// Most cases set a single condition. The two named with "Before" set a pair whose members have
// different texts, which pins down the order in which the reasons are tried.
INSTANTIATE_TEST_SUITE_P(
    Conditions, AssistanceReason,
    ::testing::Values(
        ReasonCase{"NoProject", [](GroupingAssistanceConditions& c) { c.projectOpen = false; },
                   "先に対象の写真フォルダを開いてください。"},
        ReasonCase{"UnconfirmedSaveBeforeARunningFileOperation",
                   [](GroupingAssistanceConditions& c) {
                       // A running file operation alone would give kBusy, so the save text here
                       // proves that an unconfirmed save is tested earlier.
                       c.hasUnconfirmedSave = true;
                       c.fileOperationRunning = true;
                   },
                   "保存結果の確認が必要です。同じ案件を検証して開き直すまで、新しい変更は行いません。"},
        ReasonCase{"StartupRestore", [](GroupingAssistanceConditions& c) { c.startupRestorePending = true; },
                   "案件を開き終わってから依頼してください。"},
        ReasonCase{"Opening", [](GroupingAssistanceConditions& c) { c.isOpeningProject = true; },
                   "案件を開き終わってから依頼してください。"},
        ReasonCase{"StagedChoices", [](GroupingAssistanceConditions& c) { c.explicitDecisionsStaged = true; },
                   kPending},
        ReasonCase{"LiveExposure", [](GroupingAssistanceConditions& c) { c.liveExposureChanging = true; }, kPending},
        ReasonCase{"DraftUndo", [](GroupingAssistanceConditions& c) { c.draftUndoPending = true; }, kPending},
        ReasonCase{"PendingBeforeInspection",
                   [](GroupingAssistanceConditions& c) {
                       // The singleton review alone asks the user to go back to the comparison;
                       // with a draft undo also pending, the pending edits have to be named first.
                       c.draftUndoPending = true;
                       c.singletonReview = true;
                   },
                   kPending},
        ReasonCase{"Inspection", [](GroupingAssistanceConditions& c) { c.singletonReview = true; },
                   "「似た写真を比較」に戻ってからグループ整理を依頼してください。"},
        ReasonCase{"FileOperation", [](GroupingAssistanceConditions& c) { c.fileOperationRunning = true; }, kBusy},
        ReasonCase{"FaceAnalysis", [](GroupingAssistanceConditions& c) { c.faceReviewBusy = true; }, kBusy},
        ReasonCase{"FaceProposal", [](GroupingAssistanceConditions& c) { c.faceCullProposalPending = true; }, kBusy},
        ReasonCase{"OutputPreparing", [](GroupingAssistanceConditions& c) { c.preparingOutput = true; }, kBusy},
        ReasonCase{"OutputPlan", [](GroupingAssistanceConditions& c) { c.outputPlanShown = true; }, kBusy},
        ReasonCase{"FinishCheck", [](GroupingAssistanceConditions& c) { c.finishCheckShown = true; }, kBusy},
        ReasonCase{"AgentOperation", [](GroupingAssistanceConditions& c) { c.agentOperationActive = true; }, kBusy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GroupingAssistancePage, WithoutAProjectTheCopyIsDisabledWithItsReason) {
    // The default conditions carry the reason themselves, so the page gets the same text that
    // unavailableReason() gives, and that text is what disables the copy. The `false` argument
    // selects the line for a link that is off.
    GroupingAssistanceConditions none;
    const GroupingAssistanceContent content = GroupingAssistanceContent::make(nullptr, nullptr, false,
                                                                              none.unavailableReason());
    EXPECT_EQ(content.presentation.title, "まず写真フォルダを開きます");
    EXPECT_FALSE(content.recordLine);
    EXPECT_FALSE(content.copyEnabled);
    EXPECT_EQ(content.reason, "先に対象の写真フォルダを開いてください。");
    EXPECT_EQ(content.linkLine, GroupingAssistanceContent::kLinkOff);
}

TEST(GroupingAssistancePage, ShowsTheRecordLineOnlyForThisProjectAndEstimateOnlyWhileCurrent) {
    // Two groups of three and two photos make the five shots behind the "0/5" counts below.
    testing::GroupingShoot shoot({3, 2});
    const ProjectRecord& project = shoot.project;

    GroupingRepairPlan other = shoot.make();
    // Only the project ID differs from a plan that would be shown, so the missing record line can
    // be due to nothing else. The page then reads as if there were no plan, and copying stays
    // enabled.
    other.projectID = Uuid::random();
    GroupingAssistanceContent content = GroupingAssistanceContent::make(&other, &project, true, std::nullopt);
    EXPECT_EQ(content.presentation.title, "チャットから類似グループの整理を依頼できます");
    EXPECT_FALSE(content.recordLine);
    EXPECT_TRUE(content.copyEnabled);
    EXPECT_EQ(content.linkLine, GroupingAssistanceContent::kLinkOn);

    // Nothing is checked yet, so the five shots need one page and the guide says at least one. A
    // preview is absent because there are no verdicts to derive changes from.
    GroupingRepairPlan fresh = shoot.make();
    content = GroupingAssistanceContent::make(&fresh, &project, true, std::nullopt);
    EXPECT_EQ(content.presentation.title, "全体確認の途中です");
    EXPECT_EQ(content.presentation.detail,
              "全体 0/5枚。チャットで続行を依頼してください。アプリだけでは自動で進みません。");
    EXPECT_EQ(content.recordLine, "確認記録：全体 0/5枚・詳細 0/0組");
    EXPECT_EQ(content.guide, "確認量の目安：全体あと1回以上・詳細0組以上。気になる組は追加されます。");
    EXPECT_FALSE(content.preview);

    GroupingRepairPlan older = fresh;
    // One revision behind the project, the plan still belongs to it and keeps its record line, but
    // an estimate or preview would describe groups that may have changed since.
    older.revision = project.revision - 1;
    content = GroupingAssistanceContent::make(&older, &project, true, std::nullopt);
    EXPECT_EQ(content.presentation.title, "以前の比較・保存の記録があります");
    EXPECT_TRUE(content.recordLine);
    EXPECT_FALSE(content.guide);
    EXPECT_FALSE(content.preview);
}

TEST(GroupingAssistancePage, AFullyJudgedPlanShowsWhatCommittingWouldChange) {
    testing::GroupingShoot shoot({3, 2});
    GroupingRepairPlan plan = shoot.make();
    // The whole overview is acknowledged with boundaries 2 and 4 flagged, which gives the two
    // detail pairs in "0/2".
    testing::acknowledgeAll(plan, {2, 4});
    GroupingAssistanceContent content = GroupingAssistanceContent::make(&plan, &shoot.project, false, std::nullopt);
    EXPECT_EQ(content.presentation.title, "気になる組み合わせの比較が残っています");
    EXPECT_EQ(content.presentation.detail, "詳細 0/2組。チャットで比較を続けます。迷う組は元の構成を残します。");

    // Boundary 2 splits the group of three into two and one, so groups go from 2 to 3, the largest
    // from 3 to 2, and all three of its photos change group make-up. The uncertain verdict at
    // boundary 4 leaves the pair of photos together and is only reported as one to be confirmed.
    plan.stage({testing::verdict(plan, 2, "different_scene"), testing::verdict(plan, 4, "uncertain")});
    content = GroupingAssistanceContent::make(&plan, &shoot.project, false, std::nullopt);
    EXPECT_EQ(content.presentation.title, "比較記録が揃い、グループへの反映待ちです");
    EXPECT_EQ(content.guide, "画像の比較は完了。結果を保存して初めてグループに反映されます。");
    ASSERT_TRUE(content.preview);
    EXPECT_EQ(content.preview->summary, "グループ 2 → 3・分割 1組・統合 0組・構成が変わる写真 3枚");
    EXPECT_EQ(content.preview->largest, "最大のグループ 3 → 2枚。要確認 1組は元の構成を保ちます。");

    // The revision is left as it was, so the finished operation alone turns the plan into a past
    // record and removes the guide and the preview.
    plan.finishedOperationID = Uuid::random();
    content = GroupingAssistanceContent::make(&plan, &shoot.project, false, std::nullopt);
    EXPECT_EQ(content.presentation.title, "以前の比較・保存の記録があります");
    EXPECT_TRUE(content.recordLine);
    EXPECT_FALSE(content.guide);
    EXPECT_FALSE(content.preview) << "a committed plan has no preview";
}

TEST(GroupingAssistancePage, CopyingPutsTheRequestOnTheClipboardOnlyWhenNothingStandsInTheWay) {
    std::optional<std::string> clipboard;
    // The clipboard is stood for by a callback that records the text and answers whether it was
    // taken. An optional tells "not called" apart from "called with an empty text".
    const auto accept = [&](const std::string& text) {
        clipboard = text;
        return true;
    };
    // A standing reason gives the failure text even though this callback would have accepted; the
    // untouched optional proves it was not called.
    EXPECT_EQ(GroupingAssistanceContent::copyRequest(std::string("理由"), accept), GroupingAssistanceContent::kCopyFailed);
    EXPECT_FALSE(clipboard) << "a reason leaves the clipboard untouched";

    EXPECT_EQ(GroupingAssistanceContent::copyRequest(std::nullopt, accept), GroupingAssistanceContent::kCopied);
    EXPECT_EQ(clipboard, std::string(GroupingAssistanceContent::kRequest));

    // With no reason in the way the result rests on the callback's answer, so a clipboard that
    // refuses the text must not be reported as copied.
    EXPECT_EQ(GroupingAssistanceContent::copyRequest(std::nullopt, [](const std::string&) { return false; }),
              GroupingAssistanceContent::kCopyFailed);
}

}  // namespace
}  // namespace selvarin
