/*
 * Pairs each JSON key of a photo record with its member, a list the macro below uses for the
 * record's JSON conversion, and tells RAW from JPEG by the extension text alone.
 */
#include "model/AssetRecord.h"

#include "model/RecordJson.h"
#include "model/TextCase.h"

namespace selvarin {

namespace {

// The pack lets a visitor receive the same member of one record or of several side by side.
// operator== covers members missing here too, so a new member needs its own line.
constexpr auto assetRecordFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("shotID", records.shotID...);
    visit("originalName", records.originalName...);
    visit("originalRelativePath", records.originalRelativePath...);
    visit("currentRelativePath", records.currentRelativePath...);
    visit("ext", records.ext...);
    visit("byteSize", records.byteSize...);
    visit("captureTime", records.captureTime...);
    visit("cameraModel", records.cameraModel...);
    visit("cameraSerial", records.cameraSerial...);
    visit("review", records.review...);
    visit("groupID", records.groupID...);
    visit("anchor", records.anchor...);
    visit("outputRecords", records.outputRecords...);
    visit("decisionOrigin", records.decisionOrigin...);
    visit("singletonSuppressed", records.singletonSuppressed...);
    visit("pairingUnresolved", records.pairingUnresolved...);
    visit("readableImage", records.readableImage...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(AssetRecord, assetRecordFields)

bool isRawFile(const AssetRecord& asset) { return text::lowercased(asset.ext) == "arw"; }

// With no dot in `ext`, "JPG" becomes "jpg" and matches.
bool isJpegFile(const AssetRecord& asset) {
    const std::string ext = text::lowercased(asset.ext);
    return ext == "jpg" || ext == "jpeg";
}

}  // namespace selvarin
