/*
 * Turns a naming template and one photo into a copy's file name. The name function validates the
 * options, works out the serial and the capture text, then walks the template once, copying
 * literal text and replacing each {part}. The extension goes on last, and the finished name must
 * pass validateFilename. Texts that the name, project and camera parts bring in go through
 * madeSafe first. Nothing is kept between calls, and a refused rule or name is thrown as an
 * OLError carrying a message for the user.
 */
#include "output/OutputNamingRule.h"

#include "model/OLError.h"
#include "model/TextCase.h"

#include <charconv>
#include <limits>
#include <vector>

namespace selvarin::OutputNamingRule {

namespace {

// The code points of `text` as UTF-8 pieces, in order.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t from = at;
        text::nextCodePoint(text, at);
        out.emplace_back(text.substr(from, at - from));
    }
    return out;
}

// A colon is allowed here, unlike in madeSafe, because {連番:3} needs it; a colon left in the
// literal text is refused later by validateFilename.
bool forbiddenInTemplate(char32_t c) { return c == U'/' || c == U'\\' || isLineBreak(c) || c < 0x20; }

// The width is a minimum and never cuts: 7 at width 4 gives 0007, while 12345 at width 4 stays
// 12345.
std::string padded(std::int64_t value, std::int64_t width) {
    std::string digits = std::to_string(value);
    if (static_cast<std::int64_t>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width - static_cast<std::int64_t>(digits.size())), '0');
    return digits;
}

// Cuts at the last dot only: a.b.jpg gives a.b, and a name without a dot is kept whole.
std::string stemOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

[[noreturn]] void unknownPart(std::string_view part) {
    throw OLError::unsafe("使えない名前パーツ：{" + std::string(part) + "}。パーツを追加メニューから選んでください。");
}

}  // namespace

OutputNamingOptions defaultOptions() { return OutputNamingOptions{"{元の名前}_採用_{連番}", 1, 4, 1}; }

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

std::string madeSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t from = at;
        const char32_t c = text::nextCodePoint(text, at);
        if (c == U'/' || c == U':' || c == U'\\' || isLineBreak(c) || c < 0x20) {
            out.push_back('-');
        } else {
            out.append(text.substr(from, at - from));
        }
    }
    return out;
}

std::optional<std::string> captureText(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    std::vector<std::string> chars = characters(*raw);
    // Anything after the nineteenth code point, such as a fraction or a zone, is dropped.
    if (chars.size() < 19) return std::nullopt;
    chars.resize(19);
    // Only the five separators are checked, not the digits: 2024:05:01 09:08:07 passes and becomes
    // 2024-05-01_09-08-07.
    if (chars[4] != ":" || chars[7] != ":" || chars[10] != " " || chars[13] != ":" || chars[16] != ":")
        return std::nullopt;
    std::string out;
    for (const auto& c : chars) out += c == ":" ? std::string("-") : c == " " ? std::string("_") : c;
    // The unchecked positions come from the file as they are; they must not
    // bring a folder separator or a control character into a name.
    return madeSafe(out);
}

void validate(const OutputNamingOptions& options) {
    const bool ranges = options.digits >= 1 && options.digits <= 12 && options.start >= 0 &&
                        options.start <= kMaxSerial && options.increment >= 1 && options.increment <= 999999999;
    if (!ranges || options.templateText.empty() || options.templateText.size() > 1024)
        throw OLError::unsafe(kInvalidOptions);
    std::size_t at = 0;
    while (at < options.templateText.size())
        if (forbiddenInTemplate(text::nextCodePoint(options.templateText, at))) throw OLError::unsafe(kInvalidOptions);
}

void validateFilename(std::string_view name) {
    const bool bad = name.starts_with('.') || text::trimmedWhiteSpace(name).empty() || name.size() > 240 ||
                     name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos ||
                     name.find('/') != std::string_view::npos;
    if (bad) throw OLError::unsafe(kBadFilename);
}

std::string name(const OutputNamingOptions& options, const AssetRecord& asset, std::string_view projectName,
                 std::int64_t ordinal) {
    validate(options);
    std::int64_t product = 0;
    std::int64_t serial = 0;
    // The serial is start + ordinal * increment: start 10, increment 5 and ordinal 3 give 25. The
    // builtins return true on overflow, so a wrapped number is never used. This runs even for a
    // template with no serial part, which can therefore be refused here too.
    if (ordinal < 0 || __builtin_mul_overflow(ordinal, options.increment, &product) ||
        __builtin_add_overflow(options.start, product, &serial) || serial > kMaxSerial)
        throw OLError::unsafe(kSerialOverflow);
    const std::optional<std::string> capture = captureText(asset.captureTime.raw);

    const auto value = [&](std::string_view part) -> std::string {
        if (part == "元の名前") return madeSafe(stemOf(asset.originalName));
        if (part == "案件名") return madeSafe(projectName);
        if (part == "カメラ") return madeSafe(asset.cameraModel.value_or("カメラ不明"));
        if (part == "カメラ個体") return madeSafe(asset.cameraSerial.value_or("個体不明"));
        if (part == "連番") return padded(serial, options.digits);
        if (part.starts_with("連番:")) {
            const std::string_view digits = part.substr(std::string_view("連番:").size());
            std::int64_t width = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
            // The whole remainder must be a number from 1 to 12: with serial 7, {連番:3} gives 007,
            // while {連番:}, {連番:3x} and {連番:13} are refused.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || width < 1 ||
                width > 12 || digits.front() == '+' || digits.front() == '-')
                unknownPart(part);
            return padded(serial, width);
        }
        if (part == "撮影日" || part == "撮影日時" || part == "撮影時刻") {
            // A missing capture time matters only once the template asks for it.
            if (!capture) throw OLError::unsafe(kNoCaptureTime);
            if (part == "撮影日") return capture->substr(0, 10);
            if (part == "撮影時刻") return capture->substr(capture->size() - 8);
            return *capture;
        }
        unknownPart(part);
    };

    const std::string& source = options.templateText;
    std::string result;
    std::size_t position = 0;
    while (true) {
        const std::size_t open = source.find('{', position);
        if (open == std::string::npos) {
            const std::string_view tail = std::string_view(source).substr(position);
            if (tail.find('}') != std::string_view::npos) throw OLError::unsafe(kUnmatchedClose);
            result.append(tail);
            break;
        }
        const std::string_view before = std::string_view(source).substr(position, open - position);
        if (before.find('}') != std::string_view::npos) throw OLError::unsafe(kBraces);
        result.append(before);
        const std::size_t close = source.find('}', open + 1);
        if (close == std::string::npos) throw OLError::unsafe(kUnclosed);
        const std::string_view part = std::string_view(source).substr(open + 1, close - open - 1);
        if (part.find('{') != std::string_view::npos) unknownPart(part);
        // The inserted text is not scanned again, so braces in a photo's own name stay literal.
        result += value(part);
        position = close + 1;
        if (position >= source.size()) break;
    }
    result += "." + asset.ext;
    // Checked with the extension on, so the byte limit covers the dot and the extension, and a
    // template that renders to nothing is refused for its leading dot.
    validateFilename(result);
    return result;
}

}  // namespace selvarin::OutputNamingRule
