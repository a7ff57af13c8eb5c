// The largest picture any decoder accepts. Checked on the declared size before
// a pixel buffer is allocated, so a hostile header cannot exhaust memory.
#pragma once

#include <cstdint>

namespace selvarin::imaging {

inline constexpr std::int64_t kMaxDecodePixels = 200'000'000;
inline constexpr std::int64_t kMaxDecodeSide = 65535;
// Files read whole into memory (JPEG, PNG) above this size are refused.
inline constexpr std::uint64_t kMaxEncodedBytes = 1ULL << 30;

// Throws ImageError tooLarge (or damaged for a non-positive side).
void checkDecodeSize(std::int64_t width, std::int64_t height);

}  // namespace selvarin::imaging
