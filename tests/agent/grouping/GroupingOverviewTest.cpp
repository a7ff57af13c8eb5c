/*
 * Checks how a grouping repair plan hands out pages of shots, accepts or refuses the records made
 * from them, and reports progress. Two parameterized suites cover index ranges and record rules
 * case by case; plain tests then walk a plan through several pages and into its later phases.
 * Pages must be recorded in order, each starting where the checked shots end, so tests build up
 * plan state by calling recordOverview in sequence. Refusals are compared as the short strings
 * outcomeOf returns, such as "invalid" or "conflict".
 */
#include "agent/grouping/GroupingRepairPlan.h"

#include "agent/grouping/GroupingShoot.h"
#include "agent/visual/VisualOutcome.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;
using testing::GroupingShoot;
using testing::outcomeOf;

// One request for a page. The offset counts shots already passed, while the expected shot numbers
// start at 1, so offset 0 with limit 15 gives shots 1 to 15.
struct IndicesCase {
    const char* name;
    std::int64_t offset;
    std::int64_t limit;
    std::vector<std::int64_t> shots;  // first and last; empty: refused
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const IndicesCase& c, std::ostream* out) { *out << c.name; }

class OverviewIndices : public ::testing::TestWithParam<IndicesCase> {};

TEST_P(OverviewIndices, ShowTheNewShotsAndTheLastShotOfThePageBefore) {
    // Built once and shared by the cases, which works because the plan is const and no case can
    // change what the next one sees. The groups of 40 and 60 make 100 shots.
    static const GroupingShoot shoot({40, 60});
    static const GroupingRepairPlan plan = shoot.make();
    const IndicesCase& c = GetParam();
    // Refused cases must return here, since front() and back() below are undefined on an empty
    // list.
    if (c.shots.empty()) {
        EXPECT_EQ(outcomeOf([&] { plan.overviewIndices(c.offset, c.limit); }), "invalid");
        return;
    }
    const std::vector<std::int64_t> page = plan.overviewIndices(c.offset, c.limit);
    // A fatal assertion, because the following lines read the first and last element.
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front(), c.shots.front());
    EXPECT_EQ(page.back(), c.shots.back());
    // With both ends fixed, the length shows that no shot in between was dropped or repeated: 15
    // to 30 must be 16 entries, one more than the limit because shot 15 from the page before is
    // shown again.
    EXPECT_EQ(static_cast<std::int64_t>(page.size()), c.shots.back() - c.shots.front() + 1);
}

// Offset 90 with limit 15 is cut to the 100 shots and gives 90 to 100, eleven entries. Offset 100
// is refused rather than answered with an empty page. The case names become test names, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OverviewIndices,
                         ::testing::Values(IndicesCase{"FirstPage", 0, 15, {1, 15}},
                                           IndicesCase{"SecondPageShowsSixteen", 15, 15, {15, 30}},
                                           IndicesCase{"LastPageStopsAtTheEnd", 90, 15, {90, 100}},
                                           IndicesCase{"OneShot", 0, 1, {1, 1}},
                                           IndicesCase{"LimitSixteen", 0, 16, {}},
                                           IndicesCase{"LimitZero", 0, 0, {}},
                                           IndicesCase{"NegativeOffset", -1, 15, {}},
                                           IndicesCase{"OffsetAtTheEnd", 100, 15, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills in a record whose remaining fields are acceptable, so a case fails only for the value it
// varies. Each call draws a new evidence ID; a case that needs the same evidence twice must copy
// the stored record instead of calling this again.
GroupingOverviewRecord page(std::int64_t offset, std::int64_t count, std::vector<std::int64_t> inspect = {},
                            std::optional<std::vector<std::int64_t>> local = std::nullopt) {
    GroupingOverviewRecord record;
    record.offset = offset;
    record.count = count;
    record.input.evidenceID = Uuid::random();
    record.input.imageSHA256 = testing::hexDigest();
    record.input.note = "全体を見た";
    record.input.inspectBoundaries = std::move(inspect);
    record.localInspectBoundaries = std::move(local);
    return record;
}

// 25 shots: ten in a first group, fifteen in a second (boundary 11 between them).
struct RecordCase {
    const char* name;
    // Runs first and brings the plan to the state the case starts from.
    std::function<void(GroupingRepairPlan&)> before;
    // Receives the plan after that preparation, which lets a case copy or alter a page already
    // recorded.
    std::function<GroupingOverviewRecord(const GroupingRepairPlan&)> record;
    const char* outcome;
    std::size_t pages;  // recorded afterwards
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class RecordOverview : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordOverview, FollowsItsElevenRules) {
    static const GroupingShoot shoot({10, 15});
    // Not static, unlike the shoot: recording changes the plan, so each case needs its own.
    GroupingRepairPlan plan = shoot.make();
    GetParam().before(plan);
    // Copied after the preparation, so the comparison at the end covers the effect of the tested
    // call alone.
    const GroupingRepairPlan earlier = plan;
    const GroupingOverviewRecord record = GetParam().record(plan);
    EXPECT_EQ(outcomeOf([&] { plan.recordOverview(record); }), GetParam().outcome);
    EXPECT_EQ(plan.overview.size(), GetParam().pages);
    // A refused record must leave the whole plan unchanged, not just the number of pages.
    if (std::string(GetParam().outcome) != "ok") EXPECT_EQ(plan, earlier);
}

using P = GroupingRepairPlan;
using Overview = GroupingOverviewRecord;

// Leaves 15 of the 25 shots checked, so the next new page must start at offset 15 and can hold at
// most 10.
void firstPage(P& p) { p.recordOverview(page(0, 15, {3})); }

Overview withNote(std::string note) {
    Overview r = page(0, 15);
    r.input.note = std::move(note);
    return r;
}

Overview withDigest(std::string digest) {
    Overview r = page(0, 15);
    r.input.imageSHA256 = std::move(digest);
    return r;
}

// Counts pieces, not bytes, so a multibyte character can be repeated to an exact length in
// characters.
std::string repeated(const char* piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A boundary is named by the later shot of its pair. Page one therefore takes 2 to 15, as shot 1
// has none before it, and the page at offset 15 takes 16 to 25, where 16 pairs with shot 15.
// Boundary 11 joins two groups: it is accepted when named in the input but refused as a local one.
// Length limits count characters: 1000 three-byte letters pass, while 999 letters with a space at
// each end make 1001 and fail, so the spaces are not trimmed first.
INSTANTIATE_TEST_SUITE_P(
    Rules, RecordOverview,
    ::testing::Values(
        RecordCase{"TheFirstPage", [](P&) {}, [](const P&) { return page(0, 15, {2, 15}); }, "ok", 1},
        RecordCase{"TheSameRecordAgain", firstPage, [](const P& p) { return p.overview[0]; }, "ok", 1},
        RecordCase{"TheSameEvidenceWithAnotherNote", firstPage,
                   [](const P& p) {
                       // Keeps the evidence ID and changes one field. The answer is "conflict"
                       // although offset 0 also overlaps the checked shots, so known evidence has
                       // to be recognized before the page order is checked.
                       Overview r = p.overview[0];
                       r.input.note = "別の感想";
                       return r;
                   },
                   "conflict", 1},
        RecordCase{"TheSameEvidenceWithAnotherList", firstPage,
                   [](const P& p) {
                       Overview r = p.overview[0];
                       r.input.inspectBoundaries = {4};
                       return r;
                   },
                   "conflict", 1},
        RecordCase{"TheSameEvidenceWithAnotherCount", firstPage,
                   [](const P& p) {
                       Overview r = p.overview[0];
                       // 14 is a valid count and still contains boundary 3, so only the difference
                       // from the stored record can cause the refusal.
                       r.count = 14;
                       return r;
                   },
                   "conflict", 1},
        RecordCase{"TheSameRecordOnAFinishedPlan",
                   [](P& p) {
                       firstPage(p);
                       // Set after the page is stored, because a finished plan takes no new page.
                       // Repeating a stored record still succeeds, so that match must come before
                       // the finished check.
                       p.finishedOperationID = Uuid::random();
                   },
                   [](const P& p) { return p.overview[0]; }, "ok", 1},
        RecordCase{"ANewPageOnAFinishedPlan", [](P& p) { p.finishedOperationID = Uuid::random(); },
                   [](const P&) { return page(0, 15); }, "invalid", 0},
        RecordCase{"APageAfterAGap", firstPage, [](const P&) { return page(20, 5); }, "invalid", 1},
        RecordCase{"APageOverlappingTheLast", firstPage, [](const P&) { return page(10, 15); }, "invalid", 1},
        RecordCase{"TheSecondPage", firstPage, [](const P&) { return page(15, 10, {16, 25}); }, "ok", 2},
        RecordCase{"ADigestInCapitals", [](P&) {}, [](const P&) { return withDigest(testing::hexDigest('A')); }, "ok", 1},
        RecordCase{"ADigestInFullWidthDigits", [](P&) {},
                   [](const P&) { return withDigest(repeated("０", 32) + repeated("ｆ", 32)); }, "ok", 1},
        RecordCase{"ADigestOf63", [](P&) {}, [](const P&) { return withDigest(std::string(63, 'a')); }, "invalid", 0},
        RecordCase{"ADigestOf65", [](P&) {}, [](const P&) { return withDigest(std::string(65, 'a')); }, "invalid", 0},
        RecordCase{"ADigestWithANonHexCharacter", [](P&) {},
                   [](const P&) { return withDigest(std::string(63, 'a') + "g"); }, "invalid", 0},
        RecordCase{"ANoteOfWhiteSpace", [](P&) {}, [](const P&) { return withNote(" \n\t\u3000"); }, "invalid", 0},
        RecordCase{"ANoteOf1000", [](P&) {}, [](const P&) { return withNote(repeated("が", 1000)); }, "ok", 1},
        RecordCase{"ANoteOf1001WithItsSpaces", [](P&) {}, [](const P&) { return withNote(" " + repeated("x", 999) + " "); },
                   "invalid", 0},
        RecordCase{"ABoundaryTwice", [](P&) {}, [](const P&) { return page(0, 15, {4, 4}); }, "invalid", 0},
        RecordCase{"ACountOfZero", [](P&) {}, [](const P&) { return page(0, 0); }, "invalid", 0},
        RecordCase{"ACountOfSixteen", [](P&) {}, [](const P&) { return page(0, 16); }, "invalid", 0},
        RecordCase{"TheLastPageLongerThanWhatIsLeft", firstPage, [](const P&) { return page(15, 15); }, "invalid", 1},
        RecordCase{"BoundaryOne", [](P&) {}, [](const P&) { return page(0, 15, {1}); }, "invalid", 0},
        RecordCase{"BoundaryZero", [](P&) {}, [](const P&) { return page(0, 15, {0}); }, "invalid", 0},
        RecordCase{"ABoundaryPastThePage", [](P&) {}, [](const P&) { return page(0, 15, {16}); }, "invalid", 0},
        RecordCase{"TheBoundaryWithThePageBefore", firstPage, [](const P&) { return page(15, 10, {16}); }, "ok", 2},
        RecordCase{"ABoundaryOfThePageBefore", firstPage, [](const P&) { return page(15, 10, {15}); }, "invalid", 1},
        RecordCase{"AnAgentBoundaryAcrossGroups", [](P&) {}, [](const P&) { return page(0, 15, {11}); }, "ok", 1},
        RecordCase{"ALocalBoundaryAcrossGroups", [](P&) {}, [](const P&) { return page(0, 15, {}, {{11}}); },
                   "invalid", 0},
        RecordCase{"ALocalBoundaryTwice", [](P&) {}, [](const P&) { return page(0, 15, {}, {{5, 5}}); }, "invalid", 0},
        RecordCase{"ALocalBoundaryOffThePage", [](P&) {}, [](const P&) { return page(0, 15, {}, {{17}}); }, "invalid",
                   0},
        RecordCase{"TheSameBoundaryLocalAndNamed", [](P&) {}, [](const P&) { return page(0, 15, {5}, {{5}}); }, "ok",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverviewProgress, AHundredShotsTakeSevenPagesTheLastOfTen) {
    const GroupingShoot shoot({50, 50});
    GroupingRepairPlan plan = shoot.make();
    std::vector<std::int64_t> offsets;
    // Six full pages cover offsets 0 to 75 and leave 10 of the 100 shots.
    for (std::int64_t offset = 0; offset < 90; offset += 15) {
        // Read before recording, so each value is the offset at which the next page has to start.
        offsets.push_back(plan.overviewCheckedCount());
        plan.recordOverview(page(offset, 15));
        EXPECT_FALSE(plan.overviewComplete());
    }
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 15, 30, 45, 60, 75}));
    EXPECT_EQ(plan.overviewCheckedCount(), 90);
    // 90 + 15 would pass shot 100. The refusal must leave the count at 90, or the shorter page
    // that follows would not fit.
    EXPECT_EQ(outcomeOf([&] { plan.recordOverview(page(90, 15)); }), "invalid");
    plan.recordOverview(page(90, 10));
    EXPECT_TRUE(plan.overviewComplete());
    EXPECT_EQ(plan.summary().at("phase"), "ready") << "no boundary named: nothing left to compare";
    EXPECT_EQ(outcomeOf([&] { plan.recordOverview(page(100, 1)); }), "invalid") << "nothing more to record";
}

TEST(OverviewProgress, DetailPairsComeInShotOrderOnceEachAndLocalFlagsAreCounted) {
    const GroupingShoot shoot({10, 15});
    GroupingRepairPlan plan = shoot.make();
    // Named out of order, and with 4 in both lists, to show that the result is sorted and merged:
    // this page yields 4, 7, 11 and 12.
    plan.recordOverview(page(0, 15, {12, 4, 11}, {{4, 7}}));
    plan.recordOverview(page(15, 10, {16, 20}, {{20}}));
    std::vector<Uuid> expected;
    // The first possible boundary is 2 and sits at index 0, hence the subtraction: boundary 4 is
    // pairs[2].
    for (const std::int64_t boundary : {4, 7, 11, 12, 16, 20}) expected.push_back(plan.pairs[boundary - 2].id);
    std::vector<Uuid> detail;
    for (const GroupingRepairPair& pair : plan.detailPairs()) detail.push_back(pair.id);
    EXPECT_EQ(detail, expected);
    // Boundaries 4, 7 and 20 are flagged locally; 4 and 20 count although they were also named.
    EXPECT_EQ(plan.locallyFlaggedPairCount(), 3);
}

TEST(OverviewSummary, ANewPlanIsInTheOverviewPhase) {
    const GroupingShoot shoot({3, 4});
    const GroupingRepairPlan plan = shoot.make();
    const Json summary = plan.summary();
    // The checks below cover all 20 keys, so a key added to the summary fails here until it gets a
    // check of its own.
    EXPECT_EQ(summary.size(), 20U);
    EXPECT_EQ(summary.at("planID"), plan.id.text());
    EXPECT_EQ(summary.at("projectID"), plan.projectID.text());
    EXPECT_EQ(summary.at("baseRevision"), plan.revision);
    EXPECT_EQ(summary.at("totalShots"), 7);
    EXPECT_EQ(summary.at("overviewCheckedShots"), 0);
    EXPECT_EQ(summary.at("overviewRemainingShots"), 7);
    EXPECT_EQ(summary.at("overviewComplete"), false);
    EXPECT_EQ(summary.at("nextOverviewOffset"), 0);
    EXPECT_EQ(summary.at("locallyFlaggedPairs"), 0);
    EXPECT_EQ(summary.at("plannedPairs"), 0);
    EXPECT_EQ(summary.at("checkedPairs"), 0);
    EXPECT_EQ(summary.at("remainingPairs"), 0);
    EXPECT_EQ(summary.at("outsideBudgetPairs"), 0);
    // Seven shots in a row have six neighbouring pairs, including the one that crosses the two
    // groups.
    EXPECT_EQ(summary.at("totalAdjacentPairs"), 6);
    EXPECT_EQ(summary.at("uncertainPairs"), 0);
    EXPECT_EQ(summary.at("finished"), false);
    EXPECT_EQ(summary.at("wholeProjectOverviewInspected"), false);
    EXPECT_EQ(summary.at("allNativeDetailsInspected"), false);
    EXPECT_EQ(summary.at("phase"), "overview");
    EXPECT_EQ(summary.at("message"), GroupingRepairTexts::kSummaryMessage);
}

TEST(OverviewSummary, ThePhaseMovesFromOverviewToDetailToReadyToFinished) {
    const GroupingShoot shoot({3, 4});
    GroupingRepairPlan plan = shoot.make();
    plan.recordOverview(page(0, 3, {2}));
    EXPECT_EQ(plan.summary().at("phase"), "overview");
    EXPECT_EQ(plan.summary().at("nextOverviewOffset"), 3);
    // Completes the seven shots. Boundaries 2, 4 and 6 are now planned, and 6 is counted once
    // although it is both named and flagged.
    plan.recordOverview(page(3, 4, {4, 6}, {{6}}));
    Json summary = plan.summary();
    EXPECT_EQ(summary.at("phase"), "detail");
    EXPECT_EQ(summary.at("plannedPairs"), 3);
    EXPECT_EQ(summary.at("locallyFlaggedPairs"), 1);
    EXPECT_EQ(summary.at("wholeProjectOverviewInspected"), true);
    // An uncertain verdict still counts as an answer: two of three pairs are judged, leaving one,
    // and the phase can later reach "ready" with the uncertain pair in place.
    plan.stage({testing::verdict(plan, 2, GroupingRelation::kUncertain),
                testing::verdict(plan, 4, GroupingRelation::kSameScene)});
    summary = plan.summary();
    EXPECT_EQ(summary.at("remainingPairs"), 1);
    EXPECT_EQ(summary.at("uncertainPairs"), 1);
    plan.stage({testing::verdict(plan, 6, GroupingRelation::kDifferentScene)});
    EXPECT_EQ(plan.summary().at("phase"), "ready");
    EXPECT_EQ(plan.summary().at("uncertainPairs"), 1);
    // Setting this ID is enough to move the phase, since the summary derives both "phase" and
    // "finished" from the plan when called.
    plan.finishedOperationID = Uuid::random();
    EXPECT_EQ(plan.summary().at("phase"), "finished");
    EXPECT_EQ(plan.summary().at("finished"), true);
}

}  // namespace
}  // namespace selvarin
