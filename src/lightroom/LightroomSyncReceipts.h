// The receipts read back from the mailbox on every poll: the application's
// own "current.txt" and "control.tsv" and the plug-in's five receipts, each
// kept as its bytes when it passed the reading rules. Tolerant: a file that
// is missing, through a link, not a regular file of this user, 65,536 bytes
// or more, or unreadable is simply absent; nothing here fails or reports.
// A plain immutable value, safe to hand between threads.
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
    static const std::array<const char*, 7> kFileNames;

    std::map<std::string, std::string, std::less<>> files;  // file name → bytes

    // Reads the seven files of the mailbox `root`, each on its own: the root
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

    friend bool operator==(const LightroomSyncReceipts&, const LightroomSyncReceipts&) = default;
};

}  // namespace selvarin::lightroom
