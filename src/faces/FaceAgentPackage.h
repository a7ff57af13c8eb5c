// The AI hand-off of the face review: the package written for an outside AI
// (the project's report, one location record per photo with its decision and
// whether its shot may be touched, and an empty proposal already bound to the
// project, revision, folder and report) and the proposal it sends back. The
// records are plain values whose JSON keys are their field names, every key
// required on read; the file is UTF-8, pretty-printed, keys sorted, slashes
// escaped, UUIDs upper case and dates numbers of seconds since 2001-01-01
// UTC. The file steps touch the disk; any thread but the main one.
#pragma once

#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewReport.h"
#include "model/ReviewState.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;

struct FaceAgentAsset {
    platform::Uuid assetID;
    platform::Uuid shotID;
    platform::Uuid groupID;
    std::string fileName;      // the photo's original name
    std::string relativePath;  // its current path below the project folder
    ReviewState currentReview = ReviewState::unreviewed;
    bool protectedDecision = false;  // its shot may not be changed by a proposal

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceAgentAsset fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceAgentAsset&, const FaceAgentAsset&) = default;
};

struct FaceAgentPackage {
    static constexpr const char* kFormat = "selvarin.face-review";
    static constexpr const char* kCoordinateSystem =
        "upright source image, normalized 0...1, bottom-left origin; display exposure/rotation excluded";
    static constexpr const char* kLimitation =
        "AI face detection + experimental contour eye estimate, not a calibrated blink probability. Undetected "
        "people are unknown, never assumed eyes open. No network or image upload.";

    std::string format = kFormat;
    std::int64_t schemaVersion = 1;
    std::string projectRootPath;
    std::int64_t projectRevision = 0;
    std::string coordinateSystem = kCoordinateSystem;
    std::string limitation = kLimitation;
    FaceReviewReport analysis;
    std::vector<FaceAgentAsset> assets;  // every photo of the project, in its order
    FaceCullProposal proposalTemplate;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceAgentPackage fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceAgentPackage&, const FaceAgentPackage&) = default;
};

namespace FaceAgentHandOff {

// The package of `project` with `report` made at `now`: the template with no
// decisions carries the project's id, revision, root key and the report's
// key; a photo is protected when any photo of its shot is decided or was set
// back to undecided by hand. Throws the encoding error of the report key.
FaceAgentPackage package(const ProjectRecord& project, const FaceReviewReport& report, platform::Date now);

// The file's bytes. Throws platform::JsonEncodingError.
std::string encode(const FaceAgentPackage& package);

// Refuses (LightroomLinkFailure::unsafeDestination) a place the shared
// local-destination check refuses, and a file inside the project folder
// `projectRoot` (links resolved in both). Returns the file with the links of
// its folder resolved. Reads the disk.
std::filesystem::path checkedDestination(const std::filesystem::path& file, const std::filesystem::path& projectRoot);

// Writes `bytes` to `file` (checked) atomically: a file already there stays
// whole until the new one replaces it in one step. Throws the writer's errors.
void write(platform::FileSystem& files, const std::string& bytes, const std::filesystem::path& file);

// The proposal in the chosen `file`: the shared local-destination check
// (LightroomLinkFailure), at most `limit` bytes (FaceReviewFailure::oversized;
// exactly the limit passes), one FaceCullProposal in the package's JSON form
// (platform::JsonDecodeError otherwise; a date written as text is refused),
// read without following a link at the file's own name. Checks form only.
FaceCullProposal readProposal(platform::FileSystem& files, const std::filesystem::path& file, std::uint64_t limit);

}  // namespace FaceAgentHandOff

}  // namespace selvarin
