// The settings rows of the culling keys: what a row shows, what typing and
// committing do to the store's keys, the stored preference and the status
// line, how rows take keys from each other, and the focus-mode picker.
#include "workspace/settings/CullingShortcutEditorModel.h"

#include "platform/PreferenceStore.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin::testing {
namespace {

using Keys = std::vector<std::string>;
// The message inside a row, not the status line: a refused row leaves the status line as it was.
// The store's own refusal, checked in the last test, is worded differently and starts with the
// action's label.
constexpr const char* kRefused = "英字1文字ずつ、カンマや空白で区切ってください。元の設定は変更していません。";

class CullingShortcutRows : public ::testing::Test {
protected:
    // Each test gets its own rig, so every test begins with the default keys and no stored
    // preference carried over from another.
    StoreRig rig;
    AppStore& store() { return rig.store; }
    const std::string& activity() { return rig.store.core().save().activity; }
    // Reads the raw bytes under the preference key, past the store, so a test can tell what was
    // written from what the store merely holds in memory. None means that nothing is stored there.
    std::optional<std::string> storedPreference() {
        const auto data = rig.persistence.defaults->dataValue(CullingShortcutConfiguration::kPreferenceKey);
        if (!data) return std::nullopt;
        return std::string(data->begin(), data->end());
    }
};

TEST_F(CullingShortcutRows, aFreshInstallationShowsTheDefaultKeysInEveryRow) {
    const std::vector<std::pair<CullingShortcutAction, std::string>> expected{
        {CullingShortcutAction::pick, "P, Z"},
        {CullingShortcutAction::reject, "X"},
        {CullingShortcutAction::hold, "H"},
        {CullingShortcutAction::unreviewed, "U"}};
    // Has to hold before the loop, which indexes kOrder by the length of the expected list.
    ASSERT_EQ(CullingShortcutEditorModel::kOrder.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(CullingShortcutEditorModel::kOrder[i], expected[i].first) << "rows go pick, reject, hold, unreviewed";
        const CullingShortcutEditorModel row(store().commands(), expected[i].first);
        EXPECT_EQ(row.draft().text, expected[i].second);
        EXPECT_EQ(row.draft().baseline, expected[i].second);
        EXPECT_FALSE(row.draft().error);
        EXPECT_FALSE(row.focused());
    }
    EXPECT_EQ(CullingShortcutEditorModel(store().commands(), CullingShortcutAction::pick).accessibilityLabel(),
              "採用（Pick）のショートカット");
    // The hint joins keys with a slash, while the editable field shows the same keys with commas.
    // Both forms are upper case, although the configuration holds lower case letters.
    EXPECT_EQ(store().commands().cullingShortcutHint(CullingShortcutAction::pick), "P / Z");
    EXPECT_EQ(FocusShortcutPickerModel::chosen(store().commands()), FocusModeShortcut::tab);
    // The summary line names the pick and reject keys only; hold and unreviewed have no place in
    // it.
    EXPECT_EQ(CullingShortcutSectionTexts::keySummary(store().commands()),
              "1〜8：採否切替　0：表示中を全不採用　P / Z：採用　X：不採用　Ctrl+Z：Undo");
}

// How a row's text is committed.
enum class Commit { submit, blur, disappear };

// One commit and the whole state expected after it. The cases are filled in by position, so the
// order of the fields must match the lists below. The name also becomes part of the test's name,
// so it has to be unique and made of letters, digits or underscores.
struct TypingCase {
    const char* name;
    friend void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }
    CullingShortcutAction action;
    std::string typed;
    Commit commit;
    bool accepted;
    std::string fieldAfter;  // what the field shows after the commit
    // The keys of all four rows after the commit, in lower case and sorted. Listing every row
    // shows both a key taken from another row and a row that should have stayed untouched.
    Keys pick, reject, hold, unreviewed;
    std::optional<std::string> activity;  // none: the status line is left alone
};

class CullingShortcutTyping : public CullingShortcutRows, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(CullingShortcutTyping, aCommittedRowChangesExactlyWhatItSays) {
    const TypingCase& c = GetParam();
    // A known text in the status line shows whether the commit wrote to it: a case without an
    // expected message must still find this one.
    rig.store.core().setActivity("前の表示");
    const std::optional<std::string> before = storedPreference();
    CullingShortcutEditorModel row(store().commands(), c.action);
    // A row commits on the change from focused to not focused, so it must gain focus before the
    // edit.
    if (c.commit == Commit::blur) row.setFocused(true);
    row.edit(c.typed);
    EXPECT_EQ(row.draft().text, c.typed) << "typing shows what is typed";
    bool accepted = false;
    switch (c.commit) {
        case Commit::submit: accepted = row.submit(); break;
        // Losing focus and disappearing return no result, so acceptance is read from whether the
        // draft holds an error afterwards. Only submit reports it directly.
        case Commit::blur:
            row.setFocused(false);
            accepted = !row.draft().error;
            break;
        case Commit::disappear:
            row.disappear();
            accepted = !row.draft().error;
            break;
    }
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(row.draft().text, c.fieldAfter);
    // The error must be exactly the row's message after a refusal, and absent after an accepted
    // commit, even one that changes no key.
    EXPECT_EQ(row.draft().error, c.accepted ? std::nullopt : std::optional<std::string>(kRefused));
    const CullingShortcutConfiguration& keys = store().commands().cullingShortcuts();
    EXPECT_EQ(keys.pick, c.pick);
    EXPECT_EQ(keys.reject, c.reject);
    EXPECT_EQ(keys.hold, c.hold);
    EXPECT_EQ(keys.unreviewed, c.unreviewed);
    EXPECT_EQ(activity(), c.activity.value_or("前の表示"));
    // An expected status text doubles as the sign that something was stored. Accepted text that
    // names the keys already in force has none, and then the preference must be unchanged, just as
    // after a refusal.
    if (c.activity) {
        // The new keys are what the preference holds now.
        ASSERT_TRUE(storedPreference());
        // The stored bytes are parsed back and compared with the keys in force, so the test does
        // not depend on how the preference is written.
        EXPECT_EQ(CullingShortcutConfiguration::fromPreference(storedPreference()), keys);
    } else {
        EXPECT_EQ(storedPreference(), before) << "nothing is stored";
    }
}

const CullingShortcutAction pick = CullingShortcutAction::pick;
const CullingShortcutAction reject = CullingShortcutAction::reject;
const CullingShortcutAction hold = CullingShortcutAction::hold;

// Accepted text is split at separators, lower-cased, sorted and freed of repeats: "q, w/e" is
// stored as e, q, w and shown as "E, Q, W". A key belongs to one action, so giving z to reject
// leaves pick with p alone, and giving x to pick leaves reject with none. One bad piece refuses
// the whole text: in "q, w；e" the full-width semicolon does not split, so not even q is stored.
// Refused text stays in the field as typed.
INSTANTIATE_TEST_SUITE_P(
    CullingShortcutRows, CullingShortcutTyping,
    ::testing::Values(
        TypingCase{"zTakenFromPickByReject", reject, "z", Commit::submit, true, "Z", {"p"}, {"z"}, {"h"}, {"u"},
                   "不採用キーを Z に変更しました"},
        TypingCase{"xGivenToPickLeavesRejectWithoutKeys", pick, "x", Commit::blur, true, "X", {"x"}, {}, {"h"}, {"u"},
                   "採用（Pick）キーを X に変更しました"},
        TypingCase{"threeSeparatorsAreSortedAndUpperCased", hold, "q, w/e", Commit::submit, true, "E, Q, W",
                   {"p", "z"}, {"x"}, {"e", "q", "w"}, {"u"}, "保留キーを E / Q / W に変更しました"},
        TypingCase{"aRepeatedLetterInBothCasesIsOneKey", hold, "a A a", Commit::disappear, true, "A", {"p", "z"},
                   {"x"}, {"a"}, {"u"}, "保留キーを A に変更しました"},
        TypingCase{"japaneseSeparatorsSplitToo", hold, "j、k，l;m", Commit::submit, true, "J, K, L, M", {"p", "z"},
                   {"x"}, {"j", "k", "l", "m"}, {"u"}, "保留キーを J / K / L / M に変更しました"},
        TypingCase{"theSameKeysInAnotherOrderStoreNothingButNormalise", pick, "z p", Commit::submit, true, "P, Z",
                   {"p", "z"}, {"x"}, {"h"}, {"u"}, std::nullopt},
        TypingCase{"aFullWidthSemicolonIsNoSeparator", hold, "q, w；e", Commit::submit, false, "q, w；e", {"p", "z"},
                   {"x"}, {"h"}, {"u"}, std::nullopt},
        TypingCase{"emptyTextIsRefused", hold, "", Commit::blur, false, "", {"p", "z"}, {"x"}, {"h"}, {"u"},
                   std::nullopt},
        TypingCase{"onlySeparatorsAreRefused", hold, " , / ", Commit::submit, false, " , / ", {"p", "z"}, {"x"},
                   {"h"}, {"u"}, std::nullopt},
        TypingCase{"twoLettersInOnePieceAreRefused", reject, "xx", Commit::submit, false, "xx", {"p", "z"}, {"x"},
                   {"h"}, {"u"}, std::nullopt},
        TypingCase{"aDigitIsRefused", reject, "1", Commit::disappear, false, "1", {"p", "z"}, {"x"}, {"h"}, {"u"},
                   std::nullopt},
        TypingCase{"anAccentedLetterIsRefused", reject, "é", Commit::submit, false, "é", {"p", "z"}, {"x"}, {"h"},
                   {"u"}, std::nullopt},
        TypingCase{"aFullWidthLetterIsRefused", reject, "Ｘ", Commit::submit, false, "Ｘ", {"p", "z"}, {"x"}, {"h"},
                   {"u"}, std::nullopt}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(CullingShortcutRows, editingAfterARefusalClearsTheMessage) {
    CullingShortcutEditorModel row(store().commands(), hold);
    row.edit("12");
    EXPECT_FALSE(row.submit());
    ASSERT_TRUE(row.draft().error);
    // Views may report the same text again without a keystroke, and that must not wipe the message
    // before the user has changed anything.
    row.edit("12");
    EXPECT_TRUE(row.draft().error) << "the same text is no edit";
    row.edit("k");
    EXPECT_FALSE(row.draft().error);
    EXPECT_TRUE(row.submit());
    EXPECT_EQ(store().commands().cullingShortcuts().hold, Keys{"k"});
}

TEST_F(CullingShortcutRows, onlyLosingFocusCommitsNotGainingIt) {
    CullingShortcutEditorModel row(store().commands(), hold);
    row.setFocused(true);
    row.edit("k");
    // A second report of focus arrives while an edit is pending. Only the change to unfocused may
    // commit it, so hold still has h here.
    row.setFocused(true);
    EXPECT_EQ(store().commands().cullingShortcuts().hold,
              Keys{"h"}) << "nothing is committed while the field has focus";
    row.setFocused(false);
    EXPECT_EQ(store().commands().cullingShortcuts().hold, Keys{"k"});
    EXPECT_EQ(row.draft().text, "K");
}

TEST_F(CullingShortcutRows, aRowThatLostAKeyShowsTheStoreUnlessItIsBeingEdited) {
    CullingShortcutEditorModel pickRow(store().commands(), pick);
    CullingShortcutEditorModel rejectRow(store().commands(), reject);
    CullingShortcutEditorModel holdRow(store().commands(), hold);
    // The hold row holds an unsaved edit; the pick row is untouched.
    holdRow.edit("q");
    // Takes z from pick and h from hold in a single commit. Pick keeps p, while hold is left
    // without any key.
    rejectRow.edit("z, h");
    ASSERT_TRUE(rejectRow.submit());
    EXPECT_EQ(store().commands().cullingShortcuts().pick, Keys{"p"});
    EXPECT_EQ(store().commands().cullingShortcuts().hold, Keys{});
    // The rows do not refresh on their own here; the test passes on the store's change by calling
    // storeChanged on each.
    pickRow.storeChanged();
    holdRow.storeChanged();
    EXPECT_EQ(pickRow.draft().text, "P") << "an untouched row follows the store";
    EXPECT_EQ(holdRow.draft().text, "q") << "typed text is kept";
    EXPECT_EQ(store().commands().cullingShortcutHint(hold), "未設定");
    // A focused row keeps its text too, even without an edit.
    CullingShortcutEditorModel unreviewedRow(store().commands(), CullingShortcutAction::unreviewed);
    unreviewedRow.setFocused(true);
    // Replaces reject's whole list, so reject goes from h and z to u alone, and unreviewed loses
    // its only key. The freed h and z do not return to their former rows.
    store().commands().setCullingShortcutText("u", reject);
    unreviewedRow.storeChanged();
    EXPECT_EQ(unreviewedRow.draft().text, "U");
    // Its own commit applies what it shows: the key comes back to it.
    unreviewedRow.setFocused(false);
    // The row still showed U while the store had no key for it, so losing focus applied that text
    // as a change although nobody typed. This takes u back and leaves reject empty.
    EXPECT_EQ(store().commands().cullingShortcuts().unreviewed, Keys{"u"});
    EXPECT_EQ(store().commands().cullingShortcuts().reject, Keys{});
    // The hold row's own commit applies its text and shows the store's value.
    ASSERT_TRUE(holdRow.submit());
    EXPECT_EQ(holdRow.draft().text, "Q");
}

TEST_F(CullingShortcutRows, theLetterKeysOfTheWorkspaceFollowTheNewKeysAtOnce) {
    CullingShortcutEditorModel row(store().commands(), reject);
    row.edit("k");
    ASSERT_TRUE(row.submit());
    // The lookup ignores case: the key is held as k and found as K.
    EXPECT_EQ(store().commands().cullingShortcuts().action("K"), reject);
    EXPECT_EQ(store().commands().cullingShortcuts().action("x"), std::nullopt) << "the old key is dropped";
    EXPECT_EQ(CullingShortcutSectionTexts::keySummary(store().commands()),
              "1〜8：採否切替　0：表示中を全不採用　P / Z：採用　K：不採用　Ctrl+Z：Undo");
}

TEST_F(CullingShortcutRows, theFocusPickerStoresItsChoice) {
    ASSERT_EQ(FocusShortcutPickerModel::kOptions.size(), 2u);
    EXPECT_STREQ(FocusShortcutPickerModel::kOptions[0].second, "Tab（標準・パネルを隠す）");
    EXPECT_STREQ(FocusShortcutPickerModel::kOptions[1].second, "Alt+P（DaVinci風）");
    FocusShortcutPickerModel::choose(store().commands(), FocusModeShortcut::optionP);
    EXPECT_EQ(FocusShortcutPickerModel::chosen(store().commands()), FocusModeShortcut::optionP);
    // The preference is read directly, since the name written there is what a later start would
    // have to read back.
    EXPECT_EQ(rig.persistence.defaults->stringValue("Selvarin.focusModeShortcut"), "optionP");
    FocusShortcutPickerModel::choose(store().commands(), FocusModeShortcut::tab);
    EXPECT_EQ(rig.persistence.defaults->stringValue("Selvarin.focusModeShortcut"), "tab");
}

TEST_F(CullingShortcutRows, theRowLabelsAreTheStoreMessageLabels) {
    for (CullingShortcutAction action : CullingShortcutEditorModel::kOrder) {
        // Calls the store without a row in between. The store checks the text itself and puts its
        // refusal in the status line, which the row models avoid by refusing earlier.
        store().commands().setCullingShortcutText("1", action);
        EXPECT_EQ(activity(), std::string(cullingShortcutActionLabel(action)) + "キーは英字1文字ずつ、カンマや空白で区切ってください");
    }
}

}  // namespace
}  // namespace selvarin::testing
