#include "lightroom/LightroomAutoFailure.h"

#include "platform/PosixError.h"

#include <cerrno>

namespace selvarin::lightroom {

bool LightroomAutoFailure::isTransient(const std::exception& error) noexcept {
    if (const auto* own = dynamic_cast<const LightroomAutoFailure*>(&error)) return own->which() == Case::publisherBusy;
    if (const auto* system = dynamic_cast<const platform::PosixError*>(&error)) {
        const int code = system->code();
        return code == EAGAIN || code == EWOULDBLOCK || code == EBUSY;
    }
    return false;
}

bool LightroomAutoFailure::isTransient(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isTransient(caught);
    } catch (...) {
        // Something that is not an error of ours or of the system: not worth a retry.
        return false;
    }
}

}  // namespace selvarin::lightroom
