// Face mode's face finder on this platform: the application's one face
// engine (FaceEngine.h: dlib's HOG frontal face detector and 68-point shape
// predictor, shared with the face review) over an upright preview of the
// photo, no larger than 2400 pixels; the engine's model stays loaded from its
// first analysis on. Photo files are read only inside the open
// folder that covers them, found through the folder access, and opened one
// component at a time without following a link; the decoders then read that
// very open file. Results are cached per file fingerprint (path, size and
// modification time; 100 files, the least recently used leaving first); a
// failed detection caches nothing. Safe for concurrent use: one lock
// serialises the detections of an instance, from the cache lookup on.
#pragma once

#include "faces/FaceEngine.h"
#include "imaging/Image.h"
#include "platform/FileSystem.h"
#include "storage/access/ResourceAccess.h"
#include "store/links/FaceDetection.h"

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

class DlibFaceDetection final : public FaceDetection {
public:
    static constexpr const char* kDefaultModel = FaceEngine::kDefaultModel;
    static constexpr int kPreviewSize = 2400;
    static constexpr std::size_t kCachedFiles = 100;

    struct Services {
        std::shared_ptr<ResourceAccess> access;  // required: the open-folder lookup
        platform::FileSystem* files = nullptr;   // required; must outlive the detector
        std::filesystem::path model = kDefaultModel;
    };

    // Takes the face engine of `model` (whose digest it starts reading); the
    // model itself is loaded by the first analysis. Throws
    // std::invalid_argument without access or a file system.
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

    // The engine's identity, "dlib <version> / <SHA-256 of the model file>"
    // ("unreadable" in place of the digest when the file cannot be read).
    // Waits for the digest.
    std::string engineIdentity() const;
    // "<standardized path>|<size>|<modification time>" of `url` as the page
    // key takes it, -1 and -1.0 for what cannot be read. Reads file attributes.
    std::string fileFingerprint(const std::filesystem::path& url) const;

    // Analyses done, not answered from the cache: for tests.
    std::size_t analysisCount() const;

private:
    std::vector<DetectedFace> analyseLocked(const imaging::Image& upright);

    Services services_;
    std::shared_ptr<FaceEngine> engine_;

    mutable std::mutex lock_;  // guards everything below
    std::shared_ptr<void> keepingModel_;  // the engine's model, kept loaded from the first analysis on
    std::size_t analyses_ = 0;
    std::list<std::string> recent_;  // cache keys, most recent first
    struct Cached {
        std::vector<DetectedFace> faces;
        std::list<std::string>::iterator position;
    };
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace selvarin
