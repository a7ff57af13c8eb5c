// The way out of a refused switch whose chosen folder holds other records
// than the current work: the texts that show the user both sides
// (StorageConflictSummary) and the work that keeps both, saving the
// current work into a new folder "Selvarin_別保存_<UUID>" made inside the
// chosen one and switching to it; the chosen folder's records and the
// previous data location are left as they are. No state; the texts are
// pure but for `destination`, which reads one record file, and the
// save-both work touches the disk: both run off the main thread.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/FileSystem.h"
#include "storage/switching/DataFolderSwitch.h"

#include <filesystem>
#include <string>

namespace selvarin {

namespace StorageConflictSummary {

inline constexpr const char* kNoProject = "案件は開いていません";
inline constexpr const char* kNothingChanged = "保存先の既存ファイルは変更しません。";
inline constexpr const char* kCannotCompare = "保存先の記録を安全に比較できませんでした。上書きせず、元の記録を保持します。";
inline constexpr const char* kNothingToCompare =
    "比較できる同じ案件の記録はありません。空でないフォルダや別の記録があるため、自動取込みを停止しました。";
inline constexpr const char* kOtherPhotoFolder = "写真の場所が異なる記録です。自動で混ぜず、そのまま保持します。";

// The project's name, its counts by review state, its time of change in
// this computer's time zone and its revision, on three lines.
std::string describe(const ProjectRecord& project);

// What the chosen folder holds of the project `project` (none: no project
// open): the stored record's description, or why it cannot be compared.
// Never throws; reads at most one record file, bounded.
std::string destination(platform::FileSystem& files, const std::filesystem::path& chosen,
                        const ProjectRecord* project);

}  // namespace StorageConflictSummary

namespace StorageConflict {

inline constexpr const char* kMessage = "異なる保存記録があります。両方残せます";
inline constexpr const char* kKeepBoth = "両方残して今の作業を保存";
inline constexpr const char* kKeepPrevious = "元の保存先で続ける";
inline constexpr const char* kFolderPrefix = "Selvarin_別保存_";

// The question's informative text over the two descriptions.
std::string informativeText(const ProjectRecord* project, const std::string& destination);

// Keeps both: checks the chosen folder again (a safe local place, not the
// photo folder nor in the current "Data"), makes the new folder in it and
// switches to that with `records`. Returns the new folder, which stays
// when the switch fails. Throws StorageFailure::unsafeLocation,
// AccessFailure::invalidPath, the current root's failure, the folder
// creation's error and the switch's failures.
std::filesystem::path saveBoth(ExternalStorage& storage, DataFolderSwitch& switcher, platform::FileSystem& files,
                               const std::filesystem::path& chosen, const DataFolderSwitch::OpenRecords& records,
                               bool testOnly, const AtomicRecordCheckpointHook& checkpoint = {});

}  // namespace StorageConflict

}  // namespace selvarin
