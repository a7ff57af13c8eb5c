// The one error that means "stopped because it was cancelled", not "failed":
// a cancelled background operation ends with it, and whoever started the
// operation tells it apart from a failure by its type. A plain value.
#pragma once

#include "platform/Error.h"

namespace selvarin::platform {

class CancellationError : public Error {
public:
    // The text is never shown: a cancellation is not reported to the user.
    CancellationError() : Error("cancelled") {}
};

}  // namespace selvarin::platform
