/*
 * Builds the text keys under which chosen faces and manual eye points are remembered, and gives
 * the record its JSON form through a field table.
 */
#include "model/FacePageMemory.h"

#include "model/RecordJson.h"

namespace selvarin {

std::string FacePageMemory::choiceKey(std::int64_t person, const platform::Uuid& asset) {
    return std::to_string(person) + ":" + asset.text();
}

// Extends choiceKey, so a change to that format changes the eye point keys too.
std::string FacePageMemory::eyePointKey(std::int64_t person, const platform::Uuid& asset, EyeTarget target) {
    return choiceKey(person, asset) + ":" + std::string(rawValue(target));
}

namespace {

constexpr auto facePageMemoryFields = [](auto&& visit, auto&... records) {
    visit("personIndex", records.personIndex...);
    visit("choices", records.choices...);
    visit("eyePoints", records.eyePoints...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(FacePageMemory, facePageMemoryFields)

}  // namespace selvarin
