#include "project/VisualSelection.h"

#include "model/RecordJson.h"

namespace selvarin::VisualSelection {

platform::Json Shot::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    json::put(out, "index", index, coding);
    json::put(out, "groupNumber", groupNumber, coding);
    json::put(out, "groupID", groupID, coding);
    json::put(out, "shotID", shotID, coding);
    json::put(out, "assetIDs", assetIDs, coding);
    json::put(out, "representativeID", representativeID, coding);
    json::put(out, "review", review, coding);
    json::put(out, "protectedDecision", protectedDecision, coding);
    return out;
}

Shot Shot::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    Shot shot;
    json::read(reader, "index", shot.index);
    json::read(reader, "groupNumber", shot.groupNumber);
    json::read(reader, "groupID", shot.groupID);
    json::read(reader, "shotID", shot.shotID);
    json::read(reader, "assetIDs", shot.assetIDs);
    json::read(reader, "representativeID", shot.representativeID);
    json::read(reader, "review", shot.review);
    json::read(reader, "protectedDecision", shot.protectedDecision);
    return shot;
}

}  // namespace selvarin::VisualSelection
