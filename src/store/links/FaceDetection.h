// The face analysis that face mode on comparison pages relies on: the faces
// and eyes of one photo, the key under which a comparison page's face memory
// is kept, and the matcher that finds the same person's face on another
// photo. The store holds one implementation, given in its Environment; the
// face feature provides it, and the store reaches it only through this
// interface. Implementations are safe for concurrent use: detect() blocks and
// runs off the main thread, pageKey() only reads file attributes.
#pragma once

#include "model/NormalizedPoint.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

namespace imaging {
class ImageWorkQueue;
}

// A rectangle in the normalized photo coordinates the loupe and the canvases
// use: the origin at the photo's lower left, x to the right and y upwards, as
// fractions of its width and height; (x, y) is the lower-left corner.
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const noexcept { return x + width / 2; }
    double midY() const noexcept { return y + height / 2; }
    friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

// One face found on a photo. `id` is its position, from 0, in the photo's face
// order: ascending x of the face centre, equal x the larger y first. The three
// eye points are all present (both eyes were found) or all absent.
struct DetectedFace {
    std::int64_t id = 0;
    NormalizedRect bounds;
    std::optional<NormalizedPoint> eyes;           // the midpoint of the two eyes
    std::optional<NormalizedPoint> imageLeftEye;   // the eye with the smaller x
    std::optional<NormalizedPoint> imageRightEye;  // the eye with the larger x

    friend bool operator==(const DetectedFace&, const DetectedFace&) = default;
};

// Why a photo's faces could not be found.
#define SELVARIN_FACE_DETECTION_FAILURE_CASES(X)         \
    X(unreadable, "顔検出用の画像を読み込めません")      \
    X(analysis, "顔・目元の解析に失敗しました")

class FaceDetectionFailure : public TypedFailure<FaceDetectionFailure> {
public:
    SELVARIN_FAILURE_CASES(FaceDetectionFailure, SELVARIN_FACE_DETECTION_FAILURE_CASES)
};

#undef SELVARIN_FACE_DETECTION_FAILURE_CASES

class FaceDetection {
public:
    // One photo of a page: its asset and its file.
    struct PagePhoto {
        platform::Uuid assetID;
        std::filesystem::path url;
    };

    // The matcher's limits: no match at this distance or farther, and none when
    // a second face lies less than the margin farther than the nearest.
    static constexpr double kMatchDistance = 0.18;
    static constexpr double kMatchMargin = 0.035;

    virtual ~FaceDetection() = default;

    // The faces of the photo file `url`, in face order, each `id` its index.
    // Reads the file only through the open folder that covers it. Throws
    // AccessFailure when no open folder covers it (or the path leaves it),
    // FaceDetectionFailure::unreadable when no preview image can be made, and
    // FaceDetectionFailure::analysis when the analysis fails. Blocking; never
    // on the main thread. Touches the disk.
    virtual std::vector<DetectedFace> detect(const std::filesystem::path& url) = 0;

    // 64 lower-case hex digits naming a page: its group, its reference photo,
    // the face engine and the identity of every photo file (path, size,
    // modification time); the order of `photos` does not matter. Never
    // fails. Reads file attributes.
    virtual std::string pageKey(const std::optional<platform::Uuid>& group,
                                const std::optional<platform::Uuid>& reference,
                                const std::vector<PagePhoto>& photos) const = 0;

    // The face of `faces` whose bounds centre is nearest to `face`'s; none when
    // `faces` is empty, the nearest lies kMatchDistance or farther, or a second
    // face lies less than kMatchMargin farther than the nearest.
    static std::optional<DetectedFace> match(const DetectedFace& face, const std::vector<DetectedFace>& faces);

    // Puts `faces` in face order and numbers them from 0.
    static void order(std::vector<DetectedFace>& faces);
};

// The face analysis the store's face work runs on (face mode and the
// inspection's loupe anchoring): the detection, and the queue its runs go to
// one at a time. No detection: no photo's faces are looked for (requests
// wait); no queue: each slice's own.
struct FaceAnalysis {
    std::shared_ptr<FaceDetection> detection;
    std::shared_ptr<imaging::ImageWorkQueue> queue;
};

}  // namespace selvarin
