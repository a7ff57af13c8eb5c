#include "faces/FaceReviewDigest.h"

#include "platform/Sha256.h"

namespace selvarin {

std::string digest(std::string_view text) { return platform::sha256Hex(text); }

}  // namespace selvarin
