// The one decoder and memory cache of photo images: previews (upright, longer
// side at most a requested size) in the decoded-preview cache, full-resolution
// images in a cost-limited cache, and the upright pixel size of every file it
// has read. Budgets and decode widths are fixed at creation from the machine's
// physical memory. Every file is read only through the open-folder context
// that covers it, held while it is read.
//
// Safe for concurrent use. The decoding operations block and must run on a
// background queue (its own "Selvarin.decode" and "Selvarin.detail-decode"
// queues are there for callers); called on the main thread they abort the
// process. One lock guards the in-flight sets, the epoch and every check of
// the epoch followed by an insertion; no file is read and nothing is decoded
// while it is held. The lock order is this cache's lock, then the preview
// cache's. The metadata-ready listeners are told on the main queue.
#pragma once

#include "imaging/ComparisonPreviewPreparationResult.h"
#include "imaging/DecodedPreviewCache.h"
#include "imaging/ImageTransform.h"
#include "imaging/PreparedPreviewBudget.h"
#include "imaging/PreparedPreviewStore.h"
#include "platform/Json.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "storage/access/ResourceAccess.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace selvarin::imaging {

// What a shown image is; the label is drawn on the photo. The cache itself
// gives only the three full-resolution kinds; the rest are the display's.
enum class ImageQuality { jpegFull, generalFull, rawFull, embedded, loading, unsupported, authorization };
std::string_view imageQualityLabel(ImageQuality quality);

struct DecodedImage {
    SharedImage image;
    ImageQuality quality = ImageQuality::generalFull;
};

// The budgets and decode widths for a machine with `physicalMemory` bytes.
struct ImageCacheLimits {
    std::int64_t fullCostLimit = 0;  // bytes of full-resolution images kept
    std::int64_t previewBudget = 0;  // bytes of decoded previews kept
    int previewDecodeConcurrency = 1;
    int fullDecodeConcurrency = 1;

    static ImageCacheLimits forPhysicalMemory(std::uint64_t physicalMemory);
    friend bool operator==(const ImageCacheLimits&, const ImageCacheLimits&) = default;
};

class ImageCache {
public:
    // The display preview size of every photo view, the prefetch and the
    // comparison preparation.
    static constexpr int kDisplayPreviewSize = 1400;

    // Polled while an operation waits or before it decodes; true gives up and
    // yields nothing. Empty: never cancelled.
    using Cancelled = std::function<bool()>;
    // Told, on the main thread, the file (as passed to preview()) whose size and
    // display texts a preview decode has just stored.
    using MetadataListener = std::function<void(const std::filesystem::path&)>;
    using ListenerID = std::uint64_t;

    struct Services {
        std::shared_ptr<ResourceAccess> access;    // required: the open-folder lookup
        platform::MainQueue* mainQueue = nullptr;  // required; must outlive the cache
        std::uint64_t physicalMemory = 0;          // bytes; sets the limits
        // Tests only: called on the decoding thread just before a file is decoded.
        std::function<void(const std::filesystem::path&)> willDecode;
        // The prepared previews on disk that a preview at the display size
        // is taken from when one matches the file; none: always decoded.
        std::shared_ptr<PreparedPreviewStores> preparedPreviews;
        // Benchmarks only: preview decodes at once in place of the memory's
        // rule (0 keeps the rule).
        int previewDecodeConcurrency = 0;
        // Tests only: the full-image budget in bytes in place of the memory's
        // rule (0 keeps the rule).
        std::int64_t fullCostLimit = 0;
    };

    // Throws std::invalid_argument without access or a main queue.
    explicit ImageCache(Services services);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    const ImageCacheLimits& limits() const noexcept { return limits_; }
    std::int64_t previewBudget() const noexcept { return previews_.budget(); }

    // The cached or newly decoded preview of `url`, longer side at most
    // `maxPixel`, upright. One decode per file state and size at a time: a
    // second caller waits for the first and takes its result from the cache.
    // Null when cancelled, outside every open folder, unreadable, changed
    // while decoding, or undecodable. Blocking; never on the main thread.
    SharedImage preview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled = {});
    // The preview already cached for this file state and size; never decodes.
    SharedImage cachedPreview(const std::filesystem::path& url, int maxPixel);
    // What can stand in for the preview at `maxPixel` while it is decoded: the
    // largest preview in memory of the file's current state at a smaller size
    // (a list's thumbnail, a board tile's), null when there is none. Never
    // reads more of the file than its attributes; never decodes.
    SharedImage cachedStandInPreview(const std::filesystem::path& url, int maxPixel);
    // A preview of `url` smaller than the display size (a board tile's), as
    // preview() gives, but scaled from the display-size preview when one is at
    // hand for the file's current state: the one in memory, else the prepared
    // one on disk (its source key and the file's preview key checked before
    // and after the read). Only a file without either is decoded, through
    // preview(). A `maxPixel` of the display size or more is preview()'s.
    // Blocking; never on the main thread.
    SharedImage smallPreview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled = {});
    // A board tile's picture, smaller than the display size: from memory
    // when this size, or the display size, of the file's current state is
    // there (the latter scaled); else read straight from the file
    // (SmallPictureDecoder.h: a JPEG decoded scaled, a RAW file's embedded
    // preview), outside the preview decode slots, so that a tile never waits
    // behind the page's previews, the prefetch or the comparison preparation
    // (the caller's queue bounds how many run); else as smallPreview() gives
    // it. The file's preview key is checked before and after the read: a
    // file changed meanwhile gives nothing and nothing is kept. Blocking;
    // never on the main thread.
    SharedImage tilePreview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled = {});
    // What a board tile shows at once while tilePreview() reads its picture:
    // that picture itself when it or the display-size preview it is scaled
    // from is in memory (`own`: tilePreview() would give it as it is), else
    // the EXIF thumbnail a JPEG carries or the thumbnail a RAW file carries
    // (decodeFirstLook: however small), kept nowhere; null for other files, outside every open folder, or when the
    // file changed while it was read. Blocking; never on the main thread.
    struct FirstLook {
        SharedImage image;
        bool own = false;
    };
    FirstLook tileFirstLook(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled = {});

    // Where a ready-made picture comes from.
    enum class ReadyMadeSource {
        ownPicture,       // the file's own picture (a JPEG), scaled
        embeddedPreview,  // the preview a RAW file carries
        jpegTwin,         // the JPEG file of the same shot, scaled
    };
    struct ReadyMadePicture {
        SharedImage image;  // null: nothing ready-made
        ReadyMadeSource source = ReadyMadeSource::ownPicture;
    };
    // What shows at once while the display preview of `url` is decoded: the
    // picture the file carries ready-made (a RAW file's embedded preview, a
    // JPEG's own picture scaled in the DCT), at most `maxPixel` long; never a
    // development of sensor data, never waiting for a decode slot. For a RAW
    // file whose embedded preview is missing or shorter than `maxPixel`, the
    // shot's JPEG file `jpegTwin` (where given) scaled in the DCT, when that
    // gives a longer picture. Null for other formats, outside every open
    // folder, or when the file (or the twin) changed meanwhile. Kept nowhere.
    // Blocking; never on the main thread.
    ReadyMadePicture readyMadePreview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled = {},
                                      const std::filesystem::path& jpegTwin = {});

    // Makes sure the comparison preview of `url` is in `store`: ready and
    // reused when a preview of the file's current state is there, else a
    // preview decoded and written. Every other outcome is a failure with its
    // reason, cacheCapacity or cancelled. Without a `budget` the preview is
    // the display size; with one, a stored preview serves only when the
    // budget takes it (claimStored), a new one is made at the budget's size and, when its
    // file would take more than the budget's share, smaller until it fits
    // (cacheCapacity below the budget's smallest size); every ready preview's
    // bytes are claimed from the budget. Blocking; never on the main thread.
    ComparisonPreviewPreparationResult prepareComparisonPreview(const std::filesystem::path& url,
                                                                const Cancelled& cancelled,
                                                                PreparedPreviewStore& store,
                                                                PreparedPreviewBudget* budget = nullptr);
    // The same check against `store` (null: the current prepared-preview
    // store) without decoding: none when the photo still has to be prepared
    // (with a `budget`, also when the budget does not take the stored
    // preview). Blocking.
    std::optional<ComparisonPreviewPreparationResult> cachedComparisonPreview(const std::filesystem::path& url,
                                                                              const Cancelled& cancelled,
                                                                              PreparedPreviewStore* store = nullptr,
                                                                              PreparedPreviewBudget* budget = nullptr);
    // The current prepared-preview store; null without one.
    std::shared_ptr<PreparedPreviewStore> preparedPreviewStore() const;

    // The whole picture, upright; only when its size equals the file's pixel
    // size (a RAW file whose sensor data cannot be developed gives nothing).
    // One decode per file state and epoch; joiners share its result.
    // The full-image budget covers every picture alive in the process, not
    // only the full images kept: the full images kept, the pictures held
    // outside both caches (pixelpages::mappedBytes() less what the two
    // caches keep, a picture both keep and a view holds counted once) and
    // the decodes under way must fit it. A decode reserves the bytes it holds
    // at its height (from the file's known or header size: its picture, twice
    // for one stored turned, which is copied upright; for a RAW file LibRaw's
    // working copies too) before it starts, making room; what it has made of
    // its picture counts as alive instead, and the rest is given back when it
    // lands or fails. Room is made by letting the least recently used full
    // images go, those held nowhere else (one a view still holds stays alive
    // when it leaves, so its going frees nothing); also when a preview is
    // kept. Nothing waits for room. Blocking; never on the main thread.
    std::optional<DecodedImage> fullResolution(const std::filesystem::path& url, const Cancelled& cancelled = {});
    std::optional<DecodedImage> cachedFullResolution(const std::filesystem::path& url);

    // Room in the full-image budget for work outside both caches that holds
    // pictures and working copies for a while (a face analysis: its preview
    // and its detector's copies), taken as a full decode takes it: its bytes
    // count among what the budget covers while it lives, less the pictures
    // on pages of their own made meanwhile on the thread that took it
    // (counted among the pictures alive instead), and room is made by
    // letting full images go. Unlike a full decode, reserveRoom() waits
    // (polling `cancelled`) while its bytes, counted with the rest after the
    // full images that can go have gone, would run over the budget and
    // another thread holds such room of this cache, so that this work
    // together stays within the budget; when every room held is the calling
    // thread's own (or none is held) it goes ahead, over the budget if need
    // be, since its own rooms cannot go while it waits. While it lives, a
    // preview decode on the thread that took it takes none of the preview
    // decode slots the views, the prefetch and the preparation share: the
    // room bounds it instead. Null when cancelled. A room must go on the
    // thread that took it, before the cache. Blocking; never on the main
    // thread.
    class Room {
    public:
        ~Room();
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;
        // The bytes the work will hold from now on beside the pictures it has
        // made so far (it knows better once it has begun); more room is made
        // as reserveRoom() makes it, without waiting.
        void resize(std::int64_t bytes);

    private:
        friend class ImageCache;
        explicit Room(ImageCache& cache);
        ImageCache& cache_;
        struct Held;
        std::unique_ptr<Held> held_;
    };
    std::unique_ptr<Room> reserveRoom(std::int64_t bytes, const Cancelled& cancelled = {});
    // The holders of reserveRoom() alive now.
    std::int64_t roomsHeld() const;

    // The upright pixel size; 1 × 1 when unknown. Reads the file's header when
    // the size is not known yet (never on the main thread then).
    PixelSize pixelSize(const std::filesystem::path& url);
    // The size known for the path as given; 1 × 1 when none. Never reads.
    PixelSize cachedPixelSize(const std::filesystem::path& url) const;

    // A new epoch and no full images, previews or sizes: decodes still running
    // finish for their callers but cache nothing.
    void clear();
    // Under memory pressure: a new epoch, no full images, only the previews of
    // `keepingPreviewPaths` (standardized paths); sizes are kept.
    void releaseMemory(const std::unordered_set<std::string>& keepingPreviewPaths);

    platform::OperationQueue& decodeQueue() noexcept { return decodeQueue_; }
    platform::OperationQueue& fullDecodeQueue() noexcept { return fullDecodeQueue_; }

    // Main thread only.
    ListenerID subscribeMetadataReady(MetadataListener listener);
    void unsubscribeMetadataReady(ListenerID id);

    // "arw" gives rawFull, "jpg" and "jpeg" jpegFull, anything else generalFull.
    static ImageQuality quality(const std::filesystem::path& url);
    // The absolute, normalised path without a trailing separator.
    static std::string standardizedPath(const std::filesystem::path& url);
    // Names one state of one file at one size: the standardized path, the
    // size asked, the byte size, the modification time and the file's
    // identity, read afresh. None when the file cannot be looked at.
    static std::optional<std::string> previewKey(const std::filesystem::path& url, int maxPixel);
    // The file's state as previewKey() names it, looked at with the folder's
    // access held: none outside every open folder or when the file cannot be
    // looked at. Reads only the file's attributes.
    std::optional<std::string> fileState(const std::filesystem::path& url, int maxPixel) const;

    // Files decoded so far (previews, full images): for tests and benchmarks.
    std::int64_t previewDecodeCount() const noexcept { return previewDecodes_.load(); }
    // Display-size previews taken from the prepared-preview store instead.
    std::int64_t preparedPreviewHits() const noexcept { return preparedHits_.load(); }
    // Small previews scaled from a display-size preview (in memory or prepared) instead of decoded.
    std::int64_t scaledPreviewCount() const noexcept { return scaledPreviews_.load(); }
    // Tile pictures read straight from the file (tilePreview()).
    std::int64_t smallPictureCount() const noexcept { return smallPictures_.load(); }
    // First looks read from the files' heads (tileFirstLook()).
    std::int64_t firstLookCount() const noexcept { return firstLooks_.load(); }
    std::int64_t fullDecodeCount() const noexcept { return fullDecodes_.load(); }
    std::size_t cachedPreviewCount() const { return previews_.count(); }
    std::int64_t cachedPreviewBytes() const { return previews_.cost(); }
    // Of cachedPreviewBytes(), those on pages of their own (Image.h: pixelpages).
    std::int64_t cachedPreviewOwnPagesBytes() const { return previews_.ownPagesCost(); }
    std::int64_t cachedFullBytes() const;
    // Full-resolution decodes under way now (a joiner of one is not counted),
    // and the bytes they have reserved.
    std::int64_t fullDecodesInFlight() const;
    std::int64_t reservedFullBytes() const;
    // Whether `image` is kept by the cache, as a full image or a preview: for
    // benchmarks telling the pictures kept here from those held elsewhere.
    bool holdsPicture(const Image* image) const;

private:
    // How a decoded preview is kept: as used now, or (made in the background
    // for later) as the first to go.
    enum class Keeping { shown, forLater };
    SharedImage decodedPreview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled,
                               Keeping keeping);

    struct FullFlight {
        bool finished = false;
        bool retryRequired = false;
        std::optional<DecodedImage> result;
    };
    struct FullEntry {
        SharedImage image;
        std::int64_t cost = 0;
    };
    struct Listeners {
        std::mutex mutex;
        std::vector<std::pair<ListenerID, MetadataListener>> list;
        ListenerID next = 1;
    };
    using FullList = std::list<std::pair<std::string, FullEntry>>;

    std::shared_ptr<const ResourceContext> obtainAccess(const std::filesystem::path& url) const;
    // The folder's kept answer, for a look-up of what memory holds (no file read).
    std::shared_ptr<const ResourceContext> keptAccess(const std::filesystem::path& url) const;
    void assertOffMainThread(std::string_view where) const;
    void withdraw(const std::string& key);
    // The room a full decode under way has taken: the bytes it holds at its
    // height, of which `made` are already pictures on pages of their own made
    // on its thread (counted among the pictures alive, so no longer reserved).
    struct FullReservation {
        std::int64_t bytes = 0;
        std::atomic<std::int64_t> made{0};
    };
    // Gives `reservation` back when the decoded picture is kept.
    std::optional<DecodedImage> decodeFull(const std::filesystem::path& url, const std::string& sourceKey,
                                           std::uint64_t epoch, FullReservation& reservation);
    // The bytes a full decode of `url` holds at its height, from the file's
    // known or header size: its picture (and the upright copy of one stored
    // turned), and a RAW development's working copies; 0 when the size is
    // unknown or nothing will be developed.
    std::int64_t expectedFullBytes(const std::filesystem::path& url);
    void installMetadata(const std::filesystem::path& url, PixelSize size, const platform::Json& properties);
    // The prepared preview of `url` when the store holds one for the file's
    // state and the file still has the preview key `key`; null otherwise.
    SharedImage storedPreview(const std::filesystem::path& url, const std::string& key);
    // Writes `image` under `source`, made smaller until its file fits the budget's share.
    ComparisonPreviewPreparationResult storeWithinBudget(const Image& image, const std::string& source,
                                                         const Cancelled& cancelled, PreparedPreviewStore& store,
                                                         PreparedPreviewBudget& budget);
    // What smallPreview() and tilePreview() start from: the folder's access
    // held, the file's keys at `maxPixel` and at the display size, the
    // preview already in memory at `maxPixel` (`hit`) and the cache's epoch;
    // none when cancelled, outside every open folder or the file unreadable.
    struct SmallLookup {
        std::shared_ptr<const ResourceContext> access;
        std::string key;
        std::string displayKey;
        SharedImage hit;
        std::uint64_t epoch = 0;
    };
    std::optional<SmallLookup> lookUpSmall(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled);
    // A small preview of the file at `key` made from `source` (the display-size
    // preview of the file's state) and kept as keepSmall() keeps it.
    SharedImage scaledFrom(const std::filesystem::path& url, int maxPixel, const std::string& key,
                           std::uint64_t epoch, const SharedImage& source, const Cancelled& cancelled);
    // Keeps `image` as the preview at `key` when the file still has that key
    // and the cache that epoch, with the file's upright size and metadata
    // (`size` and `properties` when read with the picture, else read from its
    // header when the size is not known yet); null when the file changed.
    SharedImage keepSmall(const std::filesystem::path& url, int maxPixel, const std::string& key,
                          std::uint64_t epoch, SharedImage image, PixelSize size = {},
                          const platform::Json* properties = nullptr);
    // With mutex_ held. What leaves is handed back, to be let go after the
    // lock (a picture's pages are given back to the system then).
    SharedImage fullLookup(const std::string& key);
    [[nodiscard]] std::vector<SharedImage> fullInsert(const std::string& key, SharedImage image);
    // Lets the least recently used full images held nowhere else go while
    // the kept, outside and reserved bytes exceed the full-image budget.
    [[nodiscard]] std::vector<SharedImage> fullTrim();
    void fullClear();
    std::int64_t fullReservedNow() const;
    // With mutex_ held: what the full-image budget covers now (the full images
    // kept, the pictures alive outside both caches and the reservations).
    std::int64_t fullBudgetUse() const;

    Services services_;
    const ImageCacheLimits limits_;
    DecodedPreviewCache previews_;

    mutable std::mutex mutex_;  // the cache's one lock (see the header comment)
    std::condition_variable changed_;
    std::unordered_set<std::string> previewInFlight_;
    std::uint64_t epoch_ = 1;
    std::map<std::pair<std::uint64_t, std::string>, std::shared_ptr<FullFlight>> fullInFlight_;
    FullList fullOrder_;  // most recently used first
    std::unordered_map<std::string, FullList::iterator> full_;
    std::int64_t fullCost_ = 0;
    std::int64_t fullOwnPagesCost_ = 0;  // of fullCost_, on pages of their own (Image.h: pixelpages)
    std::vector<FullReservation*> fullReservations_;  // of the full decodes under way and the rooms held
    std::int64_t roomsHeld_ = 0;                      // of reserveRoom()

    mutable std::mutex dimensionsMutex_;
    std::unordered_map<std::string, PixelSize> dimensions_;

    std::counting_semaphore<64> previewDecodeSlots_;
    std::counting_semaphore<64> fullDecodeSlots_;
    std::atomic<std::int64_t> previewDecodes_{0};
    std::atomic<std::int64_t> fullDecodes_{0};
    std::atomic<std::int64_t> preparedHits_{0};
    std::atomic<std::int64_t> scaledPreviews_{0};
    std::atomic<std::int64_t> smallPictures_{0};
    std::atomic<std::int64_t> firstLooks_{0};
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();

    // Last, so that they are stopped first: running decodes finish against a whole cache.
    platform::OperationQueue decodeQueue_;
    platform::OperationQueue fullDecodeQueue_;
};

}  // namespace selvarin::imaging
