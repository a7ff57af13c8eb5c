/*
 * Checks normalization, grapheme counting, insensitive comparison and search, and the handling of
 * bytes that are not UTF-8. Most tests walk a table of inputs and expected results, with composed
 * and decomposed spellings of the same character set against each other. Comparison, sort key and
 * search are expected to share one notion of equality, in which case, diacritics and composition
 * form do not count. One test changes the process-wide locale and has to put it back.
 */
#include "platform/UnicodeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <vector>

using namespace selvarin::platform;

namespace {

// Escapes keep the two spellings distinct even if an editor normalizes the source: composed Å is
// the bytes C3 85, decomposed it is 41 CC 8A.
const std::string kComposedA = "\u00C5";        // Å
const std::string kDecomposedA = "A\u030A";     // A + combining ring above
const std::string kComposedGa = "\u304C";       // が
const std::string kDecomposedGa = "\u304B\u3099";  // か + combining voiced mark
// Four emoji joined by three zero-width joiners: seven code points, yet one grapheme.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

}  // namespace

TEST(UnicodeText, NfcComposesCanonicalEquivalents) {
    EXPECT_EQ(normalizeNfc(kDecomposedA), kComposedA);
    EXPECT_EQ(normalizeNfc(kDecomposedGa), kComposedGa);
    EXPECT_EQ(normalizeNfc("DSC_0001.ARW"), "DSC_0001.ARW");
    EXPECT_TRUE(isNfc(kComposedA));
    EXPECT_FALSE(isNfc(kDecomposedA));
    // The byte FF never occurs in UTF-8. isNfc answers false for it, while normalizeNfc puts
    // U+FFFD in its place instead of failing.
    EXPECT_FALSE(isNfc("\xff"));
    EXPECT_EQ(normalizeNfc("a\xff"), "a\uFFFD");
}

TEST(UnicodeText, GraphemesAreCountedAsUsersSeeThem) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {kComposedA, 1},
        {kDecomposedA, 1},
        {kDecomposedGa + kComposedGa, 2},
        {kFamily, 1},
        {"\U0001F1EF\U0001F1F5", 1},  // flag: two regional indicators
        {"写真フォルダ", 6},
        {"e\u0301\u0302x", 2},
        {"\r\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
}

TEST(UnicodeText, InsensitiveCompareIgnoresCaseDiacriticsAndCompositionForm) {
    struct Case {
        std::string a;
        std::string b;
        std::weak_ordering expected;
    };
    // The voiced mark is dropped like an accent, so が equals か, and ß expands to ss. A text that
    // is a prefix of the other sorts first, as apple does before Apples.
    const Case cases[] = {
        {kComposedA, kDecomposedA, std::weak_ordering::equivalent},
        {kComposedA, "a", std::weak_ordering::equivalent},
        {kComposedGa, "\u304B", std::weak_ordering::equivalent},
        {kComposedGa, kDecomposedGa, std::weak_ordering::equivalent},
        {"CAFÉ", "cafe", std::weak_ordering::equivalent},
        {"Straße", "STRASSE", std::weak_ordering::equivalent},
        {"DSC_0001", "dsc_0002", std::weak_ordering::less},
        {"b", "A", std::weak_ordering::greater},
        {"apple", "Apples", std::weak_ordering::less},
        {"\u304B", "\u304D", std::weak_ordering::less},  // か < き
        {"", "", std::weak_ordering::equivalent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareInsensitive(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(equalsInsensitive("İSTANBUL", "i\u0307stanbul"));
}

TEST(UnicodeText, KeysSortAsTheComparisonOrders) {
    std::vector<std::string> names{"b.jpg", "\u00C5.jpg", "A\u030A.jpg", "a.JPG", "\u304C.jpg", "\u304B.jpg", "Z.jpg"};
    std::vector<std::string> byKey = names;
    // Å.jpg in both spellings and a.JPG share the key a.jpg. The sort must be stable so that such
    // ties keep their input order in both lists; otherwise the lists could differ although key and
    // comparison agree.
    std::stable_sort(byKey.begin(), byKey.end(),
                     [](const std::string& a, const std::string& b) { return insensitiveKey(a) < insensitiveKey(b); });
    std::vector<std::string> byCompare = names;
    std::stable_sort(byCompare.begin(), byCompare.end(),
                     [](const std::string& a, const std::string& b) { return compareInsensitive(a, b) < 0; });
    EXPECT_EQ(byKey, byCompare);
    EXPECT_EQ(insensitiveKey("\u00C5ngstr\u00F6m"), "angstrom");
    EXPECT_EQ(insensitiveKey("DSC_0001.ARW"), "dsc_0001.arw");
}

TEST(UnicodeText, InsensitiveSearchFindsFoldedSubstrings) {
    struct Case {
        std::string haystack;
        std::string needle;
        bool found;
    };
    // An empty needle is found nowhere, unlike with std::string::find, which would report position
    // 0.
    const Case cases[] = {
        {"Résumé_Shot.ARW", "resume", true},
        {"DSC_0123.JPG", "0123.jpg", true},
        {"がっこう.jpg", "かっこう", true},
        {"\u304B\u3099\u3063\u3053\u3046", "が", true},
        {"\u00C5ngstr\u00F6m", "A\u030Angstro", true},
        {"写真フォルダ", "フォルダ", true},
        {"DSC_0123.JPG", "0124", false},
        {"abc", "", false},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsInsensitive(c.haystack, c.needle), c.found) << c.haystack << " / " << c.needle;
    }
}

TEST(UnicodeText, ResultsDoNotDependOnTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The string setlocale returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    const std::string saved = previous ? previous : "C";
    // Under a Turkish locale a locale-aware fold would map I to dotless ı.
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
    // Where the Turkish locale is not installed, these checks run under the fallback and do not
    // exercise the dotless ı.
    EXPECT_TRUE(equalsInsensitive("FILE", "file"));
    EXPECT_TRUE(containsInsensitive("IMG_0001", "img"));
    // EXPECT failures do not leave the test, so this line is still reached and later tests get
    // their locale back.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(UnicodeText, InvalidBytesAreShownEscapedAndEverythingElseAsItIs) {
    // Each invalid byte gets its own escape. The literal before "b" is split because \x takes
    // every hex digit that follows and would swallow the b.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"写真.JPG", "写真.JPG"},
        {"DSC\xff\xfe.JPG", "DSC\\xFF\\xFE.JPG"},
        {"a\xed\xa0\x80" "b", "a\\xED\\xA0\\x80b"},   // a lone surrogate
        {"x\xc0\xaf", "x\\xC0\\xAF"},                // an overlong "/"
        {"cut\xe3\x81", "cut\\xE3\\x81"},            // a sequence cut short
        {"C:\\x41", "C:\\\\x41"},                     // a real backslash stays distinct from an escape
        {"", ""}};
    for (const auto& [text, shown] : cases) EXPECT_EQ(escapedUtf8(text), shown) << shown;
}

TEST(UnicodeText, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8("写真 \U0001F4F7"));
    EXPECT_FALSE(isValidUtf8("\xc3"));          // truncated
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));  // surrogate
    EXPECT_FALSE(isValidUtf8("\xc0\xaf"));      // overlong
}
