/*
 * Tests the checks that tie a GroupingRepairPlan to the current project and its files, and the
 * cache that avoids repeating them. The fingerprint tests show which changes in a project can be
 * told apart; the validation cases then damage a good plan, its project or a file and compare the
 * outcome. GroupingValidationCache runs the structural rules once for a given plan and project but
 * reads the asked files on each call. After a first validate(), accept() moves the cache on to a
 * longer form of the plan it holds.
 */
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/grouping/GroupingValidationCache.h"

#include "agent/grouping/GroupingShoot.h"
#include "agent/visual/VisualOutcome.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::GroupingShoot;
using testing::outcomeOf;

TEST(GroupingFingerprint, IsStableAcrossARestartAndCoversRotationsAndExposures) {
    GroupingShoot shoot({2, 2});
    const std::string fingerprint = GroupingRepairPlan::fingerprint(shoot.project);
    EXPECT_EQ(fingerprint.size(), 64U);
    EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The project as read back from its saved form gives the same text.
    const std::string saved = encodeRecord(shoot.project, platform::JsonWriteOptions::portable());
    EXPECT_EQ(GroupingRepairPlan::fingerprint(decodeRecord<ProjectRecord>(saved)), fingerprint);

    // Two values are tried for the exposure and two for the rotation. A fingerprint that covered
    // only which ids have an entry, and not the value, would give equal texts and shrink the set
    // below 6.
    ProjectRecord exposed = shoot.project;
    exposed.settings.groupDisplayExposures[shoot.project.groups[1].id] = 0.5;
    ProjectRecord otherExposure = exposed;
    otherExposure.settings.groupDisplayExposures[shoot.project.groups[1].id] = 0.25;
    ProjectRecord turned = shoot.project;
    turned.settings.displayRotationSteps[shoot.project.assets[0].id] = 1;
    ProjectRecord turnedTwice = shoot.project;
    turnedTwice.settings.displayRotationSteps[shoot.project.assets[0].id] = 2;
    ProjectRecord renamed = shoot.project;
    renamed.groups[0].title = "別の名前";
    const std::set<std::string> fingerprints{fingerprint,
                                             GroupingRepairPlan::fingerprint(exposed),
                                             GroupingRepairPlan::fingerprint(otherExposure),
                                             GroupingRepairPlan::fingerprint(turned),
                                             GroupingRepairPlan::fingerprint(turnedTwice),
                                             GroupingRepairPlan::fingerprint(renamed)};
    EXPECT_EQ(fingerprints.size(), 6U);
}

// A plan of five shots in two groups, its overview complete with boundary 3
// flagged and judged, and what a case changes in it, the project or the files.
struct ValidationCase {
    const char* name;
    std::function<void(GroupingRepairPlan&, ProjectRecord&, GroupingShoot&)> change;
    const char* outcome;
    // Three states: no value asks for all photos, an empty set for none, and any other set for
    // just the photos in it.
    std::optional<std::set<Uuid>> sources = std::nullopt;  // none: every photo
};

void PrintTo(const ValidationCase& c, std::ostream* out) { *out << c.name; }

class PlanValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(PlanValidation, RunsItsStepsInOrderAndReplaysPagesAndVerdicts) {
    GroupingShoot shoot({3, 2});
    GroupingRepairPlan plan = shoot.make();
    testing::acknowledgeAll(plan, {3});
    // Staged while the plan is still intact, so a case starts with one recorded verdict, which it
    // can duplicate, redirect or clear as decisions[0].
    plan.stage({testing::verdict(plan, 3, GroupingRelation::kDifferentScene)});
    ProjectRecord project = shoot.project;
    GetParam().change(plan, project, shoot);
    EXPECT_EQ(outcomeOf([&] { plan.validate(project, shoot.root(), GetParam().sources); }), GetParam().outcome);
}

using P = GroupingRepairPlan;
using R = ProjectRecord;
using S = GroupingShoot;

// Five shots give four pairs: pairs[i] joins shots[i] and shots[i + 1] and sits at boundary i + 2.
// So pairs[2] is shots 3 and 4, across the edge of the groups {3, 2}, and pairs[3] ends with the
// last shot. The cases write straight into the fields, so a plan can take a shape that stage()
// would not have let through.
INSTANTIATE_TEST_SUITE_P(
    Steps, PlanValidation,
    ::testing::Values(
        ValidationCase{"Fits", [](P&, R&, S&) {}, "ok"},
        ValidationCase{"VersionTwoBeforeAnythingElse",
                       [](P& p, R& r, S&) {
                           p.version = 2;
                           r.projectID = Uuid::random();
                       },
                       "stale"},
        ValidationCase{"AnotherProject", [](P& p, R&, S&) { p.projectID = Uuid::random(); }, "stale"},
        ValidationCase{"ACommitSinceThePlan", [](P&, R& r, S&) { r.revision += 1; }, "stale"},
        ValidationCase{"OtherContentAtTheSameRevision", [](P&, R& r, S&) { r.groups[0].title = "変更"; }, "stale"},
        ValidationCase{"ARotationChanged",
                       [](P&, R& r, S&) { r.settings.displayRotationSteps[r.assets[1].id] = 3; }, "stale"},
        ValidationCase{"AnExposureChanged",
                       [](P&, R& r, S&) { r.settings.groupDisplayExposures[r.groups[0].id] = 0.3; }, "stale"},
        ValidationCase{"ShotsOfAnotherListing", [](P& p, R&, S&) { p.shots[1].review = ReviewState::keep; }, "stale"},
        ValidationCase{"APhotoWithoutStamp", [](P& p, R&, S&) { p.sources.erase(p.sources.begin()); }, "stale"},
        ValidationCase{"AStampOfNoPhoto", [](P& p, R&, S&) { p.sources[Uuid::random()] = p.sources.begin()->second; },
                       "stale"},
        ValidationCase{"BudgetOtherThanThePairs", [](P& p, R&, S&) { p.budget = 3; }, "stale"},
        ValidationCase{"CandidatesOtherThanTheBudget", [](P& p, R&, S&) { p.candidateCount = 3; }, "stale"},
        ValidationCase{"OnePairShort",
                       [](P& p, R&, S&) {
                           // Budget and candidateCount are lowered along with the pairs, so the
                           // three agree with each other. The plan is still refused, because five
                           // shots need four pairs.
                           p.pairs.pop_back();
                           p.budget = p.candidateCount = 3;
                       },
                       "stale"},
        ValidationCase{"APairIDTwice", [](P& p, R&, S&) { p.pairs[1].id = p.pairs[0].id; }, "stale"},
        ValidationCase{"ALeftShotTwice", [](P& p, R&, S&) { p.pairs[1].left = p.pairs[0].left; }, "stale"},
        ValidationCase{"TwoVerdictsOnOnePair", [](P& p, R&, S&) { p.decisions.push_back(p.decisions[0]); }, "stale"},
        ValidationCase{"AVerdictOnNoPair", [](P& p, R&, S&) { p.decisions[0].pairID = Uuid::random(); }, "stale"},
        ValidationCase{"ALeftShotNotInTheList", [](P& p, R&, S&) { p.pairs[0].left = Uuid::random(); }, "invalid"},
        ValidationCase{"ARightShotNotTheNext", [](P& p, R&, S&) { p.pairs[0].right = p.shots[2].shotID; },
                       "invalid"},
        ValidationCase{"TheLastShotOnTheLeft",
                       [](P& p, R&, S&) {
                           p.pairs[3].left = p.shots[4].shotID;
                       },
                       "invalid"},
        ValidationCase{"TogetherWrong", [](P& p, R&, S&) { p.pairs[2].wasTogether = true; }, "invalid"},
        ValidationCase{"ContextRepeatingTheLeftShot",
                       [](P& p, R&, S&) {
                           p.pairs[1].contextShotIDs = {p.shots[0].shotID, p.shots[1].shotID, p.shots[1].shotID,
                                                        p.shots[2].shotID};
                       },
                       "invalid"},
        ValidationCase{"MergeFlagNoLongerMatchingTheExposures", [](P& p, R&, S&) { p.pairs[2].mergeAllowed = false; },
                       "stale"},
        ValidationCase{"AVerdictOnABoundaryTheOverviewDidNotFlag",
                       [](P& p, R&, S&) {
                           // Goes directly into decisions, since stage() would itself refuse a
                           // verdict on a boundary that is not flagged. Validation holds a plan to
                           // that rule however the verdict got there.
                           p.decisions.push_back(testing::verdict(p, 5, GroupingRelation::kSameScene));
                       },
                       "invalid"},
        ValidationCase{"VerdictsWithAnIncompleteOverview",
                       [](P& p, R&, S&) {
                           // Shots 1 to 3 in the first page, then the rest.
                           p.overview.front().count = 3;
                           // The recorded verdict is on boundary 3, which is still flagged and
                           // lies within the three shots. What makes it invalid is that the
                           // overview no longer reaches shots 4 and 5.
                           p.overview.front().input.inspectBoundaries = {3};
                       },
                       "invalid"},
        ValidationCase{"AnIncompleteOverviewWithoutVerdicts",
                       [](P& p, R&, S&) {
                           p.overview.front().count = 3;
                           p.decisions.clear();
                       },
                       "ok"},
        ValidationCase{"PagesOutOfOrder", [](P& p, R&, S&) { p.overview.front().offset = 1; }, "invalid"},
        ValidationCase{"AFileRewrittenWithANewTime", [](P&, R& r, S& s) { s.touch(r.assets[3]); }, "sourceChanged"},
        ValidationCase{"AChangedFileWithNoFileAsked",
                       [](P&, R& r, S& s) { s.touch(r.assets[3]); }, "ok", std::set<Uuid>{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanValidation, AnAskedPhotoIsReadAndAMissingOneIsPassedOn) {
    GroupingShoot shoot({2, 1});
    const GroupingRepairPlan plan = shoot.make();
    shoot.touch(shoot.project.assets[2]);
    EXPECT_EQ(outcomeOf([&] { plan.validate(shoot.project, shoot.root(), std::set<Uuid>{shoot.project.assets[2].id}); }),
              "sourceChanged");
    EXPECT_EQ(outcomeOf([&] { plan.validate(shoot.project, shoot.root(), std::set<Uuid>{shoot.project.assets[0].id}); }),
              "ok");
    // An id the project does not have is no photo: nothing to read.
    EXPECT_EQ(outcomeOf([&] { plan.validate(shoot.project, shoot.root(), std::set<Uuid>{Uuid::random()}); }), "ok");
    // assets[2] is still altered here, so the missing file has to be reported ahead of it. The
    // test pins no text for a missing file, only that it is neither a pass nor a changed source.
    std::filesystem::remove(shoot.root() / shoot.project.assets[0].currentRelativePath);
    const std::string missing = outcomeOf([&] { plan.validate(shoot.project, shoot.root(), std::nullopt); });
    EXPECT_NE(missing, "ok");
    EXPECT_NE(missing, "sourceChanged");
}

TEST(PlanValidation, AProjectOfOneShotPasses) {
    GroupingShoot shoot({1});
    const GroupingRepairPlan plan = shoot.make();
    EXPECT_EQ(outcomeOf([&] { plan.validate(shoot.project, shoot.root(), std::nullopt); }), "ok");
}

class ValidationCache : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so shoot has to stay above plan,
    // which is made from it. Groups of 3 and 2 shots hold five photos, the base for the read
    // counts below.
    GroupingShoot shoot{{3, 2}};
    GroupingRepairPlan plan = shoot.make();
    GroupingValidationCache cache;
};

TEST_F(ValidationCache, RunsTheStructuralRulesOnceAndReadsTheAskedFilesEveryTime) {
    // The read count runs as follows: 2 photos asked for twice make 4, the empty set adds 0, and
    // no set adds all 5, which gives 9. The structural count stays at 1 because plan and project
    // do not change between the calls.
    const std::set<Uuid> two{shoot.project.assets[0].id, shoot.project.assets[4].id};
    cache.validate(plan, shoot.project, shoot.root(), two);
    cache.validate(plan, shoot.project, shoot.root(), two);
    EXPECT_EQ(cache.structuralValidations(), 1U);
    EXPECT_EQ(cache.sourceReads(), 4U);
    cache.validate(plan, shoot.project, shoot.root(), std::set<Uuid>{});
    EXPECT_EQ(cache.sourceReads(), 4U) << "an empty set reads no file";
    cache.validate(plan, shoot.project, shoot.root(), std::nullopt);
    EXPECT_EQ(cache.sourceReads(), 9U) << "no set: every photo";
    // Changes the file of a photo in the set after it was read and found unchanged. The refusal
    // shows that an earlier result for a file is not reused.
    shoot.touch(shoot.project.assets[4]);
    EXPECT_EQ(outcomeOf([&] { cache.validate(plan, shoot.project, shoot.root(), two); }), "sourceChanged");
    EXPECT_EQ(cache.structuralValidations(), 1U);
}

// GroupingRepairPlan::validate passes over such an id, as tested above. The cache is stricter and
// refuses it, so code that moves from one to the other has to expect "invalid".
TEST_F(ValidationCache, RefusesAnIDThatIsNoPhotoOfTheProject) {
    EXPECT_EQ(outcomeOf([&] { cache.validate(plan, shoot.project, shoot.root(), std::set<Uuid>{Uuid::random()}); }),
              "invalid");
}

TEST_F(ValidationCache, RefusesRepeatedPhotoIDsAndKeepsItsContentAfterAFailure) {
    cache.validate(plan, shoot.project, shoot.root(), std::set<Uuid>{});
    ProjectRecord twice = shoot.project;
    twice.assets[1].id = twice.assets[0].id;
    EXPECT_EQ(outcomeOf([&] { cache.validate(plan, twice, shoot.root(), std::set<Uuid>{}); }), "invalid");
    ProjectRecord later = shoot.project;
    later.revision += 1;
    EXPECT_EQ(outcomeOf([&] { cache.validate(plan, later, shoot.root(), std::set<Uuid>{}); }), "stale");
    // Neither refused project has replaced what the cache held from the first call, so the last
    // call below can use it again without another run of the structural rules.
    EXPECT_EQ(*cache.project(), shoot.project);
    EXPECT_EQ(*cache.plan(), plan);
    cache.validate(plan, shoot.project, shoot.root(), std::set<Uuid>{});
    EXPECT_EQ(cache.structuralValidations(), 2U) << "the failed check with another project ran them once more";
}

struct FolderCase {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> folder;
    const char* outcome;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class ValidationFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ValidationFolders, MustStandardizeToTheProjectsRoot) {
    GroupingShoot shoot({2});
    const GroupingRepairPlan plan = shoot.make();
    GroupingValidationCache cache;
    EXPECT_EQ(outcomeOf([&] { cache.validate(plan, shoot.project, GetParam().folder(shoot.root()), std::set<Uuid>{}); }),
              GetParam().outcome);
}

// Spellings that come down to the root once "." and ".." are resolved pass. filename() leaves only
// the last name of the path, which no longer says where the folder lies, so it is stale just like
// the parent folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationFolders,
    ::testing::Values(
        FolderCase{"TheRoot", [](const std::filesystem::path& root) { return root; }, "ok"},
        FolderCase{"WithATrailingDot", [](const std::filesystem::path& root) { return root / "."; }, "ok"},
        FolderCase{"WithARedundantParentStep",
                   [](const std::filesystem::path& root) { return root / "inner" / ".."; }, "ok"},
        FolderCase{"AnotherFolder", [](const std::filesystem::path& root) { return root.parent_path(); }, "stale"},
        FolderCase{"ARelativePath", [](const std::filesystem::path& root) { return root.filename(); }, "stale"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptCase {
    const char* name;
    bool validateFirst;
    // Alters the plan after the second page has been added, so overview.front() is a page the
    // cache already knows and overview.back() is the new one.
    std::function<void(GroupingRepairPlan& grown)> change;
    const char* outcome;
};

void PrintTo(const AcceptCase& c, std::ostream* out) { *out << c.name; }

class ValidationAccept : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(ValidationAccept, TakesOnlyTheCachedPlanWithPagesOrVerdictsAppended) {
    GroupingShoot shoot({20});
    GroupingRepairPlan plan = shoot.make();
    GroupingOverviewRecord first;
    first.offset = 0;
    first.count = 15;
    first.input = {Uuid::random(), testing::hexDigest(), "最初の15枚", {2}};
    plan.recordOverview(first);
    GroupingValidationCache cache;
    if (GetParam().validateFirst) cache.validate(plan, shoot.project, shoot.root(), std::set<Uuid>{});
    // Copied before the second page is added, so the plan in the cache is an exact beginning of
    // grown, which is what accept() asks for.
    GroupingRepairPlan grown = plan;
    GroupingOverviewRecord second;
    // Offset 15 and count 5 cover shots 16 to 20. Boundary 16 lies between shots 15 and 16 and
    // belongs to this page, with its right-hand shot.
    second.offset = 15;
    second.count = 5;
    second.input = {Uuid::random(), testing::hexDigest(), "残りの5枚", {16}};
    grown.recordOverview(second);
    GetParam().change(grown);
    const std::string outcome = outcomeOf([&] { cache.accept(grown, shoot.project); });
    EXPECT_EQ(outcome, GetParam().outcome);
    if (outcome == "ok") {
        EXPECT_EQ(*cache.plan(), grown);
        // The structural rules hold for it already.
        cache.validate(grown, shoot.project, shoot.root(), std::set<Uuid>{});
        // Still the 1 from the validation before accept(): once accepted, the longer plan is what
        // the cache holds, and validate() does not run the rules on it again.
        EXPECT_EQ(cache.structuralValidations(), 1U);
    } else if (GetParam().validateFirst) {
        // A refused plan must leave the cached one in place. Without a first validation there is
        // no cached plan to compare, hence the condition.
        EXPECT_EQ(*cache.plan(), plan);
    }
}

// A changed beginning, another plan id or a finished state is a conflict, while a proper extension
// that breaks a rule is invalid: boundary 15 belongs to the first page, so the second may not flag
// it. The case with a verdict passes because the two pages add up to all 20 shots; stage() needs a
// complete overview, and the first page alone covers 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationAccept,
    ::testing::Values(
        AcceptCase{"OneMorePage", true, [](GroupingRepairPlan&) {}, "ok"},
        AcceptCase{"OneMorePageAndAVerdict", true,
                   [](GroupingRepairPlan& p) { p.stage({testing::verdict(p, 16, GroupingRelation::kUncertain)}); },
                   "ok"},
        AcceptCase{"BeforeAnyValidation", false, [](GroupingRepairPlan&) {}, "conflict"},
        AcceptCase{"TheFirstPageEdited", true,
                   [](GroupingRepairPlan& p) { p.overview.front().input.note = "書き換え"; }, "conflict"},
        AcceptCase{"FinishedMeanwhile", true, [](GroupingRepairPlan& p) { p.finishedOperationID = Uuid::random(); },
                   "conflict"},
        AcceptCase{"AnotherPlan", true, [](GroupingRepairPlan& p) { p.id = Uuid::random(); }, "conflict"},
        AcceptCase{"APageDropped", true,
                   [](GroupingRepairPlan& p) {
                       p.overview.erase(p.overview.begin());
                   },
                   "conflict"},
        AcceptCase{"AnAppendedPageBreakingTheRules", true,
                   [](GroupingRepairPlan& p) { p.overview.back().input.inspectBoundaries = {15}; }, "invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValidationAccept, NeedsTheProjectItWasCheckedWith) {
    GroupingShoot shoot({3});
    GroupingRepairPlan plan = shoot.make();
    GroupingValidationCache cache;
    cache.validate(plan, shoot.project, shoot.root(), std::set<Uuid>{});
    ProjectRecord other = shoot.project;
    other.revision += 1;
    EXPECT_EQ(outcomeOf([&] { cache.accept(plan, other); }), "conflict");
    // Nothing has been appended here, so a plan equal to the cached one is accepted too, and the
    // refusal just before has not emptied the cache.
    EXPECT_EQ(outcomeOf([&] { cache.accept(plan, shoot.project); }), "ok");
}

}  // namespace
}  // namespace selvarin
