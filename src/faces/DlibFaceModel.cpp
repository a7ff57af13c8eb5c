#include "faces/DlibFaceModel.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <cstdint>
#include <stdexcept>

namespace selvarin {

struct DlibGreyPicture::Pixels {
    dlib::array2d<unsigned char> grey;
};

DlibGreyPicture::DlibGreyPicture(const imaging::Image& upright, bool enlarge) : pixels_(std::make_unique<Pixels>()) {
    dlib::array2d<unsigned char>& out = pixels_->grey;
    out.set_size(upright.height(), upright.width());
    const int channels = upright.channels();
    for (int y = 0; y < upright.height(); ++y) {
        const std::uint8_t* row = upright.row(y);
        for (int x = 0; x < upright.width(); ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            out[y][x] = static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
        }
    }
    if (enlarge && !upright.empty()) {
        dlib::pyramid_up(out);
        scale_ = 2;
    }
}

DlibGreyPicture::~DlibGreyPicture() = default;

int DlibGreyPicture::width() const noexcept { return static_cast<int>(pixels_->grey.nc()); }
int DlibGreyPicture::height() const noexcept { return static_cast<int>(pixels_->grey.nr()); }

struct DlibFaceDetector::Scanner {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
};

DlibFaceDetector::DlibFaceDetector() : scanner_(std::make_unique<Scanner>()) {}
DlibFaceDetector::~DlibFaceDetector() = default;

std::vector<DlibFaceBox> DlibFaceDetector::detect(const DlibGreyPicture& picture, double minimumScore) {
    std::vector<dlib::rect_detection> found;
    if (picture.width() > 0 && picture.height() > 0) scanner_->detector(picture.pixels_->grey, found, minimumScore);
    std::vector<DlibFaceBox> boxes;
    boxes.reserve(found.size());
    for (const dlib::rect_detection& d : found) {
        if (!(d.detection_confidence > minimumScore)) continue;
        boxes.push_back({d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(), d.detection_confidence,
                         d.weight_index});
    }
    return boxes;
}

struct DlibShapeModel::Predictor {
    dlib::shape_predictor predictor;
};

DlibShapeModel::DlibShapeModel(const std::filesystem::path& file) : predictor_(std::make_unique<Predictor>()) {
    dlib::deserialize(file.string()) >> predictor_->predictor;
    if (predictor_->predictor.num_parts() != 68) throw std::runtime_error("not a 68-point shape model");
}

DlibShapeModel::~DlibShapeModel() = default;

DlibShape DlibShapeModel::predict(const DlibGreyPicture& picture, const DlibFaceBox& box) const {
    const dlib::full_object_detection shape =
        predictor_->predictor(picture.pixels_->grey, dlib::rectangle(box.left, box.top, box.right, box.bottom));
    DlibShape points{};
    for (unsigned long i = 0; i < points.size() && i < shape.num_parts(); ++i) {
        const dlib::point p = shape.part(i);
        points[i] = {static_cast<double>(p.x()) + 0.5, static_cast<double>(p.y()) + 0.5};
    }
    return points;
}

}  // namespace selvarin
