// Face mode's face analysis on this platform: dlib's HOG frontal face detector
// and its 68-point shape predictor (the model of the system's dlib data
// package) over an upright preview of the photo, no larger than 2400 pixels.
// Photo files are read only inside the open folder that covers them, found
// through the folder access, and opened one component at a time without
// following a link; the decoders then read that very open file. Results are
// cached per file state (100 files). Safe for concurrent use: one lock
// serialises the analyses of an instance.
#pragma once

#include "imaging/Image.h"
#include "platform/FileSystem.h"
#include "storage/access/ResourceAccess.h"
#include "store/FaceDetection.h"

#include <cstddef>
#include <filesystem>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

class DlibFaceDetection final : public FaceDetection {
public:
    static constexpr const char* kDefaultModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
    static constexpr int kPreviewSize = 2400;
    static constexpr std::size_t kCachedFiles = 100;
    // A preview whose longer side is below this is analysed at twice its size,
    // so that the faces of small photos are still found.
    static constexpr int kUpsampleBelow = 1200;
    // The detector's score a face must exceed. Real frontal faces score about
    // 1 and more; clothing and texture that look a little like a face stay
    // near 0, and would otherwise become persons of their own.
    static constexpr double kMinimumScore = 0.5;

    struct Services {
        std::shared_ptr<ResourceAccess> access;  // required: the open-folder lookup
        platform::FileSystem* files = nullptr;   // required; must outlive the detector
        std::filesystem::path model = kDefaultModel;
    };

    // Starts reading the model's digest in the background; the model itself
    // is loaded by the first analysis. Throws std::invalid_argument without
    // access or a file system.
    explicit DlibFaceDetection(Services services);
    ~DlibFaceDetection() override;
    DlibFaceDetection(const DlibFaceDetection&) = delete;
    DlibFaceDetection& operator=(const DlibFaceDetection&) = delete;

    std::vector<DetectedFace> detect(const std::filesystem::path& url) override;
    std::string pageKey(const std::optional<platform::Uuid>& group, const std::optional<platform::Uuid>& reference,
                        const std::vector<PagePhoto>& photos) const override;

    // The faces of an upright picture, in face order. Throws
    // FaceDetectionFailure::analysis when the model cannot be loaded.
    std::vector<DetectedFace> analyse(const imaging::Image& upright);

    // "dlib <version> / <SHA-256 of the model file>" ("unreadable" in place of
    // the digest when the file cannot be read). Waits for the digest the
    // constructor started.
    std::string engineIdentity() const;
    // "<standardized path>|<size>|<modification time>" of `url` as the page
    // key takes it, -1 and -1.0 for what cannot be read. Reads file attributes.
    std::string fileFingerprint(const std::filesystem::path& url) const;

    // Analyses done, not answered from the cache: for tests.
    std::size_t analysisCount() const;

private:
    struct Engine;
    std::vector<DetectedFace> analyseLocked(const imaging::Image& upright);

    Services services_;
    std::shared_future<std::string> identity_;

    mutable std::mutex lock_;  // guards everything below
    std::unique_ptr<Engine> engine_;
    std::size_t analyses_ = 0;
    std::list<std::string> recent_;  // cache keys, most recent first
    struct Cached {
        std::vector<DetectedFace> faces;
        std::list<std::string>::iterator position;
    };
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace selvarin
