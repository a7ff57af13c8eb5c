// The shared checks of stored records that the state backup and every other
// reader of saved records run: a bounded read of a plain regular file, the
// validation of one record's bytes by its logical path, its digest and the
// containment of a project record's relative paths. No state: any thread.
#pragma once

#include "model/ProjectRecord.h"
#include "model/RecoverySnapshot.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::StateMigration {

inline constexpr std::size_t kMaxRecordBytes = 134217728;  // 128 MiB

// The bytes of the regular file at `file`, at most 128 MiB. The file is opened
// once without following a final link (and without blocking on a pipe), its
// type and size are checked on the open descriptor, and at most the limit plus
// one byte is read. Throws AccessFailure::invalidPath (a link, not a regular
// file, too large by its size or by the bytes read) and PosixError.
std::string checkedRead(platform::FileSystem& files, const std::filesystem::path& file);

// Whether the file at `file`, opened and checked as checkedRead does, holds
// exactly `expected`: its size is compared first, then its bytes a chunk at a
// time (a long file in a few ranges at once), so that nothing the size of the
// file is allocated. Throws as checkedRead.
bool checkedEquals(platform::FileSystem& files, const std::filesystem::path& file, std::string_view expected);

// A record file opened and checked as checkedRead checks it: its descriptor,
// its status and the name its errors give.
struct CheckedFile {
    UniqueFd fd;
    struct stat status {};
    std::string what;
};

// Opens the file `name` in the open folder `folder` without following a link
// (nor blocking on a pipe) and checks it as checkedRead does. Throws as
// checkedRead.
CheckedFile openCheckedAt(platform::FileSystem& files, int folder, const std::string& name);

// Whether the open file holds exactly `expected`, compared as checkedEquals
// compares. Throws PosixError.
bool holdsExactly(platform::FileSystem& files, const CheckedFile& file, std::string_view expected);

// Whether the file at `file`, opened and checked as checkedRead does, is the
// very file `other` was opened on (the same device and file number). Throws
// as checkedRead.
bool isSameFile(platform::FileSystem& files, const std::filesystem::path& file, const CheckedFile& other);

// The lower-case hex SHA-256 of `bytes`.
std::string hash(std::string_view bytes);

inline constexpr std::size_t kMaxRecentProjects = 12;

// The user-preference keys a backed-up "preferences.json" may hold.
inline constexpr std::array<std::string_view, 16> kBackedUpPreferenceKeys = {
    "Selvarin.OutputNamingPresets.v1",   "Selvarin.lightroomAuto.onlyWhileInteracting.v1",
    "Selvarin.focusModeShortcut",        "Selvarin.cullingShortcuts",
    "Selvarin.overviewThumbnailSize",    "Selvarin.overviewSortOrder",
    "Selvarin.preferInstantDecisions",   "Selvarin.inspectionNumberMeansKeep",
    "Selvarin.inspectionRejectRemainderOnEnter", "Selvarin.loupeZoomCycle.v1",
    "Selvarin.showGettingStartedOnLaunch", "Selvarin.lightroomLink.v1",
    "Selvarin.lightroomAuto.v1",         "Selvarin.simpleInterface",
    "Selvarin.appearance.palette.v1",    "Selvarin.appearance.brightness.v1",
};

inline constexpr const char* kUnknownSchemaMessage = "未知の記録schemaです。元データは変更しません";

// Checks the bytes of one stored record by its logical path ("preferences.json",
// "RecentProjects.json", "Projects/<id>…json", "Projects/Migration-v14-Backups/
// <id>…json") before it is used, backed up, moved or restored. Gives the
// recovery snapshot when the record is one. Never writes.
// Throws AccessFailure::invalidPath (path, keys, entries, paths inside the
// record), AccessFailure::identity (another project or revision),
// OLError::unsafe (a schema version other than 1 anywhere inside), and the
// JSON reader's JsonDecodeError.
std::optional<RecoverySnapshot> validateRecord(std::string_view bytes, std::string_view path);

// Every relative path of `record` (its three folders, then per asset its
// original and current paths and each output path) must be non-empty, not
// absolute, without NUL and without a ".." component; the first that is not
// gives AccessFailure::invalidPath.
void validatePaths(const ProjectRecord& record);

// True when `bytes` are a well-formed binary property list ("bplist00") or
// an XML property list document.
bool isPropertyList(std::string_view bytes);

}  // namespace selvarin::StateMigration
