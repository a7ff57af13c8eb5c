// A failed system call, reported by its errno. Unknown or zero errno values
// become EIO so that a failure is never reported as success.
#pragma once

#include "platform/Error.h"

#include <string>
#include <string_view>

namespace selvarin::platform {

class PosixError : public Error {
public:
    // `operation` names the call and, where useful, its path ("openat photo.jpg").
    PosixError(int code, std::string_view operation);

    // The error for the current errno.
    static PosixError fromErrno(std::string_view operation);

    int code() const noexcept { return code_; }

private:
    int code_;
};

// Normalises an errno value: 0 or a value the system does not know becomes EIO.
int normalizedErrno(int code) noexcept;

}  // namespace selvarin::platform
