// The request transport of the agent link: finding the request files in the
// link folder's "requests" that have no answer in "responses" yet, through a
// cache that lists the two folders only when their stamps changed or every
// 5 s, and writing "state.json". Everything here touches the disk and runs on
// the receiver's transport queue; an inbox is used by that queue alone (not
// for concurrent use). No link is followed on the way to a folder listed or a
// file written.
#pragma once

#include "platform/FileSystem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

namespace SelvarinTransportIO {

// At most this many request files are handed over per poll.
inline constexpr std::size_t kMaxRequestsPerPoll = 2000;

// The ending a request file's name takes once the receiver has taken it:
// "<id>.json" becomes "<id>.taken.json". Until then the agent may withdraw
// the request by removing its file; after, it cannot: one of the two renames
// or removes the one name, never both.
inline constexpr std::string_view kTakenEnding = ".taken.json";

struct Scan {
    std::vector<std::filesystem::path> files;  // ascending by name
    std::int64_t entries = 0;                  // entries seen in both folders
};

struct Names {
    std::vector<std::string> names;  // ".json" names in the folder's own order
    std::int64_t entries = 0;        // every entry but "." and ".." with a UTF-8 name
};

// The request files of `root` (the link root) without a response, in
// ascending name order, at most kMaxRequestsPerPoll: those not taken yet and
// those taken whose answer could not be written. Only names that are a UUID
// (either case) followed by ".json" or kTakenEnding count. Throws
// SelvarinAgentFailure or the location refusal for a refused folder,
// PosixError for a listing.
Scan scanRequests(platform::FileSystem& files, const std::filesystem::path& root);

// The name of the request whose file is `file`, taken or not: "<id>.json",
// the name its response has.
std::string requestName(const std::filesystem::path& file);

// Takes the request file `file` (in the link root's "requests"): renames it
// to its taken name, without following a link on the way, and gives the new
// path; a file taken already is given as it is. None when no file stands
// under the name any more (the agent withdrew it). Throws
// SelvarinAgentFailure::invalid for a refused folder, PosixError for a
// rename that fails otherwise.
std::optional<std::filesystem::path> take(platform::FileSystem& files, const std::filesystem::path& file);

// The ".json" names of the folder `folder`, opened without following a link.
// With `completed`, only entries whose recorded type is known and is not a
// symbolic link count. Names that are not UTF-8 are skipped and not counted.
// Throws PosixError.
Names directoryNames(platform::FileSystem& files, const std::filesystem::path& folder, bool completed);

// Writes `bytes` as "state.json" in `root`, atomically, mode 0600. Throws
// SelvarinAgentFailure::invalid for more than 2 MiB or a refused path, and the
// file system's errors.
void publish(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& root);

}  // namespace SelvarinTransportIO

class SelvarinTransportInbox {
public:
    // The lstat facts of one folder; two stamps are equal when all six are.
    struct DirectoryStamp {
        std::int32_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanos = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanos = 0;

        friend bool operator==(const DirectoryStamp&, const DirectoryStamp&) = default;
    };

    // Counters for the life of the receiver.
    struct Metrics {
        std::int64_t polls = 0;
        std::int64_t cacheHits = 0;
        std::int64_t fullScans = 0;
        std::int64_t entriesListed = 0;

        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    // A full scan is due regardless of the stamps this long after the last.
    static constexpr double kReconciliationSeconds = 5.0;

    // Every file call goes through `files`, which must outlive the inbox.
    explicit SelvarinTransportInbox(platform::FileSystem& files) : files_(&files) {}

    // The request files of `root` to serve, ascending, at most 2000. `now` is
    // the system uptime in seconds. While both folders' stamps are unchanged
    // and the last full scan is less than 5 s old, the last result is given
    // again (it may name requests answered meanwhile). Throws PosixError when
    // a folder cannot be stamped, SelvarinAgentFailure::invalid when one is
    // not a folder, and the scan's errors (the cache is then left as it was).
    std::vector<std::filesystem::path> requests(const std::filesystem::path& root, double now);

    const Metrics& metrics() const noexcept { return metrics_; }

private:
    DirectoryStamp stampOf(const std::string& folder) const;

    platform::FileSystem* files_;
    std::optional<std::string> rootPath_;
    std::optional<std::array<DirectoryStamp, 2>> stamp_;
    std::vector<std::filesystem::path> pending_;
    double nextReconciliation_ = -std::numeric_limits<double>::infinity();
    Metrics metrics_;
};

}  // namespace selvarin
