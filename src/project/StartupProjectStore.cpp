/*
 * Finds the project to reopen, checks that it is still the same one, and stores the next choice.
 * load falls back to the recents file only when the preferences hold no value; a stored value that
 * fails to decode or validate throws instead. prepare then compares the target with the grants,
 * the activated context and the saved record in turn, and any mismatch ends in an exception. save
 * writes the bytes that a later load decodes.
 */
#include "project/StartupProjectStore.h"

#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/AgentPhotoLibraryStore.h"
#include "storage/files/SelvarinAgentFiles.h"
#include "storage/locations/RecentProjectRegistry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace selvarin::StartupProjectStore {

namespace {

namespace fs = std::filesystem;

// Whether anything is at `path`; a place that cannot be looked at counts as
// there, so that reading it reports why.
bool somethingAt(const fs::path& path) {
    // lstat does not follow links, so a dangling link counts as present. Only ENOENT and ENOTDIR
    // mean absent; EACCES, for one, answers true.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

std::optional<StartupProjectTarget> newestRecent(const fs::path& recents, platform::FileSystem& files) {
    if (!somethingAt(recents)) return std::nullopt;
    const std::string bytes =
        SelvarinAgentFiles::read(files, recents, static_cast<std::int64_t>(kMaxRecentsBytes), true);
    const std::vector<RecentProjectEntry> entries = RecentProjectRegistry::decode(bytes);
    if (entries.empty()) return std::nullopt;
    // The latest time; the first in the file among equal ones.
    auto newest = entries.begin();
    // The strict comparison keeps the earlier entry on a tie: of the times 5, 9, 9 the second
    // entry wins.
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        if (entry->openedAt.secondsSince1970() > newest->openedAt.secondsSince1970()) newest = entry;
    // Both IDs are optional in an entry, and prepare cannot match a grant without them. An
    // incomplete newest entry throws and does not give way to an older one.
    if (!newest->projectID || !newest->grantID) throw AccessFailure::authorization();
    StartupProjectTarget target;
    target.projectID = *newest->projectID;
    target.grantID = *newest->grantID;
    target.path = newest->path;
    target.validate();
    return target;
}

}  // namespace

std::optional<StartupProjectTarget> load(const platform::PreferenceStore& defaults,
                                         const std::optional<fs::path>& recents, platform::FileSystem& files) {
    if (const auto stored = defaults.dataValue(StartupProjectTarget::kPreferenceKey)) {
        // The size is tested before parsing: 16,384 bytes still pass, 16,385 do not. decoded is
        // used here and not decode, so the cause of a bad value reaches the caller as an
        // exception.
        if (stored->size() > StartupProjectTarget::kMaxStoredBytes) throw AccessFailure::identity();
        StartupProjectTarget target = StartupProjectTarget::decoded(std::string(stored->begin(), stored->end()));
        target.validate();
        return target;
    }
    if (!recents) return std::nullopt;
    return newestRecent(*recents, files);
}

std::shared_ptr<ActiveProjectContext> prepare(const StartupProjectTarget& target,
                                              const std::vector<AccessGrant>& grants, const Activate& activate,
                                              const Saved& saved) {
    target.validate();
    const auto grant = std::find_if(grants.begin(), grants.end(),
                                    [&](const AccessGrant& candidate) { return candidate.id == target.grantID; });
    if (grant == grants.end()) throw AccessFailure::identity();
    // Compared before any bookmark is resolved: a grant of another project or
    // folder is never activated for this target.
    if (grant->projectID != target.projectID || grant->path != target.path) throw AccessFailure::identity();
    std::shared_ptr<ActiveProjectContext> context = activate(*grant);
    if (!context) throw AccessFailure::identity();
    if (context->projectID() != target.projectID) throw AccessFailure::identity();
    if (context->root().string() != target.path) throw AccessFailure::identity();
    AgentPhotoLibraryStore::validate(context->root());
    // The lookup is given both path and ID, yet its answer is compared with them again, so a
    // record of another project or folder never reaches validateIdentity.
    const std::optional<ProjectRecord> record = saved(target.path, target.projectID);
    if (!record || record->projectID != target.projectID || record->projectRootPath != target.path)
        throw AccessFailure::identity();
    context->validateIdentity(*record);
    return context;
}

void save(const StartupProjectTarget& target, platform::PreferenceStore& defaults) {
    target.validate();
    const std::string bytes = target.encode();
    defaults.setValue(StartupProjectTarget::kPreferenceKey,
                      platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
    try {
        defaults.flush();
    } catch (const platform::PreferencesError&) {
        throw SelvarinAgentFailure::save();
    }
    // A flush without an exception is not taken as proof: the value must also read back byte for
    // byte.
    const auto readBack = defaults.dataValue(StartupProjectTarget::kPreferenceKey);
    if (!readBack || std::string(readBack->begin(), readBack->end()) != bytes) throw SelvarinAgentFailure::save();
}

}  // namespace selvarin::StartupProjectStore
