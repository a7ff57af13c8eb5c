// The disk cache of prepared comparison previews: one PNG of at most 1400
// pixels per source-file state, in one flat folder "Selvarin/PreparedPreviews/v2"
// under the cache root, each file ("<sha256 of the source key>.spp") made of
// the magic "SPP2", the digest of its source key, the digest of its payload
// and the PNG. A file that fails any of these checks is never trusted: it
// reads as absent and the next write of its key replaces it.
//
// The cache holds at most `byteLimit` bytes. When a write would pass the limit
// the least recently used entries (by modification time, which every read
// refreshes) give way, down to a little below the limit; entries used since
// the current protection mark (the start of a preparation run, else the
// store's creation) are never evicted, so a run never evicts its own work and
// a write that only such entries stand in the way of is refused as
// `capacityExceeded`.
//
// Files are opened, written and removed relative to a descriptor of the root,
// one component at a time without following links, through the FileSystem
// given. Before every write and clear the store checks that its data location
// is still the current one and that the root on disk is the folder it opened.
// Safe for concurrent use: one lock guards the root descriptor, another makes
// write and clear sequences exclusive (taken first); reads take neither.
#pragma once

#include "imaging/Image.h"
#include "imaging/PngCodec.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"
#include "platform/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::imaging {

class PreparedPreviewStore {
public:
    enum class WriteResult { stored, cancelled, capacityExceeded, pixelMismatch, failed };
    // True when the work should stop; empty: never.
    using Cancelled = std::function<bool()>;
    using WallClock = std::chrono::system_clock;

    static constexpr const char* kDirectory = "Selvarin/PreparedPreviews/v2";
    static constexpr std::int64_t kDefaultByteLimit = 2'147'483'648;  // 2 GiB
    static constexpr std::size_t kHeaderBytes = 68;
    static constexpr std::size_t kMaxFileBytes = 16'777'216;  // header included
    static constexpr int kMaxPixel = 1400;

    // Where the store's data location is now; both may throw (the location
    // cannot be determined). Asked before every write and clear.
    struct Location {
        std::function<std::filesystem::path()> cacheSupport;
        std::function<std::string()> selectionKey;
    };

    // `root`: the cache root at creation (none: the store finds and writes
    // nothing). A negative `byteLimit` counts as 0. `files` must outlive the store.
    PreparedPreviewStore(std::optional<std::filesystem::path> root, std::int64_t byteLimit,
                         std::optional<std::string> selectionKey, Location location, platform::FileSystem& files);
    ~PreparedPreviewStore();
    PreparedPreviewStore(const PreparedPreviewStore&) = delete;
    PreparedPreviewStore& operator=(const PreparedPreviewStore&) = delete;

    const std::optional<std::filesystem::path>& root() const noexcept { return root_; }
    const std::optional<std::string>& selectionKey() const noexcept { return selectionKey_; }
    std::int64_t byteLimit() const noexcept { return byteLimit_; }

    // The key of the file's current state: tag, size, path, device, inode,
    // byte size, modification and status-change times from one lstat. None
    // when the path cannot be examined or is not a regular file (a link gives
    // none). Reads file attributes.
    static std::optional<std::string> sourceKey(const std::filesystem::path& url);
    // kDirectory + "/" + the key's SHA-256 in lower-case hex + ".spp".
    static std::string relativePath(std::string_view key);

    // The whole ".spp" file for `key` and `png`.
    static std::string encodeFile(std::string_view key, std::span<const std::uint8_t> png);
    // The payload of `file` when it is a whole, intact file of `key`: size,
    // magic, key digest and payload digest checked; none otherwise.
    static std::optional<std::span<const std::uint8_t>> verifiedPayload(std::string_view key,
                                                                        std::span<const std::uint8_t> file);

    // The stored preview of `key`, upright as it was written; null for a
    // missing, damaged, foreign or oversized file. A hit refreshes the
    // entry's recency. Touches the disk; never throws.
    std::shared_ptr<const Image> image(const std::string& key);
    // Whether an intact preview of `key` is stored: the same file checks as
    // image() (size, magic, both digests, the PNG's header), without decoding
    // its pixels; a hit refreshes the entry's recency too. What a check of
    // prepared work asks. Touches the disk; never throws.
    bool holds(const std::string& key);
    // What holds() finds: the stored preview's size and its file's bytes.
    struct StoredEntry {
        int width = 0;
        int height = 0;
        std::int64_t fileBytes = 0;
    };
    std::optional<StoredEntry> stored(const std::string& key);

    // Writes `image` under `key` after checking its size (both sides above
    // 0, longer side at most 1400) and that its PNG decodes back to the same
    // pixels; replaces an existing file of the key. Touches the disk; never throws.
    WriteResult store(const Image& image, const std::string& key, const Cancelled& cancelled = {});

    // The two halves of store(), for a caller that must know a file's size
    // before it is written: the checked, encoded file of `image` under `key`
    // (result stored: `file` holds it; pixelMismatch or failed otherwise),
    // then its write.
    class Encoded {
    public:
        WriteResult result() const noexcept { return result_; }
        std::int64_t fileBytes() const noexcept { return static_cast<std::int64_t>(file_.size()); }

    private:
        friend class PreparedPreviewStore;
        WriteResult result_ = WriteResult::failed;
        std::string key_;
        std::string file_;
    };
    static Encoded encode(const Image& image, const std::string& key);
    // Writes what encode() made; its result when that was not stored.
    WriteResult write(const Encoded& encoded, const Cancelled& cancelled = {});

    // Removes every cache file (the folder and foreign files stay). True when
    // there was no cache folder or every listed file was removed. Touches the disk.
    bool clear();

    // Entries used at or after `from` are kept by eviction from now on (a
    // preparation run marks its start).
    void protectEntriesUsedSince(WallClock::time_point from);

    // One cache file as listed: its name, bytes and last use.
    struct CacheFile {
        std::string name;
        std::int64_t bytes = 0;
        WallClock::time_point used;
        bool temporary = false;
    };
    // The cache files now on disk (".spp" entries and leftover temporaries);
    // empty when there is no cache folder. Touches the disk.
    std::vector<CacheFile> cacheFiles();

    // Whether the root folder is open or opens now (without creating it).
    bool rootOpens();

    // Entries removed by eviction so far (for tests and benchmarks).
    std::int64_t evictedCount() const;

private:
    struct Parent;
    // A stored file read whole and checked, open for its recency to be refreshed.
    struct Entry {
        UniqueFd file;
        std::vector<std::uint8_t> bytes;
        std::span<const std::uint8_t> payload;  // into bytes
        PngHeader header;
    };
    std::optional<Entry> readEntry(const std::string& key);
    void openRoot(bool create);
    Parent parent(std::string_view relative);
    void validateMutation();

    const std::optional<std::filesystem::path> root_;
    const std::optional<std::string> selectionKey_;
    const std::int64_t byteLimit_;
    const Location location_;
    platform::FileSystem& files_;

    mutable std::mutex lock_;  // guards rootDescriptor_ and the protection mark
    int rootDescriptor_ = -1;
    WallClock::time_point protectedFrom_;
    std::int64_t evicted_ = 0;
    std::mutex mutationLock_;  // serialises store() and clear(); taken before lock_
};

// The store of the current data location, as every caller asks for it: the
// same instance while the location's key is unchanged and its root still
// opens; a new one (over the new root) when the location changed. An outdated
// store keeps working for whoever holds it, but its writes are refused.
// Safe for concurrent use.
class PreparedPreviewStores {
public:
    // `byteLimit` for every store made; `files` must outlive this and every store.
    PreparedPreviewStores(PreparedPreviewStore::Location location, platform::FileSystem& files,
                          std::int64_t byteLimit = PreparedPreviewStore::kDefaultByteLimit);

    std::shared_ptr<PreparedPreviewStore> shared();

private:
    const PreparedPreviewStore::Location location_;
    platform::FileSystem& files_;
    const std::int64_t byteLimit_;
    std::mutex sharedLock_;
    std::optional<std::string> currentRoot_;
    std::shared_ptr<PreparedPreviewStore> currentStore_;
};

}  // namespace selvarin::imaging
