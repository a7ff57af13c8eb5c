// The registry of open folder contexts and the lookup that every
// read or write of a photo or record asks first: the newest accepting context
// whose root covers the path, with the path checked for containment and, for
// writes, the context's write check. There is no sandbox on this platform: this
// lookup and SafeProjectPath are the guard. The application has one, in its
// services; tests make their own. The registry holds contexts weakly.
// Safe for concurrent use: the registry lock guards only the list and is never
// held while a context's lock is taken.
#pragma once

#include "model/PhotoAccessCheck.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/access/ResourceAccess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

struct ProjectRecord;

class ProjectResourceResolver final : public ResourceAccess, public PhotoAccessCheck {
public:
    ProjectResourceResolver() = default;
    ProjectResourceResolver(const ProjectResourceResolver&) = delete;
    ProjectResourceResolver& operator=(const ProjectResourceResolver&) = delete;

    // Adds `context` (dropping entries of released contexts). Registering twice
    // gives two entries.
    void registerContext(const std::shared_ptr<ActiveProjectContext>& context);

    // The newest accepting context whose root covers `file` ("/a" covers "/a" and
    // "/a/x", never "/ab"). Throws AccessFailure::authorization when none does,
    // the errors of SafeProjectPath::resolve for the rest of the path, and, with
    // `writing`, those of requireWrite. Reads link types on the disk.
    std::shared_ptr<ActiveProjectContext> activeContext(const std::filesystem::path& file, bool writing) const;

    // The same, for the file layer's interface.
    std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool writing) override;
    // The read lookup's answer kept per file (the path as given): a file
    // looked up again gets the context found the first time while that
    // context still accepts, without the disk. Kept until forgetKeptReads()
    // or a registerContext (another folder opened); a refusal is not kept.
    std::shared_ptr<const ResourceContext> keptReadContext(const std::filesystem::path& file) override;
    void forgetKeptReads() override;
    // For the metadata reader: true when a read lookup of `file` succeeds.
    bool permitsReading(const std::filesystem::path& file) const override;

    // Every relative path of `record` (its three folders, then per asset its
    // original and current paths and its outputs' paths) must resolve inside
    // `root`; the first failure of SafeProjectPath::resolve is thrown.
    static void validate(const ProjectRecord& record, const std::filesystem::path& root);

private:
    std::vector<std::shared_ptr<ActiveProjectContext>> liveContexts() const;

    mutable std::mutex lock_;
    std::vector<std::weak_ptr<ActiveProjectContext>> entries_;
    std::unordered_map<std::string, std::weak_ptr<ActiveProjectContext>> keptReads_;  // under lock_
    std::uint64_t keptEpoch_ = 0;  // under lock_: counts the times the kept answers went
};

}  // namespace selvarin
