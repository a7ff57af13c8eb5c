// What a project remembers of one face page: the person last worked on, the
// face chosen as each person in each photo, and manual eye points. Kept in the
// version-1.2 companion record keyed by the face page key. A plain value.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/SettingsEnums.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace selvarin {

struct FacePageMemory {
    std::int64_t personIndex = 0;
    // "<person>:<asset UUID>" → the id of the detected face chosen as that person.
    std::map<std::string, std::int64_t> choices;
    // "<person>:<asset UUID>:<eye target raw text>" → the manual eye point.
    std::optional<std::map<std::string, NormalizedPoint>> eyePoints;

    static std::string choiceKey(std::int64_t person, const platform::Uuid& asset);
    static std::string eyePointKey(std::int64_t person, const platform::Uuid& asset, EyeTarget target);

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FacePageMemory fromJson(const platform::JsonReader& reader);

    friend bool operator==(const FacePageMemory&, const FacePageMemory&) = default;
};

}  // namespace selvarin
