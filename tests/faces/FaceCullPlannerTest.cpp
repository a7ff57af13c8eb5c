/*
 * Tests how face results become keep or hold decisions per shot, how a report is reduced to a key,
 * and how a finished proposal is checked against the project, the report and the files on disk.
 * The tests fill a project and a report through FaceReviewBuilder, then call P::make, P::reportKey
 * or P::validate, mostly from tables whose lambdas set up or spoil one thing at a time. The parts
 * depend on each other: make stores the report's key in the proposal, and validate refuses the
 * proposal once that key no longer matches. So a report has to be complete, file stamps included,
 * before a proposal is planned from it.
 */
#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewBuilder.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewSamples.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "support/FailureCase.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace selvarin::testing {
namespace {

namespace P = FaceCullPlanner;
using Review = ReviewState;

// A fixed time, passed in rather than read from the clock, so that the proposal's createdAt can be
// compared exactly.
const platform::Date kNow = platform::Date::fromSecondsSinceReferenceDate(760'000'000);

// The builder has to be constructed with kTestMethod as well: make refuses a report when the
// method it is given is another one.
FaceCullProposal plan(const FaceReviewBuilder& b) { return P::make(b.project, b.report, kNow, kTestMethod); }

// --- Planning: reasons, scores and picks per group ------------------------------------------

struct Expected {
    // Has to be unique within a case, because the lookup stops at the first asset with this name.
    // For a RAW and JPEG shot it is the file added first, such as A.ARW.
    std::string firstPhoto;  // the name of the shot's first photo
    Review review;
    // On a scale of 0 to 100 with one decimal: a quality of 0.8234 gives 82.3. Empty when no face
    // of the shot has a quality to score.
    std::optional<double> score;
    // Compared as a whole list, so the order of the reasons counts as well as their text.
    std::vector<std::string> reasons;
};

// One row of the planning table. The setup starts from an empty builder, and all of its changes
// are made before the proposal is planned.
struct PlanCase {
    const char* name;
    std::function<void(FaceReviewBuilder&)> setup;
    std::vector<Expected> expected;  // one per decision; shots not listed get none
};

// GoogleTest finds this by argument type and prints the case's name when a test fails, instead of
// the raw bytes of the struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// A kept shot carries both texts, in this order: even a recommended photo is still to be looked at
// as a whole.
const std::vector<std::string> kKept{P::kRecommended, P::kCheckWholePhoto};
// Only one of the two eyes is possibly closed, which is already enough to hold the photo.
const FaceSpec kClosed{0.8, EyeEstimate::closedPossible, EyeEstimate::openLikely};

// Each row isolates one rule. Unless a row changes the policy, a group has one pick, so rows that
// need several independent keeps put the photos in separate groups. The faces in the reason texts
// are numbered from 1, while the policy's maps index them from 0.
const PlanCase kPlanCases[] = {
    {"CleanFaceIsKeptWithItsScore",
     [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "A.JPG"), {{0.8234}}); },
     {{"A.JPG", Review::keep, 82.3, kKept}}},
    {"ClosedEyesAreHeld",
     [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "A.JPG"), {kClosed}); },
     {{"A.JPG", Review::hold, 80.0, {"顔1は閉眼の可能性"}}}},
    {"ClosedEyesAllowedForTheGroupAreKept",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {kClosed});
         b.report.policy.allowClosedEyes[g] = true;
     },
     {{"A.JPG", Review::keep, 80.0, kKept}}},
    {"AnUncertainEyeBesideAClosedOneGivesBothReasons",
     [](FaceReviewBuilder& b) {
         // One face can give two reasons, one for each finding about its eyes; the request to
         // check the eyes comes before the possible closure.
         b.analyse(b.photo(b.group(), "A.JPG"), {{0.8, EyeEstimate::uncertain, EyeEstimate::closedPossible}});
     },
     {{"A.JPG", Review::hold, 80.0, {"顔1の目元は要確認", "顔1は閉眼の可能性"}}}},
    {"TurnedFaceWithEyesNotVisibleNeedsAnEyeCheck",
     [](FaceReviewBuilder& b) {
         // The weakest face sets the score: 0.9 and 0.7 give 70.0, not the mean of 80.0. The
         // reason names face 2 only, since face 1 raises nothing.
         b.analyse(b.photo(b.group(), "A.JPG"), {{0.9}, {0.7, EyeEstimate::notVisible, EyeEstimate::notVisible}});
     },
     {{"A.JPG", Review::hold, 70.0, {"顔2の目元は要確認"}}}},
    {"NoFaceIsHeldWithoutAScore",
     [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "A.JPG"), {}); },
     {{"A.JPG", Review::hold, std::nullopt, {P::kNoFaces}}}},
    {"TooFewFacesAgainstTheGroupsBestPhoto",
     [](FaceReviewBuilder& b) {
         // With no number set in the policy, the group expects as many people as its fullest photo
         // shows, here 3. B has the best score, 95.0, but only 2 faces, so it is held and does not
         // use up the single pick. That goes to A with 90.0, and C with 80.0 is left beyond the
         // picks.
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {{0.9}, {0.9}, {0.9}});
         b.analyse(b.photo(g, "B.JPG"), {{0.95}, {0.95}});
         b.analyse(b.photo(g, "C.JPG"), {{0.8}, {0.85}, {0.8}});
     },
     {{"A.JPG", Review::keep, 90.0, kKept},
      {"B.JPG", Review::hold, 95.0, {"人数不足の可能性：2人／想定3人"}},
      {"C.JPG", Review::hold, 80.0, {P::kBeyondPicks}}}},
    {"ExpectedPeopleFromThePolicyOutweighTheBestPhoto",
     [](FaceReviewBuilder& b) {
         // The photo has the most faces in its group, 3, so by that measure nobody would be
         // missing. The policy's 4 takes precedence and makes it one short.
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {{0.9}, {0.9}, {0.9}});
         b.report.policy.expectedFaces[g] = 4;
     },
     {{"A.JPG", Review::hold, 90.0, {"人数不足の可能性：3人／想定4人"}}}},
    {"ExpectedZeroMeansTheGroupsBestPhoto",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {{0.9}});
         // A stored 0 counts as no number given, not as a group without people, so the one face
         // found is what the group expects.
         b.report.policy.expectedFaces[g] = 0;
     },
     {{"A.JPG", Review::keep, 90.0, kKept}}},
    {"NoFaceWhereTheGroupExpectsPeopleAlsoShortOfThem",
     [](FaceReviewBuilder& b) {
         // Both reasons apply to B at once, the shortfall of 0 against 2 first and the lack of
         // faces after it. A keeps its pick, because a photo without faces that was analysed does
         // not make the group incomplete.
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {{0.9}, {0.9}});
         b.analyse(b.photo(g, "B.JPG"), {});
     },
     {{"A.JPG", Review::keep, 90.0, kKept}, {"B.JPG", Review::hold, std::nullopt, {"人数不足の可能性：0人／想定2人", P::kNoFaces}}}},
    {"QualityAtTheThresholdPassesAndJustBelowIsFlagged",
     [](FaceReviewBuilder& b) {
         // The limit is 0.35 and belongs to the passing side. It is applied to the quality itself,
         // not to the rounded score: 0.3499 is 34.99, shown as 35.0 just like A's, and is still
         // flagged.
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {{0.35}});
         b.analyse(b.photo(g, "B.JPG"), {{0.3499}});
     },
     {{"A.JPG", Review::keep, 35.0, kKept}, {"B.JPG", Review::hold, 35.0, {"顔1の撮影品質は要確認"}}}},
    {"FacesWithoutQualityHaveNoScore",
     [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "A.JPG"), {{std::nullopt}, {std::nullopt}}); },
     {{"A.JPG", Review::hold, std::nullopt, {"顔1の撮影品質を評価できません", "顔2の撮影品質を評価できません"}}}},
    {"MoreFacesDetectedThanKept",
     [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "A.JPG"), {{0.9}}).detectedFaceCount = 130; },
     {{"A.JPG", Review::hold, 90.0, {P::kTruncated}}}},
    {"OneUnanalysedPhotoHoldsTheWholeGroupEvenInADecidedShot",
     [](FaceReviewBuilder& b) {
         // B is rejected, so it gets no decision of its own, yet its missing analysis still counts
         // for the group. Without a result for every photo the best one is not known, so neither A
         // nor C may be kept.
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {{0.9}});
         b.asset(b.photo(g, "B.JPG")).review = Review::reject;
         b.analyse(b.photo(g, "C.JPG"), {{0.8}});
     },
     {{"A.JPG", Review::hold, 90.0, {P::kIncompleteGroup}}, {"C.JPG", Review::hold, 80.0, {P::kIncompleteGroup}}}},
    {"AnUnanalysedOrFailedPhotoIsNamed",
     [](FaceReviewBuilder& b) {
         // A has no result at all, while B has one that records a failure. Both are named and both
         // leave the group incomplete, but only the failed one is also reported as having no
         // faces.
         const auto g = b.group();
         b.photo(g, "A.JPG");
         b.failed(b.photo(g, "B.JPG"));
     },
     {{"A.JPG", Review::hold, std::nullopt, {"未解析：A.JPG", P::kIncompleteGroup}},
      {"B.JPG", Review::hold, std::nullopt, {"解析失敗：B.JPG", P::kNoFaces, P::kIncompleteGroup}}}},
    {"DecidedAndHandSetShotsGetNoDecisionAndAKeepHoldsTheRest",
     [](FaceReviewBuilder& b) {
         // Three shots, one decision. The keep on K.JPG takes the whole shot out of planning,
         // K.ARW included, and M.JPG is out because its state was set by hand, even though it has
         // the best quality. A is clean but still held, since the group already has its keep.
         const auto g = b.group();
         const auto raw = b.photo(g, "K.ARW");
         b.analyse(raw, {{0.9}});
         const auto jpeg = b.photo(g, "K.JPG", b.shotOf(raw));
         b.analyse(jpeg, {{0.9}});
         b.asset(jpeg).review = Review::keep;
         const auto manual = b.photo(g, "M.JPG");
         b.analyse(manual, {{0.99}});
         b.asset(manual).decisionOrigin = DecisionOrigin::manual;
         b.analyse(b.photo(g, "A.JPG"), {{0.7}});
     },
     {{"A.JPG", Review::hold, 70.0, {P::kGroupHasKeep}}}},
    {"EqualScoresShareThePicks",
     [](FaceReviewBuilder& b) {
         // With two picks, A and C at 90.0 are both kept although B was added between them: the
         // score decides, not the order in which the photos came.
         const auto g = b.group();
         b.analyse(b.photo(g, "A.JPG"), {{0.9}});
         b.analyse(b.photo(g, "B.JPG"), {{0.8}});
         b.analyse(b.photo(g, "C.JPG"), {{0.9}});
         b.report.policy.picksPerGroup = 2;
     },
     {{"A.JPG", Review::keep, 90.0, kKept}, {"B.JPG", Review::hold, 80.0, {P::kBeyondPicks}},
      {"C.JPG", Review::keep, 90.0, kKept}}},
    {"PicksCountPerGroup",
     [](FaceReviewBuilder& b) {
         // B's 50.0 would lose to A's 60.0 in a shared group. Each call to group() makes a new one
         // here, so both photos win their own single pick.
         b.analyse(b.photo(b.group(), "A.JPG"), {{0.6}});
         b.analyse(b.photo(b.group(), "B.JPG"), {{0.5}});
     },
     {{"A.JPG", Review::keep, 60.0, kKept}, {"B.JPG", Review::keep, 50.0, kKept}}},
    {"TheSameReasonFromBothFilesOfAShotIsListedOnce",
     [](FaceReviewBuilder& b) {
         // The two files form one shot and so one decision. Its score is the lower of the two,
         // 20.0 from 0.2 and not 30.0 from 0.3, and the text both files give appears once.
         const auto g = b.group();
         const auto raw = b.photo(g, "A.ARW");
         b.analyse(raw, {{0.2}});
         b.analyse(b.photo(g, "A.JPG", b.shotOf(raw)), {{0.3}});
     },
     {{"A.ARW", Review::hold, 20.0, {"顔1の撮影品質は要確認"}}}},
    {"HumanConfirmationsOverrideTheEstimates",
     [](FaceReviewBuilder& b) {
         // Four groups, so that no photo is held merely for being beyond the picks. An answer of
         // open clears two doubtful estimates; unknown asks for a check even where the estimate
         // raised nothing; closed counts as a closed eye, which holds SHUT but not CLOSED, whose
         // group allows it.
         const auto g = b.group();
         const auto open = b.photo(g, "OPEN.JPG");
         b.analyse(open, {{0.9, EyeEstimate::closedPossible, EyeEstimate::uncertain}});
         b.report.policy.eyeConfirmations[open][0] = HumanEyeConfirmation::open;
         const auto unknown = b.photo(b.group(), "UNKNOWN.JPG");
         b.analyse(unknown, {{0.9}});
         b.report.policy.eyeConfirmations[unknown][0] = HumanEyeConfirmation::unknown;
         const auto g3 = b.group();
         const auto closed = b.photo(g3, "CLOSED.JPG");
         b.analyse(closed, {{0.9}});
         b.report.policy.eyeConfirmations[closed][0] = HumanEyeConfirmation::closed;
         b.report.policy.allowClosedEyes[g3] = true;
         const auto shut = b.photo(b.group(), "SHUT.JPG");
         b.analyse(shut, {{0.9}});
         b.report.policy.eyeConfirmations[shut][0] = HumanEyeConfirmation::closed;
     },
     {{"OPEN.JPG", Review::keep, 90.0, kKept},
      {"UNKNOWN.JPG", Review::hold, 90.0, {"顔1の目元は要確認"}},
      {"CLOSED.JPG", Review::keep, 90.0, kKept},
      {"SHUT.JPG", Review::hold, 90.0, {"顔1は閉眼の可能性"}}}},
    {"ExcludedFacesAreNotCounted",
     [](FaceReviewBuilder& b) {
         // Exclusion comes before counting. A has two faces, and leaving out index 1 drops both
         // its closed eye and its place in the head count, so the group expects 1 and not 2. C
         // loses its only face and is left with 0 of 1, and without a score.
         const auto g = b.group();
         const auto a = b.photo(g, "A.JPG");
         b.analyse(a, {{0.9}, kClosed});
         b.report.policy.excludedFaces[a] = {1};
         const auto c = b.photo(g, "C.JPG");
         b.analyse(c, {{0.95}});
         b.report.policy.excludedFaces[c] = {0};
     },
     {{"A.JPG", Review::keep, 90.0, kKept},
      {"C.JPG", Review::hold, std::nullopt, {"人数不足の可能性：0人／想定1人", P::kNoFaces}}}},
};

class FaceCullPlanning : public ::testing::TestWithParam<PlanCase> {};

// Comparing the counts first means that a decision for a shot the case does not list fails the
// test, as the loop only looks for the shots that are listed.
TEST_P(FaceCullPlanning, GivesEachCandidateShotItsReviewScoreAndReasons) {
    FaceReviewBuilder b(kTestMethod);
    GetParam().setup(b);
    const FaceCullProposal proposal = plan(b);
    ASSERT_EQ(proposal.decisions.size(), GetParam().expected.size());
    for (const Expected& expected : GetParam().expected) {
        // Decisions are identified by shot, so the photo's name is first turned into its shot's
        // ID. A name missing from the project throws, which points to a mistake in the table
        // rather than in the planner.
        const platform::Uuid shot = [&] {
            for (const AssetRecord& a : b.project.assets)
                if (a.originalName == expected.firstPhoto) return a.shotID;
            throw std::logic_error("no photo " + expected.firstPhoto);
        }();
        const auto decision = std::find_if(proposal.decisions.begin(), proposal.decisions.end(),
                                           [&](const FaceCullDecision& d) { return d.id == shot; });
        ASSERT_NE(decision, proposal.decisions.end()) << expected.firstPhoto;
        EXPECT_EQ(decision->review, expected.review) << expected.firstPhoto;
        // An exact comparison of doubles: the planner's rounding has to land on the same number as
        // the literal, for instance 82.3.
        EXPECT_EQ(decision->score, expected.score) << expected.firstPhoto;
        EXPECT_EQ(decision->reasons, expected.reasons) << expected.firstPhoto;
        // The planner may keep or hold, but rejecting a shot is never its proposal.
        EXPECT_NE(decision->review, Review::reject);
    }
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, FaceCullPlanning, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Six shots of a RAW and a JPEG each, so that there is an order to check both among the decisions
// and among the files within one.
TEST(FaceCullPlanner, FillsTheProposalsHeaderAndSortsDecisionsAndFiles) {
    FaceReviewBuilder b(kTestMethod);
    const auto g = b.group();
    for (int i = 0; i < 6; ++i) {
        const auto raw = b.photo(g, "P" + std::to_string(i) + ".ARW");
        b.analyse(raw, {{0.9 - 0.01 * i}});
        b.analyse(b.photo(g, "P" + std::to_string(i) + ".JPG", b.shotOf(raw)), {{0.9}});
    }
    const FaceCullProposal proposal = plan(b);
    EXPECT_EQ(proposal.schemaVersion, 1);
    EXPECT_EQ(proposal.projectID, b.project.projectID);
    EXPECT_EQ(proposal.revision, 3);
    EXPECT_EQ(proposal.rootKey, digest("/photos/shoot"));
    EXPECT_EQ(proposal.reportKey, P::reportKey(b.report));
    EXPECT_EQ(proposal.source, "Selvarin local face assist v1");
    EXPECT_EQ(proposal.createdAt, kNow);
    ASSERT_EQ(proposal.decisions.size(), 6u);
    // The order is that of the IDs' text, whatever the shots' names or scores, which keeps the
    // list independent of how the planner ranked them.
    EXPECT_TRUE(std::is_sorted(proposal.decisions.begin(), proposal.decisions.end(),
                               [](const auto& a, const auto& c) { return a.id.text() < c.id.text(); }));
    for (const FaceCullDecision& d : proposal.decisions) {
        ASSERT_EQ(d.assetIDs.size(), 2u);
        // Strictly less, so this also rules out the same file listed twice.
        EXPECT_LT(d.assetIDs[0].text(), d.assetIDs[1].text());
        EXPECT_NO_THROW(d.checkLimits());
    }
    // The header's half of the later check, run on a project and report that have not changed
    // since planning.
    EXPECT_NO_THROW(proposal.checkHeader(b.project, P::reportKey(b.report)));
}

TEST(FaceCullPlanner, RefusesAReportThatDoesNotFitTheProject) {
    FaceReviewBuilder b(kTestMethod);
    b.analyse(b.photo(b.group(), "A.JPG"));
    // The report itself is valid here; only the method asked for differs from the one it was made
    // with.
    EXPECT_EQ(failureCaseOf<FaceReviewFailure>([&] { P::make(b.project, b.report, kNow, "another method"); }),
              FaceReviewFailure::Case::invalidReport);
    // Six picks are above the allowed range. The method matches this time, so the policy alone
    // causes the refusal.
    b.report.policy.picksPerGroup = 6;
    EXPECT_EQ(failureCaseOf<FaceReviewFailure>([&] { plan(b); }), FaceReviewFailure::Case::invalidReport);
}

// --- The report key -------------------------------------------------------------------------

struct KeyChange {
    const char* name;
    std::function<void(FaceReviewBuilder&)> change;
};
void PrintTo(const KeyChange& c, std::ostream* os) { *os << c.name; }

// The first photo gets two faces, so that changes aimed at face index 1 refer to a face that
// exists.
FaceReviewBuilder keyedReport() {
    FaceReviewBuilder b(kTestMethod);
    const auto g = b.group();
    const auto a = b.photo(g, "A.JPG");
    b.analyse(a, {{0.9}, {0.5}});
    b.analyse(b.photo(g, "B.JPG"));
    return b;
}

// Each change has to give another key, however slight. An empty exclusion list and an explicit
// false for closed eyes count as entries, so they differ from having no entry at all. The stamp
// moves by a microsecond only, which the key must not round away.
const KeyChange kKeyChanges[] = {
    {"Picks", [](FaceReviewBuilder& b) { b.report.policy.picksPerGroup = 2; }},
    {"AnExcludedFace", [](FaceReviewBuilder& b) { b.report.policy.excludedFaces[b.project.assets[0].id] = {1}; }},
    {"AnEmptyExclusionList", [](FaceReviewBuilder& b) { b.report.policy.excludedFaces[b.project.assets[0].id] = {}; }},
    {"AnEyeConfirmation",
     [](FaceReviewBuilder& b) { b.report.policy.eyeConfirmations[b.project.assets[0].id][1] = HumanEyeConfirmation::open; }},
    {"ExpectedPeople", [](FaceReviewBuilder& b) { b.report.policy.expectedFaces[b.project.groups[0].id] = 2; }},
    {"ClosedEyesAllowed", [](FaceReviewBuilder& b) { b.report.policy.allowClosedEyes[b.project.groups[0].id] = false; }},
    {"ANewAnalysisTime", [](FaceReviewBuilder& b) { b.report.createdAt = b.report.createdAt.addingSeconds(1); }},
    {"AResult", [](FaceReviewBuilder& b) { b.report.assets[1].faces[0].captureQuality = 0.81; }},
    {"AResultsStamp", [](FaceReviewBuilder& b) { b.report.assets[0].source.modified += 1e-6; }},
};

class FaceReportKeyChange : public ::testing::TestWithParam<KeyChange> {};

TEST_P(FaceReportKeyChange, GivesAnotherKey) {
    FaceReviewBuilder b = keyedReport();
    const std::string before = P::reportKey(b.report);
    GetParam().change(b);
    EXPECT_NE(P::reportKey(b.report), before);
}

INSTANTIATE_TEST_SUITE_P(Changes, FaceReportKeyChange, ::testing::ValuesIn(kKeyChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// The key has to depend on what the report says, not on how it is held in memory; otherwise a
// report that was saved and loaded again would make its own proposal stale.
TEST(FaceReportKey, IsStableAcrossASavedCopyAndTheOrderOfResults) {
    FaceReviewBuilder b = keyedReport();
    // Deliberately out of order, to be compared further down with the same two faces listed as 0,
    // 1.
    b.report.policy.excludedFaces[b.project.assets[0].id] = {1, 0};
    b.report.policy.eyeConfirmations[b.project.assets[0].id][0] = HumanEyeConfirmation::closed;
    const std::string key = P::reportKey(b.report);
    // 64 lowercase hexadecimal digits, which is a digest of 256 bits.
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    const auto coding = platform::JsonCoding::platformDefault();
    // Writing and reading use the same coding. Times and qualities have to come back exactly,
    // since the key reacts to changes as small as a microsecond.
    const auto reloaded = decodeRecord<FaceReviewReport>(
        encodeRecord(b.report, platform::JsonWriteOptions::platformDefault(), coding), coding);
    EXPECT_EQ(P::reportKey(reloaded), key);
    FaceReviewReport reordered = b.report;
    // Two results are enough to show that their order in the report does not matter.
    std::swap(reordered.assets[0], reordered.assets[1]);
    EXPECT_EQ(P::reportKey(reordered), key);
    FaceReviewReport refaced = b.report;
    refaced.policy.excludedFaces[b.project.assets[0].id] = {0, 1};
    EXPECT_EQ(P::reportKey(refaced), key) << "an exclusion list is keyed as a set";
}

TEST(FaceReportKey, HashesTheReportWithoutItsMapsFollowedByTheMapsAsSortedLines) {
    // The form an outside proposer recomputes: it must not drift.
    FaceReviewBuilder b = keyedReport();
    const platform::Uuid g = b.project.groups[0].id;
    const platform::Uuid a = b.project.assets[0].id;
    // Copied before the four maps are filled, so the copy's maps stay empty while everything else
    // equals the report that is keyed.
    FaceReviewReport bare = b.report;
    b.report.policy.expectedFaces[g] = 2;
    b.report.policy.allowClosedEyes[g] = true;
    b.report.policy.excludedFaces[a] = {1, 0};
    b.report.policy.eyeConfirmations[a][1] = HumanEyeConfirmation::unknown;
    // The key is taken over the results in the order of their IDs, so the copy has to be sorted
    // the same way before it is written as JSON.
    std::sort(bare.assets.begin(), bare.assets.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    const std::string json =
        encodeRecord(bare, platform::JsonWriteOptions::platformDefault(), platform::JsonCoding::platformDefault());
    // The number of picks is not a map and stays in the JSON, so this part of the policy is keyed
    // there and not in the lines that follow.
    EXPECT_NE(json.find("\"picksPerGroup\":1"), std::string::npos);
    // Each map entry adds one line, led by a line break and with none after the last: expected
    // people, closed eyes, exclusions, then eye answers. The exclusions entered as 1, 0 are
    // written in order as [0, 1], and an eye line carries the face's index after the photo's ID.
    EXPECT_EQ(P::reportKey(b.report), digest(json + "\nexpected/" + g.text() + "=2\nclosed/" + g.text() + "=true\nexclude/" +
                                             a.text() + "=[0, 1]\neye/" + a.text() + "/1=unknown"));
}

// --- The proposal check ---------------------------------------------------------------------

// A project of real files: a RAW and JPEG shot, a single JPEG, a decided JPEG,
// all analysed, with the planner's own proposal for it.
class FaceProposalCheck : public ::testing::Test {
protected:
    // Sets up four photos in three shots. The decided one is on hold, which already counts as a
    // decision, so the proposal covers only the pair and the single JPEG.
    FaceProposalCheck() : b(kTestMethod, folder.path().string()) {
        const auto g = b.group();
        raw = b.photo(g, "A.ARW");
        jpeg = b.photo(g, "A.JPG", b.shotOf(raw));
        single = b.photo(b.group(), "B.JPG");
        decided = b.photo(b.group(), "C.JPG");
        b.asset(decided).review = ReviewState::hold;
        for (const AssetRecord& a : b.project.assets) {
            // The file has to exist before its stamp is read on the next line. All the files have
            // the same 100 bytes, so a fault can change the size or the time of just one.
            fixtures::writeFileBytes(folder.path() / a.currentRelativePath, std::vector<std::uint8_t>(100, 7));
            b.analyse(a.id).source = FaceSourceStamp::read(a, folder.path());
        }
        // Planned last, because the stamps are part of the report's key: replacing one afterwards
        // would make this proposal stale.
        proposal = plan(b);
    }

    // Gives the case of the refusal, or nothing if the proposal passes. Only FaceReviewFailure is
    // caught; an error of another type, such as one from the file system, goes on to the caller.
    std::optional<FaceReviewFailure::Case> check(const FaceCullProposal& p) {
        try {
            P::validate(p, b.project, b.report, folder.path(), kTestMethod);
        } catch (const FaceReviewFailure& failure) {
            return failure.which();
        }
        return std::nullopt;
    }
    // Returns a reference into the proposal, so that a fault can edit the decision in place.
    // Adding or removing decisions may invalidate it.
    FaceCullDecision& decisionFor(const platform::Uuid& photo) {
        for (FaceCullDecision& d : proposal.decisions)
            if (d.id == b.shotOf(photo)) return d;
        throw std::logic_error("no decision");
    }

    // Declared before the builder, as members are initialised in this order and the builder's
    // constructor already needs the folder's path.
    TempFolder folder;
    FaceReviewBuilder b;
    platform::Uuid raw, jpeg, single, decided;
    FaceCullProposal proposal;
};

// The baseline for the faults below: since the untouched proposal passes, a refusal there comes
// from the one thing that was spoiled.
TEST_F(FaceProposalCheck, PassesThePlannersOwnProposal) {
    ASSERT_EQ(proposal.decisions.size(), 2u);
    EXPECT_EQ(check(proposal), std::nullopt);
}

// Declared ahead because the two types need each other: a fault's function takes the fixture, and
// the fixture takes the fault as its parameter.
class FaceProposalFault;
struct ProposalFault {
    const char* name;
    std::function<void(FaceProposalFault&)> spoil;
    FaceReviewFailure::Case expected;
};
void PrintTo(const ProposalFault& c, std::ostream* os) { *os << c.name; }

// Opens the fixture's protected members to the lambdas of the table, which are not members
// themselves and could not reach them.
class FaceProposalFault : public FaceProposalCheck, public ::testing::WithParamInterface<ProposalFault> {
public:
    FaceCullProposal& p() { return proposal; }
    FaceReviewBuilder& builder() { return b; }
    // 0 is the RAW and JPEG shot, any other number the single JPEG.
    FaceCullDecision& decision(int which) { return decisionFor(which == 0 ? raw : single); }
    // 0 is A.ARW, 1 A.JPG, 2 B.JPG, and any other number the decided C.JPG.
    const platform::Uuid& photo(int which) { return which == 0 ? raw : which == 1 ? jpeg : which == 2 ? single : decided; }
    const std::filesystem::path& root() { return folder.path(); }
};

using Case = FaceReviewFailure::Case;
// The rows follow the stages of the check: the report, then the proposal's header and list, then
// each decision, then the files. The first row shows the order at work: zero picks also changes
// the report's key, yet the answer is an invalid report and not a stale proposal.
const ProposalFault kProposalFaults[] = {
    {"InvalidReport", [](FaceProposalFault& t) { t.builder().report.policy.picksPerGroup = 0; }, Case::invalidReport},
    {"AnotherRevision", [](FaceProposalFault& t) { t.builder().project.revision += 1; }, Case::staleProposal},
    {"AnotherSchema", [](FaceProposalFault& t) { t.p().schemaVersion = 2; }, Case::staleProposal},
    {"AnotherProject", [](FaceProposalFault& t) { t.p().projectID = platform::Uuid::random(); }, Case::staleProposal},
    {"AnotherFolder", [](FaceProposalFault& t) { t.p().rootKey = digest("/elsewhere"); }, Case::staleProposal},
    {"APolicyChangeSinceProposing",
     [](FaceProposalFault& t) { t.builder().report.policy.picksPerGroup = 2; }, Case::staleProposal},
    {"ARepeatedShot", [](FaceProposalFault& t) { t.p().decisions.push_back(t.p().decisions[0]); }, Case::staleProposal},
    {"MoreDecisionsThanPhotos",
     [](FaceProposalFault& t) {
         // Four more on top of the two make 6 decisions for 4 photos. Each gets its own random ID
         // so that it does not count as a repeated shot. Those IDs are unknown to the project as
         // well, but the count is refused before any single decision is looked at.
         for (int i = 0; i < 4; ++i) {
             FaceCullDecision extra = t.p().decisions[0];
             extra.id = platform::Uuid::random();
             t.p().decisions.push_back(extra);
         }
     },
     Case::staleProposal},
    {"ASourceOfMoreThan1000Characters", [](FaceProposalFault& t) { t.p().source = std::string(1001, 'a'); }, Case::staleProposal},
    {"HalfOfARawAndJpegShot", [](FaceProposalFault& t) { t.decision(0).assetIDs = {t.photo(1)}; }, Case::protectedDecision},
    {"ARepeatedFileInPlaceOfItsPair",
     [](FaceProposalFault& t) { t.decision(0).assetIDs = {t.photo(0), t.photo(0)}; }, Case::protectedDecision},
    {"AFileOfAnotherShot",
     [](FaceProposalFault& t) { t.decision(0).assetIDs = {t.photo(0), t.photo(2)}; }, Case::protectedDecision},
    {"AShotWithADecidedPhoto",
     [](FaceProposalFault& t) {
         // A copy of a sound decision, so that its review and reasons are in order and the decided
         // photo is all that can be refused.
         FaceCullDecision d = t.decision(1);
         d.id = t.builder().shotOf(t.photo(3));
         d.assetIDs = {t.photo(3)};
         t.p().decisions.push_back(d);
     },
     Case::protectedDecision},
    {"AShotSetBackToUndecidedByHand",
     [](FaceProposalFault& t) {
         // The photo stays undecided and the project's revision stays the same; the manual origin
         // alone protects the shot.
         t.builder().asset(t.photo(2)).decisionOrigin = DecisionOrigin::manual;
     },
     Case::protectedDecision},
    {"AnUnknownShot", [](FaceProposalFault& t) { t.decision(1).id = platform::Uuid::random(); }, Case::protectedDecision},
    {"AnUndecidedReview", [](FaceProposalFault& t) { t.decision(1).review = ReviewState::unreviewed; }, Case::protectedDecision},
    {"NoReasons", [](FaceProposalFault& t) { t.decision(1).reasons.clear(); }, Case::protectedDecision},
    {"ThirtyThreeReasons",
     [](FaceProposalFault& t) { t.decision(1).reasons.assign(33, "理由"); }, Case::protectedDecision},
    {"AReasonTooLong", [](FaceProposalFault& t) { t.decision(1).reasons = {std::string(2001, 'x')}; }, Case::protectedDecision},
    {"AScoreAbove100", [](FaceProposalFault& t) { t.decision(1).score = 100.5; }, Case::protectedDecision},
    {"AScoreNotANumber",
     [](FaceProposalFault& t) { t.decision(1).score = std::numeric_limits<double>::quiet_NaN(); }, Case::protectedDecision},
    {"APhotoWithoutAResult",
     [](FaceProposalFault& t) {
         auto& assets = t.builder().report.assets;
         assets.erase(std::remove_if(assets.begin(), assets.end(), [&](const auto& r) { return r.id == t.photo(1); }),
                      assets.end());
         // Removing the result changed the report's key. The proposal takes over the new one, or
         // it would be refused as stale before the missing result was noticed.
         t.p().reportKey = P::reportKey(t.builder().report);
     },
     Case::sourceChanged},
    {"AFileReplacedSinceItsAnalysis",
     [](FaceProposalFault& t) {
         // One byte longer than before, so the change shows in the size even if the file's time
         // happened to stay the same.
         fixtures::writeFileBytes(t.root() / "B.JPG", std::vector<std::uint8_t>(101, 8));
     },
     Case::sourceChanged},
    {"AFileTouchedSinceItsAnalysis",
     [](FaceProposalFault& t) {
         // Content and size stay as they were and only the time moves, by two seconds, so that it
         // also shows where times are kept in whole seconds. A.JPG is the second file of its shot,
         // so checking just the first would miss it.
         const auto file = t.root() / "A.JPG";
         std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
     },
     Case::sourceChanged},
};

// The fixture's constructor has already planned a sound proposal when the fault is applied, so the
// fault acts as a change made after proposing.
TEST_P(FaceProposalFault, IsRefusedWithTheFirstFailure) {
    GetParam().spoil(*this);
    EXPECT_EQ(check(proposal), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaceProposalFault, ::testing::ValuesIn(kProposalFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that is gone is not reported as a changed source. The error is expected straight from
// validate, since check() would not turn it into a case.
TEST_F(FaceProposalCheck, AMissingFileComesThroughAsTheFileSystemsError) {
    std::filesystem::remove(folder.path() / "B.JPG");
    EXPECT_THROW(P::validate(proposal, b.project, b.report, folder.path(), kTestMethod), platform::PosixError);
}

// A proposal may cover fewer shots than the planner gave. B.JPG is missing here as in the test
// above, but with its decision removed nothing asks for the file any more.
TEST_F(FaceProposalCheck, ADecisionLeftOutIsNotChecked) {
    std::filesystem::remove(folder.path() / "B.JPG");
    std::erase_if(proposal.decisions, [&](const FaceCullDecision& d) { return d.id == b.shotOf(single); });
    EXPECT_EQ(check(proposal), std::nullopt);
}

}  // namespace
}  // namespace selvarin::testing
