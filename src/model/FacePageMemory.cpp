#include "model/FacePageMemory.h"

#include "model/RecordJson.h"

namespace selvarin {

std::string FacePageMemory::choiceKey(std::int64_t person, const platform::Uuid& asset) {
    return std::to_string(person) + ":" + asset.text();
}

std::string FacePageMemory::eyePointKey(std::int64_t person, const platform::Uuid& asset, EyeTarget target) {
    return choiceKey(person, asset) + ":" + std::string(rawValue(target));
}

platform::Json FacePageMemory::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["personIndex"] = personIndex;
    out["choices"] = json::encode(choices, coding);
    json::putOptional(out, "eyePoints", eyePoints, coding);
    return out;
}

FacePageMemory FacePageMemory::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    FacePageMemory out;
    out.personIndex = reader.get<std::int64_t>("personIndex");
    out.choices = reader.get<std::map<std::string, std::int64_t>>("choices");
    out.eyePoints = reader.getOptional<std::map<std::string, NormalizedPoint>>("eyePoints");
    return out;
}

}  // namespace selvarin
