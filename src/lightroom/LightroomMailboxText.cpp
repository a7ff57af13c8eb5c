/*
 * Writes and reads the small texts exchanged through the mailbox: numbers, escaped fields, file
 * names and tab-separated lines. The parsers take the whole text or return nothing, so a damaged
 * field is never read as a shorter valid one. The line builders share the formatters here and end
 * each line in LF. The only state is the C locale, created on first use and kept for the life of
 * the process.
 */
#include "lightroom/LightroomMailboxText.h"

#include "platform/UnicodeText.h"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace selvarin::lightroom::MailboxText {
namespace {

// The C locale, made once: strtod_l reads with it whatever locale the
// application's screens set for the process.
locale_t cLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::string formatSeconds(double secondsSinceReferenceDate) {
    // Fixed notation of the largest double takes 309 digits, plus a sign, a point and three
    // decimals, so 400 characters hold any value.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), secondsSinceReferenceDate,
                                      std::chars_format::fixed, 3);
    if (result.ec != std::errc()) return "0.000";
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> parseSeconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod_l skips leading white space by itself, so " 1.5" would be accepted without this test.
    switch (text.front()) {
        case '\0':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
            return std::nullopt;
        default:
            break;
    }
    const locale_t locale = cLocale();
    if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
    const std::string owned(text);  // NUL-terminated; an inner NUL stops the parse short of the end
    char* end = nullptr;
    const double value = ::strtod_l(owned.c_str(), &end, locale);
    // Requires the parse to reach the very end, so "1.5x" is refused instead of being read as 1.5.
    if (end != owned.c_str() + owned.size()) return std::nullopt;
    // Refuses "inf" and "nan", which strtod_l accepts, and numbers too large for a double, such as
    // "1e999".
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size()) return std::nullopt;
    // Accumulated as a negative number, whose range holds the lowest value.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a next digit 8 gives exactly the lowest value, while 9 moves the
        // bound to -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 is refused without
        // a minus sign but accepted with one.
        if (value == lowest) return std::nullopt;
        return -value;
    }
    return value;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out.push_back(text[at]);
            continue;
        }
        // Two hexadecimal digits of either case; from_chars takes no sign or prefix in base 16.
        unsigned char byte = 0;
        const char* digits = text.data() + at + 1;
        // The length test comes first, so from_chars cannot read past the end of a text such as
        // "%4". In "%4G" only one digit is consumed, and the pointer comparison refuses it.
        if (at + 2 >= text.size() || std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(byte));
        at += 2;
    }
    // Checked on the finished bytes, because one character may span several escapes: "%C3%A9" is
    // valid only as a pair.
    if (!platform::isValidUtf8(out)) return std::nullopt;
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Composed and decomposed spellings of one name, such as "é" as one code point or as "e" plus
    // an accent, become the same bytes.
    return platform::normalizeNfc(a) == platform::normalizeNfc(b);
}

std::string decisionFileName(const platform::Uuid& token) { return token.text() + ".tsv"; }

std::string currentLine(const platform::Uuid& session, const platform::Uuid& token) {
    return session.text() + "\t" + token.text() + "\n";
}

std::string controlLine(const platform::Uuid& session, const platform::Date& now,
                        const std::optional<platform::Uuid>& offeredProject) {
    std::string line = kControlTag;
    line += "\t1\t";
    line += session.text();
    line += '\t';
    line += formatTime(now);
    line += '\t';
    // The field is filled even without an offered project, so the line keeps its five columns.
    line += offeredProject ? offeredProject->text() : std::string(kPausedOffer);
    line += '\n';
    return line;
}

std::string clockLine(const platform::Uuid& session, const platform::Date& now, const std::optional<double>& lag) {
    std::string line = kClockTag;
    line += "\t1\t";
    line += session.text();
    line += '\t';
    line += formatTime(now);
    line += '\t';
    line += lag ? formatSeconds(*lag) : std::string("-");
    line += '\n';
    return line;
}

std::string slotName(std::string_view name, int slot) {
    std::string base(name);
    // Drops the ending so that the slot goes before it: "a.tsv" with slot 2 gives "a.2.tsv", and
    // so does plain "a".
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".tsv") == 0) base.resize(base.size() - 4);
    return base + "." + std::to_string(slot) + ".tsv";
}

}  // namespace selvarin::lightroom::MailboxText
