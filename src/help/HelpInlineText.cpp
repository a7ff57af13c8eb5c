#include "help/HelpInlineText.h"

#include "help/HelpLibrary.h"
#include "platform/UnicodeText.h"

#include <cctype>
#include <cstddef>
#include <map>
#include <tuple>
#include <vector>

namespace selvarin {
namespace {

struct Style {
    bool strong = false;
    bool emphasis = false;
    std::optional<std::string> link;
};

bool isAsciiPunctuation(char c) { return c > 32 && c < 127 && std::ispunct(static_cast<unsigned char>(c)) != 0; }
bool isAsciiAlnum(char c) { return c > 0 && c < 127 && std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a text into runs. Every view it reads is a piece of the one text it
// was made for; what a search of a view found or failed to find is kept (by
// where the view starts and ends), so that a line of delimiters that never
// close is read in linear time instead of searched again from each of them.
class Reader {
public:
    Reader(std::string_view whole, std::vector<HelpTextRun>& out) : whole_(whole), out_(out) {}

    void read(std::string_view text, const Style& style, bool inLink) {
        std::string plain;
        const auto flush = [&] {
            if (!plain.empty()) append(HelpTextRun{plain, style.strong, style.emphasis, false, style.link});
            plain.clear();
        };
        std::size_t at = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '\\' && at + 1 < text.size() && isAsciiPunctuation(text[at + 1])) {
                plain += text[at + 1];
                at += 2;
                continue;
            }
            if (c == '`') {
                const std::size_t run = runLength(text, at, '`');
                const std::size_t close = closingRun(text, at + run, run);
                if (close == std::string_view::npos) {
                    plain.append(text.substr(at, run));
                    at += run;
                    continue;
                }
                flush();
                std::string code(text.substr(at + run, close - at - run));
                if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                    code.find_first_not_of(' ') != std::string::npos) {
                    code = code.substr(1, code.size() - 2);
                }
                append(HelpTextRun{code, style.strong, style.emphasis, true, style.link});
                at = close + run;
                continue;
            }
            if (c == '[' && !inLink) {
                const std::size_t bracket = nextOf(text, ']', at + 1);
                if (bracket != std::string_view::npos && bracket > at + 1 && bracket + 1 < text.size() &&
                    text[bracket + 1] == '(') {
                    const std::size_t paren = nextOf(text, ')', bracket + 2);
                    if (paren != std::string_view::npos && paren > bracket + 2) {
                        flush();
                        Style linked = style;
                        linked.link = std::string(text.substr(bracket + 2, paren - bracket - 2));
                        read(text.substr(at + 1, bracket - at - 1), linked, true);
                        at = paren + 1;
                        continue;
                    }
                }
            }
            if (c == '*' || c == '_') {
                const std::size_t run = runLength(text, at, c);
                const std::size_t width = run >= 2 ? 2 : 1;
                if (opens(text, at, width, c)) {
                    const std::size_t close = closer(text, at + width, c, width);
                    if (close != std::string_view::npos) {
                        flush();
                        Style inner = style;
                        (width == 2 ? inner.strong : inner.emphasis) = true;
                        read(text.substr(at + width, close - at - width), inner, inLink);
                        at = close + width;
                        continue;
                    }
                }
                plain.append(text.substr(at, run));
                at += run;
                continue;
            }
            plain += c;
            ++at;
        }
        flush();
    }

private:
    std::size_t offset(std::string_view text, std::size_t at) const {
        return static_cast<std::size_t>(text.data() - whole_.data()) + at;
    }
    // Where a view starts and ends in the whole text.
    std::tuple<std::size_t, std::size_t> viewOf(std::string_view text) const {
        return {offset(text, 0), offset(text, text.size())};
    }

    // text.find(c, from), the last answer in the same view kept: it stands
    // for every later search that starts no further than it.
    std::size_t nextOf(std::string_view text, char c, std::size_t from) {
        Found& last = found_[std::tuple_cat(viewOf(text), std::make_tuple(c))];
        if (last.known && last.from <= from && (last.at == std::string_view::npos || from <= last.at)) return last.at;
        last = Found{true, from, text.find(c, from)};
        return last.at;
    }

    static std::size_t runLength(std::string_view text, std::size_t at, char c) {
        std::size_t end = at;
        while (end < text.size() && text[end] == c) ++end;
        return end - at;
    }

    // The next run of exactly `length` backticks from `from`, which is never
    // inside a run. Had none been found from an earlier start, none is found
    // from a later one (it sees a part of the same runs).
    std::size_t closingRun(std::string_view text, std::size_t from, std::size_t length) {
        const auto key = std::tuple_cat(viewOf(text), std::make_tuple(length));
        const auto failed = noClosingRunFrom_.find(key);
        if (failed != noClosingRunFrom_.end() && from >= failed->second) return std::string_view::npos;
        std::size_t at = text.find('`', from);
        while (at != std::string_view::npos) {
            const std::size_t run = runLength(text, at, '`');
            if (run == length) return at;
            at = text.find('`', at + run);
        }
        noClosingRunFrom_[key] = from;
        return std::string_view::npos;
    }

    // A delimiter of `width` at `at` may open: something that is not blank
    // follows it, and an underscore does not stand inside a word.
    static bool opens(std::string_view text, std::size_t at, std::size_t width, char c) {
        const std::size_t after = at + width;
        if (after >= text.size() || isBlank(text[after])) return false;
        if (c == '_' && at > 0 && isAsciiAlnum(text[at - 1])) return false;
        return true;
    }

    // The first run of `c` after `from` that may close a delimiter of
    // `width`: something before it that is not blank, a run of exactly one for
    // emphasis and of two or more for strong emphasis, and an underscore not
    // inside a word.
    //
    // What the scan does at a position depends on nothing but that position
    // (past its start), so a scan that reaches a place a failed scan of the
    // same view went through fails too; a failed scan marks the places it
    // went through, its start left out (there a candidate is judged as not
    // after text).
    std::size_t closer(std::string_view text, std::size_t from, char c, std::size_t width) {
        std::vector<bool>& failed = failedScan_[std::tuple_cat(viewOf(text), std::make_tuple(c, width))];
        if (failed.empty()) failed.resize(text.size() + 1, false);
        visited_.clear();
        std::size_t at = from;
        while (at < text.size()) {
            if (at != from) {
                if (failed[at]) break;
                visited_.push_back(at);
            }
            const char here = text[at];
            if (here == '\\' && at + 1 < text.size()) {
                at += 2;  // an escaped character closes nothing
                continue;
            }
            if (here == '`') {
                // A code span is passed over whole: a delimiter inside it is code.
                const std::size_t run = runLength(text, at, '`');
                const std::size_t close = closingRun(text, at + run, run);
                at = close == std::string_view::npos ? at + run : close + run;
                continue;
            }
            if (here != c) {
                ++at;
                continue;
            }
            const std::size_t run = runLength(text, at, c);
            const bool fits = width == 1 ? run == 1 : run >= 2;
            const bool afterText = at > from && !isBlank(text[at - 1]);
            const bool wordEnds = c != '_' || at + width >= text.size() || !isAsciiAlnum(text[at + width]);
            if (fits && afterText && wordEnds) return at;
            at += run;
        }
        for (const std::size_t place : visited_) failed[place] = true;
        return std::string_view::npos;
    }

    void append(HelpTextRun run) {
        if (!out_.empty()) {
            HelpTextRun& last = out_.back();
            if (last.strong == run.strong && last.emphasis == run.emphasis && last.code == run.code && last.link == run.link) {
                last.text += run.text;
                return;
            }
        }
        out_.push_back(std::move(run));
    }

    struct Found {
        bool known = false;
        std::size_t from = 0;
        std::size_t at = std::string_view::npos;
    };

    std::string_view whole_;
    std::vector<HelpTextRun>& out_;
    std::map<std::tuple<std::size_t, std::size_t, char>, Found> found_;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::size_t> noClosingRunFrom_;
    std::map<std::tuple<std::size_t, std::size_t, char, std::size_t>, std::vector<bool>> failedScan_;
    std::vector<std::size_t> visited_;
};

}  // namespace

std::optional<std::vector<HelpTextRun>> HelpInlineText::parse(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    std::vector<HelpTextRun> runs;
    Reader(text, runs).read(text, Style{}, false);
    return runs;
}

std::vector<HelpTextRun> HelpInlineText::blockRuns(std::string_view blockText) {
    if (std::optional<std::vector<HelpTextRun>> runs = parse(HelpLibrary::internalLinks(blockText))) return *runs;
    HelpTextRun run;
    run.text = std::string(blockText);
    return {run};
}

}  // namespace selvarin
