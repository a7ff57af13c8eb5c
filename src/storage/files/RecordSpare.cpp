#include "storage/files/RecordSpare.h"

#include "platform/LateRelease.h"
#include "platform/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace selvarin {

namespace {

// Removes `name` in `folder` and lets the file go on the release thread:
// through `files` when given, else (a spare let go as it is destroyed, when
// the file system given may be gone) through the system's own calls.
void letGo(platform::FileSystem* files, int folder, const std::string& name) noexcept {
    UniqueFd hold(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (files) files->unlinkat(folder, name.c_str(), 0);
    else ::unlinkat(folder, name.c_str(), 0);
    platform::releaseLater(std::move(hold));
}

}  // namespace

void letRecordFileGo(platform::FileSystem& files, int folder, const std::string& name) noexcept {
    letGo(&files, folder, name);
}

RecordSpare::~RecordSpare() { drop(); }

RecordSpare::RecordSpare(RecordSpare&& other) noexcept
    : folder_(std::move(other.folder_)),
      folderDevice_(other.folderDevice_),
      folderInode_(other.folderInode_),
      record_(std::move(other.record_)),
      name_(std::exchange(other.name_, std::string())),
      device_(other.device_),
      inode_(other.inode_),
      unsupported_(other.unsupported_) {}

RecordSpare& RecordSpare::operator=(RecordSpare&& other) noexcept {
    if (this != &other) {
        drop();
        folder_ = std::move(other.folder_);
        folderDevice_ = other.folderDevice_;
        folderInode_ = other.folderInode_;
        record_ = std::move(other.record_);
        name_ = std::exchange(other.name_, std::string());
        device_ = other.device_;
        inode_ = other.inode_;
        unsupported_ = other.unsupported_;
    }
    return *this;
}

void RecordSpare::forget() noexcept {
    name_.clear();
    record_.clear();
    folder_.reset();
}

void RecordSpare::drop() noexcept {
    if (!holds()) return;
    // Only the file kept is removed: whatever else may stand under its name now stays.
    struct stat status {};
    if (::fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == device_ &&
        status.st_ino == inode_)
        letGo(nullptr, folder_.get(), name_);
    forget();
}

std::optional<RecordSpare::Taken> RecordSpare::take(platform::FileSystem& files, int folder,
                                                    const std::string& record) {
    if (!holds()) return std::nullopt;
    struct stat here {};
    if (record != record_ || files.fstat(folder, &here) != 0 || here.st_dev != folderDevice_ ||
        here.st_ino != folderInode_) {
        drop();
        return std::nullopt;
    }
    // Under a fresh name of its own it cannot be mistaken for the file kept
    // should anything go wrong below, and a sweep of old temporaries that
    // finds the old name has nothing to remove.
    std::string temporary = ".selvarin-record-" + platform::Uuid::random().text();
    // Whatever fails from here lets the kept file go (drop removes only that
    // very file) and a new file is made; one swept away as an old temporary
    // is simply gone.
    if (files.renameat(folder, name_.c_str(), folder, temporary.c_str()) != 0) {
        drop();
        return std::nullopt;
    }
    name_ = temporary;
    UniqueFd file(files.openat(folder, temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || files.fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_dev != device_ || status.st_ino != inode_) {
        file.reset();
        drop();
        return std::nullopt;
    }
    // A file with a second name, or one that anything has open, keeps its
    // content: it is only taken off this name.
    if (status.st_nlink != 1 || files.soleOpen(file.get()) != 0) {
        if (status.st_nlink == 1 && errno != EAGAIN) unsupported_ = true;
        file.reset();
        letGo(&files, folder, temporary);
        forget();
        return std::nullopt;
    }
    Taken taken{std::move(file), std::move(temporary)};
    forget();
    return taken;
}

void RecordSpare::keep(platform::FileSystem& files, int folder, const std::string& record,
                       const std::string& temporary) {
    drop();
    struct stat status {};
    struct stat here {};
    UniqueFd held(files.dup(folder));
    if (!held.valid() || files.fstat(folder, &here) != 0 ||
        files.fstatat(folder, temporary.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 1) {
        letGo(&files, folder, temporary);
        return;
    }
    folder_ = std::move(held);
    folderDevice_ = here.st_dev;
    folderInode_ = here.st_ino;
    record_ = record;
    name_ = temporary;
    device_ = status.st_dev;
    inode_ = status.st_ino;
}

}  // namespace selvarin
