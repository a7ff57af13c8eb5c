/*
 * Sorts a caught error by rethrowing it and matching its type, then picks the user's text from the
 * resulting case, so raw disk errors and ready-made storage failures share one path.
 */
#include "storage/failures/StorageFailure.h"

#include "platform/PosixError.h"
#include "storage/failures/AtomicPublicationUncertain.h"

#include <cerrno>

namespace selvarin {

std::exception_ptr StorageFailure::mapped(const std::exception_ptr& error) {
    // std::rethrow_exception must not be given a null pointer, so null is handed straight back.
    if (!error) return error;
    try {
        std::rethrow_exception(error);
    } catch (const StorageFailure&) {
        return error;
    } catch (const AtomicPublicationUncertain&) {
        return std::make_exception_ptr(unconfirmed());
    } catch (const platform::PosixError& posix) {
        switch (posix.code()) {
        case ENOSPC:
            return std::make_exception_ptr(capacity());
        case EPERM:
        case EACCES:
        case EROFS:
            return std::make_exception_ptr(readOnly());
        default:
            return error;
        }
    } catch (...) {
        return error;
    }
}

std::string StorageFailure::userText(const std::exception_ptr& error, bool external) {
    if (!external && error) {
        try {
            // Mapping first lets a raw ENOSPC arrive below as `capacity`, just like a
            // StorageFailure thrown as such.
            std::rethrow_exception(mapped(error));
        } catch (const StorageFailure& failure) {
            if (failure.which() == Case::capacity) return kLocalCapacityMessage;
            // Any other case, such as `unconfirmed`, falls out of the try to the last return.
            if (failure.which() == Case::readOnly) return kLocalReadOnlyMessage;
        } catch (...) {
            // Not a storage failure: its own text below.
        }
    }
    return describeError(error);
}

}  // namespace selvarin
