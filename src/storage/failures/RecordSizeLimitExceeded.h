// The refusal of a record that would outgrow the 128 MiB its own readers
// accept: written, it could never be read back. Nothing is written.
#pragma once

#include "platform/Error.h"

#include <cstdint>

namespace selvarin {

class RecordSizeLimitExceeded : public Error {
public:
    RecordSizeLimitExceeded();
    static const char* const kMessage;
};

}  // namespace selvarin
