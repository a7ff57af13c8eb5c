/*
 * Follows a set of shortcut keys from typed text to storage. validatedKeys turns typed text into a
 * sorted list of distinct lower-case letters or refuses it whole, set gives a list to one action
 * and takes those keys from the others, and action finds the action for a pressed key.
 * fromPreference reads the stored JSON and gives the defaults if it cannot use all of it.
 */
#include "model/CullingShortcutConfiguration.h"

#include "model/RecordTestSupport.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using namespace test;
using Keys = std::vector<std::string>;

// Runs of separators count as one gap, and the letters are then sorted and freed of duplicates: "z
// p p" becomes p, z.
TEST(CullingShortcutConfiguration, ValidatedKeysAccepts) {
    const std::pair<const char*, Keys> cases[] = {
        {"P, z", {"p", "z"}},
        {"z p p", {"p", "z"}},
        {"p、z", {"p", "z"}},
        {"p，z", {"p", "z"}},
        {"p/z;x", {"p", "x", "z"}},
        {"\tq\u3000w\n", {"q", "w"}},
        {"\u212A", {"k"}},  // KELVIN SIGN lower-cases to an ASCII letter
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(CullingShortcutConfiguration::validatedKeys(typed), expected) << typed;
}

// One bad entry refuses the whole text, so "p, 1" does not yield p. Text without any letter gives
// none, not an empty list.
TEST(CullingShortcutConfiguration, ValidatedKeysRefuses) {
    for (const char* typed : {"pz", "1", "é", "ｐ", "", " ,/;、， ", "p, 1", "p,,zz"})
        EXPECT_FALSE(CullingShortcutConfiguration::validatedKeys(typed)) << typed;
}

TEST(CullingShortcutConfiguration, SetMovesKeysBetweenActions) {
    CullingShortcutConfiguration c;
    // The new list replaces the old one: p and z lose their action, and x leaves reject, which
    // ends up empty.
    c.set({"X"}, CullingShortcutAction::pick);
    EXPECT_EQ(c.pick, Keys{"x"});
    EXPECT_EQ(c.reject, Keys{});
    EXPECT_EQ(c.hold, Keys{"h"});
    EXPECT_EQ(c.unreviewed, Keys{"u"});
    EXPECT_FALSE(c.action("p"));
    EXPECT_FALSE(c.action("z"));

    CullingShortcutConfiguration d;
    // Only p changes owner here, so pick keeps z and the other actions are untouched.
    d.set({"h", "p"}, CullingShortcutAction::hold);
    EXPECT_EQ(d.pick, Keys{"z"});
    EXPECT_EQ(d.reject, Keys{"x"});
    EXPECT_EQ(d.hold, (Keys{"h", "p"}));
    EXPECT_EQ(d.unreviewed, Keys{"u"});

    CullingShortcutConfiguration e;
    // An empty list is allowed and leaves the action without a key.
    e.set({}, CullingShortcutAction::unreviewed);
    EXPECT_TRUE(e.unreviewed.empty());
}

TEST(CullingShortcutConfiguration, ActionMatchesLowerCasedKeyInListOrder) {
    const CullingShortcutConfiguration c;
    EXPECT_EQ(c.action("P"), CullingShortcutAction::pick);
    EXPECT_EQ(c.action("z"), CullingShortcutAction::pick);
    EXPECT_EQ(c.action("x"), CullingShortcutAction::reject);
    EXPECT_FALSE(c.action("q"));

    // Only the pressed key is lower-cased. "X" is looked up as "x", which does not equal the
    // stored "X", so that entry cannot match.
    const auto stored = CullingShortcutConfiguration::fromPreference(
        R"({"pick":["p"],"reject":["X"],"hold":["h","p"],"unreviewed":["u"]})");
    EXPECT_FALSE(stored.action("X")) << "stored entries are not lower-cased";
    EXPECT_FALSE(stored.action("x"));
    EXPECT_EQ(stored.action("p"), CullingShortcutAction::pick) << "the earlier list wins";
}

TEST(CullingShortcutConfiguration, PreferenceFallsBackToDefaultsAsAWhole) {
    const CullingShortcutConfiguration defaults;
    EXPECT_EQ(defaults.pick, (Keys{"p", "z"}));
    EXPECT_EQ(CullingShortcutConfiguration::fromPreference(std::nullopt), defaults);
    // With hold missing, even the readable pick list is dropped in favour of the defaults.
    EXPECT_EQ(CullingShortcutConfiguration::fromPreference(R"({"pick":["q"],"reject":["x"],"unreviewed":["u"]})"),
              defaults);
    EXPECT_EQ(CullingShortcutConfiguration::fromPreference(R"({"pick":"q","reject":[],"hold":[],"unreviewed":[]})"),
              defaults);
    EXPECT_EQ(CullingShortcutConfiguration::fromPreference("not json"), defaults);
    CullingShortcutConfiguration custom;
    // Makes the value differ from the defaults, so that a fallback while reading it back would
    // fail the comparison.
    custom.set({"q"}, CullingShortcutAction::reject);
    const std::string bytes =
        platform::writeJson(custom.toJson(platform::JsonCoding::platformDefault()),
                            platform::JsonWriteOptions::platformDefault());
    EXPECT_EQ(CullingShortcutConfiguration::fromPreference(bytes), custom);
}

}  // namespace
}  // namespace selvarin
