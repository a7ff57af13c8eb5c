// The storage rows of the status screen "保存・連携の状態": which folders hold
// the open project's records (the local recovery records, the records folder
// in the photo folder, or the external data folder's records), and a look at
// each: the folder is opened and its file system's statistics read, nothing
// more. Nothing is created, listed, read or written. The requests are composed
// on the main thread without touching the disk; a probe blocks on the disk
// and may run on any thread.
#pragma once

#include "model/ProjectRecord.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/locations/DiagnosticStorageConfiguration.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

namespace platform {
class FileSystem;
class Folders;
}  // namespace platform

// One folder to look at, or a notice in place of the look. The lease keeps
// the folder's access open for as long as the request exists.
struct StorageDiagnosticRequest {
    std::string id;  // "unloaded", "local", "portable" or "external"
    std::string title;
    std::optional<std::filesystem::path> directory;
    std::optional<std::string> notice;
    std::shared_ptr<ProjectAccessLease> lease;
    // The folder that the project's first save to its photo folder makes the
    // directory in, while no such save has happened yet: a directory that is
    // not there is then told as waiting for that save, and this folder is
    // looked at in its place. None otherwise.
    std::optional<std::filesystem::path> madeByFirstSaveIn;
};

// What the screen shows for one request.
struct StorageDiagnosticRow {
    std::string id;
    std::string title;
    std::optional<std::string> path;       // whenever the request named a folder
    std::optional<std::int64_t> freeBytes;  // only when the statistics were read and fit
    bool readOnly = false;
    std::string detail;

    friend bool operator==(const StorageDiagnosticRow&, const StorageDiagnosticRow&) = default;
};

// What the requests are made of: the storage set-up in force and the store's
// open project (none without one), whether it is the sample project, its
// active folder context, and the local projects folder (none when it cannot
// be located).
struct StorageDiagnosticInputs {
    DiagnosticStorageConfiguration configuration;
    const ProjectRecord* project = nullptr;
    bool isBundledSample = false;
    std::shared_ptr<ActiveProjectContext> activeContext;
    std::optional<std::filesystem::path> localProjects;
    // The project's records have not been saved to its photo folder yet.
    bool awaitsFirstPortableSave = false;
};

namespace StorageDiagnostics {

inline constexpr std::int64_t kLowSpaceBytes = std::int64_t{1} << 30;

inline constexpr const char* kUnloadedNotice =
    "保存先の設定はまだ読み込まれていません。案件を開くと通常の設定が読み込まれます。";
inline constexpr const char* kExternalNotice =
    "保存先の接続・許可を確認できません。設定画面で同じ保存先を確認してください。";
inline constexpr const char* kRootNotice =
    "現在の写真フォルダへの許可を確認できません。案件を開くときにフォルダを確認してください。";
inline constexpr const char* kUnsafeRecordsNotice =
    "案件記録の場所を安全に確認できません。保存と復旧の案内を確認してください。";
inline constexpr const char* kNoLocation = "保存先の場所を確認できません。設定画面で保存先を確認してください。";
inline constexpr const char* kSynced = "同期対象の場所はこの確認の対象外です。このコンピュータ内の保存先を確認してください。";
inline constexpr const char* kLink = "リンク先への確認は行っていません。設定画面で実際の保存先を確認してください。";
inline constexpr const char* kNoAccess = "保存先へアクセスできません。接続・許可・フォルダの存在を確認してください。";
inline constexpr const char* kNoStatistics =
    "ローカル媒体の空き容量を取得できませんでした。保存先の接続を確認してください。";
inline constexpr const char* kNoFreeSpace = "空き容量の値を確認できませんでした。";
inline constexpr const char* kReadOnlyMedium = "媒体は読み取り専用です。保存するには書き込める状態が必要です。";
inline constexpr const char* kReadOnlyFolder = "フォルダは読み取り専用です。保存するには書き込める状態が必要です。";
inline constexpr const char* kLowSpace =
    "空き容量が少なくなっています。写真や選別記録を保全し、保存先の空きを確認してください。";
inline constexpr const char* kFreeSpace = "確認時点の空き容量です。書き込みや保存内容の照合は行っていません。";
// The records folder of a project not yet saved to its photo folder.
inline constexpr const char* kAwaitingFirstSave =
    "案件フォルダへの最初の保存を待っています。記録フォルダはその保存で作られます。空き容量は写真フォルダのものです。";

// At most two requests: "unloaded" alone before the storage set-up is
// loaded; "external" alone for an external data folder; otherwise "local",
// then "portable" for an open project that is not the sample project. Reads
// the context's accepting flag under its lock; touches no disk.
std::vector<StorageDiagnosticRequest> requests(const StorageDiagnosticInputs& inputs);

// The local projects folder of `folders` ("Ostrelle/Projects" in the data
// folder), located without creating anything.
std::optional<std::filesystem::path> localProjectsFolder(const platform::Folders& folders);

}  // namespace StorageDiagnostics

// The look at one folder. The system's calls come through these, so that a
// test can give the statistics of a medium it cannot mount.
struct StorageProbeServices {
    platform::FileSystem* files = nullptr;  // none: the system's own
    // fstatfs of an open descriptor; none: the system's own.
    std::function<int(int fd, struct statfs& statistics)> fileSystemStatistics;
    // Whether the user may write into the open folder (its write bits and the
    // system's answer for this user); none: the system's own.
    std::function<bool(int fd, const struct stat& status)> writable;
};

namespace StorageDiagnosticProbe {

// The row of `request`: its notice; or, in this order, a folder that cannot
// be named, a synced place, a path through a link, a folder that cannot be
// opened, a medium that is not local or gives no statistics, a free space
// that does not fit; otherwise the free space, with the read-only medium, a
// folder that may not be written or a low free space (below 1 GiB) told.
// A directory that is not there while the request names the folder its
// first save makes it in is told as waiting for that save, with that
// folder's free space (or what keeps it from being looked at or written).
// Never throws; blocks on the disk (one open, its statistics, one close).
StorageDiagnosticRow read(const StorageDiagnosticRequest& request);
StorageDiagnosticRow read(const StorageDiagnosticRequest& request, const StorageProbeServices& services);

// True for the file system types of network and FUSE mounts (NFS, SMB/CIFS,
// FUSE, Ceph, AFS, 9P, Coda, …), whose free space is the server's to say.
bool isNetworkFileSystemType(std::int64_t type);

}  // namespace StorageDiagnosticProbe

}  // namespace selvarin
