#include "platform/ThreadName.h"

#include <string>

#include <pthread.h>

namespace selvarin::platform {

void setCurrentThreadName(std::string_view queueName) {
    constexpr std::string_view prefix = "Selvarin.";
    if (queueName.starts_with(prefix)) queueName.remove_prefix(prefix.size());
    std::string name(queueName.substr(0, 15));
    // A name the kernel refuses only costs the debugger its label.
    (void)pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace selvarin::platform
