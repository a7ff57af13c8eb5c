// The calls the face engine makes into dlib, and nothing else: a grey copy of
// an upright picture (enlarged twice where it is small), dlib's HOG frontal
// face detector and its 68-point shape predictor. Plain types at the edge, so
// that dlib's headers stay in one file. A detector and a loaded shape model
// are only read once made, and may be shared by any number of threads: each
// detection keeps its working copies to itself while it runs. The grey copy
// is on pages of its own (imaging::pixelpages), handed back to the system
// when it goes and counted among the pictures alive as the image cache
// counts them; a detection's working copies are on the heap.
#pragma once

#include "imaging/Image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace selvarin {

// A grey (luma) copy of an upright picture as the detector scans it. A plain
// value once made; any thread.
class DlibGreyPicture {
public:
    // Luma of `upright` (Rec. 601 weights); enlarged to twice its size with
    // dlib's pyramid when `enlarge` is set.
    DlibGreyPicture(const imaging::Image& upright, bool enlarge);
    ~DlibGreyPicture();
    DlibGreyPicture(const DlibGreyPicture&) = delete;
    DlibGreyPicture& operator=(const DlibGreyPicture&) = delete;

    int width() const noexcept;
    int height() const noexcept;
    // Pixels of the grey copy per pixel of the picture it was made from: 1 or 2.
    double scale() const noexcept { return scale_; }

    // The bytes of the grey copy of a `width` × `height` picture, enlarged or not.
    static std::int64_t bytesFor(int width, int height, bool enlarge);

private:
    friend class DlibFaceDetector;
    friend class DlibShapeModel;
    struct Pixels;
    std::unique_ptr<Pixels> pixels_;
    double scale_ = 1;
};

// A face box in pixels of the grey copy, edges inclusive as dlib gives them,
// with the detector's score and the index of the detector's filter that found
// it (0 frontal, 1 and 2 turned left and right, 3 and 4 tilted).
struct DlibFaceBox {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    double score = 0;
    unsigned long filter = 0;
};

// One landmark in pixels of the grey copy: the centre of the pixel dlib names.
struct DlibPoint {
    double x = 0;
    double y = 0;
};
using DlibShape = std::array<DlibPoint, 68>;

// dlib's frontal face detector: its five filters, unpacked once when it is
// made. A detection scans the picture's pyramid one level at a time (the
// level's picture, then its HOG features, then the five filters over them),
// so that it holds one level's features, not the whole pyramid's, and finds
// exactly what dlib's own detector finds.
class DlibFaceDetector {
public:
    DlibFaceDetector();
    ~DlibFaceDetector();
    DlibFaceDetector(const DlibFaceDetector&) = delete;
    DlibFaceDetector& operator=(const DlibFaceDetector&) = delete;

    // The faces whose score exceeds `minimumScore`, best first. Any thread,
    // any number at once.
    std::vector<DlibFaceBox> detect(const DlibGreyPicture& picture, double minimumScore) const;

    // The most bytes a detection over a grey picture of `width` × `height`
    // holds at once besides the picture: a pyramid level's picture and the
    // one before it, the level's features, the filters' output and dlib's
    // own working copies while it makes the features.
    static std::int64_t workingBytes(int width, int height);

private:
    struct Scanner;
    std::unique_ptr<Scanner> scanner_;
};

class DlibShapeModel {
public:
    // Loads the model file. Throws std::exception (dlib's serialization error,
    // or a file error) when it cannot be read. Touches the disk.
    explicit DlibShapeModel(const std::filesystem::path& file);
    ~DlibShapeModel();
    DlibShapeModel(const DlibShapeModel&) = delete;
    DlibShapeModel& operator=(const DlibShapeModel&) = delete;

    // The 68 points dlib predicts for the face in `box` (only its edges are read).
    // Any thread.
    DlibShape predict(const DlibGreyPicture& picture, const DlibFaceBox& box) const;

private:
    struct Predictor;
    std::unique_ptr<Predictor> predictor_;
};

}  // namespace selvarin
