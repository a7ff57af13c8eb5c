/*
 * Keeps preview pictures as PNG files in one cache folder, each named by the hash of its key and
 * carrying digests of the key and of the PNG. Reads go through readEntry(), which checks
 * everything before the pixels are decoded, and then renew the file's modification time. That time
 * is the only record of use, and write() evicts by it when the byte limit is near. Folders are
 * reached from a root descriptor kept open, one component at a time and without following links.
 * mutationLock_ spans a whole write or clear and is taken before lock_, which guards the
 * descriptor, the protection mark and the eviction count only briefly. PreparedPreviewStores hands
 * out one store for as long as the location stays the same.
 */
#include "imaging/PreparedPreviewStore.h"

#include "imaging/PngCodec.h"
#include "platform/Folders.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/SafeProjectPath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <exception>

namespace selvarin::imaging {
namespace {

constexpr char kMagic[4] = {'S', 'P', 'P', '2'};
constexpr const char* kTemporaryPrefix = ".selvarin-record-";
constexpr const char* kEntrySuffix = ".spp";
// zlib's fastest level: the previews are re-made from the photos whenever
// needed, so encoding time matters more than a few percent of size.
constexpr int kPngCompression = 1;
// An interrupted write's temporary file younger than this may still be a write
// under way in another instance; eviction leaves it.
constexpr auto kStaleTemporaryAge = std::chrono::hours(1);
// File times come from the kernel's coarse clock, which lags the wall clock
// by up to a tick: an entry this run wrote or read just after its protection
// mark can carry a time just before it. The mark is taken back by this much,
// so such an entry is never counted among the older ones.
constexpr auto kFileTimeGrain = std::chrono::seconds(1);
// O_NOFOLLOW makes the open fail when the last component is a link, which is why parent() opens a
// path component by component.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool isCancelled(const PreparedPreviewStore::Cancelled& cancelled) { return cancelled && cancelled(); }

platform::Sha256Digest digestOf(const void* data, std::size_t size) {
    platform::Sha256 hash;
    hash.update(data, size);
    return hash.finish();
}

PreparedPreviewStore::WallClock::time_point timeOf(const struct timespec& t) {
    return PreparedPreviewStore::WallClock::time_point(
        std::chrono::duration_cast<PreparedPreviewStore::WallClock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                              std::chrono::nanoseconds(t.tv_nsec)));
}

// 64 lowercase hex digits and the four characters of the suffix, as relativePath() builds them.
// Files with other names are neither counted against the limit nor removed.
bool isEntryName(const std::string& name) {
    if (name.size() != 68 || name.compare(64, 4, kEntrySuffix) != 0) return false;
    return std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isTemporaryName(const std::string& name) {
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    return name.size() > prefix && name.compare(0, prefix, kTemporaryPrefix) == 0 &&
           platform::Uuid::parse(std::string_view(name).substr(prefix)).has_value();
}

// The same pixels, whatever the two images' channel layouts.
bool samePixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    // The decoder picks RGB or RGBA by what the PNG holds, so both sides are brought to RGBA
    // before they are compared.
    if (a.format() != b.format()) return toRgba(a) == toRgba(b);
    const std::size_t row = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.channels());
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), row) != 0) return false;
    return true;
}

std::string lowerExtension(const std::filesystem::path& url) {
    std::string ext = url.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Works on the text alone and resolves no links: "/a/b/../c/" becomes "/a/c". The root "/" keeps
// its slash.
std::string standardized(const std::filesystem::path& url) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(url, ignored);
    std::string text = (absolute.empty() ? url : absolute).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

// A folder descriptor and the last component of a relative path below it.
struct PreparedPreviewStore::Parent {
    UniqueFd folder;
    std::string name;
};

// Entries used since the store was built are protected from eviction until
// protectEntriesUsedSince() moves the mark. A negative limit counts as 0, at which every write is
// refused.
PreparedPreviewStore::PreparedPreviewStore(std::optional<std::filesystem::path> root, std::int64_t byteLimit,
                                           std::optional<std::string> selectionKey, Location location,
                                           platform::FileSystem& files)
    : root_(std::move(root)),
      selectionKey_(std::move(selectionKey)),
      byteLimit_(std::max<std::int64_t>(byteLimit, 0)),
      location_(std::move(location)),
      files_(files),
      protectedFrom_(WallClock::now()) {}

PreparedPreviewStore::~PreparedPreviewStore() {
    if (rootDescriptor_ >= 0) files_.close(rootDescriptor_);
}

// --- Keys and the file format -----------------------------------------------------

std::optional<std::string> PreparedPreviewStore::sourceKey(const std::filesystem::path& url) {
    // lstat does not follow a link, so a link to a photo has no key, and neither has a folder or a
    // missing file.
    struct stat st {};
    if (::lstat(url.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The leading part keeps previews made in different ways apart. Changing it, or any other part
    // of the key, makes the entries already stored unreachable; they stay on disk until they are
    // evicted or cleared.
    std::string key = lowerExtension(url) == "arw" ? "v3-raw-rendered" : "v2";
    key += "|1400|";
    key += standardized(url);
    // Device, inode, size and both times tie the key to this state of the file. An edited or
    // replaced photo therefore gets a new key, and its old preview is simply not found any more.
    key += "|" + std::to_string(static_cast<std::int32_t>(st.st_dev));
    key += "|" + std::to_string(static_cast<std::uint64_t>(st.st_ino));
    key += "|" + std::to_string(static_cast<std::int64_t>(st.st_size));
    key += "|" + std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_sec)) + ":" +
           std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_nsec));
    key += "|" + std::to_string(static_cast<std::int64_t>(st.st_ctim.tv_sec)) + ":" +
           std::to_string(static_cast<std::int64_t>(st.st_ctim.tv_nsec));
    return key;
}

std::string PreparedPreviewStore::relativePath(std::string_view key) {
    return std::string(kDirectory) + "/" + platform::sha256Hex(key) + kEntrySuffix;
}

std::string PreparedPreviewStore::encodeFile(std::string_view key, std::span<const std::uint8_t> png) {
    // The layout is the magic in bytes 0 to 3, the key's digest in 4 to 35, the payload's digest
    // in 36 to 67 and the PNG from 68 on. verifiedPayload() reads at these same offsets, so the
    // two must change together, with a new magic.
    const auto keyDigest = digestOf(key.data(), key.size());
    const auto payloadDigest = digestOf(png.data(), png.size());
    std::string bytes;
    bytes.reserve(kHeaderBytes + png.size());
    bytes.append(kMagic, sizeof kMagic);
    bytes.append(reinterpret_cast<const char*>(keyDigest.data()), keyDigest.size());
    bytes.append(reinterpret_cast<const char*>(payloadDigest.data()), payloadDigest.size());
    bytes.append(reinterpret_cast<const char*>(png.data()), png.size());
    return bytes;
}

// The span returned points into `file` and is valid only as long as those bytes are.
std::optional<std::span<const std::uint8_t>> PreparedPreviewStore::verifiedPayload(
    std::string_view key, std::span<const std::uint8_t> file) {
    // A file of exactly the header's length holds no picture and is refused as well.
    if (file.size() <= kHeaderBytes || file.size() > kMaxFileBytes) return std::nullopt;
    if (std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const auto keyDigest = digestOf(key.data(), key.size());
    // Finds a file that lies under a name its key does not belong to, such as one copied or
    // renamed by hand.
    if (std::memcmp(file.data() + 4, keyDigest.data(), keyDigest.size()) != 0) return std::nullopt;
    const auto payload = file.subspan(kHeaderBytes);
    const auto payloadDigest = digestOf(payload.data(), payload.size());
    if (std::memcmp(file.data() + 36, payloadDigest.data(), payloadDigest.size()) != 0) return std::nullopt;
    return payload;
}

// --- The root and the walk below it -----------------------------------------------

void PreparedPreviewStore::openRoot(bool create) {
    // The caller holds lock_. Once open, the descriptor is kept until the store is destroyed, so
    // later calls return here without looking at the path again; validateMutation() makes that
    // comparison before changes.
    if (rootDescriptor_ >= 0) return;
    if (!root_) throw StorageFailure::disconnected();
    if (create) platform::ensurePrivateFolder(*root_);
    struct stat byPath {};
    if (::lstat(root_->c_str(), &byPath) != 0 || !S_ISDIR(byPath.st_mode)) throw AccessFailure::invalidPath();
    const int fd = files_.open(root_->c_str(), kDirectoryFlags);
    if (fd < 0) throw StorageFailure::disconnected();
    struct stat opened {};
    // The path may have come to name another folder between lstat and open. Only a descriptor with
    // the device and inode seen before is kept.
    if (files_.fstat(fd, &opened) != 0 || opened.st_dev != byPath.st_dev || opened.st_ino != byPath.st_ino) {
        files_.close(fd);
        throw StorageFailure::identity();
    }
    rootDescriptor_ = fd;
}

PreparedPreviewStore::Parent PreparedPreviewStore::parent(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
        throw AccessFailure::invalidPath();
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        // Empty components are dropped, so "a//b" gives the same parts as "a/b".
        if (end > start) parts.emplace_back(relative.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty()) throw AccessFailure::invalidPath();
    Parent result;
    result.name = std::move(parts.back());
    parts.pop_back();
    // Links are refused by the open flags, but ".." is an ordinary folder to openat and would lead
    // out of the root.
    for (const auto& part : parts)
        if (part == "." || part == "..") throw AccessFailure::invalidPath();
    {
        std::lock_guard guard(lock_);
        openRoot(false);
        // The walk goes on with a copy, so lock_ need not be held during it and closing the result
        // leaves the store's own descriptor open.
        const int copy = files_.dup(rootDescriptor_);
        if (copy < 0) throw StorageFailure::disconnected();
        result.folder.reset(copy);
    }
    for (const auto& part : parts) {
        // Each folder is opened relative to the one before it, so renaming a folder higher up
        // cannot divert the walk halfway.
        const int next = files_.openat(result.folder.get(), part.c_str(), kDirectoryFlags);
        if (next < 0) throw AccessFailure::invalidPath();
        result.folder.reset(next);
    }
    return result;
}

// Called with mutationLock_ held, before anything is removed or written. It throws when the
// location has moved on since the store was made, so that a store still held by a caller does not
// write into a place no longer selected.
void PreparedPreviewStore::validateMutation() {
    if (!root_) throw StorageFailure::disconnected();
    const std::filesystem::path current = location_.cacheSupport();
    if (selectionKey_) {
        if (location_.selectionKey() != *selectionKey_ || current != *root_) throw StorageFailure::identity();
    }
    SafeProjectPath::resolve(".cache-check", *root_);
    std::lock_guard guard(lock_);
    // The only call that may create the root folder; reads pass false and leave a missing root
    // missing.
    openRoot(true);
    struct stat opened {};
    struct stat byPath {};
    // The kept descriptor stays usable after its folder has been renamed or deleted. Without this
    // comparison, files would go into a folder the path no longer leads to.
    if (files_.fstat(rootDescriptor_, &opened) != 0 || ::lstat(root_->c_str(), &byPath) != 0 ||
        opened.st_dev != byPath.st_dev || opened.st_ino != byPath.st_ino)
        throw StorageFailure::identity();
}

std::vector<PreparedPreviewStore::CacheFile> PreparedPreviewStore::cacheFiles() {
    std::vector<CacheFile> list;
    Parent folder;
    try {
        // parent() opens all but the last component, so the last name here only makes it open the
        // cache folder itself; no entry of that name has to exist.
        folder = parent(std::string(kDirectory) + "/inventory");
    } catch (const std::exception&) {
        return list;  // no cache folder holds no bytes
    }
    std::vector<std::string> names;
    if (files_.listDirectory(folder.folder.get(), names) != 0) return list;
    for (auto& name : names) {
        // Temporary files are listed too, because their bytes take up room under the limit like
        // those of the entries.
        const bool temporary = isTemporaryName(name);
        if (!temporary && !isEntryName(name)) continue;
        struct stat st {};
        if (files_.fstatat(folder.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The modification time stands for the last use, since markUsed() renews it.
        list.push_back(CacheFile{std::move(name), static_cast<std::int64_t>(st.st_size), timeOf(st.st_mtim), temporary});
    }
    return list;
}

void PreparedPreviewStore::protectEntriesUsedSince(WallClock::time_point from) {
    std::lock_guard guard(lock_);
    protectedFrom_ = from;
}

std::int64_t PreparedPreviewStore::evictedCount() const {
    std::lock_guard guard(lock_);
    return evicted_;
}

bool PreparedPreviewStore::rootOpens() {
    std::lock_guard guard(lock_);
    try {
        openRoot(false);
    } catch (const std::exception&) {
        // A root that does not open (yet) makes the caller build a fresh store.
    }
    return rootDescriptor_ >= 0;
}

// --- Reading ---------------------------------------------------------------------

namespace {

// The refresh of an entry's recency: eviction takes the least recently used
// first. A failure only leaves its place in that order unchanged.
void markUsed(platform::FileSystem& files, int fd) {
    // The first element is the access time, left as it is; the second is the modification time,
    // which cacheFiles() reads as the time of last use.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    (void)files.futimens(fd, times);
}

}  // namespace

// The file stays open in the result so that markUsed() touches the very file that was read, even
// if its name has been given to a newer one meanwhile. Throws when the cache folder cannot be
// opened or the PNG header cannot be read; image() and stored() turn that into nothing stored.
std::optional<PreparedPreviewStore::Entry> PreparedPreviewStore::readEntry(const std::string& key) {
    Parent folder = parent(relativePath(key));
    Entry entry;
    entry.file = UniqueFd(files_.openat(folder.folder.get(), folder.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    folder.folder.reset();
    if (!entry.file.valid()) return std::nullopt;
    struct stat st {};
    if (files_.fstat(entry.file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= static_cast<off_t>(kHeaderBytes) || st.st_size > static_cast<off_t>(kMaxFileBytes))
        return std::nullopt;
    // One byte more than the size just seen. For 1000 bytes the first read can bring 1000 and the
    // next one 0, which ends the loop; a file that has grown fills the 1001st byte and then fails
    // the payload's digest.
    entry.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    while (filled < entry.bytes.size()) {
        const ssize_t got = files_.read(entry.file.get(), entry.bytes.data() + filled, entry.bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // Cut to what was read before the digest is taken, as the spare byte would otherwise count as
    // payload. The span set below points into this buffer, so it must not be resized again.
    entry.bytes.resize(filled);
    const auto payload = verifiedPayload(key, entry.bytes);
    if (!payload || !PngCodec::looksLikePng(payload->data(), payload->size())) return std::nullopt;
    entry.payload = *payload;
    entry.header = PngCodec::readHeader(payload->data(), payload->size());
    if (entry.header.width < 1 || entry.header.height < 1 || std::max(entry.header.width, entry.header.height) > kMaxPixel)
        return std::nullopt;
    return entry;
}

std::shared_ptr<const Image> PreparedPreviewStore::image(const std::string& key) {
    try {
        const auto entry = readEntry(key);
        if (!entry) return nullptr;
        Image decoded = PngCodec::decode(entry->payload.data(), entry->payload.size());
        // The header was what passed the size check in readEntry(), so the decoded picture has to
        // agree with it.
        if (decoded.width() != entry->header.width || decoded.height() != entry->header.height) return nullptr;
        // Only after a full decode, so that an entry whose pixels cannot be read is not kept alive
        // by attempts to read it.
        markUsed(files_, entry->file.get());
        return std::make_shared<const Image>(std::move(decoded));
    } catch (const std::exception&) {
        return nullptr;  // no folder, no file or an undecodable payload: nothing stored for the key
    }
}

bool PreparedPreviewStore::holds(const std::string& key) { return stored(key).has_value(); }

std::optional<PreparedPreviewStore::StoredEntry> PreparedPreviewStore::stored(const std::string& key) {
    try {
        const auto entry = readEntry(key);
        if (!entry) return std::nullopt;
        // The pixels are not decoded here, but asking counts as use: an entry found during a run
        // gets a time after the protection mark, and later writes of that run do not evict it.
        markUsed(files_, entry->file.get());
        // The size of the whole file, header included, which is also how write() counts an entry
        // against the limit.
        return StoredEntry{entry->header.width, entry->header.height, static_cast<std::int64_t>(entry->bytes.size())};
    } catch (const std::exception&) {
        return std::nullopt;  // no folder or no file: nothing stored for the key
    }
}

// --- Writing ---------------------------------------------------------------------

PreparedPreviewStore::Encoded PreparedPreviewStore::encode(const Image& image, const std::string& key) {
    Encoded out;
    out.key_ = key;
    // The same bounds as readEntry() applies, so that nothing is written that could not be read
    // back.
    if (image.width() < 1 || image.height() < 1 || std::max(image.width(), image.height()) > kMaxPixel) return out;
    std::vector<std::uint8_t> png;
    try {
        png = PngCodec::encode(image, kPngCompression);
    } catch (const std::exception&) {
        return out;
    }
    if (png.empty() || png.size() + kHeaderBytes > kMaxFileBytes) return out;
    try {
        // The PNG is decoded again and compared before it may be stored, so a picture that does
        // not survive the round trip is reported as a mismatch.
        const Image back = PngCodec::decode(png.data(), png.size());
        if (!samePixels(image, back)) {
            out.result_ = WriteResult::pixelMismatch;
            return out;
        }
    } catch (const std::exception&) {
        out.result_ = WriteResult::pixelMismatch;
        return out;
    }
    out.file_ = encodeFile(key, png);
    out.result_ = WriteResult::stored;
    return out;
}

PreparedPreviewStore::WriteResult PreparedPreviewStore::store(const Image& image, const std::string& key,
                                                              const Cancelled& cancelled) {
    if (isCancelled(cancelled)) return WriteResult::cancelled;
    if (!root_) return WriteResult::failed;
    // Encoding happens before write() takes mutationLock_, so several threads can do the slow part
    // at once and wait only for the file work.
    return write(encode(image, key), cancelled);
}

PreparedPreviewStore::WriteResult PreparedPreviewStore::write(const Encoded& encoded, const Cancelled& cancelled) {
    if (isCancelled(cancelled)) return WriteResult::cancelled;
    if (!root_) return WriteResult::failed;
    // An encoding that failed or did not match carries its own result, which is passed on before
    // any lock is taken or the disk is touched.
    if (encoded.result_ != WriteResult::stored) return encoded.result_;
    const std::string& key = encoded.key_;
    const std::string& bytes = encoded.file_;
    const auto size = static_cast<std::int64_t>(bytes.size());

    // Held from the listing to the finished file. Otherwise two writes could count the same free
    // room and together pass the limit.
    std::lock_guard mutation(mutationLock_);
    // Asked again, as waiting for the lock may have taken as long as another whole write.
    if (isCancelled(cancelled)) return WriteResult::cancelled;
    try {
        validateMutation();
    } catch (const std::exception&) {
        return WriteResult::failed;
    }

    const std::string relative = relativePath(key);
    const std::string name = relative.substr(relative.rfind('/') + 1);
    std::vector<CacheFile> listed = cacheFiles();
    std::int64_t total = 0;
    std::int64_t existing = 0;
    for (const auto& file : listed) {
        total += file.bytes;
        // Bytes of an older file under the same name are taken off the total below, because the
        // new file replaces it.
        if (file.name == name) existing = file.bytes;
    }
    // Must come first: from here on byteLimit_ - size is not negative, and no entry is evicted for
    // a file that could never fit.
    if (size > byteLimit_) return WriteResult::capacityExceeded;
    if (byteLimit_ - size < total - existing) {
        // Near the limit: the least recently used entries give way, down to a
        // sixteenth below it so that the next writes do not evict one by one.
        WallClock::time_point protectedFrom;
        {
            std::lock_guard guard(lock_);
            protectedFrom = protectedFrom_ - kFileTimeGrain;
        }
        const auto staleBefore = WallClock::now() - kStaleTemporaryAge;
        // Entries go by the protection mark and temporaries by their age. The file about to be
        // replaced is left out, since its bytes are already taken off the total.
        std::vector<CacheFile> evictable;
        std::int64_t evictableBytes = 0;
        for (const auto& file : listed)
            if (file.name != name && file.used < (file.temporary ? staleBefore : protectedFrom)) {
                evictableBytes += file.bytes;
                evictable.push_back(file);
            }
        // Decided before anything is deleted, so a write that cannot fit costs no stored previews.
        if (total - existing - evictableBytes > byteLimit_ - size) return WriteResult::capacityExceeded;
        std::sort(evictable.begin(), evictable.end(),
                  [](const CacheFile& a, const CacheFile& b) { return a.used < b.used; });
        // With a limit of 1000, a new file of 100 and 950 held, 900 is exceeded and eviction runs
        // until at most 1000 - 100 - 62 = 838 is left. After the write 938 is in use, with 62 free
        // for the next ones.
        const std::int64_t target = std::max<std::int64_t>(0, byteLimit_ - size - byteLimit_ / 16);
        try {
            Parent folder = parent(std::string(kDirectory) + "/inventory");
            for (const auto& file : evictable) {
                if (total - existing <= target) break;
                struct stat st {};
                // Looked at again, as the name may have changed hands since the listing; only a
                // regular file is removed.
                if (files_.fstatat(folder.folder.get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISREG(st.st_mode))
                    continue;
                // A file that cannot be removed stays in the total, and the next older one is
                // tried in its stead.
                if (files_.unlinkat(folder.folder.get(), file.name.c_str(), 0) != 0) continue;
                total -= file.bytes;
                std::lock_guard guard(lock_);
                ++evicted_;
            }
        } catch (const std::exception&) {
            return WriteResult::failed;
        }
        if (byteLimit_ - size < total - existing) return WriteResult::failed;  // the eviction could not free enough
    }
    // The last point at which a write can be cancelled. Entries evicted above stay gone, which
    // costs only making them again.
    if (isCancelled(cancelled)) return WriteResult::cancelled;

    // Something foreign in the entry's place (a link, a folder) is taken away,
    // never followed, so that the entry can be written.
    try {
        // Throws while the cache folder does not exist, which is expected on a first write. A
        // folder in the entry's place is removed only when it is empty, as unlinkat requires.
        Parent place = parent(relative);
        struct stat st {};
        if (files_.fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode))
            files_.unlinkat(place.folder.get(), place.name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
    } catch (const std::exception&) {
        // No cache folder yet: nothing stands in the way.
    }

    try {
        // A path of one component has no folder to walk, so this yields a copy of the root
        // descriptor. `relative` starts at the root, not at the cache folder.
        Parent rootCopy = parent(".cache-check");
        AtomicRecordWriter::write(files_, bytes, relative, rootCopy.folder.get(), false);
    } catch (const std::exception&) {
        return WriteResult::failed;
    }
    return WriteResult::stored;
}

// Removes entries and temporaries of any age, but not files with other names or the folder itself.
// It stops at the first file that cannot be removed, and those already removed stay removed. The
// eviction count does not change.
bool PreparedPreviewStore::clear() {
    std::lock_guard mutation(mutationLock_);
    if (!root_) return false;
    struct stat st {};
    // Comes before validateMutation(), which would create a missing root only to find it empty.
    if (::lstat((*root_ / kDirectory).c_str(), &st) != 0) return errno == ENOENT;  // nothing to clear
    try {
        validateMutation();
        Parent folder = parent(std::string(kDirectory) + "/inventory");
        for (const auto& file : cacheFiles()) {
            struct stat entry {};
            if (files_.fstatat(folder.folder.get(), file.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(entry.st_mode))
                return false;
            if (files_.unlinkat(folder.folder.get(), file.name.c_str(), 0) != 0) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// --- The store of the current location ---------------------------------------------

PreparedPreviewStores::PreparedPreviewStores(PreparedPreviewStore::Location location, platform::FileSystem& files,
                                             std::int64_t byteLimit)
    : location_(std::move(location)), files_(files), byteLimit_(byteLimit) {}

std::shared_ptr<PreparedPreviewStore> PreparedPreviewStores::shared() {
    // Without a key the test below always fails, so no store is reused while the location cannot
    // be named.
    std::optional<std::string> key;
    try {
        if (location_.selectionKey) key = location_.selectionKey();
    } catch (const std::exception&) {
        // The location cannot be named: a fresh store at every call, until it can.
    }
    std::lock_guard guard(sharedLock_);
    // rootOpens() takes the store's lock_ while sharedLock_ is held, so code holding a store's
    // lock_ must not call shared(). A store whose root did not open is replaced on the next call,
    // by when the folder may exist.
    if (key && currentStore_ && currentRoot_ == key && currentStore_->rootOpens()) return currentStore_;
    std::optional<std::filesystem::path> root;
    try {
        if (location_.cacheSupport) root = location_.cacheSupport();
    } catch (const std::exception&) {
        // No cache root: the store finds and writes nothing.
    }
    // Callers still holding the previous store keep it alive through their pointer; its writes are
    // then refused by validateMutation() once the selection differs.
    currentStore_ = std::make_shared<PreparedPreviewStore>(root, byteLimit_, key, location_, files_);
    currentRoot_ = key;
    return currentStore_;
}

}  // namespace selvarin::imaging
