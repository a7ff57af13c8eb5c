// How large the prepared previews of one preparation run are made, so that
// one preview of every shot of the shoot fits the prepared-preview store's
// byte limit instead of the first shots filling it.
//
// The run's size is the largest of fixed steps (1400 pixels down to 256) at
// which the whole shoot is expected to fit, from the number of shots and the
// limit alone, so that a later run over the same shoot picks the same size
// and finds its previews again. A stored preview no larger than that size
// serves the run; a larger one (from an earlier run over fewer shots, or at
// the display size) serves while the shots not settled yet still have their
// expected share at the run's size beside it, else it is prepared again,
// smaller, in its place. While the run writes, each new file may take what
// is left of the limit shared over the shots not settled yet; a preview that
// comes out larger is made smaller until it fits, and only one that would
// have to go below the smallest step is left for lack of room.
//
// Safe for concurrent use: the reuse checks of a batch settle shots at once.
#pragma once

#include <cstdint>
#include <mutex>

namespace selvarin::imaging {

class PreparedPreviewBudget {
public:
    static constexpr int kLargestSide = 1400;
    static constexpr int kSmallestSide = 256;
    // PNG bytes per pixel a photograph's preview is expected to take before
    // any has been written (what the fixed sizes are chosen by).
    static constexpr double kExpectedBytesPerPixel = 1.5;

    // `byteLimit`: the store's limit; `shots`: the candidates of the run.
    PreparedPreviewBudget(std::int64_t byteLimit, std::int64_t shots);

    // The longer side previews are prepared at in this run.
    int longSide() const noexcept { return longSide_; }
    // A stored preview `longerSide` pixels long in a file of `fileBytes`:
    // true, and claimed as claim() does, when it serves the run (see above).
    bool claimStored(int longerSide, std::int64_t fileBytes);

    // The bytes the next written file may take (header included).
    std::int64_t nextFileBytes() const;
    // The longer side a preview of proportions `width` × `height` is expected
    // to fit `fileBytes` at (by the bytes per pixel written so far), at most
    // longSide().
    int sideFor(std::int64_t fileBytes, int width, int height) const;

    // A shot whose preview was found or written: the file's bytes count
    // against the limit from now on. `pixels`, for a file written now, teaches
    // the bytes per pixel (0: found, nothing learnt).
    void claim(std::int64_t fileBytes, std::int64_t pixels = 0);
    // A shot settled without a file of this run (failed, deferred).
    void settle();

    std::int64_t claimedBytes() const;

private:
    const std::int64_t usable_;  // the limit less a margin for temporaries
    const std::int64_t shots_;
    const int longSide_;
    mutable std::mutex mutex_;
    std::int64_t claimed_ = 0;
    std::int64_t settled_ = 0;
    std::int64_t writtenBytes_ = 0;
    std::int64_t writtenPixels_ = 0;
};

}  // namespace selvarin::imaging
