// The agent package that the user installs in an AI assistant host: the
// checks of a package folder against its manifest, and the export that adds
// "connection.json" (the link folder's real path) and publishes the result as
// the new folder "selvarin-local" in a folder the user chose, through a
// staging folder beside it and an exclusive rename, so that an existing
// package is never overwritten and a half-written one is never visible under
// the final name. The package is read and compared four times (the source,
// the staged copy, the source again, the published copy). No state; blocking
// file work: run it off the main thread. Every file call goes through the
// file system given.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace selvarin::CullingAgentPackage {

// The package content among the application's resources.
inline constexpr const char* kResourceFolder = "ChatGPT-culling-plugin";
inline constexpr const char* kPublishedName = "selvarin-local";
inline constexpr const char* kStagingPrefix = ".selvarin-culling-";
inline constexpr const char* kManifest = "culling-package.json";
inline constexpr const char* kConnection = "connection.json";
inline constexpr const char* kLauncher = "server/launch";

inline constexpr std::int64_t kManifestVersion = 1;
inline constexpr const char* kProfile = "culling-only";
inline constexpr const char* kPluginVersion = "1.13.2";

inline constexpr std::size_t kMaxFileBytes = 5242880;      // each file
inline constexpr std::size_t kMaxPackageBytes = 12582912;  // the eleven together
inline constexpr std::size_t kMaxManifestBytes = 16384;
inline constexpr std::size_t kMaxEntries = 16;             // files and folders of the whole tree
inline constexpr std::int64_t kFreeSpaceMargin = 1048576;  // free space wanted beyond the package

// The texts around the export that the application shows.
inline constexpr const char* kNoLinkFolderMessage = "先にChatGPT連携フォルダを選んでください。";
inline constexpr const char* kPanelTitle = "選別・保存用の連携パッケージの保存先";
inline constexpr const char* kPanelMessage = "空のローカル保存先を選んでください。導入済みのプラグインは上書きしません。";
inline constexpr const char* kMenuTitle = "連携パッケージを取り出す…";
inline constexpr const char* kMenuItemTitle = "選別・保存用";

// The status line after a successful export to `published`.
std::string exportedStatus(const std::filesystem::path& published);
// The failure text when the package was published but not confirmed.
std::string unconfirmedMessage(const std::filesystem::path& published);

// The ten payload paths ("/"-separated, relative to the package folder), in
// byte order: every file but the manifest.
const std::vector<std::string>& payload();
// The payload and the manifest: the eleven files of a package.
const std::vector<std::string>& expectedFiles();
// The five folders of a package: every proper prefix of an expected path.
const std::vector<std::string>& allowedFolders();

// Relative path → bytes.
using PackageFiles = std::map<std::string, std::string>;

// The points of an export at which the hook is called, in this order. A
// hook that throws stops the export there as a failure of that stage would.
enum class Checkpoint {
    stagingCreated,  // the empty staging folder exists and is open
    filesWritten,    // every file is written into the staging folder
    staged,          // the staged copy is checked, synced and about to be renamed
    published,       // "selvarin-local" exists; the final checks follow
};
using CheckpointHook = std::function<void(Checkpoint)>;

// The eleven files of the package folder `root`, once its identity, its
// whole tree (nothing but the eleven files and the five folders, no link, at
// most sixteen entries, each file at most 5 MiB and all at most 12 MiB) and
// its manifest (version, profile, plug-in version, the server digest's form,
// exactly the ten payload entries each with the SHA-256 of its file) pass,
// and its identity is unchanged at the end. Reads the disk. Throws
// StorageFailure (unsafeLocation, disconnected, identity, conflict, capacity),
// AccessFailure (invalidPath, authorization), the system's errors and the JSON
// decoder's error for a manifest that lacks a field or has one of another type.
PackageFiles validatedFiles(platform::FileSystem& files, const std::filesystem::path& root);

// The files to publish: `source` with "connection.json" replaced by the
// link file of `linkRealPath` and the manifest re-encoded (compact, sorted
// keys, slashes escaped) with that file's digest. Throws the JSON coder's errors.
PackageFiles exportedFiles(const PackageFiles& source, const std::string& linkRealPath);

// Exports the package folder `source` into `parent` (the chosen folder,
// standardized) as `parent`/"selvarin-local", naming the link folder
// `connection`; neither `parent` nor the published folder may be or lie
// inside the source, the link folder or any of `protecting`. Returns the
// published folder. Touches the disk. Throws LightroomLinkFailure,
// SelvarinAgentFailure::invalid, StorageFailure, AccessFailure, the system's
// errors, and OLError::unsafe when the package was published but the final
// checks failed (the published folder then stays). Before the rename, a
// failure removes the staging folder when it can prove it is still the one
// it made.
std::filesystem::path exportPackage(platform::FileSystem& files, const std::filesystem::path& source,
                                    const std::filesystem::path& parent, const std::filesystem::path& connection,
                                    const std::vector<std::filesystem::path>& protecting,
                                    const CheckpointHook& checkpoint = {});

}  // namespace selvarin::CullingAgentPackage
