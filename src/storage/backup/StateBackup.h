// The state backup of this computer's saved records and its import. The
// export reads and checks every record file of a Projects folder, the
// recent-projects list and the carried preferences into memory, then writes
// them into a new "Selvarin_State_Backup_…" folder with "manifest.json" last.
// The import previews a backup folder (every file's size and digest, every
// record's check, the records it would meet) and, once the user agreed,
// applies it: it verifies everything again, keeps a staged copy, writes only
// the records that are missing, sets only the carried preferences that are
// unset and writes a receipt. Nothing that exists is ever replaced.
// No state; each call runs to its end on the calling thread, which must not be
// the main thread (they read and write every record).
#pragma once

#include "storage/backup/StateBackupFormat.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::StateMigration {

struct ExportOptions {
    // Whether "preferences.json" (the carried preferences of this computer)
    // is written. The legacy records import turns it off: the old layout's
    // records come without this computer's current settings.
    bool carryPreferences = true;
};

// Writes a new state backup folder inside `to` and returns its path.
// `projects`: the source Projects folder, or none for the local one (refused
// while an external data folder is selected, failing or being switched);
// `recent`: the recent-projects file to carry, if any (skipped when absent);
// `protecting`: folders that `to` must not be or lie in (the source Projects
// folder always is one). Nothing is written before every source file, the
// list and the preferences have been read and checked; a failure while
// writing leaves the new folder without "manifest.json", which the import
// refuses. Sources are only read. `progress` is told as files are read and
// written. Throws StorageFailure::unsafeLocation, AccessFailure::invalidPath
// or ::authorization, OLError::unsafe (the texts of StateBackupFormat.h), the
// readers' and coders' errors, PosixError.
std::filesystem::path exportBackup(const Services& services, const std::filesystem::path& to,
                                   const std::optional<std::filesystem::path>& projects,
                                   const std::optional<std::filesystem::path>& recent,
                                   const std::vector<std::filesystem::path>& protecting, ExportOptions options = {},
                                   const ProgressSink& progress = {});

// The bytes of "preferences.json": each carried preference that has a value,
// as the Base64 text of the binary property list of {"value": the value}.
// Throws PropertyListError, JsonEncodingError.
std::string encodeCarriedPreferences(const platform::PreferenceStore& preferences);

// Decodes every value of a "preferences.json" as a property list and checks
// each value an import would set with the preference store's own rule, so
// that a backup whose preferences cannot be applied is refused before
// anything is written. Throws JsonDecodeError, PropertyListError,
// PreferencesError.
void checkCarriedPreferences(std::string_view bytes);

inline constexpr const char* kStagingFolder = "Selvarin/MigrationStaging";
inline constexpr const char* kReceiptsFolder = "Selvarin/MigrationReceipts";
inline constexpr const char* kImportedPreferencesFolder = "Selvarin/ImportedPreferences";

// The result of a preview, and what an apply is asked to write.
struct Preview {
    std::filesystem::path root;                // the backup folder as given
    Manifest manifest;
    std::map<std::string, std::string> files;  // every entry's verified bytes, by path
    std::vector<std::string> conflicts;        // entries whose target exists with other bytes, in manifest order

    friend bool operator==(const Preview&, const Preview&) = default;
};

// The lower-case hex SHA-256 of the manifest's encoded bytes, which names the
// staging copy, the receipt and the imported preferences of one backup.
std::string manifestDigest(const Manifest& manifest);

// Where the backup path `path` goes in the data root `support`: "Projects/…"
// to "Ostrelle/Projects/…" (checked with SafeProjectPath::resolve),
// "RecentProjects.json" to the live "Selvarin/RecentProjects.json", anything
// else (the preferences) to "Selvarin/ImportedPreferences/<digest>.json", so
// that each backup keeps its own record of the preferences it brought.
// Refuses (OLError::unsafe, kExternalImportMessage) when `support` is the
// external data folder's "Data". Throws the errors of ExternalStorage::root and
// SafeProjectPath::resolve.
std::filesystem::path target(const Services& services, std::string_view path, const std::filesystem::path& support,
                             const std::string& digest);

// Reads and verifies the backup folder `folder` for the data root `support`.
// Writes nothing. Throws AccessFailure::invalidPath (a link, a manifest of
// another schema, more than 10,000 entries, a repeated path, an entry over
// 128 MiB or more than 512 MiB in all), OLError::unsafe (a size or digest that
// differs), the record check's and the readers' errors, PropertyListError.
Preview preview(const Services& services, const std::filesystem::path& folder, const std::filesystem::path& support,
                const ProgressSink& progress = {});

// Writes what `given` (an earlier preview of the same data root) found
// missing, after previewing its folder again: OLError::conflict
// (kApplyConflictMessage) when the fresh preview has conflicts or other bytes,
// before anything is written; OLError::conflict (kChangedDuringApplyMessage)
// when a target appeared with other bytes meanwhile. Not transactional: a
// failure keeps whatever was staged or written so far, never a replaced
// record, and a repeated apply writes the rest. Throws those, the preview's
// errors and the writers' errors.
void apply(const Services& services, const Preview& given, const std::filesystem::path& support,
           const ProgressSink& progress = {});

}  // namespace selvarin::StateMigration
