/*
 * Checks when the duplicate session and the single-shot session may start, and what a start or a
 * refusal leaves in the activity text, the singleton review flag, the selected group and the
 * display of single groups. Each table row prepares an opened project, starts one session, lets
 * the event loop drain and compares the results. Baselines are taken before the row's preparation,
 * so an expectation of "unchanged" refers to the state after the open. A separate test covers a
 * store with no project.
 */
#include "store/navigation/ActionGuards.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace selvarin {
namespace {

constexpr const char* kDuplicate = "重複写真選別セッション：候補から採用を選ぶ";
constexpr const char* kSingleShot =
    "1枚ずつ確認：数字で採否を切り替え。全採用・全不採用も使えます。変更は保存済み、Enterで次へ";

// Two comparison groups of four photos; the first is current after the open.
struct SessionRig {
    // Must come before `project`, whose initialiser calls it.
    testing::StoreRig rig;
    ProjectRecord project = rig.makeProject("案件", 8);
    SessionRig() {
        // No reopening at launch is pending, which would hold both sessions back.
        AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
        rig.open(project);
    }
    void setSingleShotCheck(bool on) {
        rig.editWorkflow([on](FocusWorkflowRecord& w) { w.singletonReview = on; });
    }
    // Every photo of the first group kept, so only the second needs work.
    void decideFirstGroup() {
        // Starts from the store's current project and not from the `project` member, which is only
        // the copy handed to the open.
        ProjectRecord changed = *rig.store.core().project();
        for (auto& asset : changed.assets)
            if (asset.groupID == project.groups[0].id) asset.review = ReviewState::keep;
        // A failed ASSERT leaves only this function; the calling test carries on with the group
        // undecided.
        ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record,
                                                                 std::nullopt,
                                                          std::nullopt));
    }
};

// One row of the table: `arrange` changes the opened project's state, then `act` starts a session
// on the store, and the remaining fields are the expected results.
struct SessionCase {
    std::string name;
    std::function<void(SessionRig&)> arrange;
    std::function<void(AppStore&)> act;
    std::string activity;                      // "" when none is written
    bool singleShotCheck;                      // afterwards
    std::optional<int> currentGroup;           // index of the project's group; none: unchanged from the open
    std::optional<bool> showingSingleGroups;   // none: unchanged
};

// GoogleTest finds this by overload and prints the row's name in failures instead of the object's
// bytes.
void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class SessionChoice : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionChoice, switchesOnlyWhenItMay) {
    const SessionCase& c = GetParam();
    SessionRig s;
    // Clears any text left by the open, so an expected "" means that the session wrote nothing.
    s.rig.store.core().setActivity("");
    const auto groupBefore = s.rig.store.core().view().selectedGroupID;
    const bool singlesBefore = s.rig.store.navigation().state().showingAutoKeptSingletonGroups;
    c.arrange(s);
    c.act(s.rig.store);
    // Work that was posted to the loop has to finish before the results are read.
    s.rig.loop.runUntilIdle();
    EXPECT_EQ(s.rig.store.core().save().activity, c.activity);
    EXPECT_EQ(s.rig.store.core().workflow().singletonReview, c.singleShotCheck);
    EXPECT_EQ(s.rig.store.core().view().selectedGroupID,
              c.currentGroup ? std::optional(s.project.groups[static_cast<std::size_t>(*c.currentGroup)].id)
                             : groupBefore);
    EXPECT_EQ(s.rig.store.navigation().state().showingAutoKeptSingletonGroups,
              c.showingSingleGroups.value_or(singlesBefore));
}

const auto duplicate = [](AppStore& store) { store.navigation().startDuplicateSession(); };
const auto singleShot = [](AppStore& store) { store.navigation().startSingleShotSession(); };
const auto nothing = [](SessionRig&) {};
// Leaves one keep choice pending in batch mode, the state in which both sessions must refuse with
// the staged-decisions text.
void stage(SessionRig& s) {
    AppStoreTestAccess::setViewExplicitBatchMode(s.rig.store.core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(s.rig.store.core(), {s.project.assets[0].id});
}

// Row names become test names through the last argument, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Store, SessionChoice,
    ::testing::Values(
        SessionCase{"duplicateKeepsTheCurrentComparisonGroup",
                    [](SessionRig& s) {
                        s.rig.store.navigation().setShowingAutoKeptSingletonGroups(true);
                        // Group 0 is fully decided but stays current, because the singleton review
                        // is off.
                        s.decideFirstGroup();
                    },
                    duplicate, kDuplicate, false, 0, false},
        SessionCase{"duplicateLeavesTheCheckForTheFirstGroupThatNeedsWork",
                    [](SessionRig& s) {
                        s.decideFirstGroup();
                        // The same decided group with the review on: the session turns the review
                        // off and moves on to group 1, the first with undecided photos.
                        s.setSingleShotCheck(true);
                    },
                    duplicate, kDuplicate, false, 1, false},
        SessionCase{"duplicateRefusedWhileChoicesAreStaged", stage, duplicate,
                    ActionGuards::kStagedDecisionsText, false, std::nullopt, std::nullopt},
        SessionCase{"singleShotStartsTheCheckOverTheSingleShots", nothing, singleShot, kSingleShot, true, std::nullopt,
                    true},
        SessionCase{"singleShotSaysNothingWhenTheCheckDidNotStart",
                    [](SessionRig& s) { s.rig.store.core().setFileOperationRunning(true); }, singleShot, "", false,
                    std::nullopt, std::nullopt},
        SessionCase{"singleShotRefusedWhileChoicesAreStaged", stage, singleShot,
                    ActionGuards::kStagedDecisionsText, false, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

TEST(SessionChoice, withoutAProjectNeitherSessionStarts) {
    testing::StoreRig rig;
    rig.store.core().setActivity("");
    rig.store.navigation().startDuplicateSession();
    rig.store.navigation().startSingleShotSession();
    EXPECT_EQ(rig.store.core().save().activity, "");
    EXPECT_FALSE(rig.store.core().workflow().inspectionSession) << "no check was started";
}

}  // namespace
}  // namespace selvarin
