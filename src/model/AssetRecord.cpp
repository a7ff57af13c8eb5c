#include "model/AssetRecord.h"

#include "model/RecordJson.h"

namespace selvarin {

platform::Json AssetRecord::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["id"] = id.text();
    out["shotID"] = shotID.text();
    out["originalName"] = originalName;
    out["originalRelativePath"] = originalRelativePath;
    out["currentRelativePath"] = currentRelativePath;
    out["ext"] = ext;
    out["byteSize"] = byteSize;
    out["captureTime"] = captureTime.toJson(coding);
    json::putOptional(out, "cameraModel", cameraModel, coding);
    json::putOptional(out, "cameraSerial", cameraSerial, coding);
    out["review"] = std::string(rawValue(review));
    out["groupID"] = groupID.text();
    json::putOptional(out, "anchor", anchor, coding);
    out["outputRecords"] = json::encode(outputRecords, coding);
    json::putOptional(out, "decisionOrigin", decisionOrigin, coding);
    json::putOptional(out, "singletonSuppressed", singletonSuppressed, coding);
    json::putOptional(out, "pairingUnresolved", pairingUnresolved, coding);
    json::putOptional(out, "readableImage", readableImage, coding);
    return out;
}

AssetRecord AssetRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    AssetRecord out;
    out.id = reader.get<platform::Uuid>("id");
    out.shotID = reader.get<platform::Uuid>("shotID");
    out.originalName = reader.get<std::string>("originalName");
    out.originalRelativePath = reader.get<std::string>("originalRelativePath");
    out.currentRelativePath = reader.get<std::string>("currentRelativePath");
    out.ext = reader.get<std::string>("ext");
    out.byteSize = reader.get<std::int64_t>("byteSize");
    out.captureTime = reader.get<CaptureTime>("captureTime");
    out.cameraModel = reader.getOptional<std::string>("cameraModel");
    out.cameraSerial = reader.getOptional<std::string>("cameraSerial");
    out.review = reader.get<ReviewState>("review");
    out.groupID = reader.get<platform::Uuid>("groupID");
    out.anchor = reader.getOptional<NormalizedPoint>("anchor");
    out.outputRecords = reader.get<std::vector<OutputRecord>>("outputRecords");
    out.decisionOrigin = reader.getOptional<DecisionOrigin>("decisionOrigin");
    out.singletonSuppressed = reader.getOptional<bool>("singletonSuppressed");
    out.pairingUnresolved = reader.getOptional<bool>("pairingUnresolved");
    out.readableImage = reader.getOptional<bool>("readableImage");
    return out;
}

}  // namespace selvarin
