// A record file was moved into place by its rename, but its durability could
// not be confirmed afterwards. Callers must treat the new content as possibly
// published: never as a failed write that kept the old content.
#pragma once

#include "platform/Error.h"

#include <exception>

namespace selvarin {

class AtomicPublicationUncertain : public Error {
public:
    // `underlying` is the failure that came after the rename.
    explicit AtomicPublicationUncertain(std::exception_ptr underlying);

    const std::exception_ptr& underlying() const noexcept { return underlying_; }
    static const char* kMessage;

private:
    std::exception_ptr underlying_;
};

}  // namespace selvarin
