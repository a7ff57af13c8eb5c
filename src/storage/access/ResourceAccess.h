// What the file layer asks of the open folder contexts: the newest accepting
// context whose root covers a path. The application's resolver implements it;
// tests substitute their own. Implementations are safe for concurrent use.
#pragma once

#include <filesystem>
#include <memory>

namespace selvarin {

// One open folder the application holds access to. Holding the pointer keeps
// the access alive.
class ResourceContext {
public:
    virtual ~ResourceContext() = default;
    virtual std::filesystem::path root() const = 0;
};

class ResourceAccess {
public:
    virtual ~ResourceAccess() = default;
    // The context covering `file`; with `writing`, one that may be written now.
    // Throws AccessFailure::authorization when none covers it, the errors of
    // SafeProjectPath::resolve for the rest of the path, and the write check's.
    virtual std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool writing) = 0;
};

}  // namespace selvarin
