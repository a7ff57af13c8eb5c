// The measures the face engine adds to what dlib gives, each calibrated on
// real portraits (how, beside each constant in FaceMeasures.cpp): a detection
// confidence from the detector's score, a landmark confidence from how
// steadily the 68 points come back when the face box is moved a little, the
// head's yaw and pitch from the 68 points, and a capture quality of each face
// from the sharpness, exposure and size of its crop. Pure functions; any
// thread.
#pragma once

#include "faces/DlibFaceModel.h"
#include "imaging/Image.h"
#include "store/links/FaceDetection.h"

#include <optional>

namespace selvarin::FaceMeasures {

// Names this calibration in the analysis method text: a change of any
// constant of these measures changes it, so that reports measured the old
// way are analysed again.
inline constexpr const char* kVersion = "measures 1";

// 0 to 1 from the HOG detector's score (a logistic curve: 0.5 at the lowest
// score the engine keeps a face at, 0.8 at a typical clear frontal face).
float detectionConfidence(double score);

// 0 to 1 from the points' instability: the mean distance of a point from its
// mean position over the moved boxes, in eye distances (see FaceEngine).
double landmarkConfidence(double instability);

// Radians: yaw positive when the face turns towards the picture's right,
// pitch positive when it turns up.
struct HeadPose {
    double yaw = 0;
    double pitch = 0;
};

// The pose of the head whose 68 points (pixels, y downwards) are `points`,
// from a scaled orthographic fit of a generic adult face; none when the
// points do not fit a face seen from the front half (see the .cpp).
std::optional<HeadPose> headPose(const DlibShape& points);

// What goes into a face's capture quality, kept apart for tests and for the
// calibration tool.
struct CaptureQualityParts {
    double blur = 1;        // 0 (sharp) to 1: the re-blur measure of the face crop
    double sharpness = 0;   // 0 to 1 from `blur`
    double noise = 0;       // grey levels: the estimated standard deviation of the grain
    double cleanness = 0;   // 0 to 1 from `noise`
    double meanLuma = 0;    // 0 to 255, the middle of the face
    double clipped = 0;     // fraction of the middle of the face at black or white
    double exposure = 0;    // 0 to 1 from `meanLuma` and `clipped`
    double faceWidth = 0;   // pixels of the analysed picture
    double size = 0;        // 0 to 1 from `faceWidth`
    double quality = 0;     // 0 to 1: sharpness × cleanness × exposure × size
};

// The parts of the capture quality of the face in `bounds` (fractions of
// `picture`, origin lower left, clipped to the picture); none when less than
// 8 × 8 pixels of it lie inside the picture.
std::optional<CaptureQualityParts> captureQuality(const imaging::Image& picture, const NormalizedRect& bounds);

}  // namespace selvarin::FaceMeasures
