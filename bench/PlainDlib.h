// Plain dlib over photo files, as a user would run it beside the face
// review: each file's upright preview of at most 3200 pixels (decoded by the
// image cache's own decoder, as the analysis's preview is), its grey copy,
// dlib's HOG frontal face detector as it comes (one per worker) and the 68
// points of every face it finds (one shape predictor, shared). Everything is
// loaded when it is made, outside any timing.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace selvarin::bench {

class PlainDlib {
public:
    static constexpr int kPreviewSize = 3200;

    // Loads `workers` detectors and the shape predictor of `model`. Throws
    // when the model cannot be read.
    PlainDlib(int workers, const std::filesystem::path& model);
    ~PlainDlib();
    PlainDlib(const PlainDlib&) = delete;
    PlainDlib& operator=(const PlainDlib&) = delete;

    int workers() const noexcept;

    // The faces found in `file` (its points predicted) on worker `worker`'s
    // detector; 0 for a file that cannot be decoded. One thread per worker.
    std::size_t analyse(int worker, const std::filesystem::path& file);

    // Every file of `files` on all the workers at once, each worker taking
    // the next file; with `lowered`, the threads run under the idle policy
    // of the face analysis threads. The faces found.
    std::size_t analyseAll(const std::vector<std::filesystem::path>& files, bool lowered);

private:
    struct Loaded;
    std::unique_ptr<Loaded> loaded_;
};

}  // namespace selvarin::bench
