// The workspace's key table and input guard: which key events give which
// command token, and when keys may act at all.
#include "workspace/keys/InputGuard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace selvarin {
namespace {

using K = WorkspaceKeyCode;
namespace m = key_modifier;

// Checks two independent questions about a key event: which command token it stands for, and
// whether keys may act at the moment. workspaceKey() is given just the event and answers with a
// token or nothing, while allows() is given an optional event and the state of the window. Both
// are run from tables whose rows carry a name, and that name becomes the test's name, so it must
// be unique and made of letters and digits. The last test covers allows() without an event.
struct KeyCase {
    std::string name;
    WorkspaceKeyEvent event;
    std::optional<std::string> token;
};
// GoogleTest prints the parameter of a failing row through this operator, so the report shows the
// row's name.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

// The event is a first press, not a repeat, with a time of 0. A test that needs a repeat sets the
// flag afterwards.
WorkspaceKeyEvent key(K code, std::uint32_t modifiers = 0, std::string characters = {}) {
    return WorkspaceKeyEvent{code, modifiers, std::move(characters), false, 0};
}
// The code is K::other, so the character is all that can identify the key. Space, Return and the
// arrows are tested by their code instead.
WorkspaceKeyEvent typed(std::string characters, std::uint32_t modifiers = 0) {
    return key(K::other, modifiers, std::move(characters));
}

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

// Both sides are optional, so a row with std::nullopt passes only when no token at all is given,
// not an empty one.
TEST_P(KeyTable, GivesItsToken) { EXPECT_EQ(InputGuard::workspaceKey(GetParam().event), GetParam().token); }

// Caps Lock and the keypad flag are ignored in these rows: Ctrl+Left with Caps Lock still gives
// "previous", and keypad 7 gives "7" like the main row. Shift, Option or Ctrl otherwise cancels
// the plain meaning, as Shift+1 and Ctrl+Return show, except where the combination has a token of
// its own, such as Shift+Space. Among the digits tried, 8 is a token and 9 is not.
INSTANTIATE_TEST_SUITE_P(
    InputGuardKeys, KeyTable,
    ::testing::Values(
        KeyCase{"ctrlLeftIsPrevious", key(K::leftArrow, m::kCommand), "previous"},
        KeyCase{"ctrlRightIsNext", key(K::rightArrow, m::kCommand), "next"},
        KeyCase{"ctrlShiftLeftIsNothing", key(K::leftArrow, m::kCommand | m::kShift), std::nullopt},
        KeyCase{"ctrlReturnIsNothing", key(K::returnKey, m::kCommand), std::nullopt},
        KeyCase{"shiftSpaceLocksTheLoupe", key(K::space, m::kShift), "loupe-lock"},
        KeyCase{"spaceAlone", key(K::space), "space"},
        KeyCase{"altSpaceIsNothing", key(K::space, m::kOption), std::nullopt},
        KeyCase{"returnIsEnter", key(K::returnKey), "enter"},
        KeyCase{"keypadEnterIsEnter", key(K::keypadEnter, m::kNumericPad), "enter"},
        KeyCase{"shiftReturnIsNothing", key(K::returnKey, m::kShift), std::nullopt},
        KeyCase{"escape", key(K::escape), "escape"},
        KeyCase{"left", key(K::leftArrow), "left"},
        KeyCase{"right", key(K::rightArrow), "right"},
        KeyCase{"keypadZero", key(K::keypadZero, m::kNumericPad, "0"), "0"},
        KeyCase{"mainRowZero", typed("0"), "0"},
        KeyCase{"keypadSeven", typed("7", m::kNumericPad), "7"},
        KeyCase{"eight", typed("8"), "8"},
        KeyCase{"nineIsNothing", typed("9"), std::nullopt},
        KeyCase{"shiftedDigitIsNothing", typed("1", m::kShift), std::nullopt},
        KeyCase{"letterIsNothingHere", typed("p"), std::nullopt},
        KeyCase{"tabIsNothingHere", key(K::tab), std::nullopt},
        KeyCase{"twoCharactersAreNothing", typed("12"), std::nullopt},
        KeyCase{"capsLockKeepsReturn", key(K::returnKey, m::kCapsLock), "enter"},
        KeyCase{"capsLockKeepsTheArrows", key(K::rightArrow, m::kCapsLock), "right"},
        KeyCase{"capsLockKeepsTheDigits", typed("3", m::kCapsLock), "3"},
        KeyCase{"capsLockKeepsCtrlLeft", key(K::leftArrow, m::kCommand | m::kCapsLock), "previous"},
        // A character test never sees the keys tested by their place.
        KeyCase{"spaceNeverReadAsItsCharacter", key(K::space, 0, " "), "space"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

struct GuardCase {
    std::string name;
    WorkspaceInputContext context;
    bool repeat = false;
    bool allows = true;
};
std::ostream& operator<<(std::ostream& out, const GuardCase& c) { return out << c.name; }

class Guard : public ::testing::TestWithParam<GuardCase> {};

// The key is Return in every row, a key that has a token, so a refusal comes from the repeat flag
// or the context and not from the key.
TEST_P(Guard, Decides) {
    WorkspaceKeyEvent event = key(K::returnKey);
    event.isRepeat = GetParam().repeat;
    EXPECT_EQ(InputGuard::allows(&event, GetParam().context), GetParam().allows);
}

// Starts from a default context, which by itself lets keys act, so that a row states just what
// differs from it. The generic lambdas fit because std::function fixes their argument as
// WorkspaceInputContext&.
WorkspaceInputContext with(std::function<void(WorkspaceInputContext&)> edit) {
    WorkspaceInputContext c;
    edit(c);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    InputGuardKeys, Guard,
    ::testing::Values(
        GuardCase{"plainWorkspace", {}, false, true},
        GuardCase{"otherControlHasFocus", with([](auto& c) { c.firstResponder = KeyboardHolder::other; }), false, true},
        GuardCase{"textInputHasFocus", with([](auto& c) { c.firstResponder = KeyboardHolder::textInput; }), false,
                  false},
        GuardCase{"repeat", {}, true, false},
        GuardCase{"menuOpen", with([](auto& c) { c.menuDepth = 1; }), false, false},
        GuardCase{"nestedMenus", with([](auto& c) { c.menuDepth = 3; }), false, false},
        GuardCase{"modalOrSheet", with([](auto& c) { c.modalOrSheet = true; }), false, false},
        GuardCase{"noApplication", with([](auto& c) {
                      // A sheet and a text field would each block the key in a running
                      // application. Both are set here to show that neither counts when there is
                      // none.
                      c.hasApplication = false;
                      c.modalOrSheet = true;
                      c.firstResponder = KeyboardHolder::textInput;
                  }),
                  false, true},
        GuardCase{"noApplicationRepeat", with([](auto& c) { c.hasApplication = false; }), true, false},
        GuardCase{"noApplicationMenuOpen", with([](auto& c) {
                      // An open menu is the exception: it blocks with or without an application,
                      // as a repeat does.
                      c.hasApplication = false;
                      c.menuDepth = 1;
                  }),
                  false, false}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

// A null event is a valid argument. There is no repeat flag to read then, so the answer rests on
// the context alone: a text field still blocks, and the absence of an application does not.
TEST(InputGuardKeys, WithoutAnEventOnlyTheWindowCounts) {
    EXPECT_TRUE(InputGuard::allows(nullptr, {}));
    EXPECT_FALSE(InputGuard::allows(nullptr, with([](auto& c) { c.firstResponder = KeyboardHolder::textInput; })));
    EXPECT_TRUE(InputGuard::allows(nullptr, with([](auto& c) { c.hasApplication = false; })));
}

}  // namespace
}  // namespace selvarin
