// The one crash-safe way a record file is replaced: a temporary file beside the
// target, written, synced, renamed over the target and the folder synced, with
// an optional previous copy of the old content. A reader finds the complete old
// file or the complete new one. No symbolic link on the way is followed. Every
// call goes through the FileSystem given.
// Stateless and lock-free: may run on any thread; callers that need an order
// between writers of one target hold their own lock.
#pragma once

#include "platform/FileSystem.h"
#include "storage/files/RecordSpare.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace selvarin {

// The points at which a checkpoint hook is called, in this order.
enum class AtomicRecordCheckpoint { beforeWrite, beforeSync, beforeRename, afterRename };

// Receives the file name being published (last component only) and the point
// reached; may throw to stop the write there. An empty function does nothing.
using AtomicRecordCheckpointHook = std::function<void(const std::string& name, AtomicRecordCheckpoint)>;

// Told on the writer's thread that the new file of `name` (last component) is
// written and about to be synced: it lies in the open folder `folder` under
// the name `temporary` until the rename. It may open the file there and read
// it beside the sync, but must not keep `folder`, which the writer closes when
// it returns. May throw to stop the write there. Not told of a previous copy.
// An empty function does nothing.
using AtomicRecordSyncWatch =
    std::function<void(const std::string& name, int folder, const std::string& temporary)>;

namespace AtomicRecordWriter {

// Writes `bytes` to `to`, which must lie strictly below `under`. Creates `under`
// (and its ancestors) when missing, walking from "/" without following links;
// folders it creates get mode 0700.
// With `previous`, an existing target's content is first published as its
// previous copy (see previousCopyName): the old file itself under a second
// name where the file system makes hard links, else a copy of its bytes; the
// one folder sync after the target's rename makes both names durable. Touches
// the disk.
// Throws AccessFailure::invalidPath, PosixError, an error of the hook or
// AtomicPublicationUncertain (new content in place, durability unconfirmed).
void write(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& to,
           const std::filesystem::path& under, bool previous, const AtomicRecordCheckpointHook& checkpoint = {},
           const AtomicRecordSyncWatch& watch = {});

// The same, with the record's bytes given as `pieces` written one after another.
void write(platform::FileSystem& files, std::span<const std::string_view> pieces, const std::filesystem::path& to,
           const std::filesystem::path& under, bool previous, const AtomicRecordCheckpointHook& checkpoint = {},
           const AtomicRecordSyncWatch& watch = {});

// The same, keeping `spare` between the writes of this one target: the
// previous copy that a write replaces is swapped off its name and kept
// rather than freed, and the next write puts its new content into that file
// (see RecordSpare) where it may, else into a new temporary file. Every name,
// checkpoint and outcome is as above; only a kept file lies beside the
// record under a temporary name between writes.
void write(platform::FileSystem& files, std::span<const std::string_view> pieces, const std::filesystem::path& to,
           const std::filesystem::path& under, bool previous, RecordSpare& spare,
           const AtomicRecordCheckpointHook& checkpoint = {}, const AtomicRecordSyncWatch& watch = {});

// The same, relative to an open root folder. `relative` uses "/" separators;
// "." and ".." components are refused, empty ones ignored. The caller keeps
// ownership of `rootDescriptor`; the writer works on a duplicate.
void write(platform::FileSystem& files, std::string_view bytes, std::string_view relative, int rootDescriptor,
           bool previous, const AtomicRecordCheckpointHook& checkpoint = {},
           const AtomicRecordSyncWatch& watch = {});
void write(platform::FileSystem& files, std::span<const std::string_view> pieces, std::string_view relative,
           int rootDescriptor, bool previous, const AtomicRecordCheckpointHook& checkpoint = {},
           const AtomicRecordSyncWatch& watch = {});

// Publishes `bytes` under `name` (one component) in the open folder `directory`
// through a ".selvarin-record-<UUID>" temporary file created with mode 0600.
// The caller keeps ownership of `directory`. Throws PosixError, an error of the
// hook, or AtomicPublicationUncertain after the rename.
void replace(platform::FileSystem& files, std::string_view bytes, const std::string& name, int directory,
             const AtomicRecordCheckpointHook& checkpoint = {}, const AtomicRecordSyncWatch& watch = {});
void replace(platform::FileSystem& files, std::span<const std::string_view> pieces, const std::string& name,
             int directory, const AtomicRecordCheckpointHook& checkpoint = {}, const AtomicRecordSyncWatch& watch = {});

// "a.recovery.json" → "a.recovery.previous.json"; "notes" → "notes.previous.json";
// "list.tsv" → "list.previous.json".
std::string previousCopyName(const std::string& name);

}  // namespace AtomicRecordWriter
}  // namespace selvarin
