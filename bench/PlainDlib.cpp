/*
 * Measures face detection and landmark prediction with plain dlib calls over decoded previews. The
 * constructor loads one detector for each worker and a single shape predictor, then analyse takes
 * one file through decoding, grey conversion, detection and prediction. analyseAll starts a thread
 * for each detector and lets the threads share one index into the file list, so the worker number
 * ties a thread to its own detector.
 */
#include "PlainDlib.h"

#include "imaging/PreviewDecoder.h"
#include "platform/ThreadPriority.h"

#include <benchmark/benchmark.h>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace selvarin::bench {

struct PlainDlib::Loaded {
    std::vector<dlib::frontal_face_detector> detectors;
    dlib::shape_predictor shapes;
};

PlainDlib::PlainDlib(int workers, const std::filesystem::path& model) : loaded_(std::make_unique<Loaded>()) {
    // At least one detector is loaded even for zero or negative workers, and workers() reports
    // this adjusted number.
    for (int i = 0; i < std::max(1, workers); ++i) loaded_->detectors.push_back(dlib::get_frontal_face_detector());
    dlib::deserialize(model.string()) >> loaded_->shapes;
}

PlainDlib::~PlainDlib() = default;

int PlainDlib::workers() const noexcept { return static_cast<int>(loaded_->detectors.size()); }

std::size_t PlainDlib::analyse(int worker, const std::filesystem::path& file) {
    imaging::DecodedPreview preview;
    try {
        preview = imaging::decodePreview(file, kPreviewSize);
    } catch (const std::exception&) {
        return 0;  // a damaged file: nothing to scan
    }
    const imaging::Image& picture = preview.image;
    dlib::array2d<unsigned char> grey(picture.height(), picture.width());
    const int channels = picture.channels();
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            // The weighting reads p[0] to p[2], so a pixel needs at least three channels; further
            // ones are stepped over. Adding 500 rounds to nearest: 200, 100, 50 gives 124700 /
            // 1000 = 124.
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            grey[y][x] = static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
        }
    }
    const std::vector<dlib::rectangle> faces = loaded_->detectors.at(static_cast<std::size_t>(worker))(grey, 0.5);
    for (const dlib::rectangle& face : faces) {
        const dlib::full_object_detection shape = loaded_->shapes(grey, face);
        // Keeps the compiler from dropping the prediction, whose result is otherwise unused.
        benchmark::DoNotOptimize(shape.part(0));
    }
    return faces.size();
}

std::size_t PlainDlib::analyseAll(const std::vector<std::filesystem::path>& files, bool lowered) {
    std::atomic<std::size_t> next{0}, faces{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers(); ++w)
        threads.emplace_back([&, w] {
            if (lowered) platform::runCurrentThreadAtIdlePriority();
            // fetch_add hands each index to one thread, so slow files don't hold up the others'
            // share.
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) faces += analyse(w, files[i]);
        });
    for (std::thread& t : threads) t.join();
    return faces.load();
}

}  // namespace selvarin::bench
