// The display-only photo filter a screen holds to narrow the photos it lists:
// camera model, body serial, capture-time range on the camera's own clock,
// media kind, decision and file-name text. It never changes a decision, a
// record or a file. A plain value compared field by field; pure, any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/RawTextEnum.h"
#include "model/ReviewState.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The media kind, decided by the file-name extension.
enum class BrowseMedia { all, raw, jpeg, other };

template <>
struct RawTextEnum<BrowseMedia> {
    static constexpr std::array<std::pair<BrowseMedia, std::string_view>, 4> cases{{
        {BrowseMedia::all, "すべて"},
        {BrowseMedia::raw, "RAW"},
        {BrowseMedia::jpeg, "JPEG"},
        {BrowseMedia::other, "その他"},
    }};
};

// The decision a photo must have.
enum class BrowseReview { all, unreviewed, keep, reject, hold };

template <>
struct RawTextEnum<BrowseReview> {
    static constexpr std::array<std::pair<BrowseReview, std::string_view>, 5> cases{{
        {BrowseReview::all, "すべて"},
        {BrowseReview::unreviewed, "未確認"},
        {BrowseReview::keep, "採用"},
        {BrowseReview::reject, "不採用"},
        {BrowseReview::hold, "保留"},
    }};
};

struct PhotoBrowseFilter {
    // Longest camera, serial and search texts a valid filter holds, in characters.
    static constexpr std::size_t kMaxTextCharacters = 300;

    // The model a photo must have; the empty text selects photos without one.
    std::optional<std::string> camera;
    // The body serial a photo must have; the empty text selects photos without one.
    std::optional<std::string> serial;
    // Inclusive bounds on the CaptureClock scale (the camera's clock read at offset zero).
    std::optional<platform::Date> from;
    std::optional<platform::Date> through;
    // Whether photos without a usable capture time pass while a bound is set.
    bool includeUnknownTime = true;
    BrowseMedia media = BrowseMedia::all;
    BrowseReview review = BrowseReview::all;
    // Text the file name must contain, ignoring letter case; empty: no criterion.
    std::string search;

    // Whether the filter narrows anything. `includeUnknownTime` alone does not.
    bool isActive() const;
    // The filter itself, or BrowseFilterFailure::invalid for a camera or
    // serial over 300 characters or with a line break, a search over 300
    // characters, a bound that is not finite, or `from` later than `through`.
    // Nothing is trimmed or rounded.
    const PhotoBrowseFilter& validated() const;
    // Whether validated() would return the filter.
    bool isValid() const;
    // Whether `asset` passes every criterion; false for every photo while the
    // filter is invalid. The two files of a shot are tested one by one.
    bool matches(const AssetRecord& asset) const;

    // The distinct trimmed camera models (serials) of `assets`, the empty text
    // for those without one, in ascending code-point order of their canonical
    // composition: what a picker offers.
    static std::vector<std::string> cameras(const std::vector<AssetRecord>& assets);
    static std::vector<std::string> serials(const std::vector<AssetRecord>& assets);

    // Absent fields are left out; "includeUnknownTime", "media", "review" and
    // "search" are required on reading. Dates in the coding's form.
    platform::Json toJson(const platform::JsonCoding& coding) const;
    static PhotoBrowseFilter fromJson(const platform::JsonReader& reader);

    friend bool operator==(const PhotoBrowseFilter&, const PhotoBrowseFilter&) = default;
};

}  // namespace selvarin
