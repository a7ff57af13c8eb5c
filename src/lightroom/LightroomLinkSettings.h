// How review decisions appear in Lightroom Classic: as pick and reject flags,
// as star ratings or as both, the stars each decision writes, whether flags
// and stars already set in Lightroom win, and whether photos the catalog lacks
// are added. A plain value, stored as JSON in the user preferences; every
// hand-over carries a copy. The mapping of one decision to the flag and
// rating fields of the decision document lives here too. Values are
// immutable once made; safe on any thread.
#pragma once

#include "model/RawTextEnum.h"
#include "model/ReviewState.h"
#include "platform/Json.h"
#include "platform/PreferenceStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::lightroom {

// The order of the cases is the order in which every mode is offered.
enum class LightroomLinkMode { flags, stars, both };

}  // namespace selvarin::lightroom

namespace selvarin {

template <>
struct RawTextEnum<lightroom::LightroomLinkMode> {
    static constexpr std::array<std::pair<lightroom::LightroomLinkMode, std::string_view>, 3> cases{{
        {lightroom::LightroomLinkMode::flags, "flags"},
        {lightroom::LightroomLinkMode::stars, "stars"},
        {lightroom::LightroomLinkMode::both, "both"},
    }};
};

}  // namespace selvarin

namespace selvarin::lightroom {

struct LightroomLinkSettings {
    // The user-preference key of the stored JSON (a data value).
    static constexpr const char* kPreferenceKey = "Selvarin.lightroomLink.v1";

    LightroomLinkMode mode = LightroomLinkMode::flags;
    std::int64_t keepStars = 5;         // 0 to 5
    std::int64_t rejectStars = 1;       // 0 to 5
    std::int64_t holdStars = -1;        // -1 to 5; -1 leaves the Lightroom rating as it is
    std::int64_t unreviewedStars = -1;  // -1 to 5
    bool preserveExisting = true;       // flags and stars already set in Lightroom win
    bool addMissingPhotos = true;       // photos the catalog lacks are added from their place on disk

    // The stored settings, or the defaults when none are stored or the stored
    // value does not decode or is out of range. Never fails and never
    // rewrites what is stored. Reads the preference store.
    static LightroomLinkSettings load(const platform::PreferenceStore& preferences);
    // Stores this value under kPreferenceKey. Throws PreferencesError.
    void store(platform::PreferenceStore& preferences) const;

    // This value unchanged when every star field lies in its range; nothing is
    // clamped. Throws LightroomLinkFailure::invalidSettings.
    const LightroomLinkSettings& validated() const;

    // The stars to write for `decision`: none in mode flags, and none for a
    // negative star field; 0 is a rating of its own.
    std::optional<std::int64_t> rating(ReviewState decision) const;

    // The seven keys, always all written. Decoding requires all seven, of
    // their types, and a known mode; other keys are ignored. Throws
    // platform::JsonDecodeError.
    platform::Json toJson() const;
    static LightroomLinkSettings fromJson(const platform::JsonReader& reader);
    // Compact JSON with sorted keys, the stored form.
    std::string encoded() const;
    static LightroomLinkSettings decode(std::string_view bytes);

    friend bool operator==(const LightroomLinkSettings&, const LightroomLinkSettings&) = default;
};

// The fields one decision gets in a PHOTO line of the decision document.
namespace DecisionMapping {

// "keep", "reject", "hold" or "unreviewed".
std::string_view decisionWord(ReviewState decision);
// "1" (pick) for keep, "-1" for reject, "0" otherwise; "-" in mode stars.
std::string_view flagField(ReviewState decision, LightroomLinkMode mode);
// The rating as "0" to "5", or "-" when there is none.
std::string ratingField(ReviewState decision, const LightroomLinkSettings& settings);

}  // namespace DecisionMapping

}  // namespace selvarin::lightroom
