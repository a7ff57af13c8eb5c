// The refusal of a backup the user chose, in words: when the check of a state
// backup or of a catalog package fails, what is wrong with the chosen folder
// (its manifest damaged, another program's, of another version, or files that
// no longer match it) and that nothing was changed. The check's own failure,
// with its case, stays attached as the cause (std::nested_exception). May run
// on any thread.
#pragma once

#include "platform/FileSystem.h"

#include <exception>
#include <filesystem>

namespace selvarin::BackupRefusals {

inline constexpr const char* kNothingChanged = "何も変更していません。";
inline constexpr const char* kDamagedStateBackup =
    "選んだ状態バックアップの「manifest.json」が壊れていて読めません。";
inline constexpr const char* kForeignStateBackup =
    "選んだフォルダの「manifest.json」はSelvarinの状態バックアップのものではありません。";
inline constexpr const char* kOtherVersionStateBackup =
    "選んだ状態バックアップは別の版のSelvarinで書き出されたもので、この版では取り込めません。";
inline constexpr const char* kChangedStateBackup =
    "選んだ状態バックアップのファイルが書き出したときと一致しません（変更されたか、壊れています）。";
inline constexpr const char* kDamagedCatalog =
    "選んだカタログバックアップの「catalog-manifest.json」が壊れていて読めません。";
inline constexpr const char* kForeignCatalog =
    "選んだフォルダの「catalog-manifest.json」はSelvarinのカタログバックアップのものではありません。";
inline constexpr const char* kOtherVersionCatalog =
    "選んだカタログバックアップは別の版のSelvarinで書き出されたもので、この版では復元できません。";
inline constexpr const char* kChangedCatalog =
    "選んだカタログバックアップの中身が書き出したときと一致しません（ファイルが変更・追加・削除されたか、壊れています）。";

// The refusal of the state backup in `folder` whose check failed with
// `failure`: what is wrong with it, read from its "manifest.json" again, or
// the check's own words, then that nothing was changed. Reads the disk.
std::exception_ptr stateBackup(platform::FileSystem& files, const std::filesystem::path& folder,
                               const std::exception_ptr& failure);

// The same for the catalog package in `folder` and its "catalog-manifest.json".
std::exception_ptr catalogPackage(platform::FileSystem& files, const std::filesystem::path& folder,
                                  const std::exception_ptr& failure);

}  // namespace selvarin::BackupRefusals
