// The inline Markdown of one help block, read into styled runs the help
// centre draws as plain text pieces (never as rich text): emphasis
// ("*a*", "_a_"), strong emphasis ("**a**", "__a__"), code spans ("`a`"),
// links ("[label](target)") and backslash escapes. Nothing at line level is
// read (a block's prefix is gone already), and a delimiter without its partner
// stays as written. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

struct HelpTextRun {
    std::string text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    std::optional<std::string> link;  // the target of a link run

    friend bool operator==(const HelpTextRun&, const HelpTextRun&) = default;
};

namespace HelpInlineText {

// The runs of `text`, neighbours of the same style joined; none when the text
// cannot be read (it is not UTF-8), so that the caller shows it as it is.
std::optional<std::vector<HelpTextRun>> parse(std::string_view text);

// The runs of a block as the help centre shows it: its links rewritten into
// the help's own scheme, then read; a text that cannot be read is one plain
// run of the block's own text, every character as written.
std::vector<HelpTextRun> blockRuns(std::string_view blockText);

}  // namespace HelpInlineText

}  // namespace selvarin
