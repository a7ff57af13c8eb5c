// The calls the face engine makes into dlib, and nothing else: a grey copy of
// an upright picture (enlarged twice where it is small), dlib's HOG frontal
// face detector and its 68-point shape predictor. Plain types at the edge, so
// that dlib's headers stay in one file. A detector is for one thread at a time
// (dlib's scanner keeps working buffers); a loaded shape model is only read
// and may be shared by any number of threads.
#pragma once

#include "imaging/Image.h"

#include <array>
#include <cstddef>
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

class DlibFaceDetector {
public:
    DlibFaceDetector();
    ~DlibFaceDetector();
    DlibFaceDetector(const DlibFaceDetector&) = delete;
    DlibFaceDetector& operator=(const DlibFaceDetector&) = delete;

    // The faces whose score exceeds `minimumScore`, best first. One thread at a time.
    std::vector<DlibFaceBox> detect(const DlibGreyPicture& picture, double minimumScore);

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
