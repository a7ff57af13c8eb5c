// Names the calling thread for debuggers and `top -H`. The kernel keeps 15
// bytes, so the product prefix is dropped ("Selvarin.decode" → "decode").
#pragma once

#include <string_view>

namespace selvarin::platform {

void setCurrentThreadName(std::string_view queueName);

}  // namespace selvarin::platform
