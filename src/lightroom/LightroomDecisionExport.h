// The manual decision export's own rules: the file name the save panel
// proposes, its status texts, the checks of the chosen file (a local place,
// a ".tsv" name, outside the project's photo folder also through links), and
// the write of the decision document with its read-back. Pure functions and
// disk steps without state: any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace selvarin::lightroom::LightroomDecisionExport {

inline constexpr const char* kSavePanelTitle = "全写真の選別記録を書き出す";
inline constexpr const char* kExtension = "tsv";
inline constexpr const char* kFailedStatus = "書き出し未完了";

// "Selvarin-Lightroom-" and the first eight characters of the project's
// identifier in upper case, then ".tsv".
std::string proposedFileName(const platform::Uuid& projectID);

// "全N枚の所在を確認中…", while the export builds the document.
std::string runningStatus(std::size_t photos);
// "全N枚の選別記録を書き出しました：" and the file's path.
std::string doneStatus(std::size_t photos, const std::filesystem::path& file);

// The file the export writes for the chosen `file`: its path with its links
// resolved. Refuses (LightroomLinkFailure::unsafeDestination) a synced or
// otherwise refused place, a name whose extension is not "tsv" in any
// letter case, and a file inside the photo folder `photoRoot` (compared with
// the links of both resolved, so that a link into the folder is refused while
// a sibling "Shoot2" of "Shoot" is not). Reads links on the disk.
std::filesystem::path destination(const std::filesystem::path& file, const std::filesystem::path& photoRoot);

// Replaces or creates `file` (a destination) with `bytes` through a synced
// temporary file renamed over it, then reads it back. Touches the disk.
// Throws PosixError and AccessFailure::invalidPath (a link on the way) from
// the write or the read, AtomicPublicationUncertain, and
// StorageFailure::interrupted when the bytes read back differ (the file stays).
void write(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& file);

}  // namespace selvarin::lightroom::LightroomDecisionExport
