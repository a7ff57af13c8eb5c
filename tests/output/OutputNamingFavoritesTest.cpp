/*
 * Checks the saved naming rules, which are kept as one JSON list in a single preference value.
 * Saving validates the rule, tidies the title, drops an entry of the same title, appends the new
 * one and keeps the newest thirty. Both saving and removing rewrite the whole list, so entries
 * that cannot be read must be carried over. A value that is not a list at all is left alone and
 * the save is refused.
 */
#include "output/OutputNamingFavorites.h"

#include "output/OutputNamingRule.h"
#include "platform/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvarin {
namespace {

// A valid rule for tests where the rule itself does not matter. The fields are template, start,
// digits and increment.
const OutputNamingOptions kRule{"{元の名前}_採用_{連番}", 1, 4, 1};

class NamingFavorites : public ::testing::Test {
protected:
    platform::InMemoryPreferenceStore defaults;
    OutputNamingFavorites favorites{defaults};

    std::string stored() const { return defaults.stringValue(OutputNamingFavorites::kKey).value_or("<none>"); }
    void store(const std::string& text) { defaults.setValue(OutputNamingFavorites::kKey, text); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& favorite : favorites.saved()) out.push_back(favorite.title);
        return out;
    }
};

TEST_F(NamingFavorites, AFavouriteIsStoredCompactInTheRecordsOwnKeyOrderAndReadBack) {
    EXPECT_TRUE(favorites.saved().empty());
    // The slash in the template is what gets refused; the save below has none and goes through.
    EXPECT_EQ(favorites.save("  夏/秋の撮影\n", {"a/{連番}", 7, 3, 2}), OutputNamingRule::kInvalidOptions);
    EXPECT_EQ(stored(), "<none>");

    EXPECT_EQ(favorites.save("  夏の撮影\n", {"{案件名}_{連番}", 7, 3, 2}), OutputNamingFavorites::kSaved);
    const auto saved = favorites.saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].title, "夏の撮影");
    EXPECT_EQ(saved[0].options, (OutputNamingOptions{"{案件名}_{連番}", 7, 3, 2}));
    // The comparison is on the exact text, so a change of key order or spacing fails here. The id
    // is made on saving and has to be read back first.
    EXPECT_EQ(stored(), R"([{"id":")" + saved[0].id.text() +
                            R"(","title":"夏の撮影","options":{"template":"{案件名}_{連番}","start":7,"digits":3,"increment":2}}])");
}

TEST_F(NamingFavorites, TitlesAreTrimmedAndCutToSixtyCharactersAsTheUserSeesThem) {
    // The ideographic space U+3000 is trimmed like the ASCII ones, so a title made of nothing else
    // cannot be saved.
    EXPECT_FALSE(OutputNamingFavorites::canSave(" \t\n\u3000"));
    EXPECT_TRUE(OutputNamingFavorites::canSave(" a "));
    // "が" written as か and a combining mark counts as one character.
    std::string seventy;
    // Each visible character is two code points and six UTF-8 bytes. A cut at 60 code points would
    // leave 30 characters, and one at 60 bytes would leave 10.
    for (int i = 0; i < 70; ++i) seventy += "か\u3099";
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "か\u3099";
    EXPECT_EQ(OutputNamingFavorites::savedTitle(seventy), sixty);
    favorites.save(seventy, kRule);
    EXPECT_EQ(titles(), std::vector<std::string>{sixty});
}

TEST_F(NamingFavorites, SavingUnderAnExistingTitleReplacesItAtTheEndWithANewId) {
    favorites.save("A", kRule);
    favorites.save("caf\u00e9", kRule);
    favorites.save("B", kRule);
    const platform::Uuid before = favorites.saved()[1].id;
    // The accent is a combining mark here and precomposed in the earlier save. The titles count as
    // the same, and the newer spelling is the one kept.
    favorites.save("cafe\u0301", {"{連番}", 2, 2, 2});
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "cafe\u0301"}));
    EXPECT_NE(favorites.saved()[2].id, before);
    EXPECT_EQ(favorites.saved()[2].options, (OutputNamingOptions{"{連番}", 2, 2, 2}));
}

TEST_F(NamingFavorites, AThirtyFirstFavouriteDropsTheOldest) {
    // With 31 saves and room for 30, 設定1 goes and 設定2 becomes the first.
    for (int i = 1; i <= 31; ++i) favorites.save("設定" + std::to_string(i), kRule);
    const auto list = titles();
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list.front(), "設定2");
    EXPECT_EQ(list.back(), "設定31");
}

TEST_F(NamingFavorites, RemovingTakesOnlyTheChosenFavourite) {
    favorites.save("A", kRule);
    favorites.save("B", kRule);
    favorites.save("C", kRule);
    favorites.remove(favorites.saved()[1].id);
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "C"}));
    // An id that is not in the list removes nothing.
    favorites.remove(platform::Uuid::random());
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(NamingFavorites, ADamagedFavouriteLosesOnlyItselfAndIsKeptInTheStoredText) {
    // The unknown key "extra" does not make an entry damaged.
    const std::string good = R"({"id":"0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B","title":"良い","options":)"
                             R"({"template":"{連番}","start":1,"digits":4,"increment":1},"extra":true})";
    // One fault apiece: an id that is no UUID, options without digits and increment, a number for
    // a title, and an element that is not an object.
    const std::vector<std::string> damaged = {
        R"({"id":"not a uuid","title":"壊れた","options":{"template":"{連番}","start":1,"digits":4,"increment":1}})",
        R"({"id":"1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C","title":"欠けた","options":{"template":"{連番}","start":1}})",
        R"({"id":"1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6D","title":3,"options":{"template":"{連番}","start":1,"digits":4,"increment":1}})",
        R"("a text")",
    };
    std::string text = "[" + good;
    for (const auto& element : damaged) text += "," + element;
    text += "]";
    store(text);
    ASSERT_EQ(titles(), std::vector<std::string>{"良い"});

    EXPECT_EQ(favorites.save("新しい", kRule), OutputNamingFavorites::kSaved);
    EXPECT_EQ(titles(), (std::vector<std::string>{"良い", "新しい"}));
    // Searching for the element's exact text shows that rewriting the list kept the damaged
    // entries as they were, not merely something like them.
    for (const auto& element : damaged) EXPECT_NE(stored().find(element), std::string::npos) << element;

    favorites.remove(favorites.saved()[0].id);
    EXPECT_EQ(titles(), std::vector<std::string>{"新しい"});
    for (const auto& element : damaged) EXPECT_NE(stored().find(element), std::string::npos) << element;
}

TEST_F(NamingFavorites, AStoredTextThatCannotBeReadIsNeverWrittenOver) {
    for (const std::string& text : {std::string("[{\"id\":"), std::string("{\"presets\":[]}"), std::string("")}) {
        store(text);
        EXPECT_TRUE(favorites.saved().empty()) << text;
        EXPECT_EQ(favorites.save("A", kRule), OutputNamingFavorites::kUnreadable) << text;
        // Removing goes through the same stored text, so it too must leave an unreadable value as
        // it is.
        favorites.remove(platform::Uuid::random());
        EXPECT_EQ(stored(), text);
    }
    // A value of another type counts as unreadable too, and the number survives the refused save.
    defaults.setValue(OutputNamingFavorites::kKey, std::int64_t{3});
    EXPECT_EQ(favorites.save("A", kRule), OutputNamingFavorites::kUnreadable);
    EXPECT_EQ(defaults.integerValue(OutputNamingFavorites::kKey), 3);
}

}  // namespace
}  // namespace selvarin
