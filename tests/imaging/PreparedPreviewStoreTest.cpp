/*
 * Tests an on-disk cache of prepared preview pictures against a real temporary folder. The fixture
 * builds stores over one root, and its location callbacks read fixture members, so a test can move
 * the data location under a live store. Tests store generated pictures, then read entries back
 * through a store or straight from disk, at times through a second store so that the answer must
 * come from the file. Use times are file modification times, which the eviction tests set by hand
 * to fix the order. Capacity limits are multiples of the encoded size of a sample picture, so
 * those tests are exact to the byte.
 */
#include "imaging/PreparedPreviewStore.h"

#include "imaging/PngCodec.h"
#include "platform/Sha256.h"
#include "platform/Uuid.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/HeapPeak.h"
#include "support/HostileImages.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>

namespace selvarin::imaging {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using WriteResult = PreparedPreviewStore::WriteResult;

// A picture whose every pixel depends on its place and `seed`, so that two
// pictures and two places differ.
Image picture(int width, int height, int seed = 1) {
    Image image(width, height, PixelFormat::rgb8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + 3 * x;
            // The cast wraps sums past 255: at seed 1, x = 40 gives 281, stored as 25. Pixel (0,
            // 0) is (1, 3, 11) for seed 1 and (2, 6, 22) for seed 2, so pictures of different
            // seeds compare unequal.
            p[0] = static_cast<std::uint8_t>(x * 7 + seed);
            p[1] = static_cast<std::uint8_t>(y * 5 + seed * 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) + seed * 11);
        }
    return image;
}

// Backdates an entry by setting access and modification time alike. A failed ASSERT here returns
// from this helper only; the calling test is marked failed but runs on.
void setUsed(const std::filesystem::path& file, std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    // utimensat wants whole seconds plus a nanosecond part from 0 to 999999999. The cast truncates
    // toward zero, so the remainder is in that range for times after 1970 but would be negative
    // for earlier ones.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const struct timespec times[2] = {
        {seconds.count(), static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())},
        {seconds.count(), static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())}};
    // AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target, which matches the lstat in
    // usedAt().
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Reads the modification time, the one the store moves forward on a use; the access time would
// also change through plain reads on some mounts.
std::chrono::system_clock::time_point usedAt(const std::filesystem::path& file) {
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// A cache root in a temporary folder, its location fixed unless a test moves it.
class PreparedPreviews : public ::testing::Test {
protected:
    // The store is built for the value `selection` has now, while location() reports the value at
    // the time of asking. Changing the member afterwards therefore makes an existing store
    // outdated, which the data location tests rely on.
    std::shared_ptr<PreparedPreviewStore> make(std::int64_t limit = PreparedPreviewStore::kDefaultByteLimit) {
        return std::make_shared<PreparedPreviewStore>(root, limit, selection, location(), files);
    }
    // Both callbacks capture the fixture, so a store must not ask for its location after the test
    // object is gone. They read `currentRoot`, not `root`, so a test can move the reported place
    // while entry() and folder() stay put.
    PreparedPreviewStore::Location location() {
        return {[this] { return currentRoot; }, [this] { return selection; }};
    }
    std::filesystem::path entry(const std::string& key) const { return root / PreparedPreviewStore::relativePath(key); }
    std::filesystem::path folder() const { return root / PreparedPreviewStore::kDirectory; }
    // The size of the file a picture makes under a key.
    static std::int64_t fileSize(const Image& image, const std::string& key) {
        // The header holds a digest of the key, not the key itself, so the size does not depend on
        // the key's length: 68 bytes plus the PNG. One result thus serves for the same picture
        // under any key. The encoder argument must match what the store uses, or the exact limits
        // below would be off.
        return static_cast<std::int64_t>(PreparedPreviewStore::encodeFile(key, PngCodec::encode(image, 1)).size());
    }

    // Declaration order matters: `root` is built from `temp` and `currentRoot` from `root`. Being
    // first, `temp` is also destroyed last, after the members that refer to its folder.
    TempFolder temp;
    std::filesystem::path root = temp.path() / "cache";
    std::filesystem::path currentRoot = root;
    std::string selection = "legacy";
    testing::FaultInjectingFileSystem files{platform::realFileSystem()};
};

// --- Keys and the file format ----------------------------------------------------------

TEST_F(PreparedPreviews, aStoredPreviewReadsBackPixelForPixelFromAFileInTheDocumentedLayout) {
    const auto store = make();
    const Image image = picture(300, 200);
    const std::string key = "v2|1400|/photos/a.jpg|1|2|3|4:5|6:7";
    ASSERT_EQ(store->store(image, key), WriteResult::stored);

    const std::filesystem::path file = entry(key);
    EXPECT_EQ(file.parent_path(), folder());
    EXPECT_EQ(file.filename().string(), platform::sha256Hex(key) + ".spp");
    const std::string bytes = readFile(file);
    // Guards the fixed offsets used below, since substr(68) throws when the file is shorter than
    // that.
    ASSERT_GT(bytes.size(), PreparedPreviewStore::kHeaderBytes);
    EXPECT_EQ(bytes.substr(0, 4), "SPP2");
    // The header is 4 bytes of magic, 32 of key digest and 32 of payload digest, so the PNG starts
    // at 4 + 32 + 32 = 68.
    const std::string payload = bytes.substr(68);
    platform::Sha256 keyHash;
    keyHash.update(key);
    const auto keyDigest = keyHash.finish();
    platform::Sha256 payloadHash;
    payloadHash.update(payload);
    const auto payloadDigest = payloadHash.finish();
    // Both digests are computed here independently of encodeFile(), so a change of layout or of
    // hashed content shows up even if writer and reader change together.
    EXPECT_EQ(std::memcmp(bytes.data() + 4, keyDigest.data(), 32), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 36, payloadDigest.data(), 32), 0);
    const auto* png = reinterpret_cast<const std::uint8_t*>(payload.data());
    ASSERT_TRUE(PngCodec::looksLikePng(png, payload.size()));
    EXPECT_EQ(PngCodec::decode(png, payload.size()), image);
    EXPECT_EQ(testing::modeOf(file), 0600u);
    EXPECT_EQ(testing::modeOf(folder()), 0700u);

    const auto back = make()->image(key);  // a fresh store over the same folder
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, image);
    // The longer key hashes to another file name, so this is a plain miss.
    EXPECT_FALSE(store->image(key + "x"));
}

TEST_F(PreparedPreviews, theSourceKeyNamesTheFilesStateAndItsKindAndNothingButRegularFiles) {
    const auto photos = temp.path() / "photos";
    writeFile(photos / "A.ARW", "raw");
    writeFile(photos / "b.arw", "raw");
    writeFile(photos / "c.JPG", "jpeg");
    writeFile(photos / "d.tif", "tiff");
    std::filesystem::create_symlink(photos / "c.JPG", photos / "link.jpg");
    std::filesystem::create_directories(photos / "folder.jpg");

    // Cuts the key at its first '|', leaving the tag for the kind of file; "none" stands for a
    // file that gets no key at all.
    const auto tag = [](const std::filesystem::path& file) {
        const auto key = PreparedPreviewStore::sourceKey(file);
        return key ? key->substr(0, key->find('|')) : std::string("none");
    };
    // Upper and lower case extensions must give the same tag, hence one ARW file of each spelling.
    EXPECT_EQ(tag(photos / "A.ARW"), "v3-raw-rendered");
    EXPECT_EQ(tag(photos / "b.arw"), "v3-raw-rendered");
    EXPECT_EQ(tag(photos / "c.JPG"), "v2");
    EXPECT_EQ(tag(photos / "d.tif"), "v2");
    // The link points to a regular file that does get a key, so the refusal is about the link
    // itself.
    EXPECT_EQ(tag(photos / "link.jpg"), "none");
    EXPECT_EQ(tag(photos / "folder.jpg"), "none");
    EXPECT_EQ(tag(photos / "missing.jpg"), "none");

    const auto key = *PreparedPreviewStore::sourceKey(photos / "c.JPG");
    // rfind with position 0 matches only at the start, so this is a prefix test: tag, longest
    // edge, then path.
    EXPECT_EQ(key.rfind("v2|1400|" + (photos / "c.JPG").string() + "|", 0), 0u) << key;
    struct stat st {};
    ::lstat((photos / "c.JPG").c_str(), &st);
    // The inode is followed directly by the size; "jpeg" is 4 bytes long, hence the 4.
    EXPECT_NE(key.find("|" + std::to_string(st.st_ino) + "|4|"), std::string::npos) << key;
    setUsed(photos / "c.JPG", std::chrono::system_clock::now() - 10h);  // touched: a new state
    EXPECT_NE(*PreparedPreviewStore::sourceKey(photos / "c.JPG"), key);
}

// --- Damaged files: refused, kept until replaced, and replaced by the next write --------

struct Damage {
    // Also becomes the test's name suffix, so it must be unique in the list and hold nothing but
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
    // would show the raw bytes of the struct.
    friend void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }
    // Rewrites the stored file (`bytes`) of `key`; `other` is an intact file of another key.
    std::function<std::string(const std::string& bytes, const std::string& key, const std::string& other)> damage;
};

// Joins the store fixture with the parameter, so each form of damage runs in its own temporary
// folder.
class DamagedFile : public PreparedPreviews, public ::testing::WithParamInterface<Damage> {};

// Wraps arbitrary bytes in a header whose digests are right for them. The forms built with it get
// past the digest checks, so the refusal has to come from a later or separate check.
std::string withDigests(const std::string& key, const std::string& payload) {
    return PreparedPreviewStore::encodeFile(
        key, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

TEST_P(DamagedFile, isRefusedLeftInPlaceAndRebuiltByTheNextWrite) {
    const auto store = make();
    const Image image = picture(120, 80);
    const std::string key = "v2|1400|/p/a.jpg|1|1|1|1:0|1:0";
    // Differs from `key` in path and inode, and its picture has another seed, so swapping in its
    // file brings a wrong key digest and wrong pixels.
    const std::string otherKey = "v2|1400|/p/b.jpg|1|2|1|1:0|1:0";
    ASSERT_EQ(store->store(image, key), WriteResult::stored);
    ASSERT_EQ(store->store(picture(120, 80, 2), otherKey), WriteResult::stored);
    const std::string damaged = GetParam().damage(readFile(entry(key)), key, readFile(entry(otherKey)));
    writeFile(entry(key), damaged);

    // Asked twice on purpose: the first store has just written this entry and could answer from
    // memory of that write, while the fresh one knows nothing but the file.
    EXPECT_FALSE(store->image(key));
    EXPECT_FALSE(make()->image(key));
    EXPECT_FALSE(store->holds(key));  // the check of prepared work refuses it alike
    EXPECT_EQ(readFile(entry(key)), damaged);  // a read never deletes or repairs

    // The damaged file must not stand in the way: a store() that skipped writing because a file of
    // that name exists would leave the entry unreadable.
    ASSERT_EQ(store->store(image, key), WriteResult::stored);
    const auto rebuilt = store->image(key);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(*rebuilt, image);
}

// Each form takes the intact bytes, the key and another entry's bytes, and ignores what it does
// not need. The last argument turns the form's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Forms, DamagedFile,
    ::testing::Values(
        Damage{"truncatedToTheHeader", [](const std::string& b, auto&, auto&) { return b.substr(0, 68); }},
        Damage{"truncatedInThePayload", [](const std::string& b, auto&, auto&) { return b.substr(0, b.size() / 2); }},
        Damage{"empty", [](auto&, auto&, auto&) { return std::string(); }},
        Damage{"wrongMagic", [](std::string b, auto&, auto&) { return b.replace(0, 4, "SPP1"); }},
        Damage{"payloadDigestWrong",
               [](std::string b, auto&, auto&) {
                   // Twenty bytes from the end lies in the payload, so the payload no longer
                   // matches the digest in the header, while magic and key digest stay right.
                   b[b.size() - 20] ^= 0x5a;
                   return b;
               }},
        Damage{"keyDigestWrong",
               [](std::string b, auto&, auto&) {
                   // Byte 10 falls within the key digest, bytes 4 to 35. The payload and its
                   // digest stay intact, so nothing but the key check can refuse this file.
                   b[10] ^= 0x01;
                   return b;
               }},
        Damage{"anotherSourcesFile", [](auto&, auto&, const std::string& other) { return other; }},
        Damage{"oversized",
               [](const std::string&, const std::string& key, auto&) {
                   // The 68 header bytes bring the file to kMaxFileBytes - 67 + 68 = kMaxFileBytes
                   // + 1, one byte over the limit.
                   return withDigests(key, std::string(PreparedPreviewStore::kMaxFileBytes - 67, 'x'));
               }},
        Damage{"payloadNotPng",
               [](const std::string&, const std::string& key, auto&) { return withDigests(key, "GIF89a not a png"); }},
        Damage{"pngLongerThan1400",
               [](const std::string&, const std::string& key, auto&) {
                   // A valid PNG one pixel wider than allowed: with digests and format right, the
                   // dimension check alone is left to refuse it.
                   const auto png = PngCodec::encode(Image(1401, 2, PixelFormat::rgb8), 1);
                   return PreparedPreviewStore::encodeFile(key, png);
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The check of prepared work reads the file's checks only: an entry whose
// digests and PNG header are right holds even when its pixel data would not
// decode (only the display's read, which decodes, refuses that one), and a
// check counts as a use of the entry.
TEST_F(PreparedPreviews, aCheckOfPreparedWorkDecodesNoPixelsAndCountsAsAUse) {
    const auto store = make();
    const std::string key = "v2|1400|/p/a.jpg|1|1|1|1:0|1:0";
    // The loop below starts halfway, past the signature and image header, and stops 16 bytes
    // before the end, which spares the 12-byte closing chunk. The file still looks like a PNG from
    // both ends, but its compressed data is broken.
    std::vector<std::uint8_t> png = PngCodec::encode(picture(120, 80), 1);
    // The image data past the header, scrambled: the digests are made over it afresh.
    for (std::size_t i = png.size() / 2; i < png.size() - 16; ++i) png[i] = static_cast<std::uint8_t>(png[i] ^ 0xa5);
    const std::string file = PreparedPreviewStore::encodeFile(key, png);
    writeFile(entry(key), file);
    // Backdated by two days so that the new use time is clearly later, even on a file system with
    // coarse timestamps.
    setUsed(entry(key), std::chrono::system_clock::now() - 48h);
    const auto before = usedAt(entry(key));
    EXPECT_TRUE(store->holds(key));
    EXPECT_GT(usedAt(entry(key)), before);
    // Same file, opposite answer: image() has to decode the pixels and fails on the scrambled
    // data.
    EXPECT_FALSE(store->image(key));
    EXPECT_FALSE(store->holds(key + "x"));
}

// A stored file with every digest right whose PNG declares an eXIf chunk of a
// gigabyte is refused before libpng allocates that chunk.
TEST_F(PreparedPreviews, aPngChunkLongerThanTheFileIsRefusedBeforeItIsAllocated) {
    const auto store = make();
    const std::string key = "v2|1400|/p/a.jpg|1|1|1|1:0|1:0";
    ASSERT_EQ(store->store(picture(16, 16), key), WriteResult::stored);
    writeFile(entry(key), PreparedPreviewStore::encodeFile(key, fixtures::pngWithOversizedExif(1u << 30)));
    std::shared_ptr<const Image> found;
    // Records the largest amount of heap held during the read, because a refusal after a gigabyte
    // allocation would return the same empty result.
    const std::size_t peak = testing::HeapPeak::of([&] { found = store->image(key); });
    EXPECT_FALSE(found);
    // The bound is 16 MiB, a 64th of the declared gigabyte, so ordinary buffers pass and
    // allocating the chunk cannot. It is checked only where the heap can be measured.
    if (testing::HeapPeak::available()) EXPECT_LT(peak, std::size_t{16} << 20) << peak / (1 << 20) << " MB held";
}

TEST_F(PreparedPreviews, aLinkOrAFolderInPlaceOfAnEntryIsNeverFollowedAndTheWriteReplacesTheLink) {
    const auto store = make();
    const std::string key = "v2|1400|/p/a.jpg|1|1|1|1:0|1:0";
    const std::string other = "v2|1400|/p/b.jpg|1|1|1|1:0|1:0";
    ASSERT_EQ(store->store(picture(40, 30), other), WriteResult::stored);
    // The link sits exactly where the entry of `key` belongs and leads to a valid entry of another
    // key.
    std::filesystem::create_symlink(entry(other), entry(key));
    EXPECT_FALSE(store->image(key));
    // Seed 3 makes the new picture differ from the target's. A write that went through the link
    // would change `other`, and the comparisons below would show it.
    ASSERT_EQ(store->store(picture(40, 30, 3), key), WriteResult::stored);
    EXPECT_FALSE(std::filesystem::is_symlink(entry(key)));
    EXPECT_EQ(*store->image(other), picture(40, 30));  // the link's target is untouched
    EXPECT_EQ(*store->image(key), picture(40, 30, 3));
}

// --- What is written ----------------------------------------------------------------------

TEST_F(PreparedPreviews, picturesOutsideTheDisplaySizeOrEmptyAreRefusedBeforeAnythingIsWritten) {
    const auto store = make();
    // 1401 is one past the limit of 1400, tried on each side in turn since the limit holds for
    // both width and height.
    EXPECT_EQ(store->store(Image(1401, 10, PixelFormat::rgb8), "k"), WriteResult::failed);
    EXPECT_EQ(store->store(Image(10, 1401, PixelFormat::rgb8), "k"), WriteResult::failed);
    EXPECT_EQ(store->store(Image(), "k"), WriteResult::failed);
    // Even the root folder is absent, so the size check must come before any folder is created.
    EXPECT_FALSE(std::filesystem::exists(root));
    // The limit is inclusive: exactly 1400 is stored, and a picture with an alpha channel is
    // accepted too.
    EXPECT_EQ(store->store(Image(1400, 2, PixelFormat::rgba8), "k"), WriteResult::stored);
}

TEST_F(PreparedPreviews, cancellationIsHonouredBeforeEncodingAndJustBeforeTheWrite) {
    const auto store = make();
    // Cancelled from the first look, so the call ends before any encoding.
    EXPECT_EQ(store->store(picture(20, 20), "k", [] { return true; }), WriteResult::cancelled);
    int asked = 0;
    // The third look is the one just before the file is written.
    EXPECT_EQ(store->store(picture(20, 20), "k", [&] { return ++asked >= 3; }), WriteResult::cancelled);
    // Looks one and two return false and the third returns true. The exact count pins the number
    // of looks: another one added to store() would move the third away from the write.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(store->cacheFiles().empty());
}

TEST_F(PreparedPreviews, withoutARootNothingIsFoundOrWritten) {
    // Neither root nor selection is known, and the location holds empty functions. Calling an
    // empty std::function throws, so the store has to give up before it asks for its location.
    PreparedPreviewStore store(std::nullopt, PreparedPreviewStore::kDefaultByteLimit, std::nullopt, {}, files);
    EXPECT_EQ(store.store(picture(10, 10), "k"), WriteResult::failed);
    EXPECT_FALSE(store.image("k"));
    // With no root clear() reports failure, unlike a known root whose cache folder does not exist
    // yet, where there is simply nothing to remove.
    EXPECT_FALSE(store.clear());
}

TEST_F(PreparedPreviews, aFailedWriteLeavesThePreviousFileWhole) {
    const auto store = make();
    ASSERT_EQ(store->store(picture(50, 50), "k"), WriteResult::stored);
    const std::string before = readFile(entry("k"));
    // The first renameat fails with EIO, the step that would put the new file in place of the old
    // one. The new bytes must therefore have gone to another name until then.
    files.failCallOf(testing::FileCall::renameat, 1, EIO);
    EXPECT_EQ(store->store(picture(50, 50, 9), "k"), WriteResult::failed);
    files.reset();
    EXPECT_EQ(readFile(entry("k")), before);
    EXPECT_EQ(*store->image("k"), picture(50, 50));
}

// --- The limit: least recently used entries give way, the run's own never ---------------

TEST_F(PreparedPreviews, anExactFitIsWrittenAndOneByteMoreEvictsNothingWhileEveryEntryIsProtected) {
    const Image image = picture(64, 64);
    const std::int64_t one = fileSize(image, "a");
    {
        // Room for exactly two files: the second store() brings the total to the limit, which
        // still fits.
        const auto store = make(2 * one);
        ASSERT_EQ(store->store(image, "a"), WriteResult::stored);
        EXPECT_EQ(store->store(image, "b"), WriteResult::stored);  // total = limit
        // The file being replaced must not count next to its successor; otherwise the total would
        // be taken as three files against a limit of two, and the write refused.
        EXPECT_EQ(store->store(image, "b"), WriteResult::stored);  // rewriting the same key at the limit
    }
    // Clears the entries of the first store, which would not be the next store's own and could be
    // evicted to make room.
    std::filesystem::remove_all(root);
    // With files of 1000 bytes the limit is 1999 and the two files need 2000. "a" was written by
    // this same store and is protected, so "b" is refused and nothing is evicted.
    const auto store = make(2 * one - 1);
    ASSERT_EQ(store->store(image, "a"), WriteResult::stored);
    EXPECT_EQ(store->store(image, "b"), WriteResult::capacityExceeded);
    EXPECT_TRUE(store->image("a"));
    EXPECT_FALSE(std::filesystem::exists(entry("b")));
    EXPECT_EQ(store->evictedCount(), 0);
    EXPECT_EQ(make(one - 1)->store(image, "c"), WriteResult::capacityExceeded);  // larger than the limit itself
}

TEST_F(PreparedPreviews, nearTheLimitTheLeastRecentlyUsedEntriesGiveWayAndAReadCountsAsAUse) {
    const Image image = picture(64, 64);
    const std::int64_t one = fileSize(image, "k0");
    const auto now = std::chrono::system_clock::now();
    {
        // A separate store does the filling, because entries it writes are protected only from its
        // own evictions.
        const auto filling = make(4 * one);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(filling->store(image, "k" + std::to_string(i)), WriteResult::stored);
    }
    // Gives k0 to k3 use times 10, 9, 8 and 7 hours back, so k0 would be the first to go.
    for (int i = 0; i < 4; ++i) setUsed(entry("k" + std::to_string(i)), now - std::chrono::hours(10 - i));

    const auto store = make(4 * one);  // a later session: the old entries are not its own
    const auto beforeRead = usedAt(entry("k0"));
    // The read moves k0 to the newest place, leaving the order k1, k2, k3, k0.
    ASSERT_TRUE(store->image("k0"));   // the oldest is used again
    EXPECT_GT(usedAt(entry("k0")), beforeRead);

    // With 1000-byte files the limit is 4000 and the mark a sixteenth below it 3750. The new file
    // makes 5000; dropping k1 gives 4000, still above the mark, and dropping k2 gives 3000.
    ASSERT_EQ(store->store(image, "new"), WriteResult::stored);
    // One sixteenth below the limit: one entry had to go for the new one, a second for the headroom.
    EXPECT_EQ(store->evictedCount(), 2);
    EXPECT_TRUE(store->image("k0"));
    EXPECT_FALSE(std::filesystem::exists(entry("k1")));
    EXPECT_FALSE(std::filesystem::exists(entry("k2")));
    EXPECT_TRUE(store->image("k3"));
    EXPECT_TRUE(store->image("new"));
}

TEST_F(PreparedPreviews, entriesUsedSinceTheProtectionMarkAreNeverEvicted) {
    const Image image = picture(64, 64);
    const std::int64_t one = fileSize(image, "k0");
    const auto now = std::chrono::system_clock::now();
    {
        // Three entries fill the limit of three exactly, so the next store() has to evict.
        const auto filling = make(3 * one);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(filling->store(image, "k" + std::to_string(i)), WriteResult::stored);
    }
    setUsed(entry("k0"), now - 5h);
    setUsed(entry("k1"), now - 4h);
    setUsed(entry("k2"), now - 1h);
    const auto store = make(3 * one);
    store->protectEntriesUsedSince(now - 2h);  // a run started two hours ago and used k2
    // Four files against a limit of three: k0 goes, then k1 for the headroom, which leaves k2 and
    // "a". k2 was used an hour ago, after the mark, so it is out of reach.
    ASSERT_EQ(store->store(image, "a"), WriteResult::stored);
    EXPECT_FALSE(std::filesystem::exists(entry("k0")));
    EXPECT_FALSE(std::filesystem::exists(entry("k1")));
    ASSERT_EQ(store->store(image, "b"), WriteResult::stored);  // room left by the headroom eviction
    // k2, "a" and "b" now fill the limit. One is protected by the mark and two by being written in
    // this session, so no room can be made.
    EXPECT_EQ(store->store(image, "c"), WriteResult::capacityExceeded);  // only the run's own are left
    EXPECT_TRUE(store->image("k2"));
    EXPECT_TRUE(store->image("a"));
    EXPECT_TRUE(store->image("b"));
}

TEST_F(PreparedPreviews, leftoverTemporariesCountTowardTheLimitAndOnlyStaleOnesAreEvicted) {
    const Image image = picture(64, 64);
    const std::int64_t one = fileSize(image, "k");
    std::filesystem::create_directories(folder());
    // The name has the form the store accepts for its temporaries: a fixed prefix followed by a
    // valid UUID.
    const auto fresh = folder() / (".selvarin-record-" + platform::Uuid::random().text());
    const auto stale = folder() / (".selvarin-record-" + platform::Uuid::random().text());
    writeFile(fresh, std::string(static_cast<std::size_t>(one), 't'));
    writeFile(stale, std::string(static_cast<std::size_t>(one), 't'));
    // Five times the file size, yet its name has upper-case hex digits and is not one the store
    // gives an entry. If it were counted, the limit of two files could never be met and the first
    // store() below would fail.
    const auto leftover = folder() / (std::string(64, 'A') + ".spp");
    writeFile(leftover, std::string(static_cast<std::size_t>(5 * one), 'u'));
    setUsed(stale, std::chrono::system_clock::now() - 3h);
    setUsed(leftover, std::chrono::system_clock::now() - 3h);

    // The two temporaries already fill this limit. Evicting the stale one leaves the fresh one and
    // "k", exactly two files; that is above the headroom mark, yet the write succeeds because the
    // limit itself is kept.
    const auto store = make(2 * one);
    ASSERT_EQ(store->store(image, "k"), WriteResult::stored);  // the stale temporary made room
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    // A third file does not fit: the fresh temporary is too young to evict and "k" is this store's
    // own.
    EXPECT_EQ(store->store(image, "l"), WriteResult::capacityExceeded);
}

// --- Clearing -----------------------------------------------------------------------------

TEST_F(PreparedPreviews, clearRemovesOnlyTheCacheFilesAndKeepsTheFolder) {
    const auto store = make();
    EXPECT_TRUE(store->clear());  // no cache folder yet
    ASSERT_EQ(store->store(picture(30, 30), "a"), WriteResult::stored);
    ASSERT_EQ(store->store(picture(30, 30), "b"), WriteResult::stored);
    // Only the first of these four names is the store's own. The others fail on letter case, on
    // the extension and on the UUID, so each tests another part of the name check.
    const auto temporary = folder() / (".selvarin-record-" + platform::Uuid::random().text());
    const auto upper = folder() / (std::string(64, 'A') + ".spp");
    const auto foreign = folder() / "notes.txt";
    const auto badUuid = folder() / ".selvarin-record-not-a-uuid";
    for (const auto& file : std::vector<std::filesystem::path>{temporary, upper, foreign, badUuid}) writeFile(file, "x");
    // The three are the entries "a" and "b" and the well-formed temporary.
    EXPECT_EQ(store->cacheFiles().size(), 3u);

    EXPECT_TRUE(store->clear());
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    EXPECT_FALSE(std::filesystem::exists(entry("a")));
    EXPECT_FALSE(std::filesystem::exists(entry("b")));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    for (const auto& file : std::vector<std::filesystem::path>{upper, foreign, badUuid}) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(store->cacheFiles().empty());
}

// --- The data location ------------------------------------------------------------------

TEST_F(PreparedPreviews, aStoreOfAnOutdatedLocationOrAReplacedRootWritesNothing) {
    const auto store = make();
    ASSERT_EQ(store->store(picture(20, 20), "a"), WriteResult::stored);
    // The live location now disagrees with the selection the store was made for, although the root
    // path is unchanged.
    selection = "catalog|other";
    EXPECT_EQ(store->store(picture(20, 20), "b"), WriteResult::failed);
    EXPECT_FALSE(store->clear());
    EXPECT_TRUE(store->image("a"));  // reading goes on
    // Put back so that the next refusal can come from nothing but the replaced root.
    selection = "legacy";

    // The path stays valid but names another folder. A store that compared paths alone would write
    // into it.
    std::filesystem::rename(root, temp.path() / "moved");
    std::filesystem::create_directories(root);  // another folder under the same name
    EXPECT_EQ(store->store(picture(20, 20), "b"), WriteResult::failed);
    EXPECT_FALSE(std::filesystem::exists(entry("b")));

    std::filesystem::remove_all(root);
    std::filesystem::create_directory_symlink(temp.path() / "moved", root);
    // A new store is used so that the refusal rests on the link, not on the memory of an earlier
    // root.
    EXPECT_EQ(make()->store(picture(20, 20), "c"), WriteResult::failed);  // a root that is a link
}

TEST_F(PreparedPreviews, theSharedStoreStaysWhileTheLocationStaysAndIsReplacedWhenItChanges) {
    PreparedPreviewStores stores(location(), files);
    const auto first = stores.shared();
    ASSERT_EQ(first->store(picture(20, 20), "a"), WriteResult::stored);
    EXPECT_EQ(stores.shared(), first);

    const auto external = temp.path() / "external" / "PreviewCache";
    currentRoot = external;
    selection = "catalog|identity|/external";
    const auto second = stores.shared();
    // `first` is still held, so its address cannot be reused and the pointers are bound to differ
    // if a new store was made.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->root(), external);
    // Whoever still holds the old store can no longer write with it once the location has changed.
    EXPECT_EQ(first->store(picture(20, 20), "b"), WriteResult::failed);
    EXPECT_EQ(second->store(picture(20, 20), "b"), WriteResult::stored);
    EXPECT_TRUE(std::filesystem::exists(external / PreparedPreviewStore::relativePath("b")));
    // The new root starts empty: entries of the former location are not carried over or looked up
    // there.
    EXPECT_FALSE(second->image("a"));

    // Both callbacks throw, as when the location cannot be determined. shared() must catch this
    // and still hand out a store, one without a root that refuses writes.
    PreparedPreviewStore::Location failing{[]() -> std::filesystem::path { throw std::runtime_error("gone"); },
                                           []() -> std::string { throw std::runtime_error("gone"); }};
    PreparedPreviewStores unknown(failing, files);
    const auto none = unknown.shared();
    EXPECT_FALSE(none->root());
    EXPECT_NE(unknown.shared(), none);  // without a key every call makes a new one
    EXPECT_EQ(none->store(picture(20, 20), "c"), WriteResult::failed);
}

}  // namespace
}  // namespace selvarin::imaging
