#include "agent/AgentPhotoLibrary.h"

#include "platform/Error.h"
#include "platform/Sha256.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/AgentPhotoLibraryStore.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"

#include <exception>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using Bookmark = platform::PreferenceValue::Data;

// The stored bookmarks; anything but a list of bookmarks reads as none.
std::vector<Bookmark> storedBookmarks(const platform::PreferenceStore& preferences) {
    const auto list = preferences.arrayValue(AgentPhotoLibraryStore::kLibrariesKey);
    if (!list) return {};
    std::vector<Bookmark> out;
    for (const auto& item : *list) {
        const Bookmark* bookmark = item.ifData();
        if (bookmark == nullptr) return {};
        out.push_back(*bookmark);
    }
    return out;
}

void storeBookmarks(platform::PreferenceStore& preferences, const std::vector<Bookmark>& bookmarks) {
    platform::PreferenceValue::Array list;
    for (const Bookmark& bookmark : bookmarks) list.emplace_back(bookmark);
    preferences.setValue(AgentPhotoLibraryStore::kLibrariesKey, std::move(list));
}

// Where the bookmark resolves now, or none.
std::optional<fs::path> resolvedPath(const platform::BookmarkService& bookmarks, const Bookmark& bookmark) {
    try {
        return bookmarks.resolve(bookmark).path;
    } catch (const platform::BookmarkError&) {
        return std::nullopt;  // an entry that cannot be resolved counts as another folder
    }
}

// Where the bookmark was made, as it records it; empty when it does not say.
std::string recordedPath(const Bookmark& bookmark) {
    try {
        return platform::BookmarkContent::decode(bookmark).path;
    } catch (const platform::BookmarkError&) {
        return {};
    }
}

// A folder of a resolved bookmark with access started, or the failure.
std::shared_ptr<ProjectAccessLease> access(const platform::BookmarkService& bookmarks, const Bookmark& bookmark) {
    const platform::ResolvedBookmark resolved = bookmarks.resolve(bookmark);
    if (resolved.stale) throw AccessFailure::authorization();
    if (!bookmarks.startAccess(resolved.path)) throw AccessFailure::authorization();
    return ProjectAccessLease::make(resolved.path, true);
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "不明なエラー";
    }
}

// The build's default relative path, when it may be used at all.
bool usableRelativePath(const std::optional<std::string>& relative) {
    if (!relative || relative->empty() || relative->front() == '/') return false;
    for (const std::string& part : pathtext::components(*relative)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

std::string AgentPhotoLibrary::digest(std::string_view text) { return platform::sha256Hex(text); }

std::string AgentPhotoLibrary::libraryID() const { return digest(root.string() + "\n" + identity); }

namespace AgentPhotoLibraryStore {

std::string checkFolder(const fs::path& folder) {
    validate(folder);
    return ProjectAccessCoordinator::identity(folder);
}

void add(const fs::path& folder, const AgentPhotoLibraryServices& services) {
    checkFolder(folder);
    Bookmark bookmark = services.bookmarks->create(folder);
    std::vector<Bookmark> kept;
    for (Bookmark& existing : storedBookmarks(*services.preferences)) {
        if (resolvedPath(*services.bookmarks, existing) != folder) kept.push_back(std::move(existing));
    }
    if (kept.size() >= kMaxLibraries) throw SelvarinAgentFailure::invalid();
    kept.push_back(std::move(bookmark));
    storeBookmarks(*services.preferences, kept);
}

std::size_t remove(const fs::path& folder, const AgentPhotoLibraryServices& services) {
    const std::vector<Bookmark> all = storedBookmarks(*services.preferences);
    std::vector<Bookmark> kept;
    for (const Bookmark& bookmark : all) {
        const bool named = resolvedPath(*services.bookmarks, bookmark) == folder || recordedPath(bookmark) == folder.string();
        if (!named) kept.push_back(bookmark);
    }
    if (kept.size() != all.size()) storeBookmarks(*services.preferences, kept);
    return all.size() - kept.size();
}

std::vector<AgentStoredLibrary> stored(const AgentPhotoLibraryServices& services) {
    std::vector<AgentStoredLibrary> out;
    for (const Bookmark& bookmark : storedBookmarks(*services.preferences)) {
        const auto now = resolvedPath(*services.bookmarks, bookmark);
        out.push_back(now ? AgentStoredLibrary{now->string(), true} : AgentStoredLibrary{recordedPath(bookmark), false});
    }
    return out;
}

AgentPhotoLibraryLoad load(const AgentPhotoLibraryServices& services) {
    AgentPhotoLibraryLoad out;
    for (const Bookmark& bookmark : storedBookmarks(*services.preferences)) {
        try {
            std::shared_ptr<ProjectAccessLease> lease = access(*services.bookmarks, bookmark);
            const std::string identity = checkFolder(lease->root());
            out.libraries.push_back(AgentPhotoLibrary{lease->root(), std::move(lease), identity});
        } catch (const std::exception&) {
            // This library is left out and said why; the others stay usable.
            out.unavailable.push_back({recordedPath(bookmark), describe(std::current_exception())});
        }
    }

    const auto lightroom = services.preferences->dataValue(kLightroomFolderKey);
    if (!usableRelativePath(services.defaultRelativePath) || !lightroom) return out;
    fs::path root;
    try {
        std::shared_ptr<ProjectAccessLease> lease = access(*services.bookmarks, *lightroom);
        root = SafeProjectPath::resolve(*services.defaultRelativePath, lease->root());
        const std::string identity = checkFolder(root);
        for (const AgentPhotoLibrary& library : out.libraries) {
            if (library.root == root) return out;
        }
        out.libraries.push_back(AgentPhotoLibrary{root, std::move(lease), identity});
    } catch (const std::exception&) {
        out.unavailable.push_back({root.empty() ? recordedPath(*lightroom) : root.string(),
                                   describe(std::current_exception())});
    }
    return out;
}

}  // namespace AgentPhotoLibraryStore
}  // namespace selvarin
