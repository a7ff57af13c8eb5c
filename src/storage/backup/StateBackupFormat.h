// The state backup folder's records: the manifest and its entries (also the
// file list of the catalog package), the texts and limits of the backup, the
// services its export and import work with, and their progress reports. The
// records are plain values; the functions are pure. Any thread.
#pragma once

#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/PreferenceStore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

class ExternalStorage;
struct RecentProjectEntry;

namespace StateMigration {

// One file of a backup folder or catalog package.
struct Entry {
    std::string path;    // relative, "/"-separated, no leading "/"
    std::int64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits

    platform::Json toJson() const;
    // "path", "size" and "sha256" are required; other keys are ignored.
    static Entry fromJson(const platform::JsonReader& reader);

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The content of "manifest.json": every other file of the folder, in
// ascending order of path.
struct Manifest {
    std::int64_t schemaVersion = 1;
    std::vector<Entry> files;

    static constexpr std::int64_t kSchemaVersion = 1;

    platform::Json toJson() const;
    // "schemaVersion" and "files" are required; other keys are ignored.
    static Manifest fromJson(const platform::JsonReader& reader);

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The manifest's bytes as the backup writes them and as its digest is taken:
// compact, keys in byte order, "/" escaped. Throws JsonEncodingError.
std::string encodeManifest(const Manifest& manifest);
// Decodes "manifest.json" (any valid JSON, any key order). Throws JsonDecodeError.
Manifest decodeManifest(std::string_view bytes);

// The recent-projects list as the backup writes it: every entry, in order,
// in the platform coder's default form (dates as seconds since 2001).
std::string encodeRecentList(const std::vector<RecentProjectEntry>& entries);

inline constexpr const char* kManifestFile = "manifest.json";
inline constexpr const char* kPreferencesFile = "preferences.json";
inline constexpr const char* kRecentProjectsFile = "RecentProjects.json";
inline constexpr const char* kBackupPrefix = "Selvarin_State_Backup_";

inline constexpr std::size_t kMaxBackupFiles = 10000;
inline constexpr std::uint64_t kMaxBackupBytes = 536870912;  // 512 MiB

inline constexpr const char* kExternalExportMessage =
    "外部Dataの一括バックアップは未対応です。通常終了後に保存先全体を保全してください。"
    "Projectsだけを完全なバックアップとして書き出すことはしません";
inline constexpr const char* kProtectedDestinationMessage =
    "バックアップは元の記録・写真フォルダとは別の、このコンピュータ内のフォルダへ保存してください。元データは変更していません";
inline constexpr const char* kSourceCheckPrefix = "移行元記録の検証に失敗: ";
inline constexpr const char* kWrittenCheckPrefix = "書出記録の検証に失敗: ";
inline constexpr const char* kLimitMessage = "記録の移行上限を超えました。分割して救出してください";
inline constexpr const char* kDigestMismatchMessage = "バックアップのSHAが一致しません";
inline constexpr const char* kApplyConflictMessage = "現在の記録と競合しています。上書きせず停止しました";
inline constexpr const char* kChangedDuringApplyMessage = "移行中に保存先が変更されました";
inline constexpr const char* kExternalImportMessage =
    "外部Dataへの旧形式の一括取込は未対応です。元記録を保持し、設定の記録復旧で案件と写真の対応を検証してください。"
    "取込は行いません";

// What the export and the import reach: the file calls of every read and
// write, the data folder service (its mode, roots and the local Projects
// folder), the user preferences the backup carries, and the wall clock that
// names a backup folder. All must outlive the call.
struct Services {
    platform::FileSystem& files;
    ExternalStorage& storage;
    platform::PreferenceStore& preferences;
    std::function<platform::Date()> now;
};

// How far a long step has gone: `done` of `total` files. Told on the thread
// that does the work, from file to file.
struct Progress {
    enum class Step { reading, writing, verifying, importing };
    Step step = Step::reading;
    std::size_t done = 0;
    std::size_t total = 0;
};
using ProgressSink = std::function<void(const Progress&)>;

// Tells `sink`, when there is one, that `done` of `total` files of `step` are through.
inline void report(const ProgressSink& sink, Progress::Step step, std::size_t done, std::size_t total) {
    if (sink) sink(Progress{step, done, total});
}

}  // namespace StateMigration
}  // namespace selvarin
