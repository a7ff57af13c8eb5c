// The culling letter keys and the focus-mode shortcut of the store: reading
// them at start, the hint texts, changes from typed text and the editor row's
// commit.
#include "platform/PreferenceStore.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace selvarin::testing {
namespace {

using A = CullingShortcutAction;

// Each test has its own rig, so a key stored by one test does not reach the next. The rig's store
// is already built when a test body starts, so a test of reading stored keys seeds the preferences
// and then builds a second store over the same environment.
class CullingShortcuts : public ::testing::Test {
protected:
    StoreRig rig;
    AppStore& store() { return rig.store; }
    const std::string& activity() { return rig.store.core().save().activity; }
    // No value means that nothing was written, which the tests use to prove that a call did not
    // store.
    std::optional<std::string> storedBytes() {
        const auto data = rig.persistence.defaults->dataValue(CullingShortcutConfiguration::kPreferenceKey);
        return data ? std::optional(std::string(data->begin(), data->end())) : std::nullopt;
    }
};

// The hint joins the keys in upper case with a slash, while the editor field below shows the same
// two as "P, Z".
TEST_F(CullingShortcuts, AFreshInstallationHasTheDefaults) {
    EXPECT_EQ(store().commands().cullingShortcuts(), CullingShortcutConfiguration{});
    EXPECT_EQ(store().commands().cullingShortcutHint(A::pick), "P / Z");
    EXPECT_EQ(store().commands().cullingShortcutHint(A::reject), "X");
    EXPECT_EQ(store().commands().focusShortcut(), FocusModeShortcut::tab);
}

// A letter belongs to one decision at a time: z leaves pick, which keeps p, and it replaces
// reject's x instead of joining it.
TEST_F(CullingShortcuts, GivingAKeyToAnotherDecisionTakesItAway) {
    store().commands().setCullingShortcutText("z", A::reject);
    EXPECT_EQ(store().commands().cullingShortcuts().reject, std::vector<std::string>{"z"});
    EXPECT_EQ(store().commands().cullingShortcuts().pick, std::vector<std::string>{"p"});
    EXPECT_EQ(activity(), "不採用キーを Z に変更しました");
    // Stored as JSON, read back by the next store.
    ASSERT_TRUE(storedBytes());
    // The stored bytes are parsed before the comparison, so the layout of the JSON does not matter
    // here.
    EXPECT_EQ(CullingShortcutConfiguration::fromPreference(storedBytes()), store().commands().cullingShortcuts());
}

// x was reject's only key, so moving it to pick leaves reject with an empty list, which is
// accepted. Pick's own p and z are replaced.
TEST_F(CullingShortcuts, ADecisionCanEndWithoutKeys) {
    store().commands().setCullingShortcutText("x", A::pick);
    EXPECT_EQ(store().commands().cullingShortcuts().pick, std::vector<std::string>{"x"});
    EXPECT_EQ(store().commands().cullingShortcutHint(A::reject), "未設定");
    EXPECT_EQ(activity(), "採用（Pick）キーを X に変更しました");
}

// Two letters without a separator are refused, not read as one repeated key. The defaults stay in
// force and are not written out either.
TEST_F(CullingShortcuts, InvalidTextChangesNothingAndSaysWhy) {
    store().commands().setCullingShortcutText("pp", A::hold);
    EXPECT_EQ(store().commands().cullingShortcuts(), CullingShortcutConfiguration{});
    EXPECT_EQ(activity(), "保留キーは英字1文字ずつ、カンマや空白で区切ってください");
    EXPECT_FALSE(storedBytes());
}

// An empty list for hold is a valid stored choice and gives a decision without keys, unlike a
// missing entry, which the next test covers.
TEST_F(CullingShortcuts, StoredKeysAndShortcutAreReadWhenTheStoreIsBuilt) {
    const std::string bytes = R"({"pick":["q"],"reject":["w"],"hold":[],"unreviewed":["u"]})";
    rig.persistence.defaults->setValue(CullingShortcutConfiguration::kPreferenceKey,
                                       platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
    rig.persistence.defaults->setValue("Selvarin.focusModeShortcut", platform::PreferenceValue(std::string("optionP")));
    AppStore second(rig.environment());
    EXPECT_EQ(second.commands().cullingShortcuts().pick, std::vector<std::string>{"q"});
    EXPECT_EQ(second.commands().cullingShortcutHint(A::hold), "未設定");
    EXPECT_EQ(second.commands().focusShortcut(), FocusModeShortcut::optionP);
}

// The entry for unreviewed is missing, so the whole configuration falls back and even the readable
// q, w and h are dropped. The focus shortcut is matched by exact spelling: a capital O is enough
// to lose it.
TEST_F(CullingShortcuts, DamagedKeysAndAnotherSpellingFallBack) {
    const std::string bytes = R"({"pick":["q"],"reject":["w"],"hold":["h"]})";
    rig.persistence.defaults->setValue(CullingShortcutConfiguration::kPreferenceKey,
                                       platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
    rig.persistence.defaults->setValue("Selvarin.focusModeShortcut", platform::PreferenceValue(std::string("OptionP")));
    AppStore second(rig.environment());
    EXPECT_EQ(second.commands().cullingShortcuts(), CullingShortcutConfiguration{});
    EXPECT_EQ(second.commands().focusShortcut(), FocusModeShortcut::tab);
}

// Going back to the default writes "tab" and does not remove the entry.
TEST_F(CullingShortcuts, TheFocusShortcutIsStored) {
    store().commands().setFocusShortcut(FocusModeShortcut::optionP);
    EXPECT_EQ(rig.persistence.defaults->stringValue("Selvarin.focusModeShortcut"), "optionP");
    store().commands().setFocusShortcut(FocusModeShortcut::tab);
    EXPECT_EQ(rig.persistence.defaults->stringValue("Selvarin.focusModeShortcut"), "tab");
}

// For a valid case `shown` is the normalised list; for a refused one it is the typed text
// unchanged, so that the user can correct it.
struct DraftCase {
    std::string name;
    std::string typed;
    bool valid;
    std::string shown;  // the field's text after the commit
};
std::ostream& operator<<(std::ostream& out, const DraftCase& c) { return out << c.name; }

class ShortcutDraft : public ::testing::TestWithParam<DraftCase> {};

TEST_P(ShortcutDraft, CommitsOrRefuses) {
    StoreRig rig;
    const DraftCase& c = GetParam();
    // The draft starts from the stored keys, and only its text is then replaced, as typing in the
    // field would.
    CullingShortcutDraft draft(rig.store.commands().cullingShortcuts().keys(A::hold));
    draft.text = c.typed;
    EXPECT_EQ(rig.store.commands().commitCullingShortcutDraft(draft, A::hold), c.valid);
    EXPECT_EQ(draft.text, c.shown);
    if (c.valid) {
        EXPECT_FALSE(draft.error);
        // Both move to the normalised form: "q, w/e" leaves text and baseline at "E, Q, W".
        EXPECT_EQ(draft.baseline, draft.text);
    } else {
        EXPECT_EQ(draft.error, "英字1文字ずつ、カンマや空白で区切ってください。元の設定は変更していません。");
        EXPECT_EQ(rig.store.commands().cullingShortcuts(), CullingShortcutConfiguration{});
    }
}

// Accepted letters come out sorted, in upper case and without repeats. The full-width comma
// separates but the full-width semicolon does not, and a full-width letter is not folded to its
// ASCII one. A field without letters is refused, although a decision can lose its last key to
// another one.
INSTANTIATE_TEST_SUITE_P(
    CullingShortcuts, ShortcutDraft,
    ::testing::Values(DraftCase{"commaSpaceSlash", "q, w/e", true, "E, Q, W"},
                      DraftCase{"fullWidthSemicolonIsNoSeparator", "q, w；e", false, "q, w；e"},
                      DraftCase{"oneLetterInBothCases", "h H h", true, "H"},
                      DraftCase{"ideographicComma", "a、b，c;d", true, "A, B, C, D"},
                      DraftCase{"empty", "", false, ""},
                      DraftCase{"onlySeparators", " , / ", false, " , / "},
                      DraftCase{"twoLetters", "ab", false, "ab"},
                      DraftCase{"digit", "1", false, "1"},
                      DraftCase{"accentedLetter", "é", false, "é"},
                      DraftCase{"fullWidthLetter", "ａ", false, "ａ"}),
    [](const ::testing::TestParamInfo<DraftCase>& info) { return info.param.name; });

// "z p" holds the same keys as the default, so the commit succeeds and tidies the field but
// neither saves nor reports.
TEST_F(CullingShortcuts, TheSameKeysInAnotherOrderStoreNothingButNormaliseTheField) {
    CullingShortcutDraft draft(store().commands().cullingShortcuts().keys(A::pick));
    EXPECT_EQ(draft.text, "P, Z");
    draft.text = "z p";
    // A known text in the status line makes an unwanted message visible.
    store().core().setActivity("前");
    EXPECT_TRUE(store().commands().commitCullingShortcutDraft(draft, A::pick));
    EXPECT_EQ(draft.text, "P, Z");
    EXPECT_EQ(activity(), "前");
    EXPECT_FALSE(storedBytes());
}

TEST_F(CullingShortcuts, ACommitReportsThroughTheStatusLine) {
    CullingShortcutDraft draft(store().commands().cullingShortcuts().keys(A::unreviewed));
    draft.text = "n";
    EXPECT_TRUE(store().commands().commitCullingShortcutDraft(draft, A::unreviewed));
    EXPECT_EQ(activity(), "未判定キーを N に変更しました");
    // After the commit the draft equals one newly made from the stored key.
    EXPECT_EQ(draft, CullingShortcutDraft(std::vector<std::string>{"n"}));
}

}  // namespace
}  // namespace selvarin::testing
