/*
 * Checks which stored inspection sessions may be resumed for a project. Validation either hands
 * back the session unchanged or refuses it whole; it repairs nothing. Each case starts from a
 * fresh fixture whose session is valid, edits it, and states whether the result still passes. The
 * cases that pass mark how far a rule reaches, such as a regrouped shot on a page already
 * completed.
 */
#include "store/inspection/InspectionResume.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;

// Ten single shots in groups of their own and one group of two shots; a
// valid session of two pages over the single shots 0-5, page 0 current.
struct Fixture {
    ProjectRecord project;
    std::vector<Uuid> singles;
    std::vector<Uuid> paired;
    InspectionSession session;

    // The asset and shot ids are separate, as the groups list assets while the pages list shots.
    // Validation has to go through the assets to find the group of a shot.
    Fixture() {
        for (int i = 0; i < 10; ++i) {
            AssetRecord asset;
            asset.id = Uuid::random();
            asset.shotID = Uuid::random();
            project.assets.push_back(asset);
            project.groups.push_back(GroupRecord{Uuid::random(), "g", {asset.id}});
            singles.push_back(asset.shotID);
        }
        // Two different shots share this group, so neither of them stands alone. The regrouping
        // cases take their shot from here.
        GroupRecord pair{Uuid::random(), "pair", {}};
        for (int i = 0; i < 2; ++i) {
            AssetRecord asset;
            asset.id = Uuid::random();
            asset.shotID = Uuid::random();
            project.assets.push_back(asset);
            pair.assetIDs.push_back(asset.id);
            paired.push_back(asset.shotID);
        }
        project.groups.push_back(pair);
        // The first page carries a draft reject of one of its own shots, so the untouched session
        // also covers a valid reject set that is not empty.
        InspectionBatch a{Uuid::random(), {singles[0], singles[1], singles[2]}, false, {singles[1]}};
        InspectionBatch b{Uuid::random(), {singles[3], singles[4], singles[5]}, false, {}};
        // Singles 6 to 9 are on no page, and the session still passes: a session need not hold
        // every single shot of the project.
        session = InspectionSession{Uuid::random(), {a, b}, a.id, singles[0], false};
    }
};

struct RuleCase {
    std::string name;
    std::function<void(Fixture&)> edit;
    bool passes;
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class InspectionResumeRules : public ::testing::TestWithParam<RuleCase> {};

// On a pass the result is compared with the edited session as a whole, so a validation that
// quietly corrected a field would fail too.
TEST_P(InspectionResumeRules, passesTheSessionUnchangedOrRefusesIt) {
    Fixture f;
    GetParam().edit(f);
    const auto checked = InspectionResume::validated(f.session, f.project);
    if (GetParam().passes) {
        ASSERT_TRUE(checked);
        EXPECT_EQ(*checked, f.session);
    } else {
        EXPECT_FALSE(checked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, InspectionResumeRules,
    ::testing::Values(
        RuleCase{"valid", [](Fixture&) {}, true},
        RuleCase{"tooManyBatches",
                 [](Fixture& f) {
                     f.session.batches.resize(InspectionResume::kMaxBatches + 1, f.session.batches[1]);
                 },
                 false},
        RuleCase{"sharedBatchID", [](Fixture& f) { f.session.batches[1].id = f.session.batches[0].id; }, false},
        RuleCase{"completedWithAnOpenBatch",
                 [](Fixture& f) {
                     // Only the first of two pages is done, which contradicts the completed mark
                     // of the session.
                     f.session.completed = true;
                     f.session.batches[0].completed = true;
                 },
                 false},
        RuleCase{"completedWithEveryBatchDone",
                 [](Fixture& f) {
                     // The session still names a current page and a selected shot. Being completed
                     // does not require those to be cleared.
                     f.session.completed = true;
                     for (auto& b : f.session.batches) b.completed = true;
                 },
                 true},
        RuleCase{"shotInTwoBatches", [](Fixture& f) { f.session.batches[1].shotIDs[0] = f.singles[0]; }, false},
        RuleCase{"shotTwiceInABatch", [](Fixture& f) { f.session.batches[1].shotIDs[1] = f.singles[3]; }, false},
        RuleCase{"unknownShot", [](Fixture& f) { f.session.batches[1].shotIDs[0] = Uuid::random(); }, false},
        RuleCase{"emptyBatch", [](Fixture& f) { f.session.batches[1].shotIDs.clear(); }, false},
        RuleCase{"nineShots",
                 [](Fixture& f) {
                     // The second page goes first; otherwise shots 3 to 5 would be on two pages,
                     // and the refusal would not be due to the count of nine.
                     f.session.batches.pop_back();
                     f.session.batches[0].shotIDs.assign(f.singles.begin(), f.singles.begin() + 9);
                 },
                 false},
        RuleCase{"draftRejectOffThePage", [](Fixture& f) { f.session.batches[0].draftReject.insert(f.singles[4]); },
                 false},
        RuleCase{"openShotRegrouped", [](Fixture& f) { f.session.batches[1].shotIDs[2] = f.paired[0]; }, false},
        RuleCase{"completedShotRegrouped",
                 [](Fixture& f) {
                     // The same shot as in "openShotRegrouped", but its page is completed. That a
                     // shot must stand alone is asked of open pages only, so this session passes
                     // although its other page is still open.
                     f.session.batches[1].shotIDs[2] = f.paired[0];
                     f.session.batches[1].completed = true;
                 },
                 true},
        RuleCase{"currentNamesNoBatch", [](Fixture& f) { f.session.currentBatchID = Uuid::random(); }, false},
        RuleCase{"noCurrentBatch", [](Fixture& f) { f.session.currentBatchID.reset(); }, false},
        RuleCase{"openWithoutSelection", [](Fixture& f) { f.session.selectedShotID.reset(); }, false},
        RuleCase{"selectionOffThePage", [](Fixture& f) { f.session.selectedShotID = f.singles[4]; }, false},
        RuleCase{"noBatchesCompleted",
                 [](Fixture& f) {
                     // A session without pages passes only with this whole combination: completed,
                     // no current page and no selected shot. The two cases below each leave out
                     // one part of it.
                     f.session.batches.clear();
                     f.session.currentBatchID.reset();
                     f.session.selectedShotID.reset();
                     f.session.completed = true;
                 },
                 true},
        RuleCase{"noBatchesOpen",
                 [](Fixture& f) {
                     // `completed` stays false from the fixture, so an open session would have no
                     // page to stand on.
                     f.session.batches.clear();
                     f.session.currentBatchID.reset();
                     f.session.selectedShotID.reset();
                 },
                 false},
        RuleCase{"noBatchesButACurrentOne",
                 [](Fixture& f) {
                     // The current id still names the first page, which is no longer there.
                     f.session.batches.clear();
                     f.session.selectedShotID.reset();
                     f.session.completed = true;
                 },
                 false}),
    [](const auto& info) { return info.param.name; });

// gtest registers the parameterized suite under its prefix, as Rules/InspectionResumeRules, so
// this plain test can carry the same suite name without a clash. The temporary fixture lives until
// the call has returned.
TEST(InspectionResumeRules, noSessionIsRefused) {
    EXPECT_FALSE(InspectionResume::validated(std::nullopt, Fixture().project));
}

}  // namespace
}  // namespace selvarin
