// The workspace's key monitors over the store: which key events are taken
// and reach which operation, and which are passed on untouched.
#include "workspace/keys/WorkspaceKeyRouter.h"

#include "store/DecisionFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace selvarin::testing {
namespace {

using K = WorkspaceKeyCode;
namespace m = key_modifier;

// Sends key events through WorkspaceKeyRouter::keyDown over a real store and checks both its
// answer and what the store did. Each row of the table arranges a fixture of its own, sends one
// event with the fixture's context, compares whether the event was taken, and then inspects the
// store. A key that is passed on must return false and leave the store's decisions, focus mode and
// selection alone. Two further tests use a store without a project, where some keys are still
// taken although they change nothing.
WorkspaceKeyEvent key(K code, std::uint32_t modifiers = 0, std::string characters = {}) {
    return WorkspaceKeyEvent{code, modifiers, std::move(characters), false, 0};
}
// K::other leaves the character as the key's only identity, which is how the letter shortcuts, the
// digits and Ctrl+A are recognised.
WorkspaceKeyEvent typed(std::string characters, std::uint32_t modifiers = 0) {
    return key(K::other, modifiers, std::move(characters));
}

// A plain object, not a GoogleTest fixture: the test body creates one per row. Its members are
// public because the table's lambdas reach into them from outside.
class RouterFixture : public DecisionFixture {
public:
    // The router is built from the base class's rig, which C++ constructs before this member.
    WorkspaceKeyRouter router{rig.store.core(), rig.store.commands()};
    // Starts as a context that lets keys act. A row's arrange step changes it, and keyDown
    // receives it afterwards.
    WorkspaceInputContext context;
    std::size_t undoSteps() const { return history().undoHistory.size(); }
    // Reads the saved decision of the first photo on the page, going from the slot's asset ID to
    // the project's record. The page must have at least one slot. An ID without a record reads as
    // unreviewed, so a check for keep or reject would then fail.
    ReviewState firstShownReview() const {
        const platform::Uuid id = rig.store.core().presentation().presentation.slots.front().assetID;
        for (const auto& a : project().assets)
            if (a.id == id) return a.review;
        return ReviewState::unreviewed;
    }
};

struct RouterCase {
    std::string name;
    // Runs on the fixture before the key is sent; check runs on the same fixture after it.
    std::function<void(RouterFixture&)> arrange;
    WorkspaceKeyEvent event;
    bool taken;
    std::function<void(RouterFixture&)> check;
};
std::ostream& operator<<(std::ostream& out, const RouterCase& c) { return out << c.name; }

// The table is built when the suite is set up, before any fixture exists. The lambdas therefore
// take the fixture as an argument instead of capturing one.
std::vector<RouterCase> routerCases() {
    using F = RouterFixture;
    const auto nothing = [](F&) {};
    const auto kept = [](F& f) {
        EXPECT_EQ(f.firstShownReview(), ReviewState::keep);
        EXPECT_EQ(f.rig.store.commands().lastWorkflowKeyboardOutcome(), "accepted");
    };
    // The shared proof that a key had no effect: no undo step, focus mode off and no photo
    // selected. Rows that begin with focus mode on need a check of their own.
    const auto untouched = [](F& f) {
        EXPECT_EQ(f.undoSteps(), 0u);
        EXPECT_FALSE(f.rig.store.commands().state().focusMode);
        EXPECT_TRUE(f.rig.store.display().state().displayRotationSelection.empty());
    };
    const auto focusOn = [](F& f) { EXPECT_TRUE(f.rig.store.commands().state().focusMode); };
    // The letters and Tab are stricter than the workflow keys: Caps Lock alone makes the router
    // pass on P or Tab, though it does not stop Return in the guard's table. The two focus
    // shortcuts exclude each other, so choosing Alt+P frees Tab, and with Tab chosen Alt+P is
    // passed on.
    return {
        {"pickLetterKeeps", nothing, typed("p"), true, kept},
        {"secondPickLetterKeeps", nothing, typed("z"), true, kept},
        {"rejectLetter", nothing, typed("x"), true,
         [](F& f) { EXPECT_EQ(f.firstShownReview(), ReviewState::reject); }},
        {"letterWithoutADecisionIsPassedOn", nothing, typed("q"), false, untouched},
        {"chosenLetterKeeps",
         [](F& f) { f.rig.store.commands().setCullingShortcutText("q",
                                                                  CullingShortcutAction::pick); }, typed("q"), true,
                                                                  kept},
        {"capsLockStopsTheLetters", nothing, typed("P", m::kCapsLock), false, untouched},
        {"shiftStopsTheLetters", nothing, typed("P", m::kShift), false, untouched},
        {"ctrlLetterIsPassedOn", nothing, typed("p", m::kCommand), false, untouched},
        {"letterWhileTypingIsPassedOn", [](F& f) { f.context.firstResponder = KeyboardHolder::textInput; },
         typed("p"), false, untouched},
        {"returnFinishesThePage", nothing, key(K::returnKey), true,
         [](F& f) { EXPECT_EQ(f.undoSteps(), 1u); }},
        {"returnInATextFieldIsPassedOn", [](F& f) { f.context.firstResponder = KeyboardHolder::textInput; },
         key(K::returnKey), false,
         [](F& f) {
             EXPECT_EQ(f.undoSteps(), 0u);
             // The event is passed on, yet the workflow records why, so a refused key can be told
             // from one that never reached it.
             EXPECT_EQ(f.rig.store.commands().lastWorkflowKeyboardOutcome(), "blocked_by_focus_or_modal");
         }},
        {"escapeInATextFieldIsPassedOn",
         [](F& f) {
             // Focus mode is on before the key is sent, so the check can show that Escape in a
             // text field did not leave it.
             f.rig.store.commands().setFocusMode(true);
             f.context.firstResponder = KeyboardHolder::textInput;
         },
         key(K::escape), false, focusOn},
        {"escapeLeavesFocusMode", [](F& f) { f.rig.store.commands().setFocusMode(true); }, key(K::escape), true,
         [](F& f) { EXPECT_FALSE(f.rig.store.commands().state().focusMode); }},
        {"heldKeyActsOnce",
         [](F&) {}, WorkspaceKeyEvent{K::returnKey, 0, {}, true, 0}, false, untouched},
        {"menuOpenPassesEverything", [](F& f) { f.context.menuDepth = 1; }, typed("p"), false, untouched},
        {"sheetPassesEverything", [](F& f) { f.context.modalOrSheet = true; }, key(K::tab), false, untouched},
        {"stalePressIsPassedOn", nothing, WorkspaceKeyEvent{K::returnKey, 0, {}, false, 1e-6}, false,
         [](F& f) {
             EXPECT_EQ(f.undoSteps(), 0u);
             // The event's time of 1e-6 lies far behind the present and counts as stale. A time of
             // 0, which the other rows use, means no time is known and is not held against the
             // event: the same Return with 0 finishes the page.
             EXPECT_EQ(f.rig.store.commands().lastWorkflowKeyboardOutcome(), "stale_event_passed_through");
         }},
        {"tabTogglesFocusMode", nothing, key(K::tab), true, focusOn},
        {"altPIsPassedOnWithTheTabShortcut", nothing, typed("p", m::kOption), false, untouched},
        {"altPTogglesFocusModeWhenChosen",
         [](F& f) { f.rig.store.commands().setFocusShortcut(FocusModeShortcut::optionP); }, typed("p",
                 m::kOption), true,
         focusOn},
        {"tabIsPassedOnWithTheAltPShortcut",
         [](F& f) { f.rig.store.commands().setFocusShortcut(FocusModeShortcut::optionP); }, key(K::tab), false,
         untouched},
        {"capsLockStopsTab", nothing, key(K::tab, m::kCapsLock), false, untouched},
        {"focusShortcutDuringTheFinishCheckIsPassedOn",
         [](F& f) { f.rig.store.navigation().setShowingFinishCheck(true); },
         key(K::tab), false, untouched},
        {"ctrlASelectsThePhotosOnScreen", nothing, typed("a", m::kCommand), true,
         [](F& f) {
             const auto& slots = f.rig.store.core().presentation().presentation.slots;
             EXPECT_EQ(f.rig.store.display().state().displayRotationSelection.size(), slots.size());
             // The first photo on screen becomes the anchor, not the last one added.
             EXPECT_EQ(f.rig.store.display().state().displayRotationSelectionAnchorAssetID, slots.front().assetID);
             EXPECT_EQ(f.activity(), "表示中の" + std::to_string(slots.size()) +
                                         "枚を選択しました。Ctrl+クリックで個別に外せます");
         }},
        {"ctrlAInATextFieldSelectsItsText", [](F& f) { f.context.firstResponder = KeyboardHolder::textInput; },
         typed("a", m::kCommand), false, untouched},
        {"ctrlAOnAnInspectionPageSelectsItsShots",
         [](F& f) {
             // Puts one inspection page in place by hand, holding the shot of photo 9. The session
             // must name that page as its current one, or there would be no page to select from.
             f.rig.editWorkflow([&](FocusWorkflowRecord& w) {
                 w.singletonReview = true;
                 InspectionSession session;
                 session.batches = {InspectionBatch{platform::Uuid::random(), {f.asset(9).shotID}, false, {}}};
                 session.currentBatchID = session.batches[0].id;
                 w.inspectionSession = session;
             });
         },
         typed("a", m::kCommand), true,
         [](F& f) {
             EXPECT_EQ(f.rig.store.inspection().state().inspectionSelectedShotIDs,
                       std::set<platform::Uuid>{f.asset(9).shotID});
             // Shots on an inspection page and photos turned on screen are two separate
             // selections. Ctrl+A fills the one that belongs to the page shown and leaves the
             // other empty.
             EXPECT_TRUE(f.rig.store.display().state().displayRotationSelection.empty());
         }},
        {"ctrlShiftAIsPassedOn", nothing, typed("a", m::kCommand | m::kShift), false, untouched},
        {"digitChoosesAtOnce", nothing, typed("2"), true, [](F& f) { EXPECT_EQ(f.undoSteps(), 1u); }},
        {"ctrlRightShowsTheNextPage", nothing, key(K::rightArrow, m::kCommand), true,
         [](F& f) {
             // The next page brings its own group and its own chosen photos, here 5 and 6, so both
             // are compared.
             EXPECT_EQ(f.rig.store.core().view().selectedGroupID, f.group(1).id);
             EXPECT_EQ(f.rig.store.core().view().selectedAssetIDs, f.list({5, 6}));
         }},
    };
}

class KeyRouting : public ::testing::TestWithParam<RouterCase> {};

// The order matters: arrange must finish before the key is sent, since it sets the context and the
// store's state. EXPECT lets the row's check run even when the answer was wrong, so one failure
// shows both.
TEST_P(KeyRouting, TakesOrPassesTheKey) {
    const RouterCase& c = GetParam();
    RouterFixture f;
    c.arrange(f);
    EXPECT_EQ(f.router.keyDown(c.event, f.context), c.taken);
    c.check(f);
}

INSTANTIATE_TEST_SUITE_P(WorkspaceKeys, KeyRouting, ::testing::ValuesIn(routerCases()),
                         [](const ::testing::TestParamInfo<RouterCase>& info) { return info.param.name; });

// The five keys all have a workflow token, so it is the lack of a project that makes the router
// pass them on. Tab takes another way and is still consumed, although focus mode stays off.
TEST(WorkspaceKeysWithoutProject, WorkflowKeysArePassedOnUntouched) {
    StoreRig rig;
    WorkspaceKeyRouter router{rig.store.core(), rig.store.commands()};
    for (const auto& event : {key(K::returnKey), key(K::escape), key(K::space), key(K::leftArrow), typed("3")})
        EXPECT_FALSE(router.keyDown(event, {}));
    EXPECT_EQ(rig.store.commands().lastWorkflowKeyboardOutcome(), "not_received");
    EXPECT_TRUE(router.keyDown(key(K::tab), {})) << "the focus shortcut is taken";
    EXPECT_FALSE(rig.store.commands().state().focusMode) << "but focus mode needs a project";
}

TEST(WorkspaceKeysSelectAll, NothingOnScreenLeavesTheStatusAlone) {
    StoreRig rig;
    WorkspaceKeyRouter router{rig.store.core(), rig.store.commands()};
    // A known text is put in the status first. With no photo on screen Ctrl+A is still taken, but
    // it must not replace that text with a message about zero photos.
    rig.store.core().setActivity("前の表示");
    EXPECT_TRUE(router.keyDown(typed("a", m::kCommand), {}));
    EXPECT_EQ(rig.store.core().save().activity, "前の表示");
    EXPECT_TRUE(rig.store.display().state().displayRotationSelection.empty());
}

}  // namespace
}  // namespace selvarin::testing
