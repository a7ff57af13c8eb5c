/*
 * Finds faces with dlib's detector and shape model, then derives normalized boxes, landmarks with
 * their steadiness, the head pose and a capture quality. Engines are shared by model path. An
 * engine refers to its loaded model weakly; running analyses hold it strongly, and so does kept_
 * while a keeper exists. lock_ guards that state and is held briefly, while loading_ lets one load
 * run at a time and is taken before lock_. The identity text is worked out on a thread of its own.
 */
#include "faces/FaceEngine.h"

#include "faces/DlibFaceModel.h"
#include "faces/FaceMeasures.h"
#include "platform/CancellationError.h"
#include "platform/Sha256.h"

#include <dlib/revision.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace selvarin {
namespace {

// Every failure of the digest is turned into text, so an unreadable model does not make identity()
// throw.
std::string engineText(const std::filesystem::path& model) {
    std::string digest;
    try {
        digest = platform::sha256HexOfFile(model);
    } catch (...) {
        digest = "unreadable";  // the analysis then fails when it loads the model
    }
    return "dlib " + std::to_string(DLIB_MAJOR_VERSION) + "." + std::to_string(DLIB_MINOR_VERSION) + "." +
           std::to_string(DLIB_PATCH_VERSION) + " / " + digest;
}

// The regions of dlib's 68-point layout the face review reads.
constexpr int kPictureLeftEye = 36;   // 36…41: the person's right eye
constexpr int kPictureRightEye = 42;  // 42…47: the person's left eye
constexpr int kNoseTip = 30;          // 30…35: the nose tip and the nostrils
constexpr int kRegionSize = 6;

// Shifts a box by shares of its own size and scales it about its centre. Edges are inclusive,
// hence the + 1 and - 1: left 10 and right 19 are 10 wide with centre 14.5, and dx 0.1 gives 11 to
// 20. The result is not clipped to the picture; score and filter are carried over.
DlibFaceBox moved(const DlibFaceBox& box, double dx, double dy, double scale) {
    const double width = static_cast<double>(box.right - box.left + 1);
    const double height = static_cast<double>(box.bottom - box.top + 1);
    const double cx = (static_cast<double>(box.left) + static_cast<double>(box.right)) / 2 + dx * width;
    const double cy = (static_cast<double>(box.top) + static_cast<double>(box.bottom)) / 2 + dy * height;
    const double halfW = (width * scale - 1) / 2;
    const double halfH = (height * scale - 1) / 2;
    DlibFaceBox out = box;
    out.left = std::lround(cx - halfW);
    out.right = std::lround(cx + halfW);
    out.top = std::lround(cy - halfH);
    out.bottom = std::lround(cy + halfH);
    return out;
}

}  // namespace

// The model and the detector, unpacked together and only read afterwards.
struct FaceEngine::Loaded {
    explicit Loaded(const std::filesystem::path& model) : shapes(model) {}
    DlibShapeModel shapes;
    DlibFaceDetector detector;
};

std::shared_ptr<FaceEngine> FaceEngine::shared(const std::filesystem::path& model) {
    static std::mutex lock;
    // Weak entries let an engine end with its last user; the next request for that path then
    // refills the entry. The key is the path's text, so two spellings of one file give two
    // engines.
    static std::map<std::string, std::weak_ptr<FaceEngine>> engines;
    std::lock_guard guard(lock);
    std::weak_ptr<FaceEngine>& entry = engines[model.string()];
    if (auto alive = entry.lock()) return alive;
    auto fresh = std::make_shared<FaceEngine>(model);
    entry = fresh;
    return fresh;
}

FaceEngine::FaceEngine(std::filesystem::path model) : model_(std::move(model)) {
    // Hashing the file may take a while, so the constructor does not wait for it. The future is
    // shared because a plain one gives its result only once.
    identity_ = std::async(std::launch::async, engineText, model_).share();
}

FaceEngine::~FaceEngine() {
    if (identity_.valid()) identity_.wait();  // the digest thread reads `model_`
}

// Blocks until the digest is done.
std::string FaceEngine::identity() const { return identity_.get(); }

bool FaceEngine::modelLoaded() const {
    std::lock_guard guard(lock_);
    return !current_.expired();
}

std::size_t FaceEngine::modelLoads() const {
    std::lock_guard guard(lock_);
    return loads_;
}

std::int64_t FaceEngine::analysisBytes(int width, int height) {
    // Must stay the same test as in findFaces, or the estimate describes another picture than the
    // one analysed. Doubling both sides means four times the pixels. The model's own memory is not
    // counted.
    const bool enlarge = std::max(width, height) < kEnlargeBelow;
    const int scale = enlarge ? 2 : 1;
    return DlibGreyPicture::bytesFor(width, height, enlarge) +
           DlibFaceDetector::workingBytes(width * scale, height * scale);
}

// Keeps a model in memory between analyses but does not load one: if none is there, loaded() fills
// kept_ later. The returned pointer is null and tests false, yet its deleter still runs when the
// last copy goes. It refers to this engine, so it must end before the engine does.
std::shared_ptr<void> FaceEngine::keepLoaded() {
    {
        std::lock_guard guard(lock_);
        if (keepers_++ == 0) kept_ = current_.lock();
    }
    // The holder owns nothing itself: its end counts the keeper off.
    return std::shared_ptr<void>(nullptr, [this](void*) { letGo(); });
}

void FaceEngine::letGo() {
    std::shared_ptr<const Loaded> last;
    {
        std::lock_guard guard(lock_);
        // Moved out rather than reset, so that a model freed here is destroyed after lock_ is
        // released. With two keepers the first to leave only lowers the count to 1.
        if (--keepers_ == 0) last = std::move(kept_);
    }
    // The model goes here unless an analysis under way still holds it.
}

std::shared_ptr<const FaceEngine::Loaded> FaceEngine::loaded() {
    {
        std::lock_guard guard(lock_);
        if (auto held = current_.lock()) return held;
    }
    // One load at a time (the first analyses of a run start together; each
    // loading a copy would hold as many models at once), outside the lock
    // the keepers take, so that they come and go meanwhile.
    std::lock_guard loading(loading_);
    {
        // A second look, because a thread that waited for loading_ usually finds the model its
        // predecessor has just loaded.
        std::lock_guard guard(lock_);
        if (auto held = current_.lock()) return held;
    }
    std::shared_ptr<const Loaded> fresh;
    try {
        // When the last holder lets it go, the allocator's free blocks (the
        // model's and those the analyses' threads left) go back to the system.
        fresh = std::shared_ptr<const Loaded>(new Loaded(model_), [](const Loaded* gone) {
            delete gone;
            ::malloc_trim(0);
        });
    } catch (const std::exception&) {
        // Running out of memory while loading ends here too, since bad_alloc is a std::exception.
        throw FaceDetectionFailure::analysis();
    }
    std::lock_guard guard(lock_);
    // Reached only after a successful load; a failed one leaves the state as it was and the next
    // call tries again.
    ++loads_;
    current_ = fresh;
    // Keepers that arrived before or during the load found nothing to hold, so the model is handed
    // to them here. Without this it would go with the first analysis.
    if (keepers_ > 0) kept_ = fresh;
    return fresh;
}

std::vector<FaceObservation> FaceEngine::findFaces(const imaging::Image& upright, const Cancelled& cancelled) {
    if (upright.empty()) return {};
    // This pointer holds the model for the whole call, even if the last keeper leaves meanwhile.
    // An empty picture returns before anything is loaded.
    const std::shared_ptr<const Loaded> model = loaded();
    const DlibShapeModel* shapes = &model->shapes;
    const DlibGreyPicture grey(upright, std::max(upright.width(), upright.height()) < kEnlargeBelow);
    std::vector<DlibFaceBox> boxes;
    try {
        boxes = model->detector.detect(grey, kMinimumScore);
    } catch (const std::bad_alloc&) {
        // Passed on unchanged, so that a caller can tell a lack of memory from a failed analysis.
        throw;
    } catch (const std::exception&) {
        throw FaceDetectionFailure::analysis();
    }

    // Sizes of the grey picture, which may be doubled; the boxes are in the same pixels, so the
    // factor cancels in the shares below.
    const double width = grey.width();
    const double height = grey.height();
    // Each row is dx, dy and scale for moved(). The predicted points depend on the box they start
    // from, so each face is predicted from the plain box and six slight variations: the mean is
    // the result and the disagreement measures how far to trust it.
    static constexpr std::array<std::array<double, 3>, 7> kMoves{{
        {0, 0, 1},
        {-kBoxJitter, 0, 1},
        {kBoxJitter, 0, 1},
        {0, -kBoxJitter, 1},
        {0, kBoxJitter, 1},
        {0, 0, 1 - kBoxJitter},
        {0, 0, 1 + kBoxJitter},
    }};
    std::vector<FaceObservation> faces;
    faces.reserve(boxes.size());
    for (const DlibFaceBox& box : boxes) {
        // Asked once per face, after detection, so a cancel waits for the detector or for the
        // current face's seven predictions to finish.
        if (cancelled && cancelled()) throw platform::CancellationError();
        std::array<DlibShape, kMoves.size()> shapesSeen{};
        for (std::size_t m = 0; m < kMoves.size(); ++m)
            shapesSeen[m] = shapes->predict(grey, moved(box, kMoves[m][0], kMoves[m][1], kMoves[m][2]));
        DlibShape mean{};
        for (std::size_t i = 0; i < mean.size(); ++i) {
            for (const DlibShape& s : shapesSeen) {
                mean[i].x += s[i].x / kMoves.size();
                mean[i].y += s[i].y / kMoves.size();
            }
        }
        // How far the points stray from their mean, in eye distances (between
        // the two eyes' mean points).
        const auto eyeCentre = [&](int first) {
            DlibPoint c{};
            for (int i = first; i < first + kRegionSize; ++i) {
                c.x += mean[static_cast<std::size_t>(i)].x / kRegionSize;
                c.y += mean[static_cast<std::size_t>(i)].y / kRegionSize;
            }
            return c;
        };
        const DlibPoint a = eyeCentre(kPictureLeftEye);
        const DlibPoint b = eyeCentre(kPictureRightEye);
        const double eyeDistance = std::hypot(b.x - a.x, b.y - a.y);
        double spread = 0;
        for (const DlibShape& s : shapesSeen)
            for (std::size_t i = 0; i < mean.size(); ++i) spread += std::hypot(s[i].x - mean[i].x, s[i].y - mean[i].y);
        // The mean over every point of every prediction. A mean stray of 2 pixels with the eyes 80
        // apart gives 0.025, and the same face doubled, 4 over 160, gives the same.
        spread /= static_cast<double>(kMoves.size() * mean.size());
        // Eye centres that coincide count as endlessly unstable instead of dividing by zero.
        const double instability = eyeDistance > 0 ? spread / eyeDistance : INFINITY;

        FaceObservation face;
        const double left = static_cast<double>(box.left);
        const double right = static_cast<double>(box.right + 1);
        const double top = static_cast<double>(box.top);
        const double bottom = static_cast<double>(box.bottom + 1);
        // Shares of the picture with y counted up from the bottom edge. In a picture 1000 high,
        // rows 200 to 399 give bottom 400, so y is 0.6 and the height 0.2. A box reaching past the
        // edge gives values outside 0 to 1.
        face.bounds = {left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height};
        face.score = box.score;
        face.confidence = FaceMeasures::detectionConfidence(box.score);
        face.filter = box.filter;
        face.landmarks.instability = instability;
        face.landmarks.confidence = FaceMeasures::landmarkConfidence(instability);
        // Gives six points as shares of the face box, again from its lower left corner. In a box
        // from 100 to 300 across and 200 to 400 down, the point (150, 250) becomes (0.25, 0.75).
        // Points outside the box are kept.
        const auto inBox = [&](int first) {
            std::vector<NormalizedPoint> points;
            points.reserve(kRegionSize);
            for (int i = first; i < first + kRegionSize; ++i) {
                const DlibPoint& p = mean[static_cast<std::size_t>(i)];
                points.push_back({(p.x - left) / (right - left), (bottom - p.y) / (bottom - top)});
            }
            return points;
        };
        face.landmarks.leftEye = inBox(kPictureRightEye);
        face.landmarks.rightEye = inBox(kPictureLeftEye);
        face.landmarks.nose = inBox(kNoseTip);
        // The pose is told in pixels of the picture the caller gave.
        DlibShape own = mean;
        for (DlibPoint& p : own) {
            p.x /= grey.scale();
            p.y /= grey.scale();
        }
        // Without a pose, yaw and pitch keep their initial state and the face is still reported.
        if (const auto pose = FaceMeasures::headPose(own)) {
            face.yaw = pose->yaw;
            face.pitch = pose->pitch;
        }
        faces.push_back(std::move(face));
    }
    return faces;
}

// Returns one entry per box, in the order given, with no quality where none could be measured. It
// reads the caller's picture at its own size and does not need the model.
std::vector<FaceQualityObservation> FaceEngine::captureQuality(const imaging::Image& upright,
                                                               const std::vector<NormalizedRect>& faces) const {
    std::vector<FaceQualityObservation> out;
    out.reserve(faces.size());
    for (const NormalizedRect& bounds : faces) {
        FaceQualityObservation quality{bounds, std::nullopt};
        if (const auto parts = FaceMeasures::captureQuality(upright, bounds)) quality.quality = parts->quality;
        out.push_back(quality);
    }
    return out;
}

}  // namespace selvarin
