#include "faces/DlibFaceModel.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace selvarin {
namespace {

// dlib's memory manager for the grey copy: its pixels on pages of their own
// (imaging::pixelpages), as a picture's are, so that they go back to the
// system when they go instead of staying in the allocator's pools of the
// thread that made them, and count among the pictures alive. A header before
// the items keeps their count for the release. (A detection's working copies,
// the pyramid's levels and their features, stay on the ordinary heap, as
// dlib's own detector keeps them: made and dropped level after level, fresh
// pages each time would cost their zeroing and first touch again.)
template <typename T>
class OwnPages {
public:
    using type = T;
    static const bool is_stateless = true;
    template <typename U>
    struct rebind {
        using other = OwnPages<U>;
    };

    OwnPages() = default;
    OwnPages(const OwnPages&) = delete;
    OwnPages& operator=(const OwnPages&) = delete;

    T* allocate() { return new T; }
    void deallocate(T* item) { delete item; }
    T* allocate_array(std::size_t size) {
        void* block = imaging::pixelpages::allocate(kHeader + size * sizeof(T));
        *static_cast<std::size_t*>(block) = size;
        T* items = reinterpret_cast<T*>(static_cast<char*>(block) + kHeader);
        std::uninitialized_default_construct_n(items, size);  // as new T[size]: plain numbers are left unset
        return items;
    }
    void deallocate_array(T* items) {
        if (!items) return;
        char* block = reinterpret_cast<char*>(items) - kHeader;
        const std::size_t size = *reinterpret_cast<const std::size_t*>(block);
        std::destroy_n(items, size);
        imaging::pixelpages::release(block, kHeader + size * sizeof(T));
    }
    void swap(OwnPages&) {}

private:
    static constexpr std::size_t kHeader = 64;  // keeps the items as aligned as the pages' start
    static_assert(alignof(T) <= kHeader);
};

using GreyPixels = dlib::array2d<unsigned char, OwnPages<char>>;
using LevelPixels = dlib::array2d<unsigned char>;
using FeaturePlane = dlib::array2d<float>;
using Features = dlib::array<FeaturePlane>;

using Detector = dlib::frontal_face_detector;
using HogScanner = Detector::image_scanner_type;
using Pyramid = HogScanner::pyramid_type;
using Filters = HogScanner::fhog_filterbank;
static_assert(std::is_same_v<HogScanner::feature_extractor_type, dlib::default_fhog_feature_extractor>,
              "the levels' features are made as dlib's default extractor makes them");

// One level's saliency for one of the detector's filters: dlib's
// impl::apply_filters_to_fhog, its scratch array kept from one call to the next.
dlib::rectangle applyFilters(const Filters& w, const Features& feats, FeaturePlane& saliency, FeaturePlane& scratch) {
    const unsigned long separable = w.num_separable_filters();
    dlib::rectangle area;
    // The separable filters where they are faster than the full ones, as dlib chooses.
    const auto side = static_cast<std::size_t>(std::min(w.filters[0].nr(), w.filters[0].nc()));
    const std::size_t fullCost = w.filters.size() * side;
    if (static_cast<double>(separable) > static_cast<double>(fullCost) / 3.0) {
        area = dlib::spatially_filter_image(feats[0], saliency, w.filters[0]);
        for (unsigned long i = 1; i < w.filters.size(); ++i)
            dlib::spatially_filter_image(feats[i], saliency, w.filters[i], 1, false, true);
        return area;
    }
    saliency.clear();
    unsigned long i = 0;
    while (i < w.row_filters.size() && w.row_filters[i].size() == 0) ++i;
    for (; i < w.row_filters.size(); ++i)
        for (unsigned long j = 0; j < w.row_filters[i].size(); ++j)
            area = dlib::float_spatially_filter_image_separable(feats[i], saliency, w.row_filters[i][j],
                                                                w.col_filters[i][j], scratch, saliency.size() != 0);
    if (saliency.size() == 0) {
        saliency.set_size(feats[0].nr(), feats[0].nc());
        dlib::assign_all_pixels(saliency, 0);
    }
    return area;
}

// How many pyramid levels dlib's scanner makes of a picture of `rows` × `columns`.
unsigned long levelCount(const HogScanner& scanner, long rows, long columns) {
    const Pyramid pyramid;
    dlib::rectangle rect(columns, rows);
    unsigned long levels = 0;
    do {
        rect = pyramid.rect_down(rect);
        ++levels;
    } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
             rect.height() >= scanner.get_min_pyramid_layer_height() && levels < scanner.get_max_pyramid_levels());
    return levels;
}

}  // namespace

struct DlibGreyPicture::Pixels {
    GreyPixels grey;
};

DlibGreyPicture::DlibGreyPicture(const imaging::Image& upright, bool enlarge) : pixels_(std::make_unique<Pixels>()) {
    GreyPixels& out = pixels_->grey;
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

std::int64_t DlibGreyPicture::bytesFor(int width, int height, bool enlarge) {
    const std::int64_t pixels = static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0);
    // Enlarged, the picture and its copy twice as large are alive at once.
    return enlarge ? pixels + 4 * pixels : pixels;
}

struct DlibFaceDetector::Scanner {
    Detector detector = dlib::get_frontal_face_detector();
};

DlibFaceDetector::DlibFaceDetector() : scanner_(std::make_unique<Scanner>()) {}
DlibFaceDetector::~DlibFaceDetector() = default;

// dlib's object_detector over its scan_fhog_pyramid (create_fhog_pyramid,
// then detect_from_fhog_pyramid for each filter, then the non-maximum
// suppression), its steps in dlib's order and on dlib's numbers, but the
// pyramid made and scanned one level at a time.
std::vector<DlibFaceBox> DlibFaceDetector::detect(const DlibGreyPicture& picture, double minimumScore) const {
    std::vector<DlibFaceBox> boxes;
    const GreyPixels& grey = picture.pixels_->grey;
    if (grey.nr() <= 0 || grey.nc() <= 0) return boxes;
    const Detector& detector = scanner_->detector;
    const HogScanner& scanner = detector.get_scanner();
    const dlib::default_fhog_feature_extractor& extractor = scanner.get_feature_extractor();
    const int cell = static_cast<int>(scanner.get_cell_size());
    const long windowWidth = static_cast<long>(scanner.get_fhog_window_width());
    const long windowHeight = static_cast<long>(scanner.get_fhog_window_height());
    const long padding = static_cast<long>(scanner.get_padding());
    const unsigned long filters = detector.num_detectors();
    const Pyramid pyramid;

    std::vector<double> thresholds(filters);
    for (unsigned long d = 0; d < filters; ++d)
        thresholds[d] = detector.get_processed_w(d).w(scanner.get_num_dimensions());
    std::vector<std::vector<std::pair<double, dlib::rectangle>>> found(filters);

    Features feats;
    FeaturePlane saliency, scratch;
    LevelPixels level, previous;  // the level scanned and the one before it
    const unsigned long levels = levelCount(scanner, grey.nr(), grey.nc());
    for (unsigned long l = 0; l < levels; ++l) {
        if (l == 1) {
            pyramid(grey, level);
        } else if (l > 1) {
            swap(level, previous);
            pyramid(previous, level);
        }
        // The last level's features and output go before this level's are made.
        feats.clear();
        saliency.clear();
        scratch.clear();
        if (l == 0)
            dlib::extract_fhog_features(grey, feats, cell, static_cast<int>(windowHeight), static_cast<int>(windowWidth));
        else
            dlib::extract_fhog_features(level, feats, cell, static_cast<int>(windowHeight), static_cast<int>(windowWidth));
        for (unsigned long d = 0; d < filters; ++d) {
            const dlib::rectangle area =
                applyFilters(detector.get_processed_w(d).get_detect_argument(), feats, saliency, scratch);
            const double threshold = thresholds[d] + minimumScore;
            for (long r = area.top(); r <= area.bottom(); ++r)
                for (long c = area.left(); c <= area.right(); ++c) {
                    if (!(saliency[r][c] >= threshold)) continue;
                    const dlib::rectangle window = extractor.feats_to_image(
                        dlib::centered_rect(dlib::point(c, r), static_cast<unsigned long>(windowWidth - 2 * padding),
                                            static_cast<unsigned long>(windowHeight - 2 * padding)),
                        cell, static_cast<int>(windowHeight), static_cast<int>(windowWidth));
                    found[d].emplace_back(saliency[r][c], pyramid.rect_up(window, static_cast<unsigned int>(l)));
                }
        }
    }
    feats.clear();
    saliency.clear();
    scratch.clear();
    level.clear();
    previous.clear();

    std::vector<dlib::rect_detection> all;
    for (unsigned long d = 0; d < filters; ++d) {
        std::sort(found[d].rbegin(), found[d].rend(), dlib::impl::compare_pair_rect);
        for (const auto& [score, rect] : found[d]) {
            dlib::rect_detection detection;
            detection.detection_confidence = score - thresholds[d];
            detection.weight_index = d;
            detection.rect = rect;
            all.push_back(detection);
        }
    }
    if (filters > 1) std::sort(all.rbegin(), all.rend());
    const dlib::test_box_overlap& overlapping = detector.get_overlap_tester();
    std::vector<dlib::rect_detection> kept;
    for (const dlib::rect_detection& d : all) {
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const dlib::rect_detection& k) { return overlapping(k.rect, d.rect); }))
            continue;
        kept.push_back(d);
    }
    boxes.reserve(kept.size());
    for (const dlib::rect_detection& d : kept) {
        if (!(d.detection_confidence > minimumScore)) continue;
        boxes.push_back({d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(), d.detection_confidence,
                         d.weight_index});
    }
    return boxes;
}

std::int64_t DlibFaceDetector::workingBytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // The window's size and the pyramid's limits, from a detector unpacked once for them.
    static const Detector shape = dlib::get_frontal_face_detector();
    const HogScanner& scanner = shape.get_scanner();
    const auto cellSize = static_cast<double>(scanner.get_cell_size());
    const std::int64_t padRows = static_cast<std::int64_t>(scanner.get_fhog_window_height());
    const std::int64_t padColumns = static_cast<std::int64_t>(scanner.get_fhog_window_width());
    const unsigned long levels = levelCount(scanner, height, width);
    std::int64_t rows = height, columns = width, previousBytes = 0, most = 0;
    for (unsigned long l = 0; l < levels; ++l) {
        if (l > 0) {
            rows = 5 * rows / 6;  // pyramid_down<6>
            columns = 5 * columns / 6;
        }
        const std::int64_t levelBytes = l == 0 ? 0 : rows * columns;  // level 0 is the picture itself
        const std::int64_t cellRows = static_cast<std::int64_t>(static_cast<double>(rows) / cellSize + 0.5);
        const std::int64_t cellColumns = static_cast<std::int64_t>(static_cast<double>(columns) / cellSize + 0.5);
        // While the features are made: dlib's gradient histograms (18
        // floats a cell, a cell of border around) and block norms.
        const std::int64_t making = (cellRows + 2) * (cellColumns + 2) * 18 * 4 + cellRows * cellColumns * 4;
        // The features (31 planes) and the filters' output and scratch, each plane padded by the window.
        const std::int64_t plane = std::max<std::int64_t>(0, cellRows - 2 + padRows - 1) *
                                   std::max<std::int64_t>(0, cellColumns - 2 + padColumns - 1) * 4;
        const std::int64_t held = levelBytes + previousBytes + 33 * plane + making;
        most = std::max(most, held);
        previousBytes = levelBytes;
    }
    return most;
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
