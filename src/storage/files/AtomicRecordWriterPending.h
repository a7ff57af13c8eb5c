// The atomic record write of AtomicRecordWriter in two halves, for a writer
// that prepares its next record while the folder sync of the one before is
// still under way.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace selvarin::AtomicRecordWriter {

// The same write in two halves, for a writer that prepares its next record
// while the folder sync of the one before is still under way. prepare is the
// first half: the new bytes written to the temporary and synced, nothing
// published yet. publish is the second: the previous copy, then the rename
// over the target; syncFolder then makes both names durable. The calls in
// that order do what write does, with the previous copy published after the
// temporary is written rather than before (a reader sees no difference: the
// temporary has a name no reader takes). A record dropped before publish
// removes its temporary; dropped after publish, it leaves the names as they
// are. Moves, never copies; one owner at a time, on any thread.
class PendingRecord {
public:
    // Made by prepare: `temporary` is written and synced in `folder`.
    PendingRecord(platform::FileSystem& files, UniqueFd folder, std::string temporary, std::string name,
                  bool previous);
    ~PendingRecord();
    PendingRecord(PendingRecord&& other) noexcept;
    PendingRecord& operator=(PendingRecord&& other) noexcept;
    PendingRecord(const PendingRecord&) = delete;
    PendingRecord& operator=(const PendingRecord&) = delete;

    // Publishes the previous copy (when asked for and the target exists) and
    // renames the temporary over the target. Once only. Throws
    // AccessFailure::invalidPath (the target is no longer a regular file),
    // PosixError (the temporary is then removed, the target as it was, or
    // AtomicPublicationUncertain after the previous copy's rename).
    void publish();

    // Syncs the folder after publish. Throws AtomicPublicationUncertain.
    void syncFolder();

private:
    void discard() noexcept;

    platform::FileSystem* files_;
    UniqueFd folder_;
    std::string temporary_;  // empty once published or discarded
    std::string name_;
    bool previous_ = false;
    bool published_ = false;
    UniqueFd replaced_;  // the previous copy that publish replaced, let go after the folder sync
};

// The first half of write: walks to the folder of `to` as write does, checks
// that an existing target is a regular file and writes and syncs `bytes` to a
// new ".selvarin-record-<UUID>" temporary (mode 0600) there. Throws as write
// does before its rename; no temporary stays when it throws.
PendingRecord prepare(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& to,
                      const std::filesystem::path& under, bool previous);

}  // namespace selvarin::AtomicRecordWriter
