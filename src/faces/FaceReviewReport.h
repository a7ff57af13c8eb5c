// The project's one face and eye report: every analysed photo's result and
// the user's review policy with the hand-made eye confirmations. A plain
// value, compared field by field, safe to pass between threads; its JSON form
// follows FaceReviewRecords.h, with maps keyed by a group or asset id written
// as one array alternating UUID text and value (a repeated key keeps its last
// value, an odd length fails), maps keyed by a face id as an object with
// decimal member names, and `createdAt` as seconds since 2001-01-01 UTC when
// the coding says so (the report file and the AI hand-off do).
#pragma once

#include "faces/FaceReviewRecords.h"
#include "platform/Date.h"

#include <map>
#include <string_view>

namespace selvarin {

struct ProjectRecord;

struct FaceReviewPolicy {
    std::int64_t picksPerGroup = 1;  // the most shots per group proposed to keep
    std::map<platform::Uuid, std::int64_t> expectedFaces;  // group id → people expected; 0: the group's largest count
    std::map<platform::Uuid, bool> allowClosedEyes;        // group id → closed eyes may be kept
    std::map<platform::Uuid, std::vector<std::int64_t>> excludedFaces;  // asset id → face ids left out
    std::map<platform::Uuid, std::map<std::int64_t, HumanEyeConfirmation>> eyeConfirmations;  // asset → face → confirmation

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceReviewPolicy fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceReviewPolicy&, const FaceReviewPolicy&) = default;
};

struct FaceReviewReport {
    static constexpr std::int64_t kSchemaVersion = 1;
    // The analysis method's name; the engine's identity follows it.
    static constexpr std::string_view kMethod = "vision-landmarks-geometry-v1/";

    std::int64_t schemaVersion = kSchemaVersion;
    std::string algorithm;
    platform::Uuid projectID;
    std::string rootKey;  // digest of the project's root path
    platform::Date createdAt;
    FaceReviewPolicy policy;
    std::vector<FaceAssetReview> assets;

    // The analysis method text of this program: kMethod followed by the face
    // engine's identity (dlib's version and its model file's SHA-256) and the
    // version of the engine's own measures, "<method><identity> / <measures>". It
    // carries no operating system version, so that a system update keeps
    // earlier reports usable while another engine or model does not. Made
    // once per process (the first call may wait for the model's digest);
    // any thread.
    static const std::string& currentAlgorithm();

    // A new report for `project` made at `now`: the current method, the
    // project's id and root key, policy 1 pick per group with empty maps, no photos.
    static FaceReviewReport empty(const ProjectRecord& project, platform::Date now);

    // The report itself when every check of FaceReviewValidation.cpp passes
    // for `project` and the current method; otherwise throws
    // FaceReviewFailure::invalidReport, and nothing else. Reads no files.
    const FaceReviewReport& validated(const ProjectRecord& project) const;
    // The same against the method text `algorithm` in place of the current one.
    const FaceReviewReport& validated(const ProjectRecord& project, std::string_view algorithm) const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceReviewReport fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceReviewReport&, const FaceReviewReport&) = default;
};

}  // namespace selvarin
