#include "help/HelpLibrary.h"

#include "help/HelpTopics.h"
#include "platform/UnicodeText.h"
#include "help/ResourceFileRead.h"

#include <unicode/uchar.h>

#include <utility>

namespace selvarin {
namespace {

// The length of the line break that starts at `at`, 0 when none does.
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    switch (byte(at)) {
        case '\n':
        case '\r':
        case '\v':
        case '\f':
            return 1;
        case 0xC2:  // U+0085 next line
            return at + 1 < text.size() && byte(at + 1) == 0x85 ? 2 : 0;
        case 0xE2:  // U+2028 line separator, U+2029 paragraph separator
            return at + 2 < text.size() && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9) ? 3
                                                                                                                 : 0;
        default:
            return 0;
    }
}

// The code point that starts at `at` and its length in bytes; an invalid or
// cut sequence reads as one byte that is no character (-1).
std::pair<UChar32, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    UChar32 c = 0;
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {-1, 1};
    }
    if (at + length > text.size()) return {-1, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {-1, 1};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    return {c, length};
}

// A tab or a character of the space separators (U+0020, U+00A0, U+3000, …).
bool isHorizontalSpace(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

std::string_view trimmed(std::string_view line) {
    std::size_t begin = 0;
    while (begin < line.size()) {
        const auto [c, length] = codePointAt(line, begin);
        if (!isHorizontalSpace(c)) break;
        begin += length;
    }
    std::size_t end = line.size();
    while (end > begin) {
        // The last character begins at the last byte that is not a continuation byte.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
        const auto [c, length] = codePointAt(line, start);
        if (start + length != end || !isHorizontalSpace(c)) break;
        end = start;
    }
    return line.substr(begin, end - begin);
}

HelpBlock blockOf(int id, std::string_view line) {
    struct Prefix {
        std::string_view text;
        HelpBlock::Kind kind;
    };
    static constexpr Prefix kPrefixes[] = {
        {"### ", HelpBlock::Kind::subheading},
        {"## ", HelpBlock::Kind::heading},
        {"# ", HelpBlock::Kind::title},
        {"- ", HelpBlock::Kind::bullet},
    };
    for (const Prefix& prefix : kPrefixes) {
        if (line.starts_with(prefix.text)) return HelpBlock{id, prefix.kind, std::string(line.substr(prefix.text.size()))};
    }
    return HelpBlock{id, HelpBlock::Kind::paragraph, std::string(line)};
}

}  // namespace

HelpLibrary::HelpLibrary(std::optional<std::filesystem::path> resources, platform::FileSystem& files)
    : resources_(std::move(resources)), files_(&files) {}

std::string HelpLibrary::guideFileName(HelpTopic topic) {
    return std::string(helpTopicIdentifier(topic)) + kGuideExtension;
}

HelpDocument HelpLibrary::unavailableDocument(HelpTopic topic) {
    return HelpDocument{topic,
                        {HelpBlock{0, HelpBlock::Kind::heading, kUnavailableHeading},
                         HelpBlock{1, HelpBlock::Kind::paragraph, kUnavailableParagraph}},
                        true};
}

HelpDocument HelpLibrary::load(HelpTopic topic) const {
    const std::optional<std::string> text = readGuide(topic);
    if (!text) return unavailableDocument(topic);
    return HelpDocument{topic, blocks(*text), false};
}

std::optional<std::string> HelpLibrary::readGuide(HelpTopic topic) const {
    std::optional<std::string> bytes = readResourceFile(*files_, resources_, kGuidesFolder, guideFileName(topic),
                                                        kMaxGuideBytes);
    if (!bytes || bytes->empty() || !platform::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::vector<HelpBlock> HelpLibrary::blocks(std::string_view text) {
    std::vector<HelpBlock> out;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        const std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty()) out.push_back(blockOf(static_cast<int>(out.size()), line));
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = lineBreakAt(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        take(at);
        at += length;
        start = at;
    }
    take(text.size());
    return out;
}

std::vector<MarkdownLinkMatch> findMarkdownLinks(std::string_view text) {
    std::vector<MarkdownLinkMatch> out;
    // The first "]" and ")" at or after a position only move forward as the
    // search does, so each is looked for once over the whole text.
    // Every search starts past 0, so 0 stands for "not looked for yet".
    std::size_t closeBracket = 0;
    std::size_t closeParen = 0;
    const auto firstFrom = [&](std::size_t& cached, char c, std::size_t from) {
        if (cached < from) cached = text.find(c, from);  // npos stays: none later either
        return cached;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('[', at);
        if (open == std::string_view::npos) break;
        const std::size_t bracket = firstFrom(closeBracket, ']', open + 1);
        if (bracket == std::string_view::npos) break;  // no later "[" can close either
        if (bracket == open + 1 || bracket + 1 >= text.size() || text[bracket + 1] != '(') {
            at = open + 1;
            continue;
        }
        const std::size_t paren = firstFrom(closeParen, ')', bracket + 2);
        if (paren == std::string_view::npos) break;  // nor find a ")" after a later "]"
        if (paren == bracket + 2) {
            at = open + 1;
            continue;
        }
        out.push_back(MarkdownLinkMatch{open, paren + 1, text.substr(open + 1, bracket - open - 1),
                                        text.substr(bracket + 2, paren - bracket - 2)});
        at = paren + 1;
    }
    return out;
}

namespace {

// One pass of the link rewriting over `text`. With `keepInternal`, a link
// already in the internal form (written by an earlier pass) stays as it is.
// Returns none when the pass changes nothing.
std::optional<std::string> rewriteLinksOnce(std::string_view text, bool keepInternal) {
    const std::vector<MarkdownLinkMatch> matches = findMarkdownLinks(text);
    std::string out;
    out.reserve(text.size() + matches.size() * 16);
    std::size_t copied = 0;
    bool changed = false;
    for (const MarkdownLinkMatch& match : matches) {
        if (keepInternal && HelpLibrary::topicFor(match.target)) continue;
        changed = true;
        out.append(text.substr(copied, match.begin - copied));
        std::optional<HelpTopic> topic;
        for (const HelpTopic candidate : kHelpTopics) {
            if (match.target == HelpLibrary::guideFileName(candidate)) {
                topic = candidate;
                break;
            }
        }
        if (topic) {
            out += '[';
            out.append(match.label);
            out += "](";
            out += HelpLibrary::kInternalLinkPrefix;
            out.append(helpTopicIdentifier(*topic));
            out += ')';
        } else {
            out.append(match.label);
        }
        copied = match.end;
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

}  // namespace

std::string HelpLibrary::internalLinks(std::string_view text) {
    // A label left in place can close a link with the text after it
    // ("[x[b](c)](d)" becomes "x[b](d)"), so the rewriting runs again until
    // nothing changes; the links it wrote itself stay. Each further pass
    // removes a link or turns one into the internal form, so it ends.
    std::optional<std::string> rewritten = rewriteLinksOnce(text, false);
    if (!rewritten) return std::string(text);
    while (std::optional<std::string> again = rewriteLinksOnce(*rewritten, true)) rewritten = std::move(again);
    return *rewritten;
}

std::optional<HelpTopic> HelpLibrary::topicFor(std::string_view url) {
    const std::string_view prefix = kInternalLinkPrefix;
    if (!url.starts_with(prefix)) return std::nullopt;
    // The whole text must be the prefix and one identifier: this holds the
    // scheme, the host, the path and the absence of a query or fragment at once.
    return helpTopicFromIdentifier(url.substr(prefix.size()));
}

}  // namespace selvarin
