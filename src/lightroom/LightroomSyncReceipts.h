// The receipts read back from the mailbox on every poll: the application's
// own "current.txt" and "control.tsv" and the plug-in's six receipts (its
// five and its clock line), each kept as its bytes when it passed the
// reading rules. A plug-in from version 13 on writes each receipt in two
// slots in turn ("ack.1.tsv", "ack.2.tsv"), so that one is always there
// while the other is replaced, also where a rename cannot replace a file
// (Windows) and a sync tool copies the folder meanwhile; earlier plug-ins
// write the receipt's own name. Of the three, the one written last (by the
// time it carries) is kept under the receipt's own name. Tolerant: a file
// that is missing, through a link, not a regular file of this user, 65,536
// bytes or more, or unreadable is simply absent; nothing here fails or
// reports. A plain immutable value, safe to hand between threads.
#pragma once

#include "platform/FileSystem.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::lightroom {

struct LightroomSyncReceipts {
    // A receipt is smaller than this many bytes.
    static constexpr std::size_t kSizeLimit = 65536;
    // The files read, in the order they are read.
    static const std::array<const char*, 8> kFileNames;

    // The index of the field that carries the time the plug-in's receipt
    // `name` was written; none for the application's own files.
    static std::optional<std::size_t> writtenField(std::string_view name);

    std::map<std::string, std::string, std::less<>> files;  // file name → bytes

    // Reads the eight files of the mailbox `root` (a plug-in's receipt from
    // its two slots and its own name, the newest kept), each on its own: the root
    // must be absolute, standardized and free of links; each file is opened
    // in the mailbox folder without following a link and without blocking,
    // and kept when it is a regular file owned by this process's user (any
    // owner with `sharedMount`: on a network share the owner is the share's)
    // whose size (before the read and as read) is below kSizeLimit. Never
    // fails. Touches the disk.
    static LightroomSyncReceipts read(platform::FileSystem& files, const std::filesystem::path& root,
                                      bool sharedMount = false);

    // The tab-separated fields of one file: none when it is absent, not
    // UTF-8, or not exactly one line ended by LF with no CR anywhere. Empty
    // fields are kept (a file of one LF gives one empty field).
    std::optional<std::vector<std::string>> fields(std::string_view name) const;

    // The same rules over the bytes of one file.
    static std::optional<std::vector<std::string>> split(std::string_view bytes);

    friend bool operator==(const LightroomSyncReceipts&, const LightroomSyncReceipts&) = default;
};

}  // namespace selvarin::lightroom
