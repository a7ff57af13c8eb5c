#include "agent/AgentProjectCandidates.h"

#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/UnicodeText.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace selvarin::AgentPhotoLibraryStore {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Which folders of a library a search looks at.
struct NameFilter {
    std::string text;
    bool exact = false;  // the whole name, as given; else a part of it, ignoring case and diacritics

    bool admits(const std::string& name) const {
        if (exact) return name == text;
        return text.empty() || platform::containsInsensitive(name, text);
    }
};

// The names in the folder at `folder`, at most `limit` of them.
std::vector<std::string> namesIn(platform::FileSystem& files, const fs::path& folder, std::size_t limit) {
    const UniqueFd open = pathwalk::openDirectory(files, folder.string(), false);
    std::vector<std::string> names;
    if (files.listDirectory(open.get(), names) != 0) throw platform::PosixError(errno, "list " + folder.string());
    if (names.size() > limit) throw SelvarinAgentFailure::invalid();
    return names;
}

// The status of `path` itself (a link is not followed); none when nothing is there.
std::optional<struct stat> statusOf(platform::FileSystem& files, const fs::path& path) {
    struct stat status {};
    if (files.fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return status;
    if (errno == ENOENT) return std::nullopt;
    throw platform::PosixError(errno, "status " + path.string());
}

std::string lowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string out = name.substr(dot + 1);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The newest grant with a project for exactly this folder; AccessFailure::identity
// when the folder's grants name different projects.
std::optional<AccessGrant> grantOf(const std::vector<AccessGrant>& grants, const fs::path& folder) {
    std::vector<AccessGrant> matching;
    for (const AccessGrant& grant : grants) {
        if (grant.path == folder.string() && grant.projectID) matching.push_back(grant);
    }
    if (matching.empty()) return std::nullopt;
    for (const AccessGrant& grant : matching) {
        if (*grant.projectID != *matching.front().projectID) throw AccessFailure::identity();
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const AccessGrant& a, const AccessGrant& b) { return b.updatedAt < a.updatedAt; });
    return matching.front();
}

std::vector<Json> search(platform::FileSystem& files, const std::vector<AgentPhotoLibrary>& libraries,
                         const NameFilter& filter, const std::vector<AccessGrant>& grants,
                         const AgentSavedProjectLookup& savedProject) {
    std::vector<Json> out;
    for (const AgentPhotoLibrary& library : libraries) {
        if (checkFolder(library.root) != library.identity) throw AccessFailure::identity();
        std::vector<std::string> names = namesIn(files, library.root, kMaxLibraryEntries);
        std::vector<std::pair<std::string, std::string>> ordered;  // normalised name, name
        ordered.reserve(names.size());
        for (std::string& name : names) ordered.emplace_back(platform::normalizeNfc(name), std::move(name));
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        for (const auto& [sortKey, name] : ordered) {
            if (name.starts_with('.') || !filter.admits(name)) continue;
            const fs::path folder = library.root / name;
            const auto status = statusOf(files, folder);
            if (!status || !S_ISDIR(status->st_mode)) continue;  // a link is never a folder here

            bool listed = false;
            for (const fs::path& looked : {folder, folder / kStillsFolder}) {
                const std::optional<AccessGrant> grant = grantOf(grants, looked);
                if (!grant) continue;
                std::optional<ProjectRecord> saved = savedProject(looked.string(), *grant->projectID);
                if (!saved) throw AccessFailure::identity();
                auto found = candidate(files, looked, library, name, saved, grant);
                if (!found) throw AccessFailure::identity();
                out.push_back(std::move(*found));
                listed = true;
                break;
            }
            if (listed) continue;
            const fs::path stills = folder / kStillsFolder;
            const fs::path chosen = statusOf(files, stills) ? stills : folder;
            if (auto found = candidate(files, chosen, library, name, std::nullopt, std::nullopt)) {
                out.push_back(std::move(*found));
            }
        }
    }
    return out;
}

}  // namespace

const std::set<std::string>& imageExtensions() {
    static const std::set<std::string> extensions{"arw", "jpg", "jpeg", "png", "tif", "tiff"};
    return extensions;
}

std::vector<Json> candidates(platform::FileSystem& files, const std::vector<AgentPhotoLibrary>& libraries,
                             std::string_view query, const std::vector<AccessGrant>& grants,
                             const AgentSavedProjectLookup& savedProject) {
    if (platform::graphemeCount(query) > kMaxQueryCharacters || query.find('/') != std::string_view::npos ||
        query.find('\0') != std::string_view::npos) {
        throw SelvarinAgentFailure::invalid();
    }
    return search(files, libraries, NameFilter{std::string(query), false}, grants, savedProject);
}

std::vector<Json> candidatesNamed(platform::FileSystem& files, const std::vector<AgentPhotoLibrary>& libraries,
                                  const std::string& name, const std::vector<AccessGrant>& grants,
                                  const AgentSavedProjectLookup& savedProject) {
    return search(files, libraries, NameFilter{name, true}, grants, savedProject);
}

std::optional<Json> candidate(platform::FileSystem& files, const fs::path& folder, const AgentPhotoLibrary& library,
                              const std::string& displayName, const std::optional<ProjectRecord>& saved,
                              const std::optional<AccessGrant>& grant) {
    const std::string identity = checkFolder(folder);
    const std::string rootPrefix = library.root.string() + "/";
    if (!folder.string().starts_with(rootPrefix)) throw AccessFailure::invalidPath();
    if (saved.has_value() != grant.has_value()) throw AccessFailure::identity();

    std::size_t imageCount = 0;
    if (saved) {
        if (saved->projectID != grant->projectID || saved->projectRootPath != folder.string() ||
            grant->path != folder.string() || grant->fileIdentity != identity) {
            throw AccessFailure::identity();
        }
        ProjectResourceResolver::validate(*saved, folder);
        imageCount = saved->assets.size();
    } else {
        const std::vector<std::string> names = namesIn(files, folder, kMaxCandidateEntries);
        for (const std::string& name : names) {
            if (!imageExtensions().contains(lowerExtension(name))) continue;
            const auto status = statusOf(files, folder / name);
            if (!status) continue;  // gone since the listing
            if (S_ISLNK(status->st_mode)) throw AccessFailure::invalidPath();
            if (S_ISREG(status->st_mode)) ++imageCount;
        }
    }
    if (imageCount < 1) return std::nullopt;

    const std::string libraryID = library.libraryID();
    std::string key = libraryID + "\n" + folder.string() + "\n" + identity;
    if (saved) key += "\n" + saved->projectID.text();
    Json out{{"candidateID", AgentPhotoLibrary::digest(key)},
             {"libraryID", libraryID},
             {"name", displayName},
             {"relativePath", folder.string().substr(rootPrefix.size())},
             {"imageCount", imageCount}};
    if (saved) {
        out["savedProjectID"] = saved->projectID.text();
        out["savedRevision"] = saved->revision;
        out["grantID"] = grant->id.text();
    }
    return out;
}

}  // namespace selvarin::AgentPhotoLibraryStore
