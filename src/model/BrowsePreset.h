// One screen's whole browse setting (the photo filter plus the screen's own
// category, reason and pending-only choices) and a named favourite holding
// one. Plain values compared field by field; pure, any thread.
#pragma once

#include "model/PhotoBrowseFilter.h"
#include "model/RawTextEnum.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <string>

namespace selvarin {

// The screen a setting belongs to.
enum class BrowseScope { overview, faces };

template <>
struct RawTextEnum<BrowseScope> {
    static constexpr std::array<std::pair<BrowseScope, std::string_view>, 2> cases{{
        {BrowseScope::overview, "overview"},
        {BrowseScope::faces, "faces"},
    }};
};

struct BrowsePresetValue {
    BrowseScope scope = BrowseScope::overview;
    PhotoBrowseFilter metadata;
    // An OverviewBoardFilter raw value, the overview board's category.
    std::string category = "すべて";
    // A FaceReviewFilter raw value, the face review's reason.
    std::string reason = "全写真";
    // The face review's pending-only switch.
    bool pendingOnly = false;

    // Whether `category` and `reason` are raw values of their filters.
    bool hasKnownChoices() const;

    // Every key required on reading; the choices are read as any text and
    // checked by hasKnownChoices.
    platform::Json toJson(const platform::JsonCoding& coding) const;
    static BrowsePresetValue fromJson(const platform::JsonReader& reader);

    friend bool operator==(const BrowsePresetValue&, const BrowsePresetValue&) = default;
};

struct BrowsePreset {
    platform::Uuid id;  // made when the favourite is created, kept when it is overwritten
    std::string name;   // trimmed, 1 to 40 characters
    BrowsePresetValue value;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static BrowsePreset fromJson(const platform::JsonReader& reader);

    friend bool operator==(const BrowsePreset&, const BrowsePreset&) = default;
};

}  // namespace selvarin
