// What the file layer asks of the open folder contexts: the newest accepting
// context whose root covers a path. The application's resolver implements it;
// tests substitute their own. Implementations are safe for concurrent use.
#pragma once

#include "platform/Uuid.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace selvarin {

// One open folder the application holds access to. Holding the pointer keeps
// the access alive.
class ResourceContext {
public:
    virtual ~ResourceContext() = default;
    virtual std::filesystem::path root() const = 0;
    // The generation that stamps work started under this access; none for a
    // context that has none (it then never changes).
    virtual std::optional<platform::Uuid> accessGeneration() const { return std::nullopt; }
    // Whether work under this access may still go on; read under the context's
    // own lock where it has one.
    virtual bool acceptsWork() const { return true; }
};

class ResourceAccess {
public:
    virtual ~ResourceAccess() = default;
    // The context covering `file`; with `writing`, one that may be written now.
    // Throws AccessFailure::authorization when none covers it, the errors of
    // SafeProjectPath::resolve for the rest of the path, and the write check's.
    virtual std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool writing) = 0;
    // For a look-up that reads nothing of the file (which folder a shown photo
    // belongs to, what memory holds of it): the answer of context(file, false),
    // which an implementation may keep per file until forgetKeptReads() or
    // until a folder is opened or closed; whatever reads the file asks
    // context() at that moment. A refusal is never kept.
    virtual std::shared_ptr<const ResourceContext> keptReadContext(const std::filesystem::path& file) {
        return context(file, false);
    }
    // The project's list of files changed: every kept answer goes.
    virtual void forgetKeptReads() {}
};

}  // namespace selvarin
