#include "model/PhotoBrowseFilter.h"

#include "model/BrowseFilterFailure.h"
#include "model/CaptureClock.h"
#include "model/RecordJson.h"
#include "model/TextCase.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace selvarin {

namespace {

constexpr auto photoBrowseFilterFields = [](auto&& visit, auto&... filters) {
    visit("camera", filters.camera...);
    visit("serial", filters.serial...);
    visit("from", filters.from...);
    visit("through", filters.through...);
    visit("includeUnknownTime", filters.includeUnknownTime...);
    visit("media", filters.media...);
    visit("review", filters.review...);
    visit("search", filters.search...);
};

// A line break is a character whose first scalar is one of these. Each of
// them is a character of its own (grapheme rules break around controls and
// separators), so looking at every scalar finds exactly those characters.
bool isLineBreakScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool hasLineBreak(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (isLineBreakScalar(text::nextCodePoint(text, at))) return true;
    return false;
}

bool isValidPickerText(const std::optional<std::string>& text) {
    if (!text) return true;
    if (text->size() > PhotoBrowseFilter::kMaxTextCharacters &&
        platform::graphemeCount(*text) > PhotoBrowseFilter::kMaxTextCharacters)
        return false;
    return !hasLineBreak(*text);
}

bool isFiniteDate(const std::optional<platform::Date>& date) {
    return !date || std::isfinite(date->secondsSince1970());
}

// Equal texts, canonical equivalents included.
bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (platform::isNfc(a) && platform::isNfc(b)) return false;
    return platform::normalizeNfc(a) == platform::normalizeNfc(b);
}

// The asset's value as a picker sees it: trimmed, or empty when absent.
std::string pickerValue(const std::optional<std::string>& value) {
    return value ? text::trimmedWhiteSpace(*value) : std::string();
}

bool reviewPasses(BrowseReview wanted, ReviewState review) {
    switch (wanted) {
        case BrowseReview::all: return true;
        case BrowseReview::unreviewed: return review == ReviewState::unreviewed;
        case BrowseReview::keep: return review == ReviewState::keep;
        case BrowseReview::reject: return review == ReviewState::reject;
        case BrowseReview::hold: return review == ReviewState::hold;
    }
    return false;
}

bool mediaPasses(BrowseMedia wanted, const std::string& ext) {
    if (wanted == BrowseMedia::all) return true;
    const std::string lower = text::lowercased(ext);
    const bool raw = lower == "arw";
    const bool jpeg = lower == "jpg" || lower == "jpeg";
    switch (wanted) {
        case BrowseMedia::all: return true;
        case BrowseMedia::raw: return raw;
        case BrowseMedia::jpeg: return jpeg;
        case BrowseMedia::other: return !raw && !jpeg;
    }
    return false;
}

std::vector<std::string> distinctSorted(const std::vector<AssetRecord>& assets,
                                        const std::optional<std::string> AssetRecord::*field) {
    // Keyed by the canonical composition, whose UTF-8 byte order is the order
    // of its code points; the first spelling of each value is kept.
    std::map<std::string, std::string> byKey;
    for (const auto& asset : assets) {
        std::string value = pickerValue(asset.*field);
        std::string key = platform::normalizeNfc(value);
        byKey.try_emplace(std::move(key), std::move(value));
    }
    std::vector<std::string> out;
    out.reserve(byKey.size());
    for (auto& [key, value] : byKey) out.push_back(std::move(value));
    return out;
}

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(PhotoBrowseFilter, photoBrowseFilterFields)

bool PhotoBrowseFilter::isActive() const {
    return camera || serial || from || through || media != BrowseMedia::all || review != BrowseReview::all ||
           !search.empty();
}

bool PhotoBrowseFilter::isValid() const {
    if (!isValidPickerText(camera) || !isValidPickerText(serial)) return false;
    // Fewer bytes than the limit are fewer characters too: no need to count.
    if (search.size() > kMaxTextCharacters && platform::graphemeCount(search) > kMaxTextCharacters) return false;
    if (!isFiniteDate(from) || !isFiniteDate(through)) return false;
    return !(from && through && *from > *through);
}

const PhotoBrowseFilter& PhotoBrowseFilter::validated() const {
    if (!isValid()) throw BrowseFilterFailure::invalid();
    return *this;
}

bool PhotoBrowseFilter::matches(const AssetRecord& asset) const {
    // An invalid filter matches nothing; the editor shows why.
    if (!isValid()) return false;
    if (camera && !sameText(pickerValue(asset.cameraModel), *camera)) return false;
    if (serial && !sameText(pickerValue(asset.cameraSerial), *serial)) return false;
    if (!reviewPasses(review, asset.review)) return false;
    if (!search.empty() && !text::containsIgnoringCase(asset.originalName, search)) return false;
    if (!mediaPasses(media, asset.ext)) return false;
    if (!from && !through) return true;
    const auto taken = CaptureClock::date(asset.captureTime);
    if (!taken) return includeUnknownTime;
    if (from && *taken < *from) return false;
    if (through && *taken > *through) return false;
    return true;
}

std::vector<std::string> PhotoBrowseFilter::cameras(const std::vector<AssetRecord>& assets) {
    return distinctSorted(assets, &AssetRecord::cameraModel);
}

std::vector<std::string> PhotoBrowseFilter::serials(const std::vector<AssetRecord>& assets) {
    return distinctSorted(assets, &AssetRecord::cameraSerial);
}

}  // namespace selvarin
