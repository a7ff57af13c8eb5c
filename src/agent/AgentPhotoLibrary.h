// The agent photo libraries: the folders the user allowed the agent to open
// projects in. The user's list is kept as bookmarks (at most 16, oldest
// first) in the preferences, and nothing else; `load` turns it into live
// libraries with their folder access held, skipping and reporting each one
// that cannot be reached now, so that one missing drive does not hide the
// others. Ids are SHA-256 digests of texts joined with line feeds. Nothing is
// cached between calls. The stored list is safe to use from any thread (the
// preferences are); the calls block on file work.
#pragma once

#include "platform/Bookmark.h"
#include "platform/FileSystem.h"
#include "platform/PreferenceStore.h"
#include "storage/access/ProjectAccessLease.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

// One live library; copies share the folder access, which ends with the last.
struct AgentPhotoLibrary {
    std::filesystem::path root;                 // standardized, free of links
    std::shared_ptr<ProjectAccessLease> lease;  // for the default library: the Lightroom link folder's
    std::string identity;                       // ProjectAccessCoordinator::identity of `root` when loaded

    // The SHA-256 of the UTF-8 bytes of `text`, 64 lower-case hexadecimal characters.
    static std::string digest(std::string_view text);
    // digest(root path + "\n" + identity).
    std::string libraryID() const;
};

// A stored library that could not be loaded, and why.
struct AgentUnavailableLibrary {
    std::string path;    // where the bookmark last named the folder; empty when it does not say
    std::string reason;  // the failure's text
};

struct AgentPhotoLibraryLoad {
    std::vector<AgentPhotoLibrary> libraries;          // stored order, then the default library
    std::vector<AgentUnavailableLibrary> unavailable;  // in the same order
};

// One entry of the stored list as the user sees it.
struct AgentStoredLibrary {
    std::string path;   // where the folder is now, or where its bookmark last named it
    bool reachable = false;
};

// What the library store works with; the pointers must be set and outlive the calls.
struct AgentPhotoLibraryServices {
    platform::PreferenceStore* preferences = nullptr;
    const platform::BookmarkService* bookmarks = nullptr;
    // The build's default library, a relative path inside the Lightroom link
    // folder; none in this build.
    std::optional<std::string> defaultRelativePath;
};

namespace AgentPhotoLibraryStore {

inline constexpr const char* kLibrariesKey = "Selvarin.agent.photoLibraries.v1";
inline constexpr const char* kLightroomFolderKey = "Selvarin.lightroomAuto.folderBookmark.v1";
inline constexpr std::size_t kMaxLibraries = 16;

// The texts of the user's control that adds a library.
inline constexpr const char* kAddButtonTitle = "写真ライブラリを追加…";
inline constexpr const char* kPanelTitle = "ChatGPTから開ける写真ライブラリを追加";
inline constexpr const char* kPanelMessage = "このコンピュータ内の写真ライブラリを一度選ぶと、その中の案件をチャットから開けます。";
inline constexpr const char* kAddedStatus = "写真ライブラリを追加しました";
inline constexpr const char* kRemovedStatus = "写真ライブラリを外しました";

// The check every library root and candidate folder passes: the shared-folder
// refusals, a plain path (SelvarinAgentFailure::invalid), and a readable
// folder identity, which is returned. Reads the disk.
std::string checkFolder(const std::filesystem::path& folder);

// Stores `folder` as the newest library (an entry of the same folder is
// replaced). Throws the check's failures, the bookmark's, and
// SelvarinAgentFailure::invalid when 16 other libraries are stored; nothing
// changes then.
void add(const std::filesystem::path& folder, const AgentPhotoLibraryServices& services);

// Removes every stored entry of `folder` (found where it is now, or where its
// bookmark last named it, also when it no longer resolves). Returns how many.
std::size_t remove(const std::filesystem::path& folder, const AgentPhotoLibraryServices& services);

// The stored list, oldest first. A stored value that is not a list of
// bookmarks reads as empty.
std::vector<AgentStoredLibrary> stored(const AgentPhotoLibraryServices& services);

// The live libraries, each with its access started. Reads the disk.
AgentPhotoLibraryLoad load(const AgentPhotoLibraryServices& services);

}  // namespace AgentPhotoLibraryStore
}  // namespace selvarin
