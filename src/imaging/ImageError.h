// The typed failure of every decode and encode in the imaging layer. A damaged,
// hostile or foreign file always ends in one of these, never in a crash.
#pragma once

#include "platform/Error.h"

#include <string>

namespace selvarin::imaging {

class ImageError : public Error {
public:
    enum class Kind {
        unreadable,     // the file cannot be opened or read
        empty,          // the file has no bytes
        unsupported,    // not a picture format the application reads
        damaged,        // the format is known but the data is broken or truncated
        tooLarge,       // declared size beyond the decode limits
        encodeFailed,   // the encoder could not produce the file
    };

    // `detail` says what failed, for logs; it is not part of the shown message.
    explicit ImageError(Kind kind, std::string detail = {});

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }

    static const char* messageFor(Kind kind);

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace selvarin::imaging
