/*
 * Pins down how a repair plan is made from a project: the trigger of a pair of neighbouring shots,
 * its context shots, whether its groups may merge, and which projects are refused. A GroupingShoot
 * is built from a list of group sizes, the test alters shoot.project where it needs to, and make()
 * then derives the plan, so alterations have to come before that call. Refusals are read as text
 * through outcomeOf, while cancellation is checked as a thrown exception. Only the size test fills
 * a plan by hand, because it measures the encoded bytes and not how the plan came about.
 */
#include "agent/grouping/GroupingRepairPlan.h"

#include "agent/grouping/GroupingShoot.h"
#include "agent/visual/VisualOutcome.h"
#include "model/RecordCoding.h"
#include "platform/CancellationError.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::GroupingShoot;
using testing::outcomeOf;

// One boundary k between shot k and shot k + 1, in one group or across two,
// with the capture gap of its two shots (none: the later one has no time).
struct TriggerCase {
    // Becomes part of the test's name through the generator lambda, so GoogleTest needs it unique
    // and made of letters, digits and underscores.
    const char* name;
    bool together;
    std::optional<double> gap;
    // Counted from 1, so boundary k is plan.pairs[k - 1] and its shots are assets[k - 1] and
    // assets[k].
    std::size_t k;
    const char* trigger;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TriggerCase; without it a failure prints the raw bytes of the struct.
void PrintTo(const TriggerCase& c, std::ostream* out) { *out << c.name; }

class PairTriggers : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(PairTriggers, FollowTheTimeWindowTheThirtySecondLimitAndTheTwentiethPair) {
    const TriggerCase& c = GetParam();
    // Both shapes hold k + 1 shots of one photo, which makes boundary k the last pair. For k = 20
    // that is one group of 21, or a group of 20 followed by a group of 1.
    GroupingShoot shoot = c.together ? GroupingShoot({c.k + 1}) : GroupingShoot({c.k, 1});
    AssetRecord& left = shoot.project.assets[c.k - 1];
    AssetRecord& right = shoot.project.assets[c.k];
    if (c.gap) {
        // The gap is measured from the left photo's own time, so that photo must already have a
        // parsed one.
        right.captureTime.parsed = left.captureTime.parsed->addingSeconds(*c.gap);
    } else {
        right.captureTime.parsed.reset();
    }
    const GroupingRepairPlan plan = shoot.make();
    // at() throws when the plan has fewer pairs than expected, which fails the test instead of
    // reading past the end.
    const GroupingRepairPair& pair = plan.pairs.at(c.k - 1);
    EXPECT_EQ(pair.trigger, c.trigger);
    EXPECT_EQ(pair.wasTogether, c.together);
    EXPECT_EQ(pair.seconds.has_value(), c.gap.has_value());
    if (c.gap) EXPECT_DOUBLE_EQ(*pair.seconds, *c.gap);
}

// Inside a group a gap must exceed 2.0 seconds to count as wide, and a wide gap wins over the spot
// check: 9.0 seconds on pair 20 is reported as wide. Every twentieth pair is otherwise
// spot-checked, so 20 and 40 are and 19 is not. Across groups the spot check applies up to and
// including 30.0 seconds, so 30.5 falls back to the overview. An unknown gap counts neither as
// wide nor as too long.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairTriggers,
    ::testing::Values(
        TriggerCase{"GapOverTheWindowInOneGroup", true, 2.5, 1, GroupingTrigger::kWideGapInGroup},
        TriggerCase{"GapOfExactlyTheWindowInOneGroup", true, 2.0, 1, GroupingTrigger::kOverviewOnly},
        TriggerCase{"TwentiethPairInOneGroup", true, 1.0, 20, GroupingTrigger::kSpotCheckInGroup},
        TriggerCase{"FortiethPairInOneGroup", true, 1.0, 40, GroupingTrigger::kSpotCheckInGroup},
        TriggerCase{"NineteenthPairInOneGroup", true, 1.0, 19, GroupingTrigger::kOverviewOnly},
        TriggerCase{"WideGapOnTheTwentiethPairInOneGroup", true, 9.0, 20, GroupingTrigger::kWideGapInGroup},
        TriggerCase{"UnknownGapOnTheTwentiethPairInOneGroup", true, std::nullopt, 20, GroupingTrigger::kSpotCheckInGroup},
        TriggerCase{"UnknownGapInOneGroup", true, std::nullopt, 3, GroupingTrigger::kOverviewOnly},
        TriggerCase{"ThirtySecondsAcrossGroupsOnTheTwentiethPair", false, 30.0, 20,
                    GroupingTrigger::kSpotCheckAcrossGroups},
        TriggerCase{"ThirtyAndAHalfSecondsAcrossGroupsOnTheTwentiethPair", false, 30.5, 20,
                    GroupingTrigger::kOverviewOnly},
        TriggerCase{"FortyFiveSecondsAcrossGroupsOnTheFortiethPair", false, 45.0, 40, GroupingTrigger::kOverviewOnly},
        TriggerCase{"UnknownGapAcrossGroupsOnTheTwentiethPair", false, std::nullopt, 20,
                    GroupingTrigger::kSpotCheckAcrossGroups},
        TriggerCase{"CloseShotsAcrossGroups", false, 1.0, 3, GroupingTrigger::kOverviewOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes 3, 1 and 2 give six shots and five boundaries. Shots 1-3 share a group, shot 4 is alone
// and shots 5-6 share one, so the boundaries read together, together, apart, apart, together.
TEST(GroupingPlanMaking, ANewPlanCoversEveryAdjacentPairOfTheProject) {
    GroupingShoot shoot({3, 1, 2});
    const Uuid id = Uuid::random();
    const GroupingRepairPlan plan = shoot.make(id);
    EXPECT_EQ(plan.version, 3);
    EXPECT_EQ(plan.id, id);
    EXPECT_EQ(plan.projectID, shoot.project.projectID);
    EXPECT_EQ(plan.revision, shoot.project.revision);
    EXPECT_EQ(plan.projectDigest, GroupingRepairPlan::fingerprint(shoot.project));
    EXPECT_EQ(plan.shots, shoot.shots());
    EXPECT_EQ(plan.sources.size(), 6U);
    // An ASSERT, because the loop and the fixed indexes 0 to 4 below would read out of range on a
    // shorter list.
    ASSERT_EQ(plan.pairs.size(), 5U);
    EXPECT_EQ(plan.candidateCount, 5);
    EXPECT_EQ(plan.budget, 5);
    EXPECT_TRUE(plan.overview.empty());
    EXPECT_TRUE(plan.decisions.empty());
    EXPECT_FALSE(plan.finishedOperationID);
    // A set drops duplicates, so five entries at the end prove that no two pairs share an ID.
    std::set<Uuid> ids;
    for (std::size_t k = 0; k < plan.pairs.size(); ++k) {
        const GroupingRepairPair& pair = plan.pairs[k];
        ids.insert(pair.id);
        EXPECT_EQ(pair.left, plan.shots[k].shotID);
        EXPECT_EQ(pair.right, plan.shots[k + 1].shotID);
        EXPECT_FALSE(pair.hashDistance);
    }
    EXPECT_EQ(ids.size(), 5U);
    EXPECT_EQ((std::vector<bool>{plan.pairs[0].wasTogether, plan.pairs[1].wasTogether, plan.pairs[2].wasTogether,
                                 plan.pairs[3].wasTogether, plan.pairs[4].wasTogether}),
              (std::vector<bool>{true, true, false, false, true}));
}

// The list is built from four places in order: first shot of the left group, left shot, right
// shot, last shot of the right group, with a repeated shot kept once. For a pair inside one group
// both groups are the same one. Boundary 1 here gives 1, 1, 2, 4 and so 1, 2, 4.
TEST(GroupingPlanMaking, TheContextOfABoundaryRunsFromTheFirstShotOfTheLeftGroupToTheLastOfTheRight) {
    GroupingShoot shoot({4, 1, 1});
    const GroupingRepairPlan plan = shoot.make();
    // Takes shot numbers counted from 1, while pairs below is indexed from 0: pairs[3] is the
    // boundary between shots 4 and 5.
    const auto id = [&](std::size_t number) { return plan.shots[number - 1].shotID; };
    // Inside the long group, away from its ends: four shots.
    EXPECT_EQ(plan.pairs[1].contextShotIDs, (std::vector<Uuid>{id(1), id(2), id(3), id(4)}));
    // At the start of the group the first shot is the left one: three.
    EXPECT_EQ(plan.pairs[0].contextShotIDs, (std::vector<Uuid>{id(1), id(2), id(4)}));
    // From the long group into a group of one shot.
    EXPECT_EQ(plan.pairs[3].contextShotIDs, (std::vector<Uuid>{id(1), id(4), id(5)}));
    // Two groups of one shot each: only left and right.
    EXPECT_EQ(plan.pairs[4].contextShotIDs, (std::vector<Uuid>{id(5), id(6)}));
}

struct MergeCase {
    const char* name;
    // An empty optional means the group has no entry in the exposure map, which is kept apart from
    // a stored 0.0.
    std::optional<double> left;
    std::optional<double> right;
    bool applyToAll;
    bool mergeAllowed;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

class MergeAllowed : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeAllowed, FollowsTheTwoGroupsDisplayExposures) {
    const MergeCase& c = GetParam();
    // With two groups of two, pairs[1] is the one boundary between groups; pairs[0] and pairs[2]
    // lie inside a group and must stay mergeable whatever the exposures are.
    GroupingShoot shoot({2, 2});
    ProjectSettings& settings = shoot.project.settings;
    if (c.left) settings.groupDisplayExposures[shoot.project.groups[0].id] = *c.left;
    if (c.right) settings.groupDisplayExposures[shoot.project.groups[1].id] = *c.right;
    settings.applyExposureToAllGroups = c.applyToAll;
    const GroupingRepairPlan plan = shoot.make();
    EXPECT_EQ(plan.pairs[1].mergeAllowed, c.mergeAllowed);
    EXPECT_TRUE(plan.pairs[0].mergeAllowed) << "a pair inside one group";
    EXPECT_TRUE(plan.pairs[2].mergeAllowed);
}

// A missing entry is treated as 0.0: it matches a stored 0.0 but not 0.5. Once one exposure
// applies to all groups, differing entries no longer block the merge.
INSTANTIATE_TEST_SUITE_P(Cases, MergeAllowed,
                         ::testing::Values(MergeCase{"EqualExposures", 0.5, 0.5, false, true},
                                           MergeCase{"ExposureAndNoEntry", 0.5, std::nullopt, false, false},
                                           MergeCase{"ExposureAndNoEntryWithOneForAll", 0.5, std::nullopt, true, true},
                                           MergeCase{"ZeroStoredAndNoEntry", 0.0, std::nullopt, false, true},
                                           MergeCase{"DifferentExposures", -0.5, 0.5, false, false},
                                           MergeCase{"NoEntries", std::nullopt, std::nullopt, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StructureCase {
    const char* name;
    // Gets a consistent project of two groups, photos 0 and 1 in the first and 2 and 3 in the
    // second, and breaks it in one way.
    std::function<void(ProjectRecord&)> damage;
};

void PrintTo(const StructureCase& c, std::ostream* out) { *out << c.name; }

class InconsistentProjects : public ::testing::TestWithParam<StructureCase> {};

TEST_P(InconsistentProjects, AreRefusedAsInvalidWithNoPlan) {
    GroupingShoot shoot({2, 2});
    GetParam().damage(shoot.project);
    EXPECT_EQ(outcomeOf([&] { shoot.make(); }), "invalid");
}

// Membership is recorded twice, in the group's assetIDs and in the photo's groupID, and both must
// agree. Some cases spoil only the list and others only the photo's field, so a check that trusted
// one side would let part of them through. IDs must also be unique, groups non-empty, and a shot's
// photos must sit in one group.
INSTANTIATE_TEST_SUITE_P(
    Cases, InconsistentProjects,
    ::testing::Values(
        StructureCase{"AssetIDTwice", [](ProjectRecord& p) { p.assets[1].id = p.assets[0].id; }},
        StructureCase{"GroupIDTwice", [](ProjectRecord& p) { p.groups[1].id = p.groups[0].id; }},
        StructureCase{"AssetInTwoGroups",
                      [](ProjectRecord& p) { p.groups[1].assetIDs.push_back(p.groups[0].assetIDs[0]); }},
        StructureCase{"AssetInNoGroup", [](ProjectRecord& p) { p.groups[1].assetIDs.pop_back(); }},
        StructureCase{"GroupListedTwice", [](ProjectRecord& p) { p.groups.push_back(p.groups[1]); }},
        StructureCase{"GroupWithoutPhotos",
                      [](ProjectRecord& p) { p.groups.push_back(GroupRecord{Uuid::random(), "空", {}}); }},
        StructureCase{"PhotoNamingAnotherGroup", [](ProjectRecord& p) { p.assets[0].groupID = p.groups[1].id; }},
        StructureCase{"PhotoNamingNoGroup", [](ProjectRecord& p) { p.assets[3].groupID = Uuid::random(); }},
        StructureCase{"ShotAcrossTwoGroups",
                      [](ProjectRecord& p) {
                          // The shot of photo 3 (group 2) takes photo 1 (group 1) as its twin.
                          p.assets[0].shotID = p.assets[2].shotID;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// The RAW joins the photo at index 0 as a second file of the same shot. Stamps are kept per photo
// and pairs are formed per shot, hence two sources but no pair.
TEST(GroupingPlanMaking, AProjectOfOneShotHasNoPairs) {
    GroupingShoot shoot({1});
    shoot.addRaw(0);
    const GroupingRepairPlan plan = shoot.make();
    EXPECT_EQ(plan.shots.size(), 1U);
    EXPECT_EQ(plan.sources.size(), 2U);
    EXPECT_TRUE(plan.pairs.empty());
    EXPECT_EQ(plan.candidateCount, 0);
    EXPECT_EQ(plan.budget, 0);
}

TEST(GroupingPlanMaking, TheNumberOfPhotosIsBoundedBeforeAnyFileIsRead) {
    GroupingShoot empty({});
    EXPECT_EQ(outcomeOf([&] { empty.make(); }), "invalid");

    // Photos whose files do not exist: the count is refused first.
    const auto project = [](std::size_t photos) {
        // The directory does not exist, so an attempt to read a photo is bound to fail and shows
        // up in the outcome.
        ProjectRecord p = ProjectRecord::makeNew("/nonexistent-grouping-shoot", platform::Date::fromSecondsSince1970(0));
        GroupRecord group{Uuid::random(), "G", {}};
        for (std::size_t i = 0; i < photos; ++i) {
            AssetRecord asset;
            // Fresh IDs and links in both directions keep the project consistent, so the size is
            // the only ground for refusing it before its files are read.
            asset.id = Uuid::random();
            asset.shotID = Uuid::random();
            asset.currentRelativePath = asset.originalRelativePath = "IMG_" + std::to_string(i) + ".jpg";
            asset.ext = "jpg";
            asset.groupID = group.id;
            group.assetIDs.push_back(asset.id);
            p.assets.push_back(asset);
        }
        // push_back copies the group, so it has to come after the loop has filled assetIDs.
        p.groups.push_back(group);
        return p;
    };
    const ProjectRecord over = project(GroupingRepairPlan::kMaximumAssets + 1);
    EXPECT_EQ(outcomeOf([&] { GroupingRepairPlan::make(over, "/nonexistent-grouping-shoot", Uuid::random()); }),
              std::string("incomplete: ") + GroupingRepairTexts::kTooLarge);
    // Exactly the maximum is still allowed. The outcome must be neither the size refusal nor
    // \"ok\", which shows that the count check let the project through to the file reads.
    const ProjectRecord largest = project(GroupingRepairPlan::kMaximumAssets);
    const std::string outcome =
        outcomeOf([&] { GroupingRepairPlan::make(largest, "/nonexistent-grouping-shoot", Uuid::random()); });
    EXPECT_NE(outcome, std::string("incomplete: ") + GroupingRepairTexts::kTooLarge);
    EXPECT_NE(outcome, "ok") << "the first stamp read fails on the missing file";
}

TEST(GroupingPlanMaking, TheLargestPlanWithAFullOverviewOfTheLongestNotesLeavesTenMebibytesForVerdicts) {
    // The largest plan made: every photo its own shot, each field as long as
    // it gets (a wide gap in seconds, the longest trigger, four context shots).
    GroupingRepairPlan plan;
    plan.id = Uuid::random();
    plan.projectID = Uuid::random();
    plan.revision = 1'000'000'000;
    plan.projectDigest = testing::hexDigest();
    const std::size_t count = GroupingRepairPlan::kMaximumAssets;
    // Two shots go to each group: i = 0 and 1 use groups[0], i = 2 and 3 use groups[1]. The index
    // i / 2 stays in range only while the maximum count is even.
    std::vector<Uuid> groups(count / 2);
    for (Uuid& group : groups) group = Uuid::random();
    for (std::size_t i = 0; i < count; ++i) {
        VisualSelection::Shot shot;
        shot.index = static_cast<std::int64_t>(i + 1);
        shot.groupNumber = static_cast<std::int64_t>(i / 2 + 1);
        shot.groupID = groups[i / 2];
        shot.shotID = Uuid::random();
        shot.assetIDs = {Uuid::random()};
        shot.representativeID = shot.assetIDs.front();
        shot.review = ReviewState::unreviewed;
        shot.protectedDecision = true;
        // The size and time are given many digits because they are written out as text and add to
        // the length.
        plan.sources[shot.assetIDs.front()] = FaceSourceStamp{testing::hexDigest('c'), 99'999'999'999, 1'750'000'000.123456};
        plan.shots.push_back(shot);
    }
    // Starts at 1 so that i - 1 exists, which gives one pair fewer than there are shots.
    for (std::size_t i = 1; i < count; ++i) {
        GroupingRepairPair pair;
        pair.id = Uuid::random();
        pair.left = plan.shots[i - 1].shotID;
        pair.right = plan.shots[i].shotID;
        pair.seconds = 123456.789012345;
        pair.trigger = GroupingTrigger::kSpotCheckAcrossGroups;
        // The outer two IDs are random and match no shot; that is enough here, since only the
        // encoded length counts.
        pair.contextShotIDs = {Uuid::random(), pair.left, pair.right, Uuid::random()};
        plan.pairs.push_back(pair);
    }
    plan.candidateCount = plan.budget = static_cast<std::int64_t>(plan.pairs.size());
    std::string note;
    // This character takes three bytes in UTF-8, so a note filled to the length limit weighs about
    // three times as much as one in ASCII.
    for (std::size_t i = 0; i < GroupingRepairPlan::kMaximumTextLength; ++i) note += "写";
    // Pages cover 15 shots each, and the last takes what remains: 100 shots would give offsets 0
    // to 90 and a last page of 10.
    for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(count); offset += 15) {
        GroupingOverviewRecord page;
        page.offset = offset;
        page.count = std::min<std::int64_t>(15, static_cast<std::int64_t>(count) - offset);
        page.input = {Uuid::random(), testing::hexDigest(), note, {offset + 2, offset + 3}};
        page.localInspectBoundaries = std::vector<std::int64_t>{offset + 4};
        plan.overview.push_back(page);
    }
    const std::string bytes = encodeRecord(plan, platform::JsonWriteOptions::platformDefault());
    // 33,554,432 bytes are 32 MiB, so taking off 10 MiB leaves 22 MiB, or 23,068,672 bytes, that
    // the encoded plan must stay below.
    EXPECT_LT(bytes.size(), 33'554'432U - 10U * 1024 * 1024);
}

// The records still agree with each other, so the failure must not be reported as \"invalid\"; it
// comes from reading the stamp of the second photo's file.
TEST(GroupingPlanMaking, AMissingPhotoFileFailsThePlanWithTheStampReadsFailure) {
    GroupingShoot shoot({2});
    std::filesystem::remove(shoot.root() / shoot.project.assets[1].currentRelativePath);
    const std::string outcome = outcomeOf([&] { shoot.make(); });
    EXPECT_NE(outcome, "ok");
    EXPECT_NE(outcome, "invalid");
}

// The callback counts its calls and starts to return true at a chosen one. Three photos use up
// calls 1 to 3, and the two pairs calls 4 and 5.
TEST(GroupingPlanMaking, StopsWhenItsTaskIsCancelled) {
    GroupingShoot shoot({3});
    int asked = 0;
    // True from the third call on: the plan must stop right there, before the last photo's stamp,
    // without asking again.
    EXPECT_THROW(GroupingRepairPlan::make(shoot.project, shoot.root(), Uuid::random(), [&] { return ++asked > 2; }),
                 platform::CancellationError);
    EXPECT_EQ(asked, 3) << "asked before each photo's stamp";
    // The count must restart, or the second run would be cancelled before it got past the photos.
    asked = 0;
    // True from the fifth call on, which is reached only after all three stamps, so this
    // cancellation falls among the pairs.
    EXPECT_THROW(GroupingRepairPlan::make(shoot.project, shoot.root(), Uuid::random(), [&] { return ++asked > 4; }),
                 platform::CancellationError)
        << "and before each pair";
}

}  // namespace
}  // namespace selvarin
