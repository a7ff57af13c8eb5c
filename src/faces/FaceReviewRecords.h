// The value records of what the face and eye analysis found in one photo:
// the verdict and measures of each eye, each face, the identity stamp of the
// photo file and the photo's whole result. Plain values, compared field by
// field and safe to pass between threads. Every record reads and writes the
// JSON form the report file, the AI hand-off and the agent link carry: member
// names as the fields, every field required but the optional ones (absent or
// null read as absent, never written as null), members not listed ignored,
// UUIDs as text in either case (written upper case), enumerations by their raw
// text, a rectangle as [[x, y], [width, height]]. A read yields the whole
// record or throws platform::JsonDecodeError; it checks form, never meaning.
#pragma once

#include "model/NormalizedPoint.h"
#include "model/RawTextEnum.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"
#include "store/links/FaceDetection.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct AssetRecord;

// The analysis' verdict on one eye.
enum class EyeEstimate { openLikely, closedPossible, uncertain, notVisible };

template <>
struct RawTextEnum<EyeEstimate> {
    static constexpr std::array<std::pair<EyeEstimate, std::string_view>, 4> cases{{
        {EyeEstimate::openLikely, "openLikely"},
        {EyeEstimate::closedPossible, "closedPossible"},
        {EyeEstimate::uncertain, "uncertain"},
        {EyeEstimate::notVisible, "notVisible"},
    }};
};

// A person's confirmation of the eyes of one face.
enum class HumanEyeConfirmation { open, closed, unknown };

template <>
struct RawTextEnum<HumanEyeConfirmation> {
    static constexpr std::array<std::pair<HumanEyeConfirmation, std::string_view>, 3> cases{{
        {HumanEyeConfirmation::open, "open"},
        {HumanEyeConfirmation::closed, "closed"},
        {HumanEyeConfirmation::unknown, "unknown"},
    }};
};

// What the analysis measured for one eye.
struct EyeEvidence {
    EyeEstimate estimate = EyeEstimate::notVisible;
    std::optional<double> apertureRatio;  // the contour's opening across its longest chord / that chord
    std::optional<double> pixelWidth;     // the longest chord in pixels of the analysed picture
    std::optional<NormalizedPoint> center;  // fractions of the picture, origin lower left
    std::string reason;                   // a short Japanese explanation for the user

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static EyeEvidence fromJson(const platform::JsonReader& reader);
    friend bool operator==(const EyeEvidence&, const EyeEvidence&) = default;
};

// One analysed face of a photo; `id` is its position in the photo's
// left-to-right order, from 0.
struct FaceReviewFace {
    std::int64_t id = 0;
    NormalizedRect bounds;  // fractions of the picture, origin lower left
    double detectionConfidence = 0;
    double landmarkConfidence = 0;
    std::optional<double> captureQuality;
    std::optional<double> detailMeasure;
    EyeEvidence leftEye;   // the eye on the picture's left
    EyeEvidence rightEye;  // the eye on the picture's right

    // True when either eye's estimate is uncertain or notVisible.
    bool hasUnknownEye() const noexcept;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceReviewFace fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceReviewFace&, const FaceReviewFace&) = default;
};

// The identity of one photo file when it was analysed or shown: a result
// computed from the file is used only while a fresh stamp equals it in all
// three fields (`modified` compared exactly).
struct FaceSourceStamp {
    std::string key;           // lower-case hex SHA-256 over path, file number, size and time
    std::int64_t byteSize = 0;
    double modified = 0;       // seconds since 1970-01-01 UTC, with fraction

    // The stamp of `asset`'s file under the project folder `root`: its path
    // resolved and checked by SafeProjectPath (whose refusals are thrown) and
    // by the local-place check (LightroomLinkFailure), its attributes read
    // without following a link (PosixError when they cannot be). Anything but
    // a regular file is FaceReviewFailure::sourceChanged. Any thread; touches
    // the disk.
    static FaceSourceStamp read(const AssetRecord& asset, const std::filesystem::path& root);
    // The key's text: the standardized path, "|", the file number (empty when
    // none), "|", the size in decimal, "|", the bits of the modification time
    // (a double, seconds since 1970) as an unsigned decimal integer.
    static std::string keyText(const std::string& standardizedPath, const std::optional<std::uint64_t>& fileNumber,
                               std::int64_t byteSize, double modified);

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceSourceStamp fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceSourceStamp&, const FaceSourceStamp&) = default;
};

// The analysis result of one photo file; `id` is its asset's.
struct FaceAssetReview {
    platform::Uuid id;
    FaceSourceStamp source;
    std::int64_t pixelWidth = 0;   // of the analysed picture, not the file
    std::int64_t pixelHeight = 0;
    std::int64_t detectedFaceCount = 0;  // every face the detector returned
    std::vector<FaceReviewFace> faces;   // at most 128, left to right
    std::optional<std::string> failure;  // the message of a failed analysis

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceAssetReview fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceAssetReview&, const FaceAssetReview&) = default;
};

}  // namespace selvarin
