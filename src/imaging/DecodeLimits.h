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

// Lossless compression at its best (deflate) turns one stored byte into about
// 1032, and a picture decodes to at least three samples a pixel. A picture
// whose stored bytes could not hold its pixels even so is refused before any
// pixel buffer exists, so that a few kilobytes declaring a page of millions of
// one-bit pixels cost no more to decode than their bytes honestly hold.
inline constexpr std::uint64_t kMaxExpansion = 1032;
// Throws ImageError damaged ("<format>: N bytes cannot hold WxH pixels") when
// width × height × 3 exceeds kMaxExpansion × storedBytes.
void checkStoredPixels(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t storedBytes);
// The same refusal, for a format's own bound on what its bytes hold.
[[noreturn]] void refuseStoredSize(const char* format, std::uint64_t width, std::uint64_t height,
                                   std::uint64_t storedBytes);

}  // namespace selvarin::imaging
