// The stored bytes of the Lightroom link settings preference.
#include "lightroom/LightroomLinkSettings.h"
#include "platform/JsonTree.h"

#include "model/StoredForms.h"

namespace selvarin::lightroom {
namespace {

using namespace test;

// Hands the shared StoredForm suite the encoder and the decoder together, as it takes both
// directions as one value.
Coder<LightroomLinkSettings> settingsCoder() {
    return {[](const LightroomLinkSettings& s) { return s.encoded(); }, LightroomLinkSettings::decode};
}

// Spelled out by hand instead of read from the encoder, so a key renamed or dropped there does not
// change the expectation with it.
const std::set<std::string> kSettingsKeys{"mode",      "keepStars",        "rejectStars",     "holdStars",
                                          "unreviewedStars", "preserveExisting", "addMissingPhotos"};

// The first case gives each field a value other than its default, with four different star counts
// (4, 0, 3, 2), so two swapped fields change the bytes. The second pins the defaults.
std::vector<StoredFormCase> lightroomCases() {
    return {
        storedForm("LightroomLinkSettings", LightroomLinkSettings{LightroomLinkMode::both, 4, 0, 3, 2, false, false},
                   settingsCoder(),
                   R"json({"addMissingPhotos":false,"holdStars":3,"keepStars":4,"mode":"both","preserveExisting":false,"rejectStars":0,"unreviewedStars":2})json",
                   kSettingsKeys),
        storedForm("LightroomLinkSettings_Default", LightroomLinkSettings{}, settingsCoder(),
                   R"json({"addMissingPhotos":true,"holdStars":-1,"keepStars":5,"mode":"flags","preserveExisting":true,"rejectStars":1,"unreviewedStars":-1})json",
                   kSettingsKeys),
    };
}

INSTANTIATE_TEST_SUITE_P(Lightroom, StoredForm, ::testing::ValuesIn(lightroomCases()), storedFormName);

}  // namespace
}  // namespace selvarin::lightroom
