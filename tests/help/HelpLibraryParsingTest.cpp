#include "help/HelpInlineText.h"
#include "help/HelpLibrary.h"
#include "help/HelpTopics.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using Kind = HelpBlock::Kind;

struct LineCase {
    const char* name;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::vector<HelpBlock> expected;
};

class GuideLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(GuideLines, BecomeOneBlockPerKeptLine) { EXPECT_EQ(HelpLibrary::blocks(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, GuideLines,
    ::testing::Values(
        LineCase{"subheading", "### 手順", {{0, Kind::subheading, "手順"}}},
        LineCase{"fourNumberSignsStayAParagraph", "#### 手順", {{0, Kind::paragraph, "#### 手順"}}},
        LineCase{"numberSignWithoutSpace", "#手順", {{0, Kind::paragraph, "#手順"}}},
        LineCase{"heading", "## 保存", {{0, Kind::heading, "保存"}}},
        LineCase{"headingKeepsASecondSpace", "##  見出し", {{0, Kind::heading, " 見出し"}}},
        LineCase{"title", "# はじめに", {{0, Kind::title, "はじめに"}}},
        LineCase{"bulletTrimmedAround", "   - 項目   ", {{0, Kind::bullet, "項目"}}},
        LineCase{"hyphenWithoutSpace", "-項目", {{0, Kind::paragraph, "-項目"}}},
        LineCase{"loneNumberSign", "# ", {{0, Kind::paragraph, "#"}}},
        LineCase{"loneHyphen", "  -  ", {{0, Kind::paragraph, "-"}}},
        LineCase{"ideographicSpacesTrimmed", "　## 見出し　", {{0, Kind::heading, "見出し"}}},
        LineCase{"hyphenAndIdeographicSpaceIsNoBullet", "-　項目", {{0, Kind::paragraph, "-　項目"}}},
        LineCase{"tabsAndNoBreakSpacesTrimmed", "\t\u00a0本文\t", {{0, Kind::paragraph, "本文"}}},
        LineCase{"asteriskBulletIsAParagraph", "* 項目", {{0, Kind::paragraph, "* 項目"}}},
        LineCase{"numberedItemIsAParagraph", "1. 項目", {{0, Kind::paragraph, "1. 項目"}}},
        LineCase{"quoteFenceAndRuleAreParagraphs",
                 "> 引用\n```\n---",
                 {{0, Kind::paragraph, "> 引用"}, {1, Kind::paragraph, "```"}, {2, Kind::paragraph, "---"}}},
        LineCase{"inlineMarkdownKept", "- **太字**と[保存](SAVE-AND-RECOVERY.md)",
                 {{0, Kind::bullet, "**太字**と[保存](SAVE-AND-RECOVERY.md)"}}},
        LineCase{"blankLinesTakeNoId", "# 題\n\n   \n本文", {{0, Kind::title, "題"}, {1, Kind::paragraph, "本文"}}},
        LineCase{"consecutiveParagraphsStayApart", "一行目\n二行目",
                 {{0, Kind::paragraph, "一行目"}, {1, Kind::paragraph, "二行目"}}},
        LineCase{"everyLineBreak",
                 "a\rb\vc\fd\u0085e\u2028f\u2029g",
                 {{0, Kind::paragraph, "a"},
                  {1, Kind::paragraph, "b"},
                  {2, Kind::paragraph, "c"},
                  {3, Kind::paragraph, "d"},
                  {4, Kind::paragraph, "e"},
                  {5, Kind::paragraph, "f"},
                  {6, Kind::paragraph, "g"}}},
        LineCase{"onlyBlankLines", "\n \n\t\n", {}},
        LineCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuideLines, CarriageReturnLineFeedGivesTheSameBlocksAsLineFeed) {
    const std::string lf = "# 題\n\n## 見出し\n- 項目\n本文\n";
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(HelpLibrary::blocks(crlf), HelpLibrary::blocks(lf));
    EXPECT_EQ(HelpLibrary::blocks(lf).size(), 4u);
}

struct LinkCase {
    const char* name;
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::string expected;
};

class GuideLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(GuideLinks, PointIntoTheHelpOrLoseTheirTarget) {
    EXPECT_EQ(HelpLibrary::internalLinks(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuideLinks,
    ::testing::Values(
        LinkCase{"toAnotherGuide", "次は[保存の手順](SAVE-AND-RECOVERY.md)へ",
                 "次は[保存の手順](selvarin-help://guide/SAVE-AND-RECOVERY)へ"},
        LinkCase{"lowerCaseFileName", "[保存](save-and-recovery.md)", "保存"},
        LinkCase{"withFolder", "[保存](Guides/SAVE-AND-RECOVERY.md)", "保存"},
        LinkCase{"withLeadingDotSlash", "[保存](./SAVE-AND-RECOVERY.md)", "保存"},
        LinkCase{"withFragment", "[保存](SAVE-AND-RECOVERY.md#a)", "保存"},
        LinkCase{"webAddress", "詳しくは[サイト](https://example.com/)で", "詳しくはサイトで"},
        LinkCase{"noLink", "リンクのない文", "リンクのない文"},
        LinkCase{"twoLinks", "[A](PRIVACY.md)と[B](SUPPORT.md)",
                 "[A](selvarin-help://guide/PRIVACY)と[B](selvarin-help://guide/SUPPORT)"},
        LinkCase{"guideAndWebInOneText", "[A](https://a.b)と[B](RELEASE-NOTES.md)",
                 "Aと[B](selvarin-help://guide/RELEASE-NOTES)"},
        LinkCase{"imageKeepsItsBang", "![図](a.png)", "!図"},
        LinkCase{"emptyLabelIsNoLink", "[](PRIVACY.md)", "[](PRIVACY.md)"},
        LinkCase{"emptyTargetIsNoLink", "[A]()", "[A]()"},
        LinkCase{"spaceBetweenPartsIsNoLink", "[A] (PRIVACY.md)", "[A] (PRIVACY.md)"},
        LinkCase{"labelMayHoldAnOpeningBracket", "[[A](PRIVACY.md)", "[[A](selvarin-help://guide/PRIVACY)"},
        LinkCase{"unclosedTarget", "[A](PRIVACY.md", "[A](PRIVACY.md"},
        LinkCase{"aLabelThatClosesALinkWithTheTextAfterIt", "[x[b](c)](d)", "xb"},
        LinkCase{"aLinkInsideALinkToAGuide", "[x[b](c)](PRIVACY.md)", "x[b](selvarin-help://guide/PRIVACY)"},
        LinkCase{"threeLinksInsideOneAnother", "前[[[a](b)](c)](d)後", "前a後"},
        LinkCase{"theInternalFormWrittenByHandIsNoGuideLink", "[A](selvarin-help://guide/PRIVACY)", "A"},
        LinkCase{"anImageInsideALink", "[![図](a.png)](https://example.com/)", "!図"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the text, what the rewriting gives holds no link but those into
// the help: the pattern finds no other, and the window's own reading of the
// block shows no other.
TEST(GuideLinks, TheRewrittenTextHoldsNoLinkButTheHelpsOwn) {
    const std::regex pattern(R"(\[([^\]]+)\]\(([^)]+)\))");
    const std::vector<std::string> texts = {
        "[x[b](c)](d)", "[[[[a](b)](c)](d)](e)", "[a[b[c](d)](e)](f)", "[x[b](PRIVACY.md)](d)", "[[a](b)]((c)",
        "[a](b)](c)", "[x[b](c)](d)[y[e](f)](g)", "[[A](PRIVACY.md)](SUPPORT.md)", "]([x[y](z)](w)", "[a[](b)](c)",
        "[p[q](r)s](t)", "[a[b](selvarin-help://guide/PRIVACY)](c)", "*[x*[b](c)](d)", "\\[x[b](c)](d)",
        "`[`[x[b](c)](d)", "[**x[b](c)**](d)",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string rewritten = HelpLibrary::internalLinks(text);
        for (auto it = std::sregex_iterator(rewritten.begin(), rewritten.end(), pattern); it != std::sregex_iterator();
             ++it) {
            EXPECT_TRUE(HelpLibrary::topicFor((*it)[2].str())) << "gave " << rewritten;
        }
        for (const HelpTextRun& run : HelpInlineText::blockRuns(text)) {
            if (run.link) EXPECT_TRUE(HelpLibrary::topicFor(*run.link)) << "shows a link to " << *run.link;
        }
    }
}

// The matcher is checked against the pattern itself, run by the standard
// library's regular expressions, on texts that stress where a match begins and ends.
TEST(GuideLinks, TheMatcherFindsWhatThePatternFinds) {
    const std::regex pattern(R"(\[([^\]]+)\]\(([^)]+)\))");
    const std::vector<std::string> texts = {
        "[a](b)",       "[[a](b)",     "[a]](b)",   "[a](b))",     "[a](b)(c)",  "[a][b](c)",   "[](b)[c](d)",
        "[a]()[b](c)",  "]a](b)[c](d)", "[a](b[c](d)", "[a\n](b)",   "x[a](b)y[c](d)z", "[a]", "(b)", "[a](",
        "[a](b)[",      "[[[[",        "]]]]((((",  "[a](b)[c]",   "[見出し](PRIVACY.md)と[x](y)", "[a]\n(b)",
    };
    for (const std::string& text : texts) {
        std::vector<std::string> expected;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
            expected.push_back(std::to_string(it->position()) + ":" + (*it)[1].str() + "|" + (*it)[2].str());
        }
        std::vector<std::string> found;
        for (const MarkdownLinkMatch& match : findMarkdownLinks(text)) {
            found.push_back(std::to_string(match.begin) + ":" + std::string(match.label) + "|" + std::string(match.target));
        }
        EXPECT_EQ(found, expected) << text;
    }
}

TEST(GuideLinks, ALongTextWithoutClosingBracketsIsSearchedInOnePass) {
    const std::string text(HelpLibrary::kMaxGuideBytes, '[');
    EXPECT_TRUE(findMarkdownLinks(text).empty());
    const std::string parens = std::string(60000, '[') + "a](" + std::string(60000, '(');
    EXPECT_EQ(HelpLibrary::internalLinks(parens), parens);
}

struct UrlCase {
    const char* name;
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
    std::string url;
    std::optional<HelpTopic> expected;
};

class InternalLinkTopic : public ::testing::TestWithParam<UrlCase> {};

TEST_P(InternalLinkTopic, IsFoundOnlyForTheExactForm) {
    EXPECT_EQ(HelpLibrary::topicFor(GetParam().url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InternalLinkTopic,
    ::testing::Values(UrlCase{"privacy", "selvarin-help://guide/PRIVACY", HelpTopic::privacy},
                      UrlCase{"releaseNotes", "selvarin-help://guide/RELEASE-NOTES", HelpTopic::updates},
                      UrlCase{"trailingSlash", "selvarin-help://guide/PRIVACY/", std::nullopt},
                      UrlCase{"lowerCaseIdentifier", "selvarin-help://guide/privacy", std::nullopt},
                      UrlCase{"query", "selvarin-help://guide/PRIVACY?x=1", std::nullopt},
                      UrlCase{"fragment", "selvarin-help://guide/PRIVACY#a", std::nullopt},
                      UrlCase{"percentEscape", "selvarin-help://guide/PRIV%41CY", std::nullopt},
                      UrlCase{"port", "selvarin-help://guide:80/PRIVACY", std::nullopt},
                      UrlCase{"userInformation", "selvarin-help://me@guide/PRIVACY", std::nullopt},
                      UrlCase{"upperCaseScheme", "SELVARIN-HELP://guide/PRIVACY", std::nullopt},
                      UrlCase{"otherHost", "selvarin-help://guides/PRIVACY", std::nullopt},
                      UrlCase{"fileName", "selvarin-help://guide/PRIVACY.md", std::nullopt},
                      UrlCase{"webAddress", "https://guide/PRIVACY", std::nullopt},
                      UrlCase{"noIdentifier", "selvarin-help://guide/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpTopics, AreBuiltOnlyFromTheirExactIdentifier) {
    EXPECT_EQ(helpTopicFromIdentifier("RELEASE-NOTES"), HelpTopic::updates);
    EXPECT_EQ(helpTopicFromIdentifier("APP-AND-UPDATES"), HelpTopic::release);
    EXPECT_EQ(helpTopicFromIdentifier("release-notes"), std::nullopt);
    EXPECT_EQ(helpTopicFromIdentifier(" RELEASE-NOTES"), std::nullopt);
    EXPECT_EQ(helpTopicFromIdentifier("updates"), std::nullopt);
}

TEST(HelpTopics, ListInTheOrderOfTheTopicListWithTheirTitles) {
    std::vector<std::string> shown;
    for (const HelpTopic topic : kHelpTopics) {
        shown.push_back(std::string(helpTopicIdentifier(topic)) + " " + std::string(helpTopicTitle(topic)));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "APP-AND-UPDATES このアプリと更新",
                         "INSTALL-AND-UPDATE 導入・更新・記録の引継ぎ",
                         "AI-GROUPING AIで類似グループを整える",
                         "FIRST-STEPS はじめての方へ",
                         "SAVE-AND-RECOVERY 保存・バックアップ・復旧",
                         "SUPPORT 困ったとき",
                         "COMPATIBILITY 使える環境・写真形式",
                         "PRIVACY 写真とデータの扱い",
                         "DEPENDENCIES-AND-LICENSES 連携に必要なもの",
                         "RELEASE-NOTES この版の変更点",
                     }));
}

}  // namespace
}  // namespace selvarin
