#include "model/DockLoupeLayoutPreference.h"

namespace selvarin {

platform::Json DockLoupeLayoutPreference::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["side"] = json::encode(side, coding);
    json::putOptional(out, "fraction", fraction, coding);
    out["shape"] = json::encode(shape, coding);
    json::putOptional(out, "shapeWasExplicitlyChosen", shapeWasExplicitlyChosen, coding);
    return out;
}

DockLoupeLayoutPreference DockLoupeLayoutPreference::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    DockLoupeLayoutPreference out;
    out.side = reader.get<DockSide>("side");
    out.fraction = reader.getOptional<double>("fraction");
    out.shape = reader.get<ViewportShape>("shape");
    out.shapeWasExplicitlyChosen = reader.getOptional<bool>("shapeWasExplicitlyChosen");
    return out;
}

}  // namespace selvarin
