#include "help/HelpInlineText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

HelpTextRun plain(std::string text) { return {std::move(text)}; }
HelpTextRun strong(std::string text) { return {std::move(text), true}; }
HelpTextRun emphasis(std::string text) { return {std::move(text), false, true}; }
HelpTextRun code(std::string text) { return {std::move(text), false, false, true}; }
HelpTextRun link(std::string text, std::string target) { return {std::move(text), false, false, false, std::move(target)}; }

struct InlineCase {
    const char* name;
    friend void PrintTo(const InlineCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::vector<HelpTextRun> expected;
};

class InlineMarkdown : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineMarkdown, IsReadIntoStyledRuns) { EXPECT_EQ(HelpInlineText::parse(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, InlineMarkdown,
    ::testing::Values(
        InlineCase{"plainText", "ただの文", {plain("ただの文")}},
        InlineCase{"empty", "", {}},
        InlineCase{"strong", "**P**で採用", {strong("P"), plain("で採用")}},
        InlineCase{"strongWithUnderscores", "__太字__", {strong("太字")}},
        InlineCase{"emphasis", "とても*大事*です", {plain("とても"), emphasis("大事"), plain("です")}},
        InlineCase{"emphasisInsideStrong", "**とても*大事*な点**",
                   {strong("とても"), HelpTextRun{"大事", true, true}, strong("な点")}},
        InlineCase{"codeSpan", "`~/.local/share/selvarin`に保存", {code("~/.local/share/selvarin"), plain("に保存")}},
        InlineCase{"codeKeepsDelimiters", "`**a**`", {code("**a**")}},
        InlineCase{"doubleBacktickCode", "``a`b``", {code("a`b")}},
        InlineCase{"codeTrimsOneSpaceEachSide", "`` `a` ``", {code("`a`")}},
        InlineCase{"unclosedCode", "`a", {plain("`a")}},
        InlineCase{"link", "[保存](selvarin-help://guide/SAVE-AND-RECOVERY)へ",
                   {link("保存", "selvarin-help://guide/SAVE-AND-RECOVERY"), plain("へ")}},
        InlineCase{"strongLinkLabel", "[**保存**](x)", {HelpTextRun{"保存", true, false, false, std::string("x")}}},
        InlineCase{"unmatchedStarStays", "5 * 3", {plain("5 * 3")}},
        InlineCase{"openerBeforeABlankStays", "* a*", {plain("* a*")}},
        InlineCase{"closerAfterABlankStays", "*a *", {plain("*a *")}},
        InlineCase{"underscoreInsideAWordStays", "snake_case_name", {plain("snake_case_name")}},
        InlineCase{"escapedStar", "\\*そのまま\\*", {plain("*そのまま*")}},
        InlineCase{"escapedCloserDoesNotClose", "*a\\*b*", {emphasis("a*b")}},
        InlineCase{"starInCodeDoesNotClose", "*a `*` b*", {emphasis("a "), HelpTextRun{"*", false, true, true}, emphasis(" b")}},
        InlineCase{"backslashBeforeALetterStays", "C:\\Users", {plain("C:\\Users")}},
        InlineCase{"bracketsWithoutTarget", "[注意]", {plain("[注意]")}},
        InlineCase{"htmlStaysText", "<b>太字</b>", {plain("<b>太字</b>")}},
        InlineCase{"codeAfterALongerUnclosedRun", "``a`b`", {plain("``a"), code("b")}},
        InlineCase{"starsThatNeverCloseInsideEmphasis", "*a *b *c d*", {emphasis("a *b *c d")}},
        InlineCase{"unclosedStarsBeforeAClosedPair", "*a *b **c**", {plain("*a *b "), strong("c")}},
        InlineCase{"bracketWithoutTargetBeforeALink", "[a] [b](c)", {plain("[a] "), link("b", "c")}},
        InlineCase{"labelHoldingABracket", "[a [b](c)", {link("a [b", "c")}},
        InlineCase{"targetRunsToTheFirstClosingParenthesis", "[a](b [c](d) [e](f)",
                   {link("a", "b [c](d"), plain(" "), link("e", "f")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InlineMarkdown, TextThatIsNotUtf8CannotBeReadAndIsShownAsWritten) {
    EXPECT_EQ(HelpInlineText::parse("\xff**a**"), std::nullopt);
    EXPECT_EQ(HelpInlineText::blockRuns("\xff**a**"), std::vector<HelpTextRun>{plain("\xff**a**")});
}

TEST(InlineMarkdown, ABlocksLinksAreRewrittenBeforeItIsRead) {
    EXPECT_EQ(HelpInlineText::blockRuns("[保存](SAVE-AND-RECOVERY.md)と[外](https://a.b)"),
              (std::vector<HelpTextRun>{link("保存", "selvarin-help://guide/SAVE-AND-RECOVERY"), plain("と外")}));
}

}  // namespace
}  // namespace selvarin
