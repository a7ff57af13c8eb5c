/*
 * Compares, searches, checks, repairs, normalises and counts UTF-8 text with ICU. A comparison key
 * is made in one of two ways: pure ASCII is folded byte by byte, while other text goes through
 * UTF-16, is decomposed, case folded and stripped of marks, and returns as UTF-8. Comparing and
 * searching then treat the keys as plain byte strings. The validity check and the two rewriting
 * functions walk the original bytes instead, because the conversion to UTF-16 would already have
 * hidden ill-formed sequences behind U+FFFD.
 */
#include "platform/UnicodeText.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace selvarin::platform {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    // fromUTF8 reads ill-formed sequences as U+FFFD.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// toUTF8String appends to its argument, so `out` has to start empty.
std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU owns the instance and shares it between callers, so the reference must not be deleted.
const icu::Normalizer2& normalizer(bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance =
        compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || instance == nullptr) {
        throw std::runtime_error(std::string("ICU normalizer unavailable: ") + u_errorName(status));
    }
    return *instance;
}

// Drops the non-spacing marks (category Mn) only; spacing and enclosing marks stay. The input must
// be decomposed: in a precomposed "Å" the ring is no character of its own and would survive.
icu::UnicodeString withoutMarks(const icu::UnicodeString& decomposed) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // One or two UTF-16 units, so that a surrogate pair is judged as one character.
        i += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    }
    return out;
}

// The key two texts are compared by: canonical decomposition, case folding
// (the default, not the Turkic, mapping), then marks removed. Folding can
// produce new decomposable characters, so decomposition runs again after it.
icu::UnicodeString foldedKey(std::string_view text) {
    const icu::Normalizer2& nfd = normalizer(false);
    UErrorCode status = U_ZERO_ERROR;
    // "Å" becomes "A" + U+030A here, the next step drops the ring, and folding turns "A" into "a".
    icu::UnicodeString key = nfd.normalize(fromUtf8(text), status);
    key = withoutMarks(key);
    key.foldCase(U_FOLD_CASE_DEFAULT);
    key = nfd.normalize(key, status);
    // One check covers both normalize calls, since an ICU function handed a failed status leaves
    // that status in place.
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU normalization failed: ") + u_errorName(status));
    return withoutMarks(key);
}

bool isAscii(std::string_view text) {
    // Without the cast, a byte such as 0xC3 would be negative where char is signed, and would pass
    // as ASCII.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// ASCII has no marks and no decompositions, and folds by A-Z → a-z alone.
std::string asciiKey(std::string_view text) {
    std::string key(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace

// Both paths must agree, because an ASCII text may be compared with one that is not: "CAFE" gives
// "cafe" by the short path and "Café" gives "cafe" through ICU.
std::string insensitiveKey(std::string_view text) {
    if (isAscii(text)) return asciiKey(text);
    return toUtf8(foldedKey(text));
}

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // ICU indexes with int32_t. A text too long for that does not survive the cast unchanged and
    // is reported as invalid.
    if (static_cast<std::size_t>(length) != text.size()) return false;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves i past one character, or past one ill-formed sequence, for which c is
        // negative.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string escapedUtf8(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::string out;
    out.reserve(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Doubling the backslash keeps a literal "\xFF" in the input, written "\\xFF", distinct
        // from an escaped byte 0xFF, written "\xFF".
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0) {
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
        } else {
            // The bytes from start up to i form the ill-formed sequence; a text ending in E3 81
            // gets "\xE3\x81".
            for (int32_t k = start; k < i; ++k) {
                out += "\\x";
                out += kHex[bytes[k] >> 4];
                out += kHex[bytes[k] & 0xF];
            }
        }
    }
    return out;
}

std::string replacingInvalidUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::string out;
    // U+FFFD takes three bytes, so replacing a single bad byte lengthens the text by two; the
    // extra room covers a few of these.
    out.reserve(text.size() + 8);
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0) {
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
        }
    }
    return out;
}

std::string normalizeNfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString normalized = normalizer(true).normalize(fromUtf8(text), status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU normalization failed: ") + u_errorName(status));
    return toUtf8(normalized);
}

bool isNfc(std::string_view text) {
    // Tested first because the conversion would replace ill-formed bytes, and the answer would
    // then be about the replaced text.
    if (!isValidUtf8(text)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool result = normalizer(true).isNormalized(fromUtf8(text), status);
    return U_SUCCESS(status) && result;
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        throw std::runtime_error(std::string("ICU break iterator unavailable: ") + u_errorName(status));
    }
    // The iterator keeps a reference to this string, so it must stay alive and unchanged while
    // boundaries are read.
    const icu::UnicodeString string = fromUtf8(text);
    iterator->setText(string);
    std::size_t count = 0;
    // first() stands on boundary 0 and each next() moves to the end of one cluster: か + U+3099 has
    // boundaries 0 and 2, hence one step and a count of 1.
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::weak_ordering compareInsensitive(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code point order.
    const int order = insensitiveKey(a).compare(insensitiveKey(b));
    if (order < 0) return std::weak_ordering::less;
    if (order > 0) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

bool containsInsensitive(std::string_view haystack, std::string_view needle) {
    const std::string key = insensitiveKey(needle);
    // The key can be empty though the needle is not, as with a lone U+0301. find would report an
    // empty key in every text.
    if (key.empty()) return false;
    // UTF-8 is self-synchronising: a match never starts inside a character.
    return insensitiveKey(haystack).find(key) != std::string::npos;
}

}  // namespace selvarin::platform
