/*
 * Loads, checks and stores the link settings and turns a review decision into the flag and rating
 * texts of a PHOTO line. A stored value passes through decode and then validated before load hands
 * it out. One field list drives the JSON form. On the way out, flagField looks only at the mode,
 * while ratingField goes through rating, which also reads the star fields.
 */
#include "lightroom/LightroomLinkSettings.h"

#include "model/RecordJson.h"
#include "storage/failures/LightroomLinkFailure.h"

#include <string>

namespace selvarin::lightroom {
namespace {

bool inRange(std::int64_t value, std::int64_t lowest) { return value >= lowest && value <= 5; }

}  // namespace

LightroomLinkSettings LightroomLinkSettings::load(const platform::PreferenceStore& preferences) {
    const auto stored = preferences.dataValue(kPreferenceKey);
    if (!stored) return {};
    try {
        LightroomLinkSettings settings =
            decode(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
        // Well-formed JSON can still carry stars out of range, such as keepStars 9, so decoding
        // alone does not make the value usable.
        settings.validated();
        return settings;
    } catch (const platform::JsonDecodeError&) {
        // A stored value that does not decode gives the defaults, silently.
    } catch (const LightroomLinkFailure&) {
        // So does one out of range; the stored value stays until a new one is stored.
    }
    return {};
}

void LightroomLinkSettings::store(platform::PreferenceStore& preferences) const {
    const std::string bytes = encoded();
    preferences.setValue(kPreferenceKey, platform::PreferenceValue::Data(bytes.begin(), bytes.end()));
}

const LightroomLinkSettings& LightroomLinkSettings::validated() const {
    // Only hold and unreviewed may be -1, which means no rating; keep and reject start at 0 and so
    // give a rating in every mode but flags.
    if (!inRange(keepStars, 0) || !inRange(rejectStars, 0) || !inRange(holdStars, -1) ||
        !inRange(unreviewedStars, -1)) {
        throw LightroomLinkFailure::invalidSettings();
    }
    return *this;
}

std::optional<std::int64_t> LightroomLinkSettings::rating(ReviewState decision) const {
    if (mode == LightroomLinkMode::flags) return std::nullopt;
    std::int64_t stars = 0;
    switch (decision) {
        case ReviewState::keep:
            stars = keepStars;
            break;
        case ReviewState::reject:
            stars = rejectStars;
            break;
        case ReviewState::hold:
            stars = holdStars;
            break;
        case ReviewState::unreviewed:
            stars = unreviewedStars;
            break;
    }
    // The sign is what separates the two cases: -1 gives no value, while 0 is returned and later
    // written as "0".
    if (stars < 0) return std::nullopt;
    return stars;
}

namespace {

// The record pack lets one list serve calls with any number of records: with two, visit gets a key
// and the matching field of both. A field left out here would not reach the JSON.
constexpr auto settingsFields = [](auto&& visit, auto&... records) {
    visit("mode", records.mode...);
    visit("keepStars", records.keepStars...);
    visit("rejectStars", records.rejectStars...);
    visit("holdStars", records.holdStars...);
    visit("unreviewedStars", records.unreviewedStars...);
    visit("preserveExisting", records.preserveExisting...);
    visit("addMissingPhotos", records.addMissingPhotos...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(LightroomLinkSettings, settingsFields)

std::string LightroomLinkSettings::encoded() const {
    return platform::writeJson(toJson(), platform::JsonWriteOptions::platformDefault());
}

LightroomLinkSettings LightroomLinkSettings::decode(std::string_view bytes) {
    const platform::Json tree = platform::parseJson(bytes);
    return fromJson(platform::JsonReader(tree));
}

namespace DecisionMapping {

std::string_view decisionWord(ReviewState decision) { return rawValue(decision); }

std::string_view flagField(ReviewState decision, LightroomLinkMode mode) {
    // "-" is distinct from "0": it stands for no flag value at all, whereas hold and unreviewed do
    // send "0" in the other modes.
    if (mode == LightroomLinkMode::stars) return "-";
    switch (decision) {
        case ReviewState::keep:
            return "1";
        case ReviewState::reject:
            return "-1";
        case ReviewState::hold:
        case ReviewState::unreviewed:
            return "0";
    }
    return "0";
}

std::string ratingField(ReviewState decision, const LightroomLinkSettings& settings) {
    // With the default stars in mode both, keep gives "5", reject "1" and hold "-".
    const auto stars = settings.rating(decision);
    return stars ? std::to_string(*stars) : std::string("-");
}

}  // namespace DecisionMapping

}  // namespace selvarin::lightroom
