// What the overview board shows of AI visual culling, as texts: the session's
// progress panel from not started to saved, the summary's distinct-shot
// counts per kind of look, and a tile's badge with its popover's looks.
#include "agent/screens/VisualCullPanels.h"

#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Uuid;

// A session over `groups` (shots per group) with nothing staged.
VisualCullSession sessionOf(const std::vector<std::size_t>& groups) {
    // Sessions start with no staged group, no failure and no saved operation, and the tests add
    // these one at a time.
    VisualCullSession session;
    session.id = Uuid::random();
    session.projectID = Uuid::random();
    // The limit reappears in the progress panel's rule text as two photos per group, so changing
    // it here changes the expected string.
    session.picksPerGroup = 2;
    // Shot numbers start at 1 and run on across groups: {3, 2} gives 1 to 3 in the first group and
    // 4 and 5 in the second.
    std::int64_t index = 0;
    for (const std::size_t count : groups) {
        const Uuid group = Uuid::random();
        for (std::size_t i = 0; i < count; ++i) {
            VisualSelection::Shot shot;
            shot.index = ++index;
            shot.groupID = group;
            shot.shotID = Uuid::random();
            session.shots.push_back(shot);
        }
    }
    return session;
}

// Stages verdicts for every shot of the `n`-th group, in order.
void stageGroup(VisualCullSession& session, std::size_t n, const std::vector<const char*>& verdicts) {
    // `n` counts from zero, and at() throws for a group the session does not have.
    const Uuid group = session.groupIDs().at(n);
    VisualCullGroup staged{group, {}};
    std::size_t next = 0;
    // Braced lists are evaluated left to right, so next++ has already run when the number after
    // the verdict is read: the first choice gets 1, the second 2. With fewer verdicts than shots
    // the remaining shots stay unstaged.
    for (const VisualSelection::Shot& shot : session.shots)
        if (shot.groupID == group && next < verdicts.size())
            staged.choices.push_back({shot.shotID, verdicts[next++], static_cast<std::int64_t>(next), "理由", {}, {}});
    session.groups.push_back(staged);
}

TEST(VisualCullProgressPanel, WithoutACurrentSessionTellsHowToStart) {
    // A null session leaves `progress` empty, so a caller has to test it before reading any of the
    // counts.
    const VisualCullProgressContent content = VisualCullProgressContent::make(nullptr);
    EXPECT_FALSE(content.progress);
}

TEST(VisualCullProgressPanel, AnEmptySessionCountsZerosOverABarOfOne) {
    // The texts show true zeros, but the bar's total is raised to 1 so that it does not become a
    // range of zero length.
    const VisualCullSession session = sessionOf({});
    const auto progress = VisualCullProgressContent::make(&session).progress;
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->counts, "AI比較 0/0枚 ・ 0/0グループ");
    EXPECT_EQ(progress->remaining, "未チェック 0 ・ 要確認 0 ・ 取得エラー 0");
    EXPECT_EQ(progress->value, 0);
    EXPECT_EQ(progress->total, 1);
}

TEST(VisualCullProgressPanel, FollowsTheSessionFromStagedToCompleteToSaved) {
    VisualCullSession session = sessionOf({3, 2});
    session.inspectionMode = VisualCullInspectionMode::targetedDetails;
    // Three of five shots are now staged. The uncertain one counts as compared and also under the
    // photos to be confirmed, so the two figures overlap.
    stageGroup(session, 0, {"keep", "uncertain", "reject"});
    // Index 4 is the fifth shot, in the group not staged yet. Its failure gets a count of its own
    // and does not reduce the unchecked ones, which remain 5 - 3 = 2.
    session.failures[session.shots[4].shotID] = "取得できません";
    auto progress = *VisualCullProgressContent::make(&session).progress;
    EXPECT_EQ(progress.counts, "AI比較 3/5枚 ・ 1/2グループ");
    EXPECT_EQ(progress.remaining, "未チェック 2 ・ 要確認 1 ・ 取得エラー 1");
    EXPECT_EQ(progress.mode, "省トークン：全体比較＋候補を拡大");
    EXPECT_EQ(progress.value, 3);
    EXPECT_EQ(progress.total, 5);
    EXPECT_EQ(progress.state, "途中経過を保存済み・採否はまだ未保存。AIホストの再開を待てます。");
    EXPECT_EQ(progress.rule,
              "標準：1グループ2枚まで（既存採用を含む）。既存の採否は保護します。要確認は不採用に変換しません。");

    // Keeping an existing choice counts as a verdict too, so all five shots are compared. The
    // failure recorded above is still in the session and does not stop it from reading as
    // complete.
    stageGroup(session, 1, {"keep", "preserve_existing"});
    session.inspectionMode.reset();
    progress = *VisualCullProgressContent::make(&session).progress;
    EXPECT_EQ(progress.mode, "全写真を個別・拡大確認") << "no mode recorded reads as every photo in detail";
    EXPECT_EQ(progress.state, "全件比較済み・採否はまだ未保存。確定保存を待っています。");

    // Completion and saving are separate states: the same full set of verdicts waits for the save
    // until an operation ID is recorded.
    session.savedOperationID = Uuid::random();
    progress = *VisualCullProgressContent::make(&session).progress;
    EXPECT_EQ(progress.state, "全件の比較結果を処理済み。採否の保存結果は履歴で確認できます。");
}

VisualInspectionEntry look(const Uuid& shot, const char* level) {
    VisualInspectionEntry entry;
    entry.id = Uuid::random();
    entry.shotID = shot;
    entry.level = level;
    return entry;
}

TEST(VisualInspectionSummary, CountsEachShotOnceForEveryKindOfLookItHad) {
    const Uuid shot = Uuid::random();
    const Uuid other = Uuid::random();
    // The first shot had two detail looks, which count once, and a contact look, which counts in
    // its own column. The second adds one individual look; its unknown level "glance" adds to no
    // column, or the contact count would be 2.
    const std::vector<VisualInspectionEntry> entries{look(shot, "detail"), look(shot, "detail"), look(shot, "contact"),
                                                     look(other, "individual"), look(other, "glance")};
    const VisualInspectionSummaryContent content = VisualInspectionSummaryContent::make(entries, "状態");
    EXPECT_EQ(content.label, "AIの確認履歴：一覧 1 ・ 個別 1 ・ 拡大部分 1 ショット");
    EXPECT_EQ(content.message, "状態");
    EXPECT_EQ(VisualInspectionSummaryContent::make({}, "").label, "AIの確認履歴：一覧 0 ・ 個別 0 ・ 拡大部分 0 ショット");
}

// The note is built from the level, so a test can tell from the text which entry a look came from.
OverviewInspectionEntry tileLook(const char* level, const char* judgment, std::int64_t revision) {
    OverviewInspectionEntry entry;
    entry.id = Uuid::random();
    entry.level = level;
    entry.judgment = judgment;
    entry.revision = revision;
    entry.note = std::string("メモ ") + level;
    return entry;
}

// The order of `entries` is part of each case, because the badge treats the first entry
// differently from later ones.
struct BadgeCase {
    const char* name;
    std::vector<OverviewInspectionEntry> entries;
    const char* label;
};

void PrintTo(const BadgeCase& c, std::ostream* out) { *out << c.name; }

class InspectionBadgeLabel : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(InspectionBadgeLabel, SaysWhatKindOfLookTheAgentTook) {
    // The 5 is the current revision, the same as in all these entries, so the label depends on
    // levels and judgments alone.
    const auto badge = VisualInspectionBadgeContent::make(GetParam().entries, 5);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->label, std::string(GetParam().label));
}

// The order of choice is: an uncertain first entry, then a detail look anywhere, then the wording
// for whole looks. The first two cases hold the same two entries swapped, which shows that an
// uncertain judgment counts only in first place.
INSTANTIATE_TEST_SUITE_P(
    Looks, InspectionBadgeLabel,
    ::testing::Values(
        BadgeCase{"FirstUncertainWinsOverDetail",
                  {tileLook("contact", "uncertain", 5), tileLook("detail", "keep", 5)}, "AI：判断保留"},
        BadgeCase{"LaterUncertainFollowsTheLevel",
                  {tileLook("detail", "keep", 5), tileLook("contact", "uncertain", 5)}, "AI：拡大部分の記録"},
        BadgeCase{"AnyDetail", {tileLook("contact", "keep", 5), tileLook("detail", "keep", 5)}, "AI：拡大部分の記録"},
        BadgeCase{"WholeLooksOnly", {tileLook("individual", "", 5), tileLook("contact", "", 5)}, "AI：全体の記録"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InspectionBadge, ListsEveryLookWithItsGenerationAndRegion) {
    EXPECT_FALSE(VisualInspectionBadgeContent::make({}, 5)) << "no entries: no badge";

    OverviewInspectionEntry detail = tileLook("detail", "keep", 5);
    // The corner's fractions are cut off in the text: 120.7 becomes 120, where rounding would give
    // 121.
    detail.region = OverviewInspectionRegion{120.7, 80.2, 512, 384};
    detail.sourceQuality = "RAW原寸";
    OverviewInspectionEntry unsourced = detail;
    // Without a source quality the region line drops the RAW prefix and keeps the rest, so the two
    // copies differ in that one word.
    unsourced.sourceQuality.reset();
    // Looks come out in the order they went in. The third was made at revision 3 against a current
    // 5, so it is marked as a past check; it has no region, and its region line stays empty.
    const auto badge = VisualInspectionBadgeContent::make(
        {detail, unsourced, tileLook("individual", "", 3), tileLook("glance", "", 5)}, 5);
    ASSERT_TRUE(badge);
    // The size is asserted fatally because the lines below index the list directly.
    ASSERT_EQ(badge->looks.size(), 4u);
    EXPECT_EQ(badge->looks[0].kind, "AIが拡大部分を確認");
    EXPECT_EQ(badge->looks[0].generation, "現在と同じ世代の記録");
    EXPECT_EQ(badge->looks[0].region, "RAW原寸部分：左上120,80／512×384画素");
    EXPECT_EQ(badge->looks[0].note, "メモ detail");
    EXPECT_EQ(badge->looks[1].region, "原寸部分：左上120,80／512×384画素");
    EXPECT_EQ(badge->looks[2].kind, "AIが全体を個別確認");
    EXPECT_EQ(badge->looks[2].generation, "過去の確認（世代3）。現在の採否・編集の確認を保証しません");
    EXPECT_FALSE(badge->looks[2].region);
    EXPECT_EQ(badge->looks[3].kind, "AIが一覧で確認") << "an unknown level reads as a look on a sheet";
}

}  // namespace
}  // namespace selvarin
