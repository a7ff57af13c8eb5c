// Prints what the face engine measures on the shared portrait, on pictures
// derived from it (smaller and larger, blurred, grainy, darker and brighter,
// squeezed, mirrored, with the eyes painted shut) and on any photos named on
// the command line (PNG or JPEG): per face the detector's score, the
// confidences, the spread of the points, yaw and pitch, both eyes' aperture
// ratios and widths, and the parts of the capture quality. The constants of
// src/faces/FaceMeasures.cpp were chosen from its output; run it again after
// changing one.
//
//   selvarin_face_calibration [photo.png|photo.jpg ...]
#include "faces/DlibFaceModel.h"
#include "faces/EyeGeometry.h"
#include "faces/FaceEngine.h"
#include "faces/FaceMeasures.h"
#include "faces/FacePhotos.h"
#include "imaging/ImageDecoder.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace selvarin;

// The eyes of the portrait's one face, in its pixels (y downwards).
std::vector<testing::EyeOutline> eyesOf(FaceEngine& engine, const imaging::Image& picture) {
    std::vector<testing::EyeOutline> eyes;
    for (const FaceObservation& face : engine.findFaces(picture))
        for (const auto* region : {&face.landmarks.leftEye, &face.landmarks.rightEye}) {
            testing::EyeOutline eye{};
            for (std::size_t i = 0; i < 6 && i < region->size(); ++i) {
                eye.x[i] = (face.bounds.x + (*region)[i].x * face.bounds.width) * picture.width();
                eye.y[i] = (1 - (face.bounds.y + (*region)[i].y * face.bounds.height)) * picture.height();
            }
            eyes.push_back(eye);
        }
    return eyes;
}

void report(FaceEngine& engine, const std::string& name, const imaging::Image& picture) {
    const std::vector<FaceObservation> faces = engine.findFaces(picture);
    // Everything the detector sees down to a score of -0.5, kept or not.
    {
        DlibFaceDetector detector;
        const DlibGreyPicture grey(picture, std::max(picture.width(), picture.height()) < FaceEngine::kEnlargeBelow);
        std::string scores;
        for (const DlibFaceBox& box : detector.detect(grey, -0.5)) scores += " " + std::to_string(box.score);
        std::printf("%-28s raw scores:%s\n", name.c_str(), scores.c_str());
    }
    std::printf("%-28s %4dx%-4d faces %zu\n", name.c_str(), picture.width(), picture.height(), faces.size());
    for (const FaceObservation& face : faces) {
        const auto eye = [&](const std::vector<NormalizedPoint>& points) {
            return EyeGeometry::evidence(points, face.bounds, picture.width(), picture.height(), true, "");
        };
        const EyeEvidence left = eye(face.landmarks.leftEye);
        const EyeEvidence right = eye(face.landmarks.rightEye);
        const auto quality = FaceMeasures::captureQuality(picture, face.bounds);
        std::printf("  score %.3f conf %.3f filter %lu | spread %.4f lconf %.3f | yaw %s pitch %s\n", face.score,
                    static_cast<double>(face.confidence), face.filter, face.landmarks.instability,
                    face.landmarks.confidence, face.yaw ? std::to_string(*face.yaw).c_str() : "-",
                    face.pitch ? std::to_string(*face.pitch).c_str() : "-");
        std::printf("  eyes ratio %.3f / %.3f width %.1f / %.1f | box x %.3f w %.3f\n",
                    left.apertureRatio.value_or(NAN), right.apertureRatio.value_or(NAN),
                    left.pixelWidth.value_or(NAN), right.pixelWidth.value_or(NAN), face.bounds.x, face.bounds.width);
        if (quality)
            std::printf("  quality %.3f: blur %.3f sharp %.3f | noise %.2f clean %.3f | luma %.1f clipped %.3f "
                        "exposure %.3f | width %.0f size %.3f\n",
                        quality->quality, quality->blur, quality->sharpness, quality->noise, quality->cleanness,
                        quality->meanLuma, quality->clipped, quality->exposure, quality->faceWidth, quality->size);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::shared_ptr<FaceEngine> engine = FaceEngine::shared();
    const std::shared_ptr<void> keeping = engine->keepLoaded();  // one model for every picture
    const imaging::Image& portrait = testing::astronaut();
    const std::vector<std::pair<std::string, std::function<imaging::Image()>>> derived{
        {"portrait 512", [&] { return portrait; }},
        {"portrait 256", [&] { return imaging::resizeImage(portrait, 256, 256); }},
        {"portrait 128", [&] { return imaging::resizeImage(portrait, 128, 128); }},
        {"portrait 1600", [&] { return imaging::resizeImage(portrait, 1600, 1600); }},
        {"mirrored", [&] { return testing::mirrored(portrait); }},
        {"blur 1.0", [&] { return testing::blurred(portrait, 1.0); }},
        {"blur 1.5", [&] { return testing::blurred(portrait, 1.5); }},
        {"blur 3", [&] { return testing::blurred(portrait, 3); }},
        {"grain 20", [&] { return testing::noisy(portrait, 20); }},
        {"grain 40", [&] { return testing::noisy(portrait, 40); }},
        {"2 stops darker", [&] { return testing::exposed(portrait, -2); }},
        {"3 stops darker", [&] { return testing::exposed(portrait, -3); }},
        {"1 stop brighter", [&] { return testing::exposed(portrait, 1); }},
        {"2 stops brighter", [&] { return testing::exposed(portrait, 2); }},
        {"squeezed to 70%", [&] { return testing::squeezed(portrait, 0.7); }},
        {"squeezed to 50%", [&] { return testing::squeezed(portrait, 0.5); }},
        {"eyes painted shut", [&] { return testing::withEyesClosed(portrait, eyesOf(*engine, portrait)); }},
        {"1600, eyes painted shut", [&] {
             const imaging::Image large = imaging::resizeImage(portrait, 1600, 1600);
             return testing::withEyesClosed(large, eyesOf(*engine, large));
         }},
        {"1600 blur 3", [&] { return testing::blurred(imaging::resizeImage(portrait, 1600, 1600), 3); }},
    };
    for (const auto& [name, make] : derived) report(*engine, name, make());
    for (int i = 1; i < argc; ++i) {
        try {
            report(*engine, argv[i], imaging::toRgba(imaging::ImageDecoder::full(argv[i]).image));
        } catch (const std::exception& error) {
            std::printf("%s: %s\n", argv[i], error.what());
        }
    }
    return 0;
}
