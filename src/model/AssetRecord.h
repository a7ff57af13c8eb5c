// One photo file of a project: where it is, what the scan read from it, its
// decision and the verified copies made from it. A plain value.
#pragma once

#include "model/CaptureTime.h"
#include "model/NormalizedPoint.h"
#include "model/OutputRecord.h"
#include "model/ReviewState.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct AssetRecord {
    platform::Uuid id;
    platform::Uuid shotID;  // shared by the RAW and the JPEG of one exposure
    std::string originalName;
    std::string originalRelativePath;
    std::string currentRelativePath;
    std::string ext;  // as written in the name, without the dot
    std::int64_t byteSize = 0;
    CaptureTime captureTime;
    std::optional<std::string> cameraModel;
    std::optional<std::string> cameraSerial;
    ReviewState review = ReviewState::unreviewed;
    platform::Uuid groupID;
    std::optional<NormalizedPoint> anchor;
    std::vector<OutputRecord> outputRecords;
    std::optional<DecisionOrigin> decisionOrigin;
    std::optional<bool> singletonSuppressed;
    std::optional<bool> pairingUnresolved;
    std::optional<bool> readableImage;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // Every optional key reads as absent when missing or null; none has a default.
    static AssetRecord fromJson(const platform::JsonReader& reader);

    friend bool operator==(const AssetRecord&, const AssetRecord&) = default;
};

// Whether the photo is the RAW ("arw") or the JPEG ("jpg", "jpeg") of its shot, in any letter case.
bool isRawFile(const AssetRecord& asset);
bool isJpegFile(const AssetRecord& asset);

}  // namespace selvarin
