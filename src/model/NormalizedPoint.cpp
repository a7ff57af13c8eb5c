#include "model/NormalizedPoint.h"

#include "platform/JsonTree.h"

namespace selvarin {

platform::Json NormalizedPoint::toJson(const platform::JsonCoding&) const {
    return platform::Json{{"x", x}, {"y", y}};
}

NormalizedPoint NormalizedPoint::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<double>("x"), reader.get<double>("y")};
}

}  // namespace selvarin
