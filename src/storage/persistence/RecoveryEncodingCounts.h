// How one composition of a recovery snapshot treated the elements of a list:
// how many kept the bytes of the last file, how many were encoded again and
// how many of those were validated again. A plain value.
#pragma once

#include <cstddef>

namespace selvarin {

struct RecoveryEncodingCounts {
    std::size_t reused = 0;
    std::size_t encoded = 0;
    std::size_t checked = 0;
};

}  // namespace selvarin
