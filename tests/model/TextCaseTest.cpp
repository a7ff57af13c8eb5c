/*
 * Checks searching, cutting and trimming on text where comparing or counting bytes would give
 * wrong answers. The search cases run through one parameterized test, while cutting and trimming
 * are checked call by call.
 */
#include "model/TextCase.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin {
namespace {

struct ContainsCase {
    std::string name;
    friend void PrintTo(const ContainsCase& c, std::ostream* os) { *os << c.name; }
    std::string haystack;
    std::string needle;
    bool found;
};

class ContainsIgnoringCase : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(ContainsIgnoringCase, matchesAsASearchFieldDoes) {
    const auto& c = GetParam();
    EXPECT_EQ(text::containsIgnoringCase(c.haystack, c.needle), c.found);
}

// Letter case and width are folded and composed forms are matched with decomposed ones, but
// accents are kept, so "cafe" does not find "café". Folding can change the length: "ß" matches
// "SS". An empty needle gives false, unlike std::string::find, which would report a match at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainsIgnoringCase,
    ::testing::Values(ContainsCase{"otherLetterCase", "DSC_1000.ARW", "dsc_1000", true},
                      ContainsCase{"fullWidthLettersFold", "ＡＢＣ", "ａｂｃ", true},
                      ContainsCase{"sharpSFoldsToSs", "Straße", "STRASSE", true},
                      ContainsCase{"composedAndDecomposedAreEqual", "Cafe\u0301", "café", true},
                      ContainsCase{"accentsStillCount", "café", "cafe", false},
                      ContainsCase{"japaneseText", "海辺の夕景", "夕景", true},
                      ContainsCase{"absentText", "海辺", "山", false},
                      ContainsCase{"emptyNeedleMatchesNothing", "海辺", "", false}),
    [](const auto& info) { return info.param.name; });

TEST(TextCase, aPrefixCountsUserPerceivedCharacters) {
    EXPECT_EQ(text::prefixCharacters("abcdef", 3), "abc");
    EXPECT_EQ(text::prefixCharacters("か\u3099きく", 2), "か\u3099き");  // a voiced mark stays with its letter
    // The family is three emoji held together by joiners, several code points that count as one
    // character.
    EXPECT_EQ(text::prefixCharacters("👨‍👩‍👧x", 1), "👨‍👩‍👧");
    EXPECT_EQ(text::prefixCharacters("ab", 10), "ab");
    EXPECT_EQ(text::prefixCharacters("ab", 0), "");
}

TEST(TextCase, trimmingRemovesWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    EXPECT_EQ(text::trimmedWhiteSpace("  全体 \n"), "全体");
    // U+3000, the ideographic space, is trimmed like an ordinary one, while the space between the
    // words stays.
    EXPECT_EQ(text::trimmedWhiteSpace("\u3000手足 の寄り\t"), "手足 の寄り");
    EXPECT_EQ(text::trimmedWhiteSpace(" \r\n "), "");
    EXPECT_EQ(text::trimmedWhiteSpace(""), "");
    EXPECT_EQ(text::trimmedWhiteSpace("x"), "x");
}

}  // namespace
}  // namespace selvarin
