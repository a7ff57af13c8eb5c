// The one base of every typed failure in Selvarin. Each failure carries the
// message the user is shown (Japanese, as the system's texts give it).
#pragma once

#include <exception>
#include <string>

namespace selvarin {

class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// The message of a caught error, for texts that quote it; empty for none.
std::string describeError(const std::exception_ptr& error);

}  // namespace selvarin
