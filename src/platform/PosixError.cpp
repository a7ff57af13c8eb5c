/*
 * Builds an exception from an errno and an operation name; text and code agree because both pass
 * through normalizedErrno().
 */
#include "platform/PosixError.h"

#include <cerrno>
#include <cstring>

namespace selvarin::platform {
namespace {

std::string describe(int code, std::string_view operation) {
    std::string text(operation);
    if (!text.empty()) text += ": ";
    char buffer[256];
    // GNU strerror_r returns the message pointer, which may not be `buffer`.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    text += message;
    return text;
}

}  // namespace

int normalizedErrno(int code) noexcept {
    if (code <= 0) return EIO;
    const char* name = strerrordesc_np(code);
    // A null description marks a number glibc does not know: 2 (ENOENT) stays 2, while 99999
    // becomes EIO.
    return name == nullptr ? EIO : code;
}

PosixError::PosixError(int code, std::string_view operation)
    : Error(describe(normalizedErrno(code), operation)), code_(normalizedErrno(code)) {}

PosixError PosixError::fromErrno(std::string_view operation) {
    return PosixError(errno, operation);
}

}  // namespace selvarin::platform
