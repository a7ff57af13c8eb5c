// The one question the metadata reader asks before it touches a photo: does an
// open folder the user granted cover this file for reading? The resource
// resolver answers it in the application; tests pass a fake. Implementations
// must be safe to call from any thread.
#pragma once

#include <filesystem>

namespace selvarin {

class PhotoAccessCheck {
public:
    virtual ~PhotoAccessCheck() = default;
    virtual bool permitsReading(const std::filesystem::path& file) const = 0;
};

}  // namespace selvarin
