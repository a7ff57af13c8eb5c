// A file kept between the writes of one record so that the next write puts
// its new content into blocks the file already holds, rather than into a file
// made for it. On a disk that hands out and takes back blocks as files come
// and go (a thin virtual disk, an SSD mounted with online discard), a new
// file's blocks cost a large share of its sync; written over in place, the
// same bytes sync in little more than the time the disk takes to write them.
//
// What a write keeps is the previous copy that it replaced, which no name of
// the record holds any more, under a temporary name, and only once the
// folder sync that took it off its name has succeeded: no crash can bring it
// back under a record's name after that. The next write of the same record
// takes it only when it is still that very file, has no other name, and
// nothing anywhere has it open (a reader that opened it under its old name
// reads it whole); otherwise it is let go and a new file is made as usual.
// One spare serves one record of one folder; the write of another lets it go.
// Not thread-safe: the caller's own lock orders its writes.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace selvarin {

class RecordSpare {
public:
    RecordSpare() = default;
    ~RecordSpare();
    RecordSpare(RecordSpare&& other) noexcept;
    RecordSpare& operator=(RecordSpare&& other) noexcept;
    RecordSpare(const RecordSpare&) = delete;
    RecordSpare& operator=(const RecordSpare&) = delete;

    // Whether a file is kept.
    bool holds() const noexcept { return !name_.empty(); }
    // Whether a write should keep the previous copy it replaces: false once
    // the file system has shown that it cannot tell whether a kept file is
    // open elsewhere, so that it goes on freeing replaced copies as usual.
    bool wanted() const noexcept { return !unsupported_; }
    // Removes the kept file's name; the file system frees it beside the caller.
    void drop() noexcept;

    // For the writer. The kept file, for a write of `record` in the open
    // folder `folder`: opened for writing only and moved to a fresh temporary
    // name, returned with it; the spare holds nothing after. Nothing (the
    // kept file let go, or left where it is when it is no longer the file
    // kept) when there is none, it serves another record or folder, or it
    // may not be written over.
    struct Taken {
        UniqueFd file;
        std::string temporary;
    };
    std::optional<Taken> take(platform::FileSystem& files, int folder, const std::string& record);

    // For the writer. Keeps the file at `temporary` in `folder`, just taken
    // off its name by a write of `record` whose folder sync has succeeded,
    // when it is a regular file with no other name; otherwise removes that
    // name. Lets go of any file kept before.
    void keep(platform::FileSystem& files, int folder, const std::string& record, const std::string& temporary);

private:
    void forget() noexcept;

    UniqueFd folder_;
    dev_t folderDevice_ = 0;
    ino_t folderInode_ = 0;
    std::string record_;
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool unsupported_ = false;
};

// Removes the name `name` in `folder` through `files` and lets the file go
// beside the caller (it is freed when the descriptor held across the removal
// is closed on the release thread). Its own result changes no outcome.
void letRecordFileGo(platform::FileSystem& files, int folder, const std::string& name) noexcept;

}  // namespace selvarin
