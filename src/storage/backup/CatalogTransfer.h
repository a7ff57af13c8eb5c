// The catalog package: a verified copy of every record file of the external
// data folder (the catalog) with a manifest of sizes and SHA-256 digests, its
// export, its preview, the proof that a catalog still holds what a manifest
// describes, and its restore into a new folder. New folders appear only by an
// exclusive rename of a hidden staging folder that was fully written, read
// back, compared and synced, so a package or restored catalog exists complete
// and verified or not at all; the catalog and the package are only read.
// A CatalogTransfer keeps nothing between calls; its operations run
// synchronously on the calling thread, which must not be the main thread
// (they read and hash whole catalogs), every file call through the
// FileSystem given.
#pragma once

#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"
#include "storage/backup/CatalogFiles.h"
#include "storage/backup/StateBackupFormat.h"
#include "storage/locations/ExternalStorage.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvarin {

class CatalogTransfer {
public:
    using FileMap = CatalogFiles::FileMap;

    // "catalog-manifest.json".
    struct Manifest {
        std::int64_t version = 1;
        std::string kind = kKind;
        platform::Uuid catalogID;
        std::string sourceCatalogPath;
        std::vector<StateMigration::Entry> files;  // every other file of the package, ascending by path

        platform::Json toJson() const;
        // All five keys are required; other keys are ignored. Throws JsonDecodeError.
        static Manifest fromJson(const platform::JsonReader& reader);

        friend bool operator==(const Manifest&, const Manifest&) = default;
    };

    // One saved project of a catalog, as the user sees it before a restore.
    struct Summary {
        platform::Uuid projectID;
        std::string name;       // originalProjectName
        std::string photoRoot;  // projectRootPath
        std::int64_t photos = 0;
        std::int64_t keep = 0;
        std::int64_t reject = 0;
        std::int64_t hold = 0;
        std::int64_t unreviewed = 0;
        std::int64_t undo = 0;
        std::int64_t redo = 0;
        bool hasView = false;

        // "案件A：120枚／採用30・不採用50・保留10・未確認30／履歴12件・表示設定あり".
        std::string line() const;

        friend bool operator==(const Summary&, const Summary&) = default;
    };

    // A catalog read into memory at one moment.
    struct Capture {
        FileMap files;  // every record file, the recent-projects lists rewritten without grants
        std::map<std::string, std::string> hashes;  // lower-case hex SHA-256 of each file
        std::string identity;                       // of the catalog folder
        std::vector<Summary> summaries;
        platform::Uuid catalogID;
    };

    // A verified package.
    struct Preview {
        std::filesystem::path package;
        std::string identity;  // of the package folder
        Manifest manifest;
        FileMap files;  // every file but the manifest
        std::vector<Summary> summaries;

        // Each summary's line, joined by a blank line; empty without projects.
        std::string details() const;
    };

    static constexpr const char* kKind = "Selvarin.ExternalCatalog";
    static constexpr const char* kPackagePrefix = "Selvarin_Catalog_Backup";
    static constexpr const char* kRestoredPrefix = "Selvarin_Restored";
    static constexpr const char* kStagingPrefix = ".selvarin-transfer-";
    static constexpr std::int64_t kPublishReserve = 1048576;
    static constexpr std::size_t kMaxViewBytes = 16384;
    static constexpr const char* kPendingRecoveryMessage =
        "未確定の復旧があります。元の保存先で確認してから書き出してください。";
    static constexpr const char* kUnfinishedCopyMessage =
        "未完了または未知の採用コピー記録があります。元の保存先で確認してください。";
    static constexpr const char* kUnfinishedOperationMessage =
        "未完了または未知の整理・コピー記録があります。元の保存先で確認してください。";
    static constexpr const char* kUnverifiedPrefix = "新しい記録は保持していますが、最終確認を完了できませんでした：";
    static constexpr const char* kUnverifiedSuffix = "。元記録を残して確認してください。";

    // `files` must outlive the object; `freeSpace` answers the space check
    // before a publication (the file system's own answer by default).
    explicit CatalogTransfer(platform::FileSystem& files,
                             ExternalStorage::FreeSpaceProbe freeSpace = ExternalStorage::fileSystemFreeSpace);

    // Where the publications record their hidden staging folders while they
    // work: below the internal support folder `support`
    // (TransferStagingRecords.h), so that those a killed process leaves are
    // removed at the next start (removeLeftStaging). None by default: nothing
    // is recorded.
    void recordStagingIn(std::filesystem::path support) { support_ = std::move(support); }

    // Removes the staging folders recorded below `support` that no running
    // publication holds, with what they hold, and their records. Touches the
    // disk; never throws.
    static void removeLeftStaging(platform::FileSystem& files, const std::filesystem::path& support) noexcept;

    // Where the preview, the export and the restore report how far they have
    // gone (checking: verifying; writing the new folder: writing), on the
    // thread that runs them. None by default.
    void reportProgressTo(StateMigration::ProgressSink sink) { progress_ = std::move(sink); }

    // Writes a package of the catalog folder `catalog` into `destination` and
    // returns its folder. Refuses a destination that is the catalog, lies in
    // it or in a project's photo folder (AccessFailure::invalidPath), and a
    // catalog that changed while it was written (StorageFailure::conflict).
    // Throws the errors of capture and of the publication.
    std::filesystem::path exportCatalog(const std::filesystem::path& catalog, const std::filesystem::path& destination);

    // Checks the package `package` completely. Writes nothing. Throws
    // StorageFailure::conflict (a manifest of another version or kind, a bad
    // source path or entry, files it does not list or lacks, a grant in a
    // recent-projects list), StorageFailure::identity (another catalog ID, the
    // package replaced or its manifest changed meanwhile), and the errors of
    // the folder check, the reader, the scan and the summaries.
    Preview preview(const std::filesystem::path& package);

    // The identity of the catalog folder `catalog` once it is proved to hold
    // exactly the files `manifest` lists. Throws StorageFailure::conflict (a
    // bad manifest, a file that differs), StorageFailure::identity (another
    // catalog ID or file count) and the errors of capture.
    std::string verifiedCatalogIdentity(const std::filesystem::path& catalog, const Manifest& manifest);

    // Publishes the package of `preview` as a new "Selvarin_Restored_…"
    // catalog folder inside `target` and returns it. Refuses a target that is
    // or lies in the package, the source catalog, a `protecting` folder or a
    // project's photo folder (AccessFailure::invalidPath), and a package that
    // changed since `preview` (StorageFailure::conflict). Throws those and the
    // errors of the preview and of the publication.
    std::filesystem::path restore(const Preview& preview, const std::filesystem::path& target,
                                  const std::vector<std::filesystem::path>& protecting);

    // The catalog `catalog` read and judged: its "Data" folder must pass the
    // folder check, its files the scan (the preview cache left out), their
    // summaries, at most 12 recent projects in each list (rewritten without
    // grants, keys sorted), and the folder must keep its identity throughout
    // (StorageFailure::identity). Throws those errors.
    Capture capture(const std::filesystem::path& catalog);

    // The catalog ID of a file map and one summary per saved project, after
    // the checks that refuse a catalog in the middle of something or with
    // records that do not belong together. Pure.
    static std::pair<platform::Uuid, std::vector<Summary>> summaries(const FileMap& files);

    // The manifest's bytes: compact, keys in byte order, "/" escaped.
    static std::string encodeManifest(const Manifest& manifest);

private:
    std::filesystem::path publish(const FileMap& files, const std::filesystem::path& parent,
                                  const std::string& parentIdentity, const std::string& prefix,
                                  const std::function<void()>& verifyBeforePublish);

    platform::FileSystem& files_;
    ExternalStorage::FreeSpaceProbe freeSpace_;
    StateMigration::ProgressSink progress_;
    std::optional<std::filesystem::path> support_;
};

}  // namespace selvarin
