// The one face engine of the application: dlib's HOG frontal face detector
// and its 68-point shape predictor (the model of the system's dlib data
// package), with the measures of FaceMeasures.h. Both the face review's
// analysis and the loupe's face finder run on it. The shape model and the
// detector's filters are unpacked together by the first analysis and shared
// by every thread that analyses (both are only read; each analysis keeps its
// working copies to itself while it runs). They stay loaded while someone
// keeps them (keepLoaded(): a face review run for its length, the loupe's
// face finder from its first page on) and go when the last keeper and the
// last analysis under way let them go; the allocator's free blocks (the
// model's, and those the analyses' threads left) are then handed back to the
// system. The engine's identity
// (dlib's version and the model file's SHA-256) is read on a thread of its
// own from the engine's creation on.
// Safe for concurrent use.
#pragma once

#include "imaging/Image.h"
#include "model/NormalizedPoint.h"
#include "store/links/FaceDetection.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The points of a face that the face review and the loupe use, as fractions
// of the face box with the origin at its lower-left corner, y upwards. The
// person's left eye lies on the picture's right for a face looking into the
// lens. Each region holds its points in dlib's order.
struct FaceLandmarks {
    double confidence = 0;   // 0 to 1 (FaceMeasures::landmarkConfidence of `instability`)
    double instability = 0;  // mean distance of a point from its mean over the moved boxes, in eye distances
    std::vector<NormalizedPoint> leftEye;   // the person's left eye: 6 points
    std::vector<NormalizedPoint> rightEye;  // the person's right eye: 6 points
    std::vector<NormalizedPoint> nose;      // the nose tip and the nostrils: 6 points
};

// One face of an upright picture.
struct FaceObservation {
    NormalizedRect bounds;      // fractions of the picture, origin lower left, y up; may reach outside it
    double score = 0;           // the detector's own score
    float confidence = 0;       // 0 to 1 (FaceMeasures::detectionConfidence)
    unsigned long filter = 0;   // which of the detector's five filters found it (0: frontal)
    FaceLandmarks landmarks;
    std::optional<double> yaw;    // radians, when the points tell it
    std::optional<double> pitch;  // radians, when the points tell it
};

// The capture quality of one face box, from the engine's second pass.
struct FaceQualityObservation {
    NormalizedRect bounds;
    std::optional<double> quality;  // 0 to 1; none when the box is too small to measure
};

class FaceEngine {
public:
    static constexpr const char* kDefaultModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
    // A picture whose longer side is below this is analysed at twice its size,
    // so that the faces of small pictures are still found.
    static constexpr int kEnlargeBelow = 1200;
    // The detector's score a face must exceed. Real frontal faces score about
    // 1 and more; clothing and texture that look a little like a face stay
    // near 0, and would otherwise become persons of their own.
    static constexpr double kMinimumScore = 0.5;
    // The points are predicted for the detector's box and for the box moved by
    // this fraction of its size left, right, up and down and scaled by it
    // smaller and larger; the points are the mean of the seven predictions,
    // and how far they spread is the landmark confidence.
    static constexpr double kBoxJitter = 0.05;

    using Cancelled = std::function<bool()>;

    // The engine of `model`, shared by all its users in this process while any
    // of them holds it. Starts reading the model's digest; loads nothing else.
    static std::shared_ptr<FaceEngine> shared(const std::filesystem::path& model = kDefaultModel);

    explicit FaceEngine(std::filesystem::path model);
    ~FaceEngine();
    FaceEngine(const FaceEngine&) = delete;
    FaceEngine& operator=(const FaceEngine&) = delete;

    const std::filesystem::path& model() const noexcept { return model_; }

    // "dlib <version> / <SHA-256 of the model file>", "unreadable" in place of
    // the digest when the file cannot be read. Waits for the digest.
    std::string identity() const;

    // The faces of an upright picture, in the detector's order (best first),
    // with their points and pose. Loads the model on first use. Throws
    // FaceDetectionFailure::analysis when the model cannot be loaded, and
    // platform::CancellationError when `cancelled` answers true between faces.
    // Blocking; any thread but the main one.
    std::vector<FaceObservation> findFaces(const imaging::Image& upright, const Cancelled& cancelled = {});

    // The second pass: a capture quality for each box of `faces` (fractions
    // of `upright`), in their order. Any thread.
    std::vector<FaceQualityObservation> captureQuality(const imaging::Image& upright,
                                                       const std::vector<NormalizedRect>& faces) const;

    // The most bytes findFaces() holds at once beside the picture, for an
    // upright picture of `width` × `height`: the grey copy the detector scans
    // (enlarged where the picture is small) and the detector's working copies.
    static std::int64_t analysisBytes(int width, int height);
    // While the returned holder lives, the model stays loaded once an
    // analysis has loaded it (it is not loaded for the holder). Any thread;
    // the engine must outlive the holder.
    std::shared_ptr<void> keepLoaded();
    bool modelLoaded() const;
    // Times the model was loaded so far: for tests.
    std::size_t modelLoads() const;

private:
    struct Loaded;
    std::shared_ptr<const Loaded> loaded();
    void letGo();

    std::filesystem::path model_;
    std::shared_future<std::string> identity_;

    std::mutex loading_;       // held while the model is loaded
    mutable std::mutex lock_;  // guards everything below
    std::weak_ptr<const Loaded> current_;  // the model and detector while anyone holds them
    std::shared_ptr<const Loaded> kept_;   // held for the keepers, once loaded
    std::size_t keepers_ = 0;
    std::size_t loads_ = 0;
};

}  // namespace selvarin
