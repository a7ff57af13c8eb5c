#include "model/TextCase.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace selvarin::text {

std::string lowercased(std::string_view utf8) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view utf8) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toUpper(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    int32_t i = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    at = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

namespace {

icu::UnicodeString fromUtf8(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

icu::UnicodeString foldedComposition(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = fromUtf8(utf8);
    if (U_SUCCESS(status)) text = nfc->normalize(text, status);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    return text;
}

}  // namespace

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    const icu::UnicodeString folded = foldedComposition(needle);
    if (folded.isEmpty()) return false;
    return foldedComposition(haystack).indexOf(folded) >= 0;
}

std::string prefixCharacters(std::string_view utf8, std::size_t count) {
    const icu::UnicodeString text = fromUtf8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string out;
    if (U_FAILURE(status)) {
        text.tempSubString(0, static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX))).toUTF8String(out);
        return out;
    }
    characters->setText(text);
    int32_t end = characters->first();
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    text.tempSubString(0, end).toUTF8String(out);
    return out;
}

std::string trimmedWhiteSpace(std::string_view utf8) {
    std::size_t start = 0;
    std::size_t end = utf8.size();
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t before = at;
        if (!isWhiteSpace(nextCodePoint(utf8, at))) {
            start = before;
            break;
        }
        start = at;
    }
    std::size_t lastKept = start;
    for (std::size_t at = start; at < utf8.size();) {
        if (!isWhiteSpace(nextCodePoint(utf8, at))) lastKept = at;
    }
    end = lastKept;
    return std::string(utf8.substr(start, end - start));
}

}  // namespace selvarin::text
