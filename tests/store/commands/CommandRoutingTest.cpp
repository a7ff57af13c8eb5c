// The command router: every token on each kind of page and in each decision
// mode reaches its operation, the guards in front of it, and the keyboard
// entry's staleness test and recorded outcome.
#include "store/DecisionFixtures.h"
#include "store/core/InspectionCoordinator.h"
#include "store/inspection/InspectionRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace selvarin::testing {
namespace {

// Feeds string tokens to the store's command entry points and compares the state they leave behind
// with what each case expects. Most of it is table-driven: a case names a token, a starting page,
// extra arrangement and checks, and a parameterised test runs it on a store of its own. The order
// matters there: page first, then the case's arrangement, then the trace is cleared, then the
// token runs, then the checks. The remaining tests cover the guards, key events with their
// timestamps, menu choices, the help centre's availability and the inspection lock. Tokens on a
// page of the single-shot check run over a separate rig with its own table.
enum class Page { instant, batch, explicitMode, inspectionWithoutBatch };

class RoutingFixture : public DecisionFixture {
public:
    RoutingFixture() { AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none); }
    // Shots of the inspection page: those of photos 5, 7 and 9.
    std::vector<platform::Uuid> inspectionShots() const { return {asset(5).shotID, asset(7).shotID, asset(9).shotID}; }

    // Call this before a case's own arrangement: it resets the output flag and empties the trace,
    // so anything a case set earlier would be lost. The instant page is the fixture's starting
    // state, and the others are built on top of it.
    void arrangePage(Page page) {
        // Escape goes to a running output preparation before anything else, so a leftover true
        // here would hide what the other escape cases look for. The one case that wants it sets it
        // again afterwards.
        rig.hooks.preparingOutput = false;
        switch (page) {
        case Page::instant: break;
        case Page::batch: AppStoreTestAccess::setViewBatchMode(rig.store.core(), true); break;
        case Page::explicitMode:
            // Explicit mode is a second flag on top of batch mode, so both are set; the batch page
            // sets the first one alone.
            AppStoreTestAccess::setViewBatchMode(rig.store.core(), true);
            AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
            break;
        case Page::inspectionWithoutBatch:
            // A single-shot check whose session has no page to show.
            rig.editWorkflow([&](FocusWorkflowRecord& w) {
                w.singletonReview = true;
                InspectionSession session;
                // Index 1 is the shot of photo 7. Only the focused shot is filled in, with no
                // batches and no current batch, so there is a session but no page for a token to
                // act on.
                session.selectedShotID = inspectionShots()[1];
                w.inspectionSession = session;
            });
            break;
        }
        // Drops the calls made while arranging, so the trace begins with what the token causes.
        clearTrace();
    }
    void clearTrace() { rig.hooks.calls.clear(); }
    // What the router asked of the output outside the store, in order.
    std::vector<std::string> trace() const {
        // Keeps just the one call the cases care about. An empty trace therefore means that no
        // cancel was asked for, not that the hooks were left untouched.
        std::vector<std::string> out;
        for (const auto& call : rig.hooks.calls)
            if (call == "cancelOutputPreparation") out.push_back(call);
        return out;
    }
    // Counts steps, not photos: rejecting a whole page is one step. The cases use it to tell a
    // recorded decision (1) from one that is merely staged or ignored (0).
    std::size_t undoSteps() const { return history().undoHistory.size(); }
    // Opens a project of one group of twelve JPEGs, all on its page (the
    // loupe on a second display leaves room for twelve), in batch mode.
    void showTwelveShots() {
        ProjectRecord project = rig.makeProject("twelve", 0);
        addGroup(project, GroupShots(12, ShotFiles{"jpg"}), "十二");
        rig.open(project);
        // The loupe output and its destination are set before the group is selected, so that the
        // page is put together with room for all twelve shots.
        rig.hooks.loupeOutput = true;
        rig.editWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::secondaryDisplay; });
        rig.store.navigation().select(project.groups.front().id);
        // The batch page was arranged on the project that was open before, so the mode is set
        // again for this one.
        AppStoreTestAccess::setViewBatchMode(rig.store.core(), true);
    }
};

struct TokenCase {
    // Becomes the last part of the GoogleTest name, so it must be unique within the table and made
    // of letters and digits, without spaces or hyphens.
    std::string name;
    Page page;
    std::string token;
    std::function<void(RoutingFixture&)> arrange;  // after the page is set up; may be empty
    // An empty list is an expectation too: the token must not have asked to cancel the output
    // preparation.
    std::vector<std::string> trace;  // what the output was asked, in order; {"*"}: left to `check`
    std::function<void(RoutingFixture&)> check;    // further expectations; may be empty
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TokenCase& c) { return out << c.name; }

// The table is built when the parameterised tests are registered, long before a case runs. Its
// lambdas outlive this function, so helpers such as firstShown are captured by value; a reference
// to a local would dangle.
std::vector<TokenCase> tokenCases() {
    using F = RoutingFixture;
    const auto noUndoStep = [](F& f) { EXPECT_EQ(f.undoSteps(), 0u); };
    // Reads the photo in the first slot of the current presentation, so it needs a page with at
    // least one slot.
    const auto firstShown = [](F& f) { return f.rig.store.core().presentation().presentation.slots.front().assetID; };
    // Builds a check for the single-photo decisions. It looks up the first shown photo after the
    // token has run, which relies on the decision leaving that photo in the first slot. It also
    // demands exactly one undo step, so a case whose arrangement makes a decision has to clear the
    // history first.
    const auto reviewOfFirstShown = [firstShown](ReviewState state) {
        return [firstShown, state](F& f) {
            const platform::Uuid id = firstShown(f);
            for (const auto& a : f.project().assets)
                if (a.id == id) EXPECT_EQ(a.review, state);
            EXPECT_EQ(f.undoSteps(), 1u);
        };
    };
    std::vector<TokenCase> cases = {
        // Tokens that act alike on every page.
        {"undoWithNothingToTakeBackSaysSo", Page::instant, "z", {}, {},
         [](F& f) { EXPECT_EQ(f.activity(), "取り消せる操作はありません"); }},
        {"redoWithNothingToRedoSaysSo", Page::instant, "redo", {}, {},
         [](F& f) { EXPECT_EQ(f.activity(), "やり直せる操作はありません"); }},
        {"infoCyclesTheOverlay", Page::instant, "i", {}, {},
         [](F& f) { EXPECT_EQ(f.rig.store.display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::number); }},
        {"fitZoomsToFitAndResetsMagnification", Page::instant, "fit",
         [](F& f) {
             // Both values start away from their targets, so the check sees the zoom return to fit
             // and the magnification go from 3.0 to 1.0 as two separate resets.
             f.rig.store.display().updateSettings([](ProjectSettings& s) {
                 s.zoom = ZoomLevel::two;
                 s.magnification = 3.0;
             });
         },
         {},
         [](F& f) {
             EXPECT_EQ(f.rig.store.core().displaySettings().zoom, ZoomLevel::fit);
             EXPECT_EQ(f.rig.store.core().displaySettings().magnification, 1.0);
         }},
        {"lTogglesTheLoupeAndForgetsTheDrawnMarks", Page::instant, "l",
         [](F& f) {
             // Puts one mark into the drawn set; if it were empty from the start, finding it empty
             // afterwards would prove nothing.
             f.rig.store.core().inspectionCoordinator().markDrawn(platform::Uuid::random(), platform::Uuid::random());
         },
         {},
         [](F& f) {
             // One toggle must end in off, so the case relies on the loupe being on when the
             // fixture starts.
             EXPECT_FALSE(f.rig.store.core().displaySettings().loupeEnabled);
             EXPECT_TRUE(f.rig.store.core().inspectionCoordinator().drawn.empty());
         }},
        {"spaceStepsThroughTheZoomCycle", Page::instant, "space",
         [](F& f) {
             // With the cycle 0.5, 1, 4 and the magnification at 1.0, a single step has to land on
             // 4.0.
             f.rig.store.display().setLoupeZoomCycle({0.5, 1, 4});
             f.rig.store.display().commitMagnification(1.0);
         },
         {},
         [](F& f) { EXPECT_EQ(f.rig.store.core().displaySettings().magnification, 4.0); }},
        {"decisionModeSwitchesToExplicit", Page::instant, "decision-mode", {}, {},
         [](F& f) { EXPECT_TRUE(f.rig.store.core().view().viewExplicitBatchMode); }},
        {"escapeLeavesFocusMode", Page::instant, "escape", [](F& f) { f.rig.store.commands().setFocusMode(true); }, {},
         [](F& f) { EXPECT_FALSE(f.rig.store.commands().state().focusMode); }},
        {"escapeCancelsOnlyTheOutputPreparation", Page::explicitMode, "escape",
         [](F& f) {
             // Everything escape can act on is present at once: focus mode, a staged keep and a
             // running preparation. The preparation must win and the other two must survive.
             f.rig.store.commands().setFocusMode(true);
             AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), {f.id(2)});
             f.rig.hooks.preparingOutput = true;
         },
         {"cancelOutputPreparation"},
         [](F& f) {
             EXPECT_TRUE(f.rig.store.commands().state().focusMode);
             EXPECT_EQ(f.rig.store.core().view().viewPendingKeepIDs, f.ids({2})) << "staged decisions stay";
         }},
        {"escapeCancelsStagedDecisionsBeforeFocusMode", Page::explicitMode, "escape",
         [](F& f) {
             // The same arrangement without a preparation: now the staged keep is next in line and
             // focus mode still stays. Leaving focus mode comes last.
             f.rig.store.commands().setFocusMode(true);
             AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), {f.id(2)});
         },
         {},
         [](F& f) {
             EXPECT_TRUE(f.rig.store.core().view().viewPendingKeepIDs.empty());
             EXPECT_TRUE(f.rig.store.commands().state().focusMode);
         }},
        {"unknownTokenDoesNothing", Page::instant, "Pick", {}, {}, noUndoStep},

        // The comparison page.
        {"numberChoosesAtOnce", Page::instant, "1", {}, {},
         [](F& f) {
             // Choosing photo 1 decides the whole page in one undo step; photo 2 stands for the
             // shots that were not chosen.
             EXPECT_EQ(f.undoSteps(), 1u);
             EXPECT_EQ(f.asset(2).review, ReviewState::reject) << "the page's other shots are rejected";
         }},
        {"zeroRejectsThePageAtOnce", Page::instant, "0", {}, {},
         [](F& f) {
             EXPECT_EQ(f.undoSteps(), 1u);
             EXPECT_EQ(f.asset(2).review, ReviewState::reject);
             EXPECT_EQ(f.asset(4).review, ReviewState::reject);
         }},
        {"numberTogglesThePendingKeepInBatchMode", Page::batch, "3", {}, {},
         [](F& f) {
             // In batch mode the number changes only the view's pending set, so the history stays
             // empty until enter commits it. Pressing it again removes the photo: from pending 3
             // and 4, the token 3 leaves 4.
             EXPECT_EQ(f.rig.store.core().view().viewPendingKeepIDs, f.ids({3}));
             EXPECT_EQ(f.undoSteps(), 0u);
         }},
        {"numberAgainTakesThePendingKeepBack", Page::batch, "3",
         [](F& f) { AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), {f.id(3), f.id(4)}); }, {},
         [](F& f) { EXPECT_EQ(f.rig.store.core().view().viewPendingKeepIDs, f.ids({4})); }},
        {"twelveReachesIndexEleven", Page::batch, "12", [](F& f) { f.showTwelveShots(); }, {},
         [](F& f) {
             const auto& shown = f.rig.store.core().view().selectedAssetIDs;
             // Stops the check here if the page is shorter, since shown[11] below would read past
             // the end. Tokens count from 1 and the list from 0, so 12 means index 11.
             ASSERT_EQ(shown.size(), 12u);
             EXPECT_EQ(f.rig.store.core().view().viewPendingKeepIDs, (std::set<platform::Uuid>{shown[11]}));
         }},
        {"numberPastThePageDoesNothing", Page::batch, "12", {}, {},
         [](F& f) { EXPECT_TRUE(f.rig.store.core().view().viewPendingKeepIDs.empty()); }},
        {"signedNumberIsAnInteger", Page::batch, "+2", {}, {},
         [](F& f) { EXPECT_EQ(f.rig.store.core().view().viewPendingKeepIDs, f.ids({2})); }},
        {"zeroReservesRejectAllInBatchMode", Page::batch, "0",
         [](F& f) { AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), {f.id(2)}); }, {},
         [](F& f) {
             // The earlier pending keep of photo 2 is dropped when the whole page is marked for
             // rejection; the two reservations do not stand side by side.
             EXPECT_TRUE(f.rig.store.core().view().viewPendingRejectAll);
             EXPECT_TRUE(f.rig.store.core().view().viewPendingKeepIDs.empty());
             EXPECT_EQ(f.undoSteps(), 0u);
         }},
        {"numberInExplicitModeStagesAKeep", Page::explicitMode, "2", {}, {},
         [](F& f) {
             // Explicit mode stages into a draft of keeps and rejects. Nothing reaches the project
             // yet, hence no undo step.
             EXPECT_EQ(f.rig.store.staged().explicitDraft().keeps, f.ids({2}));
             EXPECT_EQ(f.undoSteps(), 0u);
         }},
        {"zeroStagesRejectsInExplicitMode", Page::explicitMode, "0", {}, {},
         [](F& f) {
             // Unlike batch mode, which raises one flag for the page, explicit mode lists each of
             // the four shown photos as a staged reject.
             EXPECT_EQ(f.rig.store.staged().explicitDraft().rejects, f.ids({1, 2, 3, 4}));
             EXPECT_EQ(f.undoSteps(), 0u);
         }},
        {"enterFinishesTheGroupOutsideBatchMode", Page::instant, "enter", {}, {},
         [](F& f) {
             // Outside batch mode nothing is pending, so enter acts on the group directly, and all
             // its changes count as one undo step.
             EXPECT_EQ(f.undoSteps(), 1u);
             EXPECT_EQ(f.asset(3).review, ReviewState::reject) << "the unreviewed shown photos become rejects";
         }},
        {"enterInBatchModeWhileTypingDoesNothing", Page::batch, "enter",
         [](F& f) {
             // A keep is pending, so enter would have something to commit; only the text field
             // being edited holds it back, and the pending keep must still be there afterwards.
             AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), {f.id(2)});
             f.rig.hooks.editingText = true;
         },
         {},
         [](F& f) {
             EXPECT_EQ(f.undoSteps(), 0u);
             EXPECT_EQ(f.rig.store.core().view().viewPendingKeepIDs, f.ids({2}));
         }},
        {"enterCommitsTheBatch", Page::batch, "enter",
         [](F& f) { AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), {f.id(2)}); },
         {},
         [](F& f) {
             EXPECT_EQ(f.undoSteps(), 1u);
             EXPECT_EQ(f.asset(2).review, ReviewState::keep);
         }},
        {"pickKeeps", Page::instant, "pick", {}, {}, reviewOfFirstShown(ReviewState::keep)},
        {"pAliasKeeps", Page::instant, "p", {}, {}, reviewOfFirstShown(ReviewState::keep)},
        {"kAliasKeeps", Page::instant, "k", {}, {}, reviewOfFirstShown(ReviewState::keep)},
        {"rejectRejects", Page::instant, "reject", {}, {}, reviewOfFirstShown(ReviewState::reject)},
        {"xAliasRejects", Page::instant, "x", {}, {}, reviewOfFirstShown(ReviewState::reject)},
        {"holdHolds", Page::instant, "hold", {}, {}, reviewOfFirstShown(ReviewState::hold)},
        {"hAliasHolds", Page::instant, "h", {}, {}, reviewOfFirstShown(ReviewState::hold)},
        {"unreviewedResets", Page::instant, "u",
         [](F& f) {
             // Gives the token a decision to take back. That keep leaves an undo step of its own,
             // so the history is cleared next and the single step counted by the check belongs to
             // the reset.
             f.rig.store.decisions().keyboardReview(ReviewState::keep);
             f.rig.editHistory([](ProjectV12Record& r) { r.undoHistory.clear(); });
         },
         {}, reviewOfFirstShown(ReviewState::unreviewed)},
        {"pickStagesInExplicitMode", Page::explicitMode, "pick", {}, {},
         [firstShown](F& f) {
             EXPECT_EQ(f.rig.store.staged().explicitDraft().keeps, (std::set<platform::Uuid>{firstShown(f)}));
             EXPECT_EQ(f.undoSteps(), 0u);
         }},
        {"leftMovesToTheNeighbouringGroup", Page::instant, "left",
         [](F& f) { f.rig.store.navigation().select(f.group(1).id); }, {},
         [](F& f) { EXPECT_EQ(f.rig.store.core().view().selectedGroupID, f.group(0).id); }},
        {"rightGoesToFaceModeNotToTheNextGroup", Page::instant, "right",
         [](F& f) { f.rig.store.core().setViewFaceMode(true); }, {},
         [](F& f) { EXPECT_EQ(f.rig.store.core().view().selectedGroupID, f.group(0).id); }},
        {"previousPage", Page::instant, "previous", [](F& f) { f.rig.store.navigation().select(f.group(1).id); }, {},
         [](F& f) {
             // Groups are numbered from 0 and photos from 1: group 0 shows photos 1 to 4, group 1
             // shows photos 5 and 6. Both the group and its photos are compared, so a changed
             // selection with an old page would fail.
             EXPECT_EQ(f.rig.store.core().view().selectedGroupID, f.group(0).id);
             EXPECT_EQ(f.rig.store.core().view().selectedAssetIDs, f.list({1, 2, 3, 4}));
         }},
        {"nextPage", Page::instant, "next", {}, {},
         [](F& f) {
             EXPECT_EQ(f.rig.store.core().view().selectedGroupID, f.group(1).id);
             EXPECT_EQ(f.rig.store.core().view().selectedAssetIDs, f.list({5, 6}));
         }},
        {"previousOnTheFirstPageSaysItIsTheEnd", Page::instant, "previous", {}, {},
         [](F& f) {
             EXPECT_EQ(f.rig.store.core().view().selectedGroupID, f.group(0).id);
             // rfind with position 0 can match only at the very start, so this tests for a prefix
             // and leaves the rest of the message open.
             EXPECT_EQ(f.activity().rfind("表示の終端です。", 0), 0u) << f.activity();
         }},
        {"loupeLockFreezesTheLivePoint", Page::instant, "loupe-lock",
         [](F& f) { f.rig.store.loupe().liveLoupe().setPoint(NormalizedPoint{0.25, 0.75}); }, {},
         [](F& f) {
             // Locking copies the live point into the display settings, which is what keeps it in
             // place once the pointer moves on.
             EXPECT_TRUE(f.rig.store.core().displaySettings().loupeLocked);
             EXPECT_EQ(f.rig.store.core().displaySettings().loupePoint, (NormalizedPoint{0.25, 0.75}));
         }},
        {"loupeLockWithoutALivePointKeepsNoPoint", Page::instant, "loupe-lock",
         [](F& f) {
             // Plants an old saved point. Locking with no live point must clear it, or the loupe
             // would freeze at 0.1, 0.1, a place nobody is pointing at.
             f.rig.store.display().updateSettings([](ProjectSettings& s) { s.loupePoint = NormalizedPoint{0.1, 0.1}; });
         },
         {},
         [](F& f) {
             EXPECT_TRUE(f.rig.store.core().displaySettings().loupeLocked);
             EXPECT_FALSE(f.rig.store.core().displaySettings().loupePoint);
         }},

        // The single-shot check without a page: the page's tokens do nothing
        // (its pages' tokens are in InspectionTokenRouting below).
        {"inspectionWithoutBatchIgnoresPageTokens", Page::inspectionWithoutBatch, "0", {}, {}, noUndoStep},
        {"inspectionWithoutBatchIgnoresEnter", Page::inspectionWithoutBatch, "enter", {}, {}, noUndoStep},
        {"inspectionWithoutBatchStillCyclesTheOverlay", Page::inspectionWithoutBatch, "i", {}, {},
         [](F& f) { EXPECT_EQ(f.rig.store.display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::number); }},
        {"inspectionWithoutBatchStillCyclesTheMagnification", Page::inspectionWithoutBatch, "space",
         [](F& f) { f.rig.store.display().commitMagnification(4.0); }, {},
         [](F& f) { EXPECT_EQ(f.rig.store.core().displaySettings().magnification, 0.25) << "round to the smallest"; }},
    };
    return cases;
}

class TokenRouting : public ::testing::TestWithParam<TokenCase> {};

// Runs one row of the table on a fresh store, so rows cannot affect each other and may stand in
// any order.
TEST_P(TokenRouting, ReachesItsOperation) {
    const TokenCase& c = GetParam();
    RoutingFixture f;
    f.arrangePage(c.page);
    if (c.arrange) c.arrange(f);
    // Cleared a second time because the case's own arrangement may have reached the hooks as well.
    f.clearTrace();
    f.rig.store.commands().workflowCommand(c.token);
    if (c.trace != std::vector<std::string>{"*"}) EXPECT_EQ(f.trace(), c.trace);
    if (c.check) c.check(f);
}

// The name generator makes results readable and easy to filter, as in
// AppStoreCommands/TokenRouting.ReachesItsOperation/numberChoosesAtOnce.
INSTANTIATE_TEST_SUITE_P(AppStoreCommands, TokenRouting, ::testing::ValuesIn(tokenCases()),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

// What keeps every token from acting, and the one token that acts through it.
struct GuardCase {
    std::string name;
    // Puts the guard up on a store that is otherwise ready to act. It runs after focus mode is
    // switched on, just before the token.
    std::function<void(RoutingFixture&)> hold;
};
std::ostream& operator<<(std::ostream& out, const GuardCase& c) { return out << c.name; }

class CommandGuards : public ::testing::TestWithParam<GuardCase> {};

// Tries each token under the given guard with a new fixture every time, so that one token getting
// through cannot disturb the next. Ten guards and seven tokens make seventy stores.
TEST_P(CommandGuards, NoTokenActs) {
    for (const char* token : {"pick", "0", "next", "space", "z", "decision-mode", "escape"}) {
        RoutingFixture f;
        // Gives escape something to leave; with focus mode off, a guard that let escape through
        // would go unnoticed.
        f.rig.store.commands().setFocusMode(true);
        GetParam().hold(f);
        f.clearTrace();
        f.rig.store.commands().workflowCommand(token);
        // The checks are the same for every token, and each catches its own kind of leak: the undo
        // count shows a decision by pick or 0, the explicit flag shows decision-mode, and focus
        // mode shows escape. The token is added to the message because the loop hides which one
        // failed.
        EXPECT_EQ(f.trace(), std::vector<std::string>{}) << token;
        EXPECT_EQ(f.undoSteps(), 0u) << token;
        EXPECT_FALSE(f.rig.store.core().view().viewExplicitBatchMode) << token;
        EXPECT_TRUE(f.rig.store.commands().state().focusMode) << token;
    }
}

// The modal window is reported by a hook, while the rest is state held in the store: sheets in the
// commands, boards in navigation and opening, and the busy flag in the core. A new sheet or board
// that should hold the keys needs a row here.
INSTANTIATE_TEST_SUITE_P(
    AppStoreCommands, CommandGuards,
    ::testing::Values(GuardCase{"modalWindow", [](RoutingFixture& f) { f.rig.hooks.modalOrSheet = true; }},
                      GuardCase{"settings", [](RoutingFixture& f) { f.rig.store.commands().setShowingSettings(true); }},
                      GuardCase{"helpCenter",
                                [](RoutingFixture& f) { f.rig.store.commands().setShowingHelpCenter(true); }},
                      GuardCase{"lightroomSettings",
                                [](RoutingFixture& f) { f.rig.store.commands().setShowingLightroomSettings(true); }},
                      GuardCase{"saveHealth",
                                [](RoutingFixture& f) { f.rig.store.commands().setShowingSaveHealth(true); }},
                      GuardCase{"reviewGuide",
                                [](RoutingFixture& f) { f.rig.store.commands().setShowingReviewGuide(true); }},
                      GuardCase{"finishCheck",
                                [](RoutingFixture& f) { f.rig.store.navigation().setShowingFinishCheck(true); }},
                      GuardCase{"overviewBoard",
                                [](RoutingFixture& f) { f.rig.store.navigation().setShowingOverviewBoard(true); }},
                      GuardCase{"startBoard",
                                [](RoutingFixture& f) { f.rig.store.opening().setShowingStartBoard(true); }},
                      GuardCase{"fileOperation", [](RoutingFixture& f) { f.rig.store.core().setStorageBusy(true); }}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

TEST(AppStoreCommandsEscape, ASecondEscapeLeavesFocusModeAfterTheDraftIsCancelled) {
    RoutingFixture f;
    f.arrangePage(Page::explicitMode);
    f.rig.store.commands().setFocusMode(true);
    // Stages a reject where the table's escape cases stage a keep, so both halves of the draft are
    // shown to be cancelled by the first press.
    AppStoreTestAccess::setViewPendingRejectIDs(f.rig.store.core(), {f.id(3)});
    f.rig.store.commands().workflowCommand("escape");
    EXPECT_TRUE(f.rig.store.commands().state().focusMode);
    EXPECT_TRUE(f.rig.store.core().view().viewPendingRejectIDs.empty());
    f.rig.store.commands().workflowCommand("escape");
    EXPECT_FALSE(f.rig.store.commands().state().focusMode);
}

// --- The keyboard entry -------------------------------------------------------------

class KeyboardEntry : public ::testing::Test {
protected:
    void SetUp() override { f.clearTrace(); }
    // GoogleTest constructs the test class anew for each test, so the store, its clock stamp and
    // the last outcome never carry over.
    RoutingFixture f;
    AppStore& store() { return f.rig.store; }
};

// The value before any key has arrived. A menu item chosen with the mouse leaves it in place as
// well.
TEST_F(KeyboardEntry, StartsWithoutAnOutcome) { EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(),
                                                          "not_received"); }

// A false result tells the caller to pass the key on. The key is half a second older than the
// page, so it is refused; the same key half a second younger than the page is accepted and runs at
// once.
TEST_F(KeyboardEntry, AKeyPressedBeforeThePageAppearedIsPassedOnAndNeverRunLater) {
    const double shown = store().core().presentationStamp();
    // The comparison needs a real stamp for the page; a time of 0 has a meaning of its own for an
    // event and is never treated as stale.
    ASSERT_GT(shown, 0);
    EXPECT_FALSE(store().commands().workflowKeyboardCommand("i", WorkflowKeyEvent{shown - 0.5, true}));
    EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(), "stale_event_passed_through");
    EXPECT_EQ(store().display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::off);
    // Drains the loop, so a command that had been put off instead of dropped would show up in the
    // overlay now.
    f.rig.loop.runUntilIdle();
    EXPECT_EQ(store().display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::off) << "nothing was queued";

    EXPECT_TRUE(store().commands().workflowKeyboardCommand("i", WorkflowKeyEvent{shown + 0.5, true}));
    EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(), "accepted");
    EXPECT_EQ(store().display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::number);
}

TEST_F(KeyboardEntry, APageShownAfterTheKeyMakesItStale) {
    // Just after the current page appeared, so the key is still fresh at this point. Only the page
    // shown below makes it stale.
    const double pressed = store().core().presentationStamp() + 1e-6;
    // Lets the clock move well past the microsecond added above; otherwise the new stamp might not
    // be later than the key.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    store().core().presentationChanged(true);
    ASSERT_GT(store().core().presentationStamp(), pressed);
    const auto shownGroup = store().core().view().selectedGroupID;
    EXPECT_FALSE(store().commands().workflowKeyboardCommand("next", WorkflowKeyEvent{pressed, true}));
    EXPECT_EQ(store().core().view().selectedGroupID, shownGroup) << "the page did not move";
}

TEST_F(KeyboardEntry, AnEventWithoutATimeIsNeverStale) {
    // Stamps a page right now, so a time of 0 is certainly older than it. The key is accepted all
    // the same, because 0 means that no time is known.
    store().core().presentationChanged(true);
    EXPECT_TRUE(store().commands().workflowKeyboardCommand("i", WorkflowKeyEvent{0, true}));
    EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(), "accepted");
}

TEST_F(KeyboardEntry, TheGuardAndTheWorkspaceBlockAndRecordWhy) {
    // The second value of the event is the guard's answer, and false blocks the key by itself. The
    // time is 0, so staleness cannot be the reason.
    EXPECT_FALSE(store().commands().workflowKeyboardCommand("i", WorkflowKeyEvent{0, false}));
    EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(), "blocked_by_focus_or_modal");
    // From here the event's own guard says true, which leaves the settings sheet as the only thing
    // that can block. Both causes record the same outcome.
    store().commands().setShowingSettings(true);
    EXPECT_FALSE(store().commands().workflowKeyboardCommand("i", WorkflowKeyEvent{0, true}))
        << "a sheet over the workspace holds its keys";
    EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(), "blocked_by_focus_or_modal");
    EXPECT_EQ(store().display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::off);
}

TEST_F(KeyboardEntry, AMenuItemChosenByItsKeyObeysTheKeyRules) {
    // With a key event present and no menu being tracked, the menu command counts as a key press.
    // The event's guard then blocks it and the outcome is recorded, as with a key sent directly.
    f.rig.hooks.keyDownEvent = WorkflowKeyEvent{0, false};
    store().commands().workflowMenuCommand("i");
    EXPECT_EQ(store().display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::off);
    EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(), "blocked_by_focus_or_modal");
}

TEST_F(KeyboardEntry, AMenuItemChosenWithTheMouseRunsWhileATextFieldHasFocus) {
    f.rig.hooks.editingText = true;
    // While the menu is being tracked, the pending key event is not taken as the cause of the
    // choice, so its false guard and the text field do not matter.
    f.rig.hooks.menuTracking = true;
    f.rig.hooks.keyDownEvent = WorkflowKeyEvent{0, false};  // the key that opened the menu, long handled
    store().commands().workflowMenuCommand("i");
    EXPECT_EQ(store().display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::number);
    // The keyboard outcome belongs to keys alone; a mouse choice runs without touching it.
    EXPECT_EQ(store().commands().lastWorkflowKeyboardOutcome(), "not_received");
    f.rig.hooks.keyDownEvent.reset();
    f.rig.hooks.menuTracking = false;
    // The key event and the tracking are gone, so this is a plain menu choice and the board is the
    // only obstacle. A second run would have cycled the overlay on from number, so an unchanged
    // value shows that nothing ran.
    store().navigation().setShowingOverviewBoard(true);
    store().commands().workflowMenuCommand("i");
    EXPECT_EQ(store().display().state().photoInfoOverlayMode,
              PhotoInfoOverlayMode::number) << "but not while a board is up";
}

TEST(AppStoreAvailability, HelpCentreOpensOnlyWithoutSettingsOrASheet) {
    RoutingFixture f;
    EXPECT_TRUE(f.rig.store.commands().canOpenHelpCenter());
    f.rig.store.navigation().setShowingOverviewBoard(true);
    EXPECT_TRUE(f.rig.store.commands().canOpenHelpCenter()) << "the boards do not count";
    // The same board blocks the workspace keys, so the two answers have to stay separate
    // conditions.
    EXPECT_FALSE(f.rig.store.commands().workspaceKeyboardAvailable());
    f.rig.store.commands().setShowingSettings(true);
    EXPECT_FALSE(f.rig.store.commands().canOpenHelpCenter()) << "settings, even before their sheet is attached";
    // Taken back first, so that the sheet reported by the hook is the only reason left for the
    // last refusal.
    f.rig.store.commands().setShowingSettings(false);
    f.rig.hooks.modalOrSheet = true;
    EXPECT_FALSE(f.rig.store.commands().canOpenHelpCenter());
}

TEST(AppStoreInspectionLock, LocksTheCentreThenUnlocksKeepingIt) {
    RoutingFixture f;
    const platform::Uuid shot = f.asset(5).shotID;
    f.rig.store.commands().lockInspection(shot);
    // A reference into the coordinator, not a copy, so the checks after the second call see its
    // result.
    const auto& positions = f.rig.store.core().inspectionCoordinator().positions;
    // Must stop here on failure, since the at calls below would throw for a missing shot.
    ASSERT_EQ(positions.count(shot), 1u);
    EXPECT_TRUE(positions.at(shot).locked);
    EXPECT_EQ(positions.at(shot).center, (NormalizedPoint{0.5, 0.5}));
    EXPECT_EQ(positions.at(shot).locationSource, "中央");
    EXPECT_EQ(positions.at(shot).fingerprint, f.rig.store.core().sourceFingerprint(f.asset(5)));
    // The same call toggles: the second one releases the lock but keeps the centre, so locking
    // again would not have to start from nothing.
    f.rig.store.commands().lockInspection(shot);
    EXPECT_FALSE(positions.at(shot).locked);
    EXPECT_EQ(positions.at(shot).center, (NormalizedPoint{0.5, 0.5}));
    EXPECT_FALSE(f.rig.store.core().workflow().positions.count(shot)) << "not saved at once";
    // Moves the rig's loop forward by the save delay instead of waiting for real. Until then the
    // position lives only in the coordinator; afterwards the workflow record holds the latest
    // state, which is unlocked.
    f.rig.loop.advance(StoreCore::kInspectionDraftDelay);
    ASSERT_EQ(f.rig.store.core().workflow().positions.count(shot), 1u) << "the draft is saved shortly afterwards";
    EXPECT_FALSE(f.rig.store.core().workflow().positions.at(shot).locked);
}

TEST(AppStoreInspectionLock, AShotOutsideTheCatalogChangesNothing) {
    RoutingFixture f;
    // A random shot belongs to no asset, so no position may be created for it, not even an
    // unlocked one.
    f.rig.store.commands().lockInspection(platform::Uuid::random());
    EXPECT_TRUE(f.rig.store.core().inspectionCoordinator().positions.empty());
}

TEST(AppStoreInspectionDecisions, OverlappingSetsChangeNothing) {
    RoutingFixture f;
    const platform::Uuid shot = f.asset(5).shotID;
    const auto revision = f.project().revision;
    // The same shot is named in both sets, a contradiction with no right answer. The whole call is
    // refused: the revision stays the same and no undo step appears.
    f.rig.store.commands().applyInspectionDecisions({shot}, {shot}, "x");
    EXPECT_EQ(f.project().revision, revision);
    EXPECT_EQ(f.undoSteps(), 0u);
}

// --- The tokens on a page of the single-shot check, over its own slice ---------------

struct InspectionTokenCase {
    std::string name;
    std::string token;
    std::function<void(InspectionRig&)> arrange;  // after the check started on its first page; may be empty
    // Receives the session as it was after the arrangement and before the token, so it can compare
    // both sides. It must be set, because the test calls it without testing for empty.
    std::function<void(InspectionRig&, const InspectionSession& before)> check;
};
std::ostream& operator<<(std::ostream& out, const InspectionTokenCase& c) { return out << c.name; }

std::vector<InspectionTokenCase> inspectionTokenCases() {
    using R = InspectionRig;
    using S = InspectionSession;
    // Reads the page that is current at the time of the call and needs one to exist. After a token
    // that turns the page this would give the new page's shots, so such cases compare with the
    // earlier session instead.
    const auto page = [](R& r) { return r.currentBatch()->shotIDs; };
    // The token decides the check's targets (the focused shot here) as `state`, and nothing else.
    const auto decides = [page](ReviewState state) {
        // The focus is taken from the session before the token, so the right shot is checked even
        // if the focus moved afterwards. Every other shot on the page must still be unreviewed.
        return [page, state](R& r, const S& before) {
            for (const auto& shot : page(r))
                EXPECT_EQ(r.stateOf(shot), shot == *before.selectedShotID ? state : ReviewState::unreviewed);
        };
    };
    return {
        {"zeroRejectsThePage", "0", {},
         [page](R& r, const S&) {
             for (const auto& shot : page(r)) EXPECT_EQ(r.stateOf(shot), ReviewState::reject);
         }},
        {"numberTogglesTheShotsReject", "3", {},
         [page](R& r, const S&) {
             const auto shots = page(r);
             // The token 3 means index 2; the loop covers the whole page to show that no neighbour
             // was touched.
             for (std::size_t i = 0; i < shots.size(); ++i)
                 EXPECT_EQ(r.stateOf(shots[i]), i == 2 ? ReviewState::reject : ReviewState::unreviewed) << i;
         }},
        {"negativeNumberDoesNothing", "-1", {},
         [page](R& r, const S& before) {
             for (const auto& shot : page(r)) EXPECT_EQ(r.stateOf(shot), ReviewState::unreviewed);
             // Comparing the whole session also rules out a moved focus or a turned page, which
             // the review states alone would not show.
             EXPECT_EQ(r.session(), before);
         }},
        {"enterConfirmsAKeptPageAndMovesOn", "enter",
         [page](R& r) {
             // Keeps every shot of the page and draws it, so enter finds a page that is decided
             // and shown and can mark it completed and go on to the second.
             const auto shots = page(r);
             r.inspection().applyInspectionDecisions(std::set<platform::Uuid>(shots.begin(), shots.end()), {},
                                                     "採用");
             r.drawPage();
         },
         [](R& r, const S& before) {
             EXPECT_TRUE(r.session().batches[0].completed);
             EXPECT_EQ(r.session().currentBatchID, before.batches[1].id);
         }},
        {"pickKeepsTheFocusedShot", "k", {}, decides(ReviewState::keep)},
        {"rejectRejectsIt", "reject", {}, decides(ReviewState::reject)},
        {"holdHoldsIt", "h", {}, decides(ReviewState::hold)},
        {"unreviewedTakesItsDecisionBack", "unreviewed",
         [](R& r) { r.store().commands().workflowCommand("k"); }, decides(ReviewState::unreviewed)},
        {"rightMovesTheFocus", "right", {},
         [](R& r, const S& before) {
             const auto& shots = before.batches[0].shotIDs;
             EXPECT_EQ(*before.selectedShotID, shots[0]);
             EXPECT_EQ(r.session().selectedShotID, shots[1]);
         }},
        {"leftMovesTheFocusBack", "left", [](R& r) { r.inspection().moveInspectionFocus(2); },
         [](R& r, const S& before) { EXPECT_EQ(r.session().selectedShotID, before.batches[0].shotIDs[1]); }},
        {"nextShowsTheNextPage", "next", {},
         [](R& r, const S& before) { EXPECT_EQ(r.session().currentBatchID, before.batches[1].id); }},
        {"previousShowsThePageBefore", "previous", [](R& r) { r.inspection().moveInspectionPage(1); },
         [](R& r, const S& before) { EXPECT_EQ(r.session().currentBatchID, before.batches[0].id); }},
        {"loupeLockLocksTheFocusedShot", "loupe-lock", {},
         [](R& r, const S& before) {
             // During the check, loupe-lock fixes the position of the focused shot in the
             // coordinator, where on the comparison page it locks the loupe in the display
             // settings.
             const auto& positions = r.core().inspectionCoordinator().positions;
             ASSERT_EQ(positions.count(*before.selectedShotID), 1u);
             EXPECT_TRUE(positions.at(*before.selectedShotID).locked);
         }},
    };
}

class InspectionTokenRouting : public ::testing::TestWithParam<InspectionTokenCase> {};

// Starts a check, applies the case's arrangement, takes the snapshot and only then sends the
// token, so the snapshot separates the arrangement's effects from the token's.
TEST_P(InspectionTokenRouting, ReachesTheCheck) {
    const InspectionTokenCase& c = GetParam();
    InspectionRig r;
    // Ends the test if the check does not start, because the cases dereference its current page
    // and focused shot.
    ASSERT_TRUE(r.inspection().startInspection(true, std::nullopt));
    if (c.arrange) c.arrange(r);
    // Held by value, so the token cannot change it; a reference might follow the live session and
    // make before and after equal.
    const InspectionSession before = r.session();
    r.store().commands().workflowCommand(c.token);
    c.check(r, before);
}

INSTANTIATE_TEST_SUITE_P(AppStoreCommands, InspectionTokenRouting, ::testing::ValuesIn(inspectionTokenCases()),
                         [](const ::testing::TestParamInfo<InspectionTokenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin::testing
