#include "model/IndependentLoupePosition.h"

#include "platform/JsonTree.h"

namespace selvarin {

platform::Json IndependentLoupePosition::toJson(const platform::JsonCoding& coding) const {
    return platform::Json{{"fingerprint", fingerprint},
                          {"center", center.toJson(coding)},
                          {"locked", locked},
                          {"locationSource", locationSource}};
}

IndependentLoupePosition IndependentLoupePosition::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<std::string>("fingerprint"), reader.get<NormalizedPoint>("center"),
            reader.get<bool>("locked"), reader.get<std::string>("locationSource")};
}

}  // namespace selvarin
