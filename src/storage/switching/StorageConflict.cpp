/*
 * Supplies the texts that set the current work beside what a chosen folder holds, and carries out
 * the choice to keep both. The destination text comes from reading the project's snapshot under
 * the chosen folder; trouble with that path or file becomes a fixed message, not an exception.
 * Keeping both works the other way: it throws on an unsuitable place, then makes a new subfolder
 * and hands it to the data folder switch. The chosen folder's own records are thus neither opened
 * nor replaced by that step.
 */
#include "storage/switching/StorageConflict.h"

#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathWalk.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/persistence/StateMigration.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <map>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

// A numeric date with a short time, as this computer's clock shows it: "2026/12/18 9:05".
std::string localDateTime(const platform::Date& date) {
    const auto seconds = static_cast<std::time_t>(date.secondsSince1970());
    std::tm local {};
    ::localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
    std::string result(text);
    // A short time drops the hour's leading zero.
    const std::size_t space = result.find(' ');
    // "09:05" becomes "9:05" and "00:05" becomes "0:05"; just one zero is removed, so midnight
    // keeps its hour digit.
    if (space != std::string::npos && result[space + 1] == '0') result.erase(space + 1, 1);
    return result;
}

}  // namespace

std::string StorageConflictSummary::describe(const ProjectRecord& project) {
    std::map<ReviewState, std::size_t> counts;
    // A missing key starts at zero, so a state no photo has is still printed, as 0.
    for (const AssetRecord& asset : project.assets) ++counts[asset.review];
    return project.originalProjectName + "\n採用 " + std::to_string(counts[ReviewState::keep]) + "・不採用 " +
           std::to_string(counts[ReviewState::reject]) + "・未確認 " +
           std::to_string(counts[ReviewState::unreviewed]) + "・保留 " + std::to_string(counts[ReviewState::hold]) +
           "\n更新日時：" + localDateTime(project.updatedAt) + "（保存世代 " + std::to_string(project.revision) +
           "）";
}

std::string StorageConflictSummary::destination(platform::FileSystem& files, const fs::path& chosen,
                                                const ProjectRecord* project) {
    if (!project) return kNothingChanged;
    const std::string id = project->projectID.text();
    fs::path file;
    try {
        file = SafeProjectPath::resolve("Data/Projects/" + id + ".recovery.json", chosen);
    } catch (const std::exception&) {
        // A path that is refused is not the same as an absent record: the user is told that no
        // comparison is possible, not that there is nothing to compare.
        return kCannotCompare;
    }
    struct stat status {};
    // Only these two errors mean that no record is there. Another lstat error goes on to the read,
    // where an exception yields kCannotCompare.
    if (::lstat(file.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) return kNothingToCompare;
    try {
        const std::string bytes = StateMigration::checkedRead(files, file);
        const auto snapshot = StateMigration::validateRecord(bytes, "Projects/" + id + ".recovery.json");
        if (!snapshot) return kCannotCompare;
        // The ID alone is not enough: the same project may have been recorded for another photo
        // folder, and its counts would then mislead. The stored path texts must match exactly.
        if (snapshot->project.projectID == project->projectID &&
            snapshot->project.projectRootPath == project->projectRootPath) {
            return describe(snapshot->project);
        }
        return kOtherPhotoFolder;
    } catch (const std::exception&) {
        return kCannotCompare;
    }
}

// `destination` is inserted as it stands, so it must already be the finished text for the chosen
// folder.
std::string StorageConflict::informativeText(const ProjectRecord* project, const std::string& destination) {
    return "【今の作業】\n" + (project ? StorageConflictSummary::describe(*project) : std::string(StorageConflictSummary::kNoProject)) +
           "\n\n【選んだ保存先】\n" + destination +
           "\n\n日時や世代だけで、どちらが正しいかを決めません。「両方残す」では新しい専用フォルダに今の作業と表示中の未確定"
           "選択を保存し、以後はそこで続けます。選んだ保存先の記録と、今までの保存先は変更・削除しません。";
}

fs::path StorageConflict::saveBoth(ExternalStorage& storage, DataFolderSwitch& switcher, platform::FileSystem& files,
                                   const fs::path& chosen, const DataFolderSwitch::OpenRecords& records, bool testOnly,
                                   const AtomicRecordCheckpointHook& checkpoint) {
    try {
        // Whatever the check throws reaches the caller as the one unsafeLocation failure.
        LightroomLinkExport::validateLocalDestination(chosen);
    } catch (const std::exception&) {
        throw StorageFailure::unsafeLocation();
    }
    const std::string chosenPath = pathtext::standardized(chosen);
    if (records.project) {
        const std::string photos = pathtext::standardized(records.project->projectRootPath);
        // Refuses overlap in both directions. With photos in "/p/trip", the choices "/p/trip",
        // "/p/trip/sub" and "/p" are refused, while "/p/trip2" passes because of the added
        // slashes.
        if (chosenPath == photos || chosenPath.starts_with(photos + "/") || photos.starts_with(chosenPath + "/")) {
            throw AccessFailure::invalidPath();
        }
    }
    if (!storage.mode().local()) {
        const std::string data = pathtext::standardized(SafeProjectPath::resolve("Data", storage.root(false, 0)));
        // One direction only: with the present data in "/disk/Data", that folder and those inside
        // it are refused, but "/disk" is accepted, since the new folder then stands beside "Data".
        if (chosenPath == data || chosenPath.starts_with(data + "/")) throw AccessFailure::invalidPath();
    }
    const std::string name = std::string(kFolderPrefix) + platform::Uuid::random().text();
    const fs::path folder = SafeProjectPath::resolve(name, fs::path(chosenPath));
    {
        const UniqueFd parent = pathwalk::openDirectory(files, chosenPath, false);
        // Made relative to the opened parent and open to the owner alone. mkdirat fails on a name
        // already taken, so an existing folder is never adopted.
        if (files.mkdirat(parent.get(), name.c_str(), 0700) != 0) {
            throw platform::PosixError::fromErrno("mkdir " + folder.string());
        }
    }
    // The switch gets the new subfolder, not the chosen folder. If it throws, the subfolder stays,
    // as nothing here removes it.
    switcher.select(folder, records, testOnly, checkpoint);
    return folder;
}

}  // namespace selvarin
