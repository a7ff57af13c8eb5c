// The engine's detector, which scans the picture's pyramid one level at a
// time, against dlib's own frontal face detector (its scanner's whole
// pyramid at once) on the same grey pixels: the same faces, scores, filters
// and order, at the engine's threshold and below it, where many candidates
// overlap and the suppression of overlapping boxes decides; and the bytes
// it says a detection holds.
#include "faces/DlibFaceModel.h"
#include "faces/FacePhotos.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

namespace selvarin::testing {
namespace {

// `picture` in grey, the same value in all three channels, so that the
// engine's grey copy holds exactly these values.
imaging::Image greyed(const imaging::Image& picture) {
    const imaging::Image rgba = imaging::toRgba(picture);
    imaging::Image out(rgba.width(), rgba.height(), imaging::PixelFormat::rgb8);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x) {
            const std::uint8_t* p = rgba.row(y) + 4 * x;
            const auto v = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
            std::uint8_t* q = out.row(y) + 3 * x;
            q[0] = q[1] = q[2] = v;
        }
    return out;
}

// The portrait at several sizes on a grainy grey canvas of `width` × `height`.
imaging::Image portraitsOnCanvas(int width, int height, std::vector<int> sizes) {
    imaging::Image canvas(width, height, imaging::PixelFormat::rgb8);
    std::mt19937 grain(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<std::uint8_t>(90 + grain() % 70);
            std::uint8_t* q = canvas.row(y) + 3 * x;
            q[0] = q[1] = q[2] = v;
        }
    int left = 4;
    for (const int size : sizes) {
        const imaging::Image face = greyed(imaging::resizeImage(astronaut(), size, size));
        for (int y = 0; y < size && 20 + y < height; ++y)
            for (int x = 0; x < size && left + x < width; ++x)
                for (int c = 0; c < 3; ++c) canvas.row(20 + y)[3 * (left + x) + c] = face.row(y)[3 * x + c];
        left += size + 6;
    }
    return canvas;
}

// What dlib's own detector finds in the grey pixels of `picture` (R = G = B),
// enlarged as the engine's grey copy is.
std::vector<DlibFaceBox> dlibsOwn(const imaging::Image& picture, bool enlarge, double minimumScore) {
    dlib::array2d<unsigned char> grey(picture.height(), picture.width());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) grey[y][x] = picture.row(y)[picture.channels() * x];
    if (enlarge) dlib::pyramid_up(grey);
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::vector<dlib::rect_detection> found;
    detector(grey, found, minimumScore);
    std::vector<DlibFaceBox> boxes;
    for (const dlib::rect_detection& d : found)
        if (d.detection_confidence > minimumScore)
            boxes.push_back({d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(), d.detection_confidence,
                             d.weight_index});
    return boxes;
}

struct ScanCase {
    const char* name;
    friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
    std::function<imaging::Image()> picture;
    bool enlarge;
    double minimumScore;
    std::size_t atLeast;  // faces and candidates dlib finds there
};

class DlibFaceDetectorScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(DlibFaceDetectorScan, FindsExactlyWhatDlibsOwnDetectorFinds) {
    const ScanCase& c = GetParam();
    const imaging::Image picture = c.picture();
    const DlibFaceDetector detector;
    const std::vector<DlibFaceBox> found = detector.detect(DlibGreyPicture(picture, c.enlarge), c.minimumScore);
    const std::vector<DlibFaceBox> expected = dlibsOwn(picture, c.enlarge, c.minimumScore);
    ASSERT_GE(expected.size(), c.atLeast);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE("face " + std::to_string(i));
        EXPECT_EQ(found[i].left, expected[i].left);
        EXPECT_EQ(found[i].top, expected[i].top);
        EXPECT_EQ(found[i].right, expected[i].right);
        EXPECT_EQ(found[i].bottom, expected[i].bottom);
        EXPECT_EQ(found[i].score, expected[i].score) << "the very same number";
        EXPECT_EQ(found[i].filter, expected[i].filter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, DlibFaceDetectorScan,
    ::testing::Values(
        ScanCase{"thePortraitAlone", [] { return greyed(astronaut()); }, false, 0.5, 1},
        ScanCase{"portraitsOfThreeSizesAtTheEnginesThreshold",
                 [] { return portraitsOnCanvas(1400, 680, {280, 420, 620}); }, false, 0.5, 2},
        ScanCase{"portraitsOfThreeSizesWithEveryWeakCandidate",
                 [] { return portraitsOnCanvas(1400, 680, {280, 420, 620}); }, false, -1.2, 12},
        ScanCase{"aSmallPictureEnlarged", [] { return portraitsOnCanvas(420, 260, {200, 210}); }, true, -0.5, 2},
        ScanCase{"grainAlone", [] { return portraitsOnCanvas(640, 480, {}); }, false, -1.5, 2}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// What a detection says it holds covers at least the features of the
// picture's own level (31 planes of floats, a cell of 8 pixels, padded by
// the 12-cell window) and stays under a few bytes a pixel; what it made is
// given back when it ends.
TEST(DlibFaceDetectorBytes, ADetectionSaysWhatItHoldsAndGivesItBack) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{3200, 2133}, Size{1616, 1080}, Size{2400, 2400}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::int64_t cells = (size.width / 8 + 9) * std::int64_t{size.height / 8 + 9};
        const std::int64_t bytes = DlibFaceDetector::workingBytes(size.width, size.height);
        EXPECT_GE(bytes, 31 * 4 * cells);
        EXPECT_LE(bytes, 4 * std::int64_t{size.width} * size.height);
    }
    EXPECT_EQ(DlibFaceDetector::workingBytes(0, 100), 0);
    const DlibGreyPicture grey(portraitsOnCanvas(1600, 1066, {200, 400}), false);
    const DlibFaceDetector detector;
    const std::int64_t pages = imaging::pixelpages::mappedBytes();
    const std::size_t heap = mallinfo2().uordblks;
    ASSERT_FALSE(detector.detect(grey, 0.5).empty());
    EXPECT_EQ(imaging::pixelpages::mappedBytes(), pages);
    EXPECT_LT(mallinfo2().uordblks, heap + 64 * 1024) << "the detection's working copies went with it";
    EXPECT_EQ(DlibGreyPicture::bytesFor(1600, 1066, false), 1600 * 1066);
    EXPECT_EQ(DlibGreyPicture::bytesFor(300, 200, true), 300 * 200 * 5);
}

}  // namespace
}  // namespace selvarin::testing
