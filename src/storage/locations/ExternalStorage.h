// The one service that knows about the external data folder: the saved choice
// (read once per process), access to the folder, and the checks made before its
// root is handed out (same folder, safe place, same catalog, room to write).
// While a choice is configured, nothing falls back to the internal folder: every
// failure is a StorageFailure. Safe for concurrent use: one recursive lock guards
// all state and every operation holds it for its whole run (the binding check and
// the data roots release it between their mode test and their call of `root`).
#pragma once

#include "storage/locations/DiagnosticStorageConfiguration.h"
#include "platform/Bookmark.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/Uuid.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/locations/StorageSelection.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace selvarin {

struct ProjectRecord;

class ExternalStorage {
public:
    // Free bytes for a writer at a folder, or none when the file system does not
    // tell. Throws the platform's error.
    using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

    // What the service reaches outside itself; all must be set. The
    // application's comes from `system`, tests pass their own.
    struct Environment {
        // The internal support folder (created when missing). Throws its platform error.
        std::function<std::filesystem::path()> internalSupport;
        const platform::BookmarkService* bookmarks = nullptr;  // must outlive the service
        FreeSpaceProbe freeSpace;
        platform::FileSystem* files = nullptr;  // the records' file calls; must outlive the service

        // The data folder of `folders`, `bookmarks`, `files` and fileSystemFreeSpace.
        static Environment system(const platform::Folders& folders, const platform::BookmarkService& bookmarks,
                                  platform::FileSystem& files);
    };

    // The mode as read after the one-time load.
    struct Mode {
        bool hasSelection = false;
        bool hasActivationError = false;
        bool handoffInProgress = false;
        bool local() const { return !hasSelection && !hasActivationError && !handoffInProgress; }
    };

    static constexpr const char* kSelectionFile = "Selvarin/ExternalStorage-v1.json";
    static constexpr const char* kCatalogFile = "SelvarinCatalog.json";
    static constexpr std::size_t kMaxSelectionBytes = 1048576;
    static constexpr std::size_t kMaxCatalogBytes = 65536;
    static constexpr std::int64_t kMinimumFreeBytes = 4096;
    static constexpr const char* kUnreadableSettingText = "保存先の設定を読めません。同じ保存先を選び直してください";
    static constexpr const char* kLocalText = "未選択（従来のローカル保存）";

    // Nothing is loaded until first asked. Throws std::invalid_argument when a
    // part of `environment` is missing.
    explicit ExternalStorage(Environment environment);
    ExternalStorage(const ExternalStorage&) = delete;
    ExternalStorage& operator=(const ExternalStorage&) = delete;

    // The internal support folder of this service's environment.
    std::filesystem::path internalSupport() const { return environment_.internalSupport(); }

    // False only in plain local mode. Loads.
    bool configured();
    Mode mode();

    // The external folder after its checks: not handing off, activated, a safe
    // place, the chosen folder's identity and catalog; with `writing`, also
    // checkWrite with `reserve`. Loads; reads the disk. Throws StorageFailure,
    // the read and decoding errors of the catalog file, and the errors of
    // SafeProjectPath::resolve.
    std::filesystem::path root(bool writing, std::int64_t reserve);

    // The storage identity of a folder (volume UUID ":" inode). Throws
    // StorageFailure::disconnected (nothing there), ::identity (not a folder, a
    // link, no volume UUID) and the platform's error.
    static std::string identity(const std::filesystem::path& folder);

    // The file system's own answer for a writer at `folder` (fstatvfs). Reads
    // the disk; throws the platform's error.
    static std::optional<std::uint64_t> fileSystemFreeSpace(const std::filesystem::path& folder);

    // Refuses a folder that is gone (disconnected), carries no write bit or may
    // not be written (readOnly), or has less than max(reserve, 4096) bytes free
    // (capacity). Reads the disk; other errors of the file system pass.
    // Without a probe, fileSystemFreeSpace is asked.
    static void checkWrite(const std::filesystem::path& folder, std::int64_t reserve);
    static void checkWrite(const std::filesystem::path& folder, std::int64_t reserve, const FreeSpaceProbe& freeSpace);

    // Refuses records in the external folder that are not bound to the project's
    // photo folder (StorageFailure::identity). `creating`: the first record is
    // about to be written (the folder must be writable, no record is fine);
    // `full`: compare the fingerprint too and ignore earlier successes. Returns at
    // once in plain local mode. Reads the disk.
    void validateBinding(const ProjectRecord& project, bool creating, bool full);

    std::string displayPath();
    // The key naming the location a prepared preview belongs to. Throws the
    // activation error or StorageFailure::bookmark.
    std::string previewSelectionKey();
    // Built without loading.
    DiagnosticStorageConfiguration diagnosticConfiguration();

    // For the switch of the data folder and the adoption of a restored catalog,
    // which hold `lock()` themselves (it is recursive).
    std::recursive_mutex& lock() { return lock_; }
    std::optional<StorageSelection> selection();
    std::shared_ptr<ProjectAccessLease> lease();
    // A switch or adoption succeeded: the new choice and its access replace the
    // old ones (releasing the old lease), the activation error is cleared and
    // the remembered bindings are forgotten.
    void installSelection(StorageSelection selection, std::shared_ptr<ProjectAccessLease> lease);
    // While set, every root request fails with StorageFailure::interrupted.
    void setHandoffInProgress(bool inProgress);
    void forgetValidatedRoots();

    // The selection file's and catalog file's bytes: sorted keys, otherwise the
    // platform coder's defaults (compact, slashes escaped, bytes as Base64).
    static std::string encodeSelection(const StorageSelection& selection);
    static std::string encodeCatalogIdentity(const platform::Uuid& catalogID);

private:
    void load();
    std::filesystem::path checkedRoot(bool writing, std::int64_t reserve);

    Environment environment_;
    std::recursive_mutex lock_;
    bool loaded_ = false;
    bool handoffInProgress_ = false;
    std::optional<StorageSelection> selection_;
    std::shared_ptr<ProjectAccessLease> lease_;
    std::exception_ptr activationError_;
    std::unordered_map<platform::Uuid, std::string> validatedRoots_;
};

}  // namespace selvarin
