#include "lightroom/LightroomLinkSettings.h"

#include "platform/InMemoryPreferenceStore.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "storage/failures/LightroomLinkFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace selvarin::lightroom {
namespace {

using platform::InMemoryPreferenceStore;
using platform::PreferenceValue;

PreferenceValue::Data bytes(const std::string& text) { return PreferenceValue::Data(text.begin(), text.end()); }

// A stored value and what loading it must give: the stored settings, or the defaults.
struct StoredCase {
    const char* name;
    std::optional<std::string> json;             // none: nothing stored
    std::optional<LightroomLinkSettings> loads;  // none: the defaults
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kAllFields = R"({"mode":"both","keepStars":4,"rejectStars":0,"holdStars":2,"unreviewedStars":-1,)"
                                   R"("preserveExisting":false,"addMissingPhotos":false})";

const LightroomLinkSettings kAllFieldsValue{LightroomLinkMode::both, 4, 0, 2, -1, false, false};

class StoredSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSettings, LoadGivesTheStoredValueOrTheWholeDefaults) {
    InMemoryPreferenceStore preferences;
    if (GetParam().json) preferences.setValue(LightroomLinkSettings::kPreferenceKey, bytes(*GetParam().json));
    const LightroomLinkSettings loaded = LightroomLinkSettings::load(preferences);
    EXPECT_EQ(loaded, GetParam().loads.value_or(LightroomLinkSettings{}));
    // Loading never rewrites or removes what is stored.
    if (GetParam().json) {
        EXPECT_EQ(preferences.dataValue(LightroomLinkSettings::kPreferenceKey), bytes(*GetParam().json));
    }
}

// The stored JSON of kAllFieldsValue with `key` set to `value`, or left out for null.
std::string storedWith(const char* key, const platform::Json& value) {
    platform::Json object = platform::parseJson(kAllFields);
    if (value.is_null()) {
        object.erase(key);
    } else {
        object[key] = value;
    }
    return platform::writeJson(object, platform::JsonWriteOptions::platformDefault());
}

LightroomLinkSettings allFieldsWith(const std::function<void(LightroomLinkSettings&)>& change) {
    LightroomLinkSettings settings = kAllFieldsValue;
    change(settings);
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Stored, StoredSettings,
    ::testing::Values(StoredCase{"nothingStored", std::nullopt, std::nullopt},
                      StoredCase{"everyFieldStored", kAllFields, kAllFieldsValue},
                      StoredCase{"unknownKeysIgnored", storedWith("later", "x"), kAllFieldsValue},
                      StoredCase{"lackingOnlyAddMissingPhotos", storedWith("addMissingPhotos", nullptr), std::nullopt},
                      StoredCase{"keepStarsMinusOne", storedWith("keepStars", -1), std::nullopt},
                      StoredCase{"rejectStarsMinusOne", storedWith("rejectStars", -1), std::nullopt},
                      StoredCase{"holdAndUnreviewedMinusOneLoadAsStored", storedWith("holdStars", -1),
                                 allFieldsWith([](auto& s) { s.holdStars = -1; })},
                      StoredCase{"keepAndRejectZeroLoadAsStored", storedWith("keepStars", 0),
                                 allFieldsWith([](auto& s) { s.keepStars = 0; })},
                      StoredCase{"holdStarsSix", storedWith("holdStars", 6), std::nullopt},
                      StoredCase{"unreviewedStarsMinusTwo", storedWith("unreviewedStars", -2), std::nullopt},
                      StoredCase{"modeCapitalised", storedWith("mode", "Flags"), std::nullopt},
                      StoredCase{"modeNone", storedWith("mode", "none"), std::nullopt},
                      StoredCase{"starsAsText", storedWith("keepStars", "4"), std::nullopt},
                      StoredCase{"starsAsFraction", storedWith("keepStars", 4.5), std::nullopt},
                      StoredCase{"flagAsNumber", storedWith("preserveExisting", 1), std::nullopt},
                      StoredCase{"notJson", "{mode: both", std::nullopt},
                      StoredCase{"notAnObject", "[1,2,3]", std::nullopt}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST(LightroomLinkSettingsTest, AValueOfAnotherTypeUnderTheKeyLoadsTheDefaults) {
    InMemoryPreferenceStore preferences;
    preferences.setValue(LightroomLinkSettings::kPreferenceKey, std::string(kAllFields));
    EXPECT_EQ(LightroomLinkSettings::load(preferences), LightroomLinkSettings{});
}

TEST(LightroomLinkSettingsTest, AStoredValueLoadsBackEqualAndWritesAllSevenKeys) {
    InMemoryPreferenceStore preferences;
    kAllFieldsValue.store(preferences);
    EXPECT_EQ(LightroomLinkSettings::load(preferences), kAllFieldsValue);

    const platform::Json stored = platform::parseJson(kAllFieldsValue.encoded());
    EXPECT_EQ(stored.size(), 7u);
    EXPECT_EQ(stored.at("mode"), "both");
    EXPECT_TRUE(stored.at("holdStars").is_number_integer());
    EXPECT_TRUE(stored.at("addMissingPhotos").is_boolean());
}

TEST(LightroomLinkSettingsTest, EveryFieldTakesPartInEquality) {
    const LightroomLinkSettings base;
    auto differing = [&](auto change) {
        LightroomLinkSettings other = base;
        change(other);
        return other != base;
    };
    EXPECT_TRUE(differing([](auto& s) { s.mode = LightroomLinkMode::both; }));
    EXPECT_TRUE(differing([](auto& s) { s.keepStars = 4; }));
    EXPECT_TRUE(differing([](auto& s) { s.rejectStars = 0; }));
    EXPECT_TRUE(differing([](auto& s) { s.holdStars = 0; }));
    EXPECT_TRUE(differing([](auto& s) { s.unreviewedStars = 1; }));
    EXPECT_TRUE(differing([](auto& s) { s.preserveExisting = false; }));
    EXPECT_TRUE(differing([](auto& s) { s.addMissingPhotos = false; }));
}

TEST(LightroomLinkSettingsTest, ValidatedRefusesTheFirstStarFieldOutOfRangeAndRepairsNothing) {
    struct Case {
        const char* name;
        LightroomLinkSettings settings;
        bool valid;
    };
    const Case cases[] = {
        {"defaults", {}, true},
        {"edges", {LightroomLinkMode::both, 0, 5, -1, 5}, true},
        {"keepMinusOne", {LightroomLinkMode::both, -1, 1, -1, -1}, false},
        {"keepSix", {LightroomLinkMode::both, 6, 1, -1, -1}, false},
        {"rejectMinusOne", {LightroomLinkMode::both, 5, -1, -1, -1}, false},
        {"holdMinusTwo", {LightroomLinkMode::both, 5, 1, -2, -1}, false},
        {"unreviewedSix", {LightroomLinkMode::both, 5, 1, -1, 6}, false},
        {"outOfRangeInModeFlags", {LightroomLinkMode::flags, 9, 1, -1, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.valid) {
            EXPECT_EQ(c.settings.validated(), c.settings);
            continue;
        }
        try {
            c.settings.validated();
            ADD_FAILURE() << "accepted";
        } catch (const LightroomLinkFailure& failure) {
            EXPECT_EQ(failure.which(), LightroomLinkFailure::Case::invalidSettings);
            EXPECT_STREQ(failure.what(), "Lightroomの星設定が不正です。0〜5で指定してください。");
        }
    }
}

// The flag and star mapping, as the decision document writes it per photo.
struct MappingCase {
    const char* name;
    LightroomLinkSettings settings;
    ReviewState decision;
    const char* word;
    const char* flag;
    const char* rating;
};

void PrintTo(const MappingCase& c, std::ostream* out) { *out << c.name; }

class DecisionMappingTable : public ::testing::TestWithParam<MappingCase> {};

TEST_P(DecisionMappingTable, GivesTheDecisionWordFlagAndRating) {
    const MappingCase& c = GetParam();
    EXPECT_EQ(DecisionMapping::decisionWord(c.decision), c.word);
    EXPECT_EQ(DecisionMapping::flagField(c.decision, c.settings.mode), c.flag);
    EXPECT_EQ(DecisionMapping::ratingField(c.decision, c.settings), c.rating);
}

const LightroomLinkSettings kAllFive{LightroomLinkMode::flags, 5, 5, 5, 5};
const LightroomLinkSettings kStars{LightroomLinkMode::stars, 3, 1, -1, 0};
const LightroomLinkSettings kBoth{LightroomLinkMode::both, 5, 0, 0, -1};

INSTANTIATE_TEST_SUITE_P(
    Mapping, DecisionMappingTable,
    ::testing::Values(MappingCase{"defaultsKeep", {}, ReviewState::keep, "keep", "1", "-"},
                      MappingCase{"defaultsReject", {}, ReviewState::reject, "reject", "-1", "-"},
                      MappingCase{"defaultsHold", {}, ReviewState::hold, "hold", "0", "-"},
                      MappingCase{"defaultsUnreviewed", {}, ReviewState::unreviewed, "unreviewed", "0", "-"},
                      MappingCase{"flagsIgnoreEveryStar", kAllFive, ReviewState::hold, "hold", "0", "-"},
                      MappingCase{"starsKeep", kStars, ReviewState::keep, "keep", "-", "3"},
                      MappingCase{"starsReject", kStars, ReviewState::reject, "reject", "-", "1"},
                      MappingCase{"starsHoldMinusOne", kStars, ReviewState::hold, "hold", "-", "-"},
                      MappingCase{"starsUnreviewedZero", kStars, ReviewState::unreviewed, "unreviewed", "-", "0"},
                      MappingCase{"bothKeep", kBoth, ReviewState::keep, "keep", "1", "5"},
                      MappingCase{"bothRejectZero", kBoth, ReviewState::reject, "reject", "-1", "0"},
                      MappingCase{"bothHoldZero", kBoth, ReviewState::hold, "hold", "0", "0"},
                      MappingCase{"bothUnreviewedMinusOne", kBoth, ReviewState::unreviewed, "unreviewed", "0", "-"}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

TEST(LightroomLinkSettingsTest, RatingIsNoneInModeFlagsAndForNegativeStarsOnly) {
    for (const ReviewState decision : allCases<ReviewState>()) {
        EXPECT_EQ(kAllFive.rating(decision), std::nullopt) << rawValue(decision);
    }
    EXPECT_EQ(kBoth.rating(ReviewState::hold), 0);
    EXPECT_EQ(kBoth.rating(ReviewState::unreviewed), std::nullopt);
    EXPECT_EQ(kStars.rating(ReviewState::keep), 3);
}

}  // namespace
}  // namespace selvarin::lightroom
