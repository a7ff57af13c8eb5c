#include "storage/access/ProjectResourceResolver.h"

#include "model/ProjectRecord.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"

#include <algorithm>

namespace selvarin {

void ProjectResourceResolver::registerContext(const std::shared_ptr<ActiveProjectContext>& context) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [](const std::weak_ptr<ActiveProjectContext>& entry) { return entry.expired(); });
    entries_.emplace_back(context);
    keptReads_.clear();  // a newer folder may cover a file kept under an older one
    ++keptEpoch_;
}

std::shared_ptr<const ResourceContext> ProjectResourceResolver::keptReadContext(const std::filesystem::path& file) {
    std::shared_ptr<ActiveProjectContext> kept;
    std::uint64_t epoch = 0;
    {
        std::lock_guard guard(lock_);
        epoch = keptEpoch_;
        if (const auto it = keptReads_.find(file.native()); it != keptReads_.end()) kept = it->second.lock();
    }
    // The context's own lock, never under the registry's.
    if (kept && kept->accepting()) return kept;
    std::shared_ptr<ActiveProjectContext> found = activeContext(file, false);
    std::lock_guard guard(lock_);
    // Kept only when no folder was opened and nothing forgotten meanwhile.
    if (keptEpoch_ == epoch) keptReads_[file.native()] = found;
    return found;
}

void ProjectResourceResolver::forgetKeptReads() {
    std::lock_guard guard(lock_);
    keptReads_.clear();
    ++keptEpoch_;
}

std::vector<std::shared_ptr<ActiveProjectContext>> ProjectResourceResolver::liveContexts() const {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<ActiveProjectContext>> live;
    live.reserve(entries_.size());
    for (const auto& entry : entries_) {
        if (auto context = entry.lock()) live.push_back(std::move(context));
    }
    return live;
}

std::shared_ptr<ActiveProjectContext> ProjectResourceResolver::activeContext(const std::filesystem::path& file,
                                                                            bool writing) const {
    const std::vector<std::shared_ptr<ActiveProjectContext>> live = liveContexts();
    const std::string target = pathtext::standardized(file);
    for (auto context = live.rbegin(); context != live.rend(); ++context) {
        if (!(*context)->accepting()) continue;
        const std::string rootPath = pathtext::standardized((*context)->root());
        if (!pathtext::covers(rootPath, target)) continue;
        if (target != rootPath) {
            const std::size_t skip = rootPath == "/" ? 1 : rootPath.size() + 1;
            SafeProjectPath::resolve(std::string_view(target).substr(skip), (*context)->root());
        }
        if (writing) (*context)->requireWrite();
        return *context;
    }
    throw AccessFailure::authorization();
}

std::shared_ptr<const ResourceContext> ProjectResourceResolver::context(const std::filesystem::path& file,
                                                                       bool writing) {
    return activeContext(file, writing);
}

bool ProjectResourceResolver::permitsReading(const std::filesystem::path& file) const {
    try {
        activeContext(file, false);
        return true;
    } catch (const Error&) {
        return false;
    }
}

void ProjectResourceResolver::validate(const ProjectRecord& record, const std::filesystem::path& root) {
    SafeProjectPath::resolve(record.allDataRelativePath, root);
    SafeProjectPath::resolve(record.selectedRelativePath, root);
    SafeProjectPath::resolve(record.recordsRelativePath, root);
    for (const AssetRecord& asset : record.assets) {
        SafeProjectPath::resolve(asset.originalRelativePath, root);
        SafeProjectPath::resolve(asset.currentRelativePath, root);
        for (const OutputRecord& output : asset.outputRecords) SafeProjectPath::resolve(output.outputRelativePath, root);
    }
}

}  // namespace selvarin
