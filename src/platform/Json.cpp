#include "platform/Json.h"
#include "platform/JsonParts.h"
#include "platform/JsonTree.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace selvarin::platform {
namespace {

// Checks that `text` is well-formed UTF-8 (no overlongs, no surrogates).
bool wellFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

class Writer {
public:
    explicit Writer(const JsonWriteOptions& options, const JsonMemberTexts* members = nullptr)
        : options_(options), members_(members) {}

    std::string take() { return std::move(out_); }

    void value(const Json& v, int depth) {
        switch (v.type()) {
            case Json::value_t::null: out_ += "null"; break;
            case Json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
            case Json::value_t::number_integer: integer(v.get<std::int64_t>()); break;
            case Json::value_t::number_unsigned: unsignedInteger(v.get<std::uint64_t>()); break;
            case Json::value_t::number_float: floating(v.get<double>()); break;
            case Json::value_t::string: string(v.get_ref<const std::string&>()); break;
            case Json::value_t::array: array(v, depth); break;
            case Json::value_t::object: object(v, depth); break;
            case Json::value_t::binary: throw JsonEncodingError("JSON: binary values cannot be written");
            case Json::value_t::discarded: throw JsonEncodingError("JSON: a discarded value cannot be written");
        }
    }

    // Elements of an array whose texts were rendered earlier.
    void arrayOf(const std::vector<std::string>& elements, int depth) {
        if (elements.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : elements) {
            if (!first) out_ += ',';
            first = false;
            if (options_.pretty) newline(depth + 1);
            out_ += element;
        }
        if (options_.pretty) newline(depth);
        out_ += ']';
    }

private:
    void newline(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void integer(std::int64_t n) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
        out_.append(buffer, result.ptr);
    }

    void unsignedInteger(std::uint64_t n) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
        out_.append(buffer, result.ptr);
    }

    void floating(double d) {
        if (!std::isfinite(d)) throw JsonEncodingError("JSON: NaN and infinite numbers cannot be written");
        // Shortest text that reads back to the same double; integral values
        // carry no fraction ("2", not "2.0"), as the record readers expect.
        // Negative zero is written "0": "-0" would read back as the integer 0
        // and so not write back as the same text.
        if (d == 0) d = 0.0;
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
        out_.append(buffer, result.ptr);
    }

    void string(const std::string& s) {
        if (!wellFormedUtf8(s))
            throw JsonEncodingError("JSON: a string is not valid UTF-8: " + escapedUtf8(std::string_view(s).substr(0, 512)));
        out_ += '"';
        // Runs of characters that need no escape are appended whole.
        std::size_t run = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !options_.escapeSlashes)) continue;
            out_.append(s, run, i - run);
            run = i + 1;
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '/': out_ += "\\/"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 0xF];
                }
            }
        }
        out_.append(s, run, s.size() - run);
        out_ += '"';
    }

    void array(const Json& v, int depth) {
        if (v.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : v) {
            if (!first) out_ += ',';
            first = false;
            if (options_.pretty) newline(depth + 1);
            value(element, depth + 1);
        }
        if (options_.pretty) newline(depth);
        out_ += ']';
    }

    void object(const Json& v, int depth) {
        if (v.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        // nlohmann::json keeps object keys in a std::map: byte order.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out_ += ',';
            first = false;
            if (options_.pretty) newline(depth + 1);
            string(it.key());
            out_ += options_.pretty ? " : " : ":";
            if (const std::string_view* rendered = depth == 0 ? memberText(it.key()) : nullptr)
                out_ += *rendered;
            else
                value(it.value(), depth + 1);
        }
        if (options_.pretty) newline(depth);
        out_ += '}';
    }

    const std::string_view* memberText(const std::string& key) const {
        if (!members_) return nullptr;
        const auto found = members_->find(key);
        return found == members_->end() ? nullptr : &found->second;
    }

    const JsonWriteOptions& options_;
    const JsonMemberTexts* members_;
    std::string out_;
};

}  // namespace

JsonDecodeError::JsonDecodeError(std::string path, std::string problem)
    : Error((path.empty() ? std::string("JSON") : path) + ": " + problem),
      path_(std::move(path)),
      problem_(std::move(problem)) {}

std::string writeJson(const Json& value, const JsonWriteOptions& options) {
    Writer writer(options);
    writer.value(value, 0);
    return writer.take();
}

std::string writeJsonMember(const Json& value, const JsonWriteOptions& options) {
    Writer writer(options);
    writer.value(value, 1);
    return writer.take();
}

std::string writeJsonMemberElement(const Json& element, const JsonWriteOptions& options) {
    Writer writer(options);
    writer.value(element, 2);
    return writer.take();
}

std::string writeJsonMemberArray(const std::vector<std::string>& elements, const JsonWriteOptions& options) {
    Writer writer(options);
    writer.arrayOf(elements, 1);
    return writer.take();
}

std::string writeJsonNested(const Json& value, int depth, const JsonWriteOptions& options) {
    Writer writer(options);
    writer.value(value, depth);
    return writer.take();
}

std::string writeJsonArrayNested(const std::vector<std::string>& elements, int depth, const JsonWriteOptions& options) {
    Writer writer(options);
    writer.arrayOf(elements, depth);
    return writer.take();
}

std::string writeJsonWithMembers(const Json& object, const JsonWriteOptions& options,
                                 const JsonMemberTexts& members) {
    if (!object.is_object()) throw JsonEncodingError("JSON: member texts need an object at the top level");
    Writer writer(options, &members);
    writer.value(object, 0);
    return writer.take();
}

namespace {

// Refuses nesting deeper than kMaxJsonDepth before the parser sees the bytes:
// one pass over the text that counts open arrays and objects outside
// strings. (A parser callback could bound it too, but with one nlohmann-json
// rescans the parent container after every value it closes, which makes an
// array of n objects cost n².) For any text the parser accepts, strings are
// where this pass finds them; a text it misreads is one the parser refuses.
void checkDepth(std::string_view bytes) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character, a quote included
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) {
                    throw JsonDecodeError("", "nesting deeper than " + std::to_string(kMaxJsonDepth));
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
}

}  // namespace

Json parseJson(std::string_view bytes) {
    // The parser takes a NUL byte for the end of the input; no JSON text can
    // hold one (strings escape control characters), so any NUL is damage and
    // the bytes after it must not be silently ignored.
    if (bytes.find('\0') != std::string_view::npos) {
        throw JsonDecodeError("", "not valid JSON (a NUL byte at offset " +
                                      std::to_string(bytes.find('\0')) + ")");
    }
    checkDepth(bytes);
    try {
        return Json::parse(bytes.begin(), bytes.end(), /*cb=*/nullptr, /*allow_exceptions=*/true,
                           /*ignore_comments=*/false);
    } catch (const Json::exception& error) {
        // The parser's message quotes the bytes it stopped at, which may be
        // any bytes (half a character, a Latin-1 byte): they are replaced, so
        // that the message can itself be written as JSON.
        throw JsonDecodeError("", "not valid JSON (" + replacingInvalidUtf8(error.what()) + ")");
    }
}

namespace {

// Walks a compact text outside its strings: `open(level)` for each container
// opened that is not empty (the level inside it), `close(level)` before each
// one closed (the level outside it), `comma(level)` and `colon()`.
template <class Open, class Close, class Comma, class Colon>
void walkCompact(std::string_view compact, std::size_t level, Open open, Close close, Comma comma, Colon colon) {
    const char* at = compact.data();
    const char* const end = at + compact.size();
    while (at < end) {
        switch (*at++) {
            case '"':
                while (at < end && *at != '"') at += *at == '\\' && end - at > 1 ? 2 : 1;
                if (at < end) ++at;
                break;
            case '{':
            case '[':
                if (at < end && (*at == '}' || *at == ']')) {
                    ++at;
                    break;
                }
                open(++level);
                break;
            case '}':
            case ']':
                if (level > 0) close(--level);
                break;
            case ',': comma(level); break;
            case ':': colon(); break;
            default: break;
        }
    }
}

}  // namespace

JsonTextSize prettySizeOfCompact(std::string_view compact, int depth) {
    // The pretty writer adds, outside strings, a line break and two spaces a
    // level before each element and before the closing bracket of a container
    // that is not empty, and " : " for ":". Inside a string nothing changes.
    JsonTextSize size{compact.size(), 0};
    const auto lineAt = [&size](std::size_t level) {
        size.bytes += 1 + level * 2;
        ++size.breaks;
    };
    walkCompact(compact, static_cast<std::size_t>(std::max(depth, 0)), lineAt, lineAt, lineAt,
                [&size] { size.bytes += 2; });
    return size;
}

std::size_t compactLevelAt(std::string_view compact, std::size_t at) {
    std::size_t level = 0;
    const auto set = [&level](std::size_t now) { level = now; };
    walkCompact(compact.substr(0, at), 0, set, set, [](std::size_t) {}, [] {});
    return level;
}

JsonTextSize prettySizeOfArray(const std::vector<JsonTextSize>& elements, int depth) {
    if (elements.empty()) return {2, 0};
    const std::size_t inner = static_cast<std::size_t>(std::max(depth, 0)) + 1;
    // "[" and "]", a comma between elements, a line break and indentation
    // before each element and before the "]".
    JsonTextSize size{2 + (elements.size() - 1) + elements.size() * (1 + inner * 2) + 1 + (inner - 1) * 2,
                      elements.size() + 1};
    for (const JsonTextSize& element : elements) {
        size.bytes += element.bytes + element.breaks * inner * 2;
        size.breaks += element.breaks;
    }
    return size;
}

}  // namespace selvarin::platform
