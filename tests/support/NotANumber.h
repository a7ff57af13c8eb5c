#pragma once

// The value that is no number, for tests that hand one to a check of finite values.

#include <limits>

namespace selvarin::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace selvarin::testing
