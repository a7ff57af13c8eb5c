// The most bytes of pixels held in pages of their own at once (see
// pixelpages in Image.h), for measuring a pass of work: what a benchmark
// reports beside the resident size to tell the pictures alive from the rest.
#pragma once

#include <cstdint>

namespace selvarin::imaging::pixelpages {

// The most such bytes held at once since the process started or since the
// last resetPeakMappedBytes(), which starts it again from what is held now.
std::int64_t peakMappedBytes() noexcept;
void resetPeakMappedBytes() noexcept;

}  // namespace selvarin::imaging::pixelpages
