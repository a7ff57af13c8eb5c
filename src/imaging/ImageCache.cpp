/*
 * Decodes photo files off the main thread into previews and full-resolution images, and keeps the
 * results in memory within byte limits. A request obtains folder access, builds a key from path,
 * size and file state, looks in memory, and only then reads the file; the key is built again
 * before a result is kept, so that a file changed meanwhile is not filed under its old state.
 * mutex_ guards the full-resolution list, the in-flight entries, the reservations and the epoch,
 * and dimensionsMutex_ guards the known pixel sizes. Emptying raises the epoch, which keeps a
 * decode begun earlier from putting its picture back into the emptied cache. Memory about to be
 * used is counted through reservations, so that older full-resolution pictures leave before a new
 * one is made.
 */
#include "imaging/ImageCache.h"

#include "imaging/ImageDecoder.h"
#include "imaging/ImageFileReader.h"
#include "imaging/PreviewDecoder.h"
#include "imaging/RawCodec.h"
#include "imaging/SmallPictureDecoder.h"
#include "model/MetadataReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace selvarin::imaging {
namespace {

using namespace std::chrono_literals;
// A cancellation callback cannot wake a semaphore or a condition variable, so waits are cut into
// steps of this length and the callback is asked again after each step.
constexpr auto kPoll = 20ms;  // cancellation is noticed within this

// An empty function stands for a request that cannot be cancelled.
bool isCancelled(const ImageCache::Cancelled& cancelled) { return cancelled && cancelled(); }

// "A.JPG" gives "jpg", and a name without an extension gives an empty string. The lambda takes an
// unsigned char because std::tolower is undefined for negative values, which a plain char can
// hold.
std::string lowerExtension(const std::filesystem::path& url) {
    std::string ext = url.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The caches whose room (ImageCache::reserveRoom) the calling thread holds, once for each room.
thread_local std::vector<const ImageCache*> roomsHeldOnThread;

// A count rather than a yes or no, because one thread may hold several rooms of the same cache;
// reserveRoom() compares it with the number held by all threads.
std::int64_t roomsHeldHere(const ImageCache* cache) {
    return std::count(roomsHeldOnThread.begin(), roomsHeldOnThread.end(), cache);
}

// Gives a taken decode slot back on every way out.
class SlotGuard {
public:
    // Adopts a slot that was already taken and acquires none itself. Build it only after
    // takeSlot() returned true; otherwise the destructor would release a slot nobody took and let
    // one decode too many run.
    explicit SlotGuard(std::counting_semaphore<64>& slots) : slots_(slots) {}
    ~SlotGuard() { slots_.release(); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

private:
    std::counting_semaphore<64>& slots_;
};

// Waits for a slot in steps of kPoll; false when cancelled first.
bool takeSlot(std::counting_semaphore<64>& slots, const ImageCache::Cancelled& cancelled) {
    for (;;) {
        // Asked before each try, so a request that is already cancelled takes no slot even when
        // one is free.
        if (isCancelled(cancelled)) return false;
        if (slots.try_acquire_for(kPoll)) return true;
    }
}

}  // namespace

std::string_view imageQualityLabel(ImageQuality quality) {
    switch (quality) {
    case ImageQuality::jpegFull: return "JPEG原寸";
    case ImageQuality::generalFull: return "一般画像原寸";
    case ImageQuality::rawFull: return "RAW原寸";
    case ImageQuality::embedded: return "埋め込みプレビュー";
    case ImageQuality::loading: return "原寸読み込み中";
    case ImageQuality::unsupported: return "原寸非対応";
    case ImageQuality::authorization: return "フォルダの再許可が必要";
    }
    return "";
}

ImageCacheLimits ImageCacheLimits::forPhysicalMemory(std::uint64_t m) {
    ImageCacheLimits limits;
    // The two branches meet: 2,048,000,000 / 16 is 128,000,000, the same as the fixed floor below
    // that size. 8 GiB gives 536,870,912, and the cap of 600,000,000 is reached at 9,600,000,000
    // bytes of memory.
    limits.fullCostLimit =
        m <= 2'047'999'999ULL ? 128'000'000 : static_cast<std::int64_t>(std::min<std::uint64_t>(m / 16, 600'000'000));
    // Continuous as well: 1,610,612,736 / 32 is 50,331,648, the floor used for less memory. The
    // cap of 180,000,000 is reached at 5,760,000,000 bytes.
    limits.previewBudget =
        m < 1'610'612'736ULL ? 50'331'648 : static_cast<std::int64_t>(std::min<std::uint64_t>(m / 32, 180'000'000));
    // One decode at a time below 16 GiB, two from there on, counted separately for previews and
    // for full-resolution pictures.
    const int width = m < 17'179'869'184ULL ? 1 : 2;
    limits.previewDecodeConcurrency = width;
    limits.fullDecodeConcurrency = width;
    return limits;
}

namespace {

ImageCacheLimits limitsOf(const ImageCache::Services& services) {
    ImageCacheLimits limits = ImageCacheLimits::forPhysicalMemory(services.physicalMemory);
    // Zero or a negative value means that the limit from the memory size stays. The cap of 64
    // matches the counting_semaphore<64> this number initialises; a larger start value would break
    // that type's precondition.
    if (services.previewDecodeConcurrency > 0) limits.previewDecodeConcurrency = std::min(services.previewDecodeConcurrency, 64);
    if (services.fullCostLimit > 0) limits.fullCostLimit = services.fullCostLimit;
    return limits;
}

}  // namespace

// The limits are computed from the member services_, not from the parameter, which has been moved
// from by then. Members are initialised in the order of their declaration, so services_ must stay
// declared before limits_, and limits_ before the budgets, slots and queues built from it.
ImageCache::ImageCache(Services services)
    : services_(std::move(services)),
      limits_(limitsOf(services_)),
      previews_(limits_.previewBudget),
      previewDecodeSlots_(limits_.previewDecodeConcurrency),
      fullDecodeSlots_(limits_.fullDecodeConcurrency),
      decodeQueue_("Selvarin.decode", limits_.previewDecodeConcurrency),
      fullDecodeQueue_("Selvarin.detail-decode", limits_.fullDecodeConcurrency) {
    // Access and main queue are used later without a null test, so they are demanded here. The
    // other services, such as willDecode and preparedPreviews, are optional and tested where they
    // are used.
    if (!services_.access) throw std::invalid_argument("ImageCache needs folder access");
    if (!services_.mainQueue) throw std::invalid_argument("ImageCache needs a main queue");
}

ImageCache::~ImageCache() {
    // The queues go first (they are declared last); then nothing runs against the cache.
}

// --- Keys and access ------------------------------------------------------------

ImageQuality ImageCache::quality(const std::filesystem::path& url) {
    // Goes by the extension alone and does not open the file. Whatever is not arw, jpg or jpeg, a
    // name without an extension included, counts as a general picture.
    const std::string ext = lowerExtension(url);
    if (ext == "arw") return ImageQuality::rawFull;
    if (ext == "jpg" || ext == "jpeg") return ImageQuality::jpegFull;
    return ImageQuality::generalFull;
}

// "/a/./b/../c/" becomes "/a/c". The work is on the text only, so symbolic links are not resolved
// and two links to one file keep two paths. The loop stops at one character, which leaves the root
// "/" whole.
std::string ImageCache::standardizedPath(const std::filesystem::path& url) {
    std::error_code ignored;  // without a working folder the path is taken as given
    std::filesystem::path absolute = std::filesystem::absolute(url, ignored);
    std::filesystem::path normal = (absolute.empty() ? url : absolute).lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Gives "path|maxPixel|bytes|seconds.nanoseconds|device:inode", for example
// "/p/a.jpg|512|1000|1700000000.000000005|66:12". Device and inode tell a replaced file from the
// old one even when size and time agree. Full-resolution pictures use maxPixel 0. A file that
// cannot be examined has no key. cachedStandInPreview() takes this text apart, so the order of the
// parts matters there.
std::optional<std::string> ImageCache::previewKey(const std::filesystem::path& url, int maxPixel) {
    struct stat st {};
    if (::stat(url.c_str(), &st) != 0) return std::nullopt;
    char time[48];
    std::snprintf(time, sizeof time, "%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    return standardizedPath(url) + "|" + std::to_string(maxPixel) + "|" + std::to_string(st.st_size) + "|" + time +
           "|" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::optional<std::string> ImageCache::fileState(const std::filesystem::path& url, int maxPixel) const {
    const auto access = obtainAccess(url);
    if (!access) return std::nullopt;
    return previewKey(url, maxPixel);
}

std::shared_ptr<const ResourceContext> ImageCache::obtainAccess(const std::filesystem::path& url) const {
    try {
        return services_.access->context(url, false);
    } catch (...) {
        return nullptr;  // no open folder covers the file: it is not read
    }
}

// Serves the lookups that hand out only what is already in memory, while obtainAccess() serves the
// work that may read the file. Both turn an exception into null, so that callers have a single
// case to test.
std::shared_ptr<const ResourceContext> ImageCache::keptAccess(const std::filesystem::path& url) const {
    try {
        return services_.access->keptReadContext(url);
    } catch (...) {
        return nullptr;  // no open folder covers the file: nothing of it is handed out
    }
}

// Ends the process instead of letting the window freeze. In the preview methods it stands after
// the lookup in memory, so a hit passes on the main thread and only a miss that goes on to read
// the file aborts.
void ImageCache::assertOffMainThread(std::string_view where) const {
    if (!services_.mainQueue->isMainThread()) return;
    std::fprintf(stderr, "Selvarin: %.*s decodes a file and must not run on the main thread\n",
                 static_cast<int>(where.size()), where.data());
    std::abort();
}

// --- Previews -----------------------------------------------------------------------

void ImageCache::withdraw(const std::string& key) {
    {
        // The caller must not hold mutex_, as it is taken here. An exit that leaves a key in
        // previewInFlight_ would make later requests for the same key wait until they are
        // cancelled, so the early returns after the insertion come through here.
        std::lock_guard lock(mutex_);
        previewInFlight_.erase(key);
    }
    changed_.notify_all();
}

SharedImage ImageCache::preview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled) {
    return decodedPreview(url, maxPixel, cancelled, Keeping::shown);
}

// Lets one thread at a time decode a given key. The others wait, then look in the cache and
// normally find the picture there. When the first one failed, was cancelled or could not keep its
// picture, the next waiter finds nothing, registers the key itself and decodes again;
// fullResolution() differs in this and shares a failure with its waiters.
SharedImage ImageCache::decodedPreview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled,
                                       Keeping keeping) {
    if (isCancelled(cancelled)) return nullptr;
    const auto access = obtainAccess(url);
    if (!access) return nullptr;
    const auto key = previewKey(url, maxPixel);
    if (!key) return nullptr;

    std::uint64_t epoch = 0;
    {
        std::unique_lock lock(mutex_);
        // A loop, because the wait also ends by timeout, by chance, or on a notification meant for
        // another key or for a room.
        while (previewInFlight_.contains(*key)) {
            if (isCancelled(cancelled)) return nullptr;
            changed_.wait_for(lock, kPoll);
        }
        if (isCancelled(cancelled)) return nullptr;
        if (SharedImage hit = previews_.image(*key)) return hit;
        // Read under the same lock as the registration. If clear() or releaseMemory() runs after
        // this point, the comparison before the insertion sees a different number.
        epoch = epoch_;
        previewInFlight_.insert(*key);
    }

    // A decode under a room held on this thread is bounded by that room, not by the slots.
    const bool underRoom = roomsHeldHere(this) > 0;
    if (!underRoom && !takeSlot(previewDecodeSlots_, cancelled)) {
        withdraw(*key);
        return nullptr;
    }
    SharedImage image;
    {
        // Optional, because under a room no slot was taken and none may be released.
        std::optional<SlotGuard> slot;
        if (!underRoom) slot.emplace(previewDecodeSlots_);
        if (isCancelled(cancelled)) {
            withdraw(*key);
            return nullptr;
        }
        const std::string path = url.string();
        {
            std::lock_guard lock(dimensionsMutex_);
            // Forgotten before the decode, not after it: if the decode fails, no size or display
            // text of an earlier state of the file is left behind.
            dimensions_.erase(path);
        }
        MetadataReader::removeDisplayInfo(path);

        assertOffMainThread("ImageCache::preview");
        std::optional<DecodedPreview> decoded;
        // storedPreview() checks against a key made for kDisplayPreviewSize, so a key of any other
        // size could not match and the store is not asked.
        SharedImage prepared = maxPixel == kDisplayPreviewSize ? storedPreview(url, *key) : nullptr;
        if (prepared) {
            try {
                // The stored picture supplies the pixels; the upright size and the properties
                // still come from the photo's own header. Both are needed below for
                // installMetadata().
                decoded = readPreviewMetadata(url);
                preparedHits_.fetch_add(1);
            } catch (const std::exception&) {
                prepared.reset();  // the file's header cannot be read: decoded below, as any other
            }
        }
        if (!prepared) {
            if (isCancelled(cancelled)) {
                withdraw(*key);
                return nullptr;
            }
            if (services_.willDecode) services_.willDecode(url);
            try {
                decoded = decodePreview(url, maxPixel);
            } catch (const std::exception&) {
                // An unreadable or undecodable file has no preview; the caller shows its placeholder.
            }
            previewDecodes_.fetch_add(1);
        }
        const auto again = decoded ? previewKey(url, maxPixel) : std::nullopt;
        if (!decoded || !again || *again != *key) {  // the file changed while it was decoded
            withdraw(*key);
            return nullptr;
        }
        image = prepared ? std::move(prepared) : std::make_shared<const Image>(std::move(decoded->image));
        // Pictures pushed out under the lock are collected here and destroyed after it is
        // released, so that other threads do not wait on mutex_ while large pixel buffers are
        // freed. The same pattern is used wherever fullTrim() is called.
        std::vector<SharedImage> gone;
        {
            std::lock_guard lock(mutex_);
            // After an emptying, the picture still goes to the caller, but neither it nor its
            // metadata is installed.
            if (epoch_ == epoch) {
                if (keeping == Keeping::forLater)
                    previews_.insertAsLeastRecentlyUsed(image, *key, standardizedPath(url));
                else
                    previews_.insert(image, *key, standardizedPath(url));
                installMetadata(url, decoded->orientedSize, decoded->properties);
                // A preview that has left its cache while a view still holds it counts against the
                // full-resolution limit, so an insertion here can make trimming there necessary.
                gone = fullTrim();
            }
            previewInFlight_.erase(*key);
        }
        changed_.notify_all();
        gone.clear();
    }
    if (isCancelled(cancelled)) return nullptr;  // the image stays cached
    return image;
}

// No value means cancelled, no access or no such file; a value with a null hit means a plain miss.
// The access travels inside the result and so lives as long as the caller works with it. The epoch
// is read in the same locked step as the lookup, for the comparison in keepSmall().
std::optional<ImageCache::SmallLookup> ImageCache::lookUpSmall(const std::filesystem::path& url, int maxPixel,
                                                                const Cancelled& cancelled) {
    if (isCancelled(cancelled)) return std::nullopt;
    SmallLookup found;
    found.access = obtainAccess(url);
    if (!found.access) return std::nullopt;
    auto key = previewKey(url, maxPixel);
    auto displayKey = previewKey(url, kDisplayPreviewSize);
    if (!key || !displayKey) return std::nullopt;
    found.key = std::move(*key);
    found.displayKey = std::move(*displayKey);
    std::lock_guard lock(mutex_);
    found.hit = previews_.image(found.key);
    found.epoch = epoch_;
    return found;
}

SharedImage ImageCache::smallPreview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled) {
    // From the display size upwards there is no larger preview to scale down from, so the request
    // goes straight to preview().
    if (maxPixel >= kDisplayPreviewSize) return preview(url, maxPixel, cancelled);
    const auto found = lookUpSmall(url, maxPixel, cancelled);
    if (!found) return nullptr;
    if (found->hit) return found->hit;
    // The display-size preview in memory, else the prepared one: neither decodes the photo.
    SharedImage source = previews_.image(found->displayKey);
    if (!source) {
        assertOffMainThread("ImageCache::smallPreview");
        source = storedPreview(url, found->displayKey);
        if (source) preparedHits_.fetch_add(1);
    }
    if (!source) return preview(url, maxPixel, cancelled);
    return scaledFrom(url, maxPixel, found->key, found->epoch, source, cancelled);
}

// Tries the sources in order: the tile's own picture in memory, the display-size preview in
// memory, a small picture through decodeSmallPicture(), and last smallPreview(), which may use the
// prepared store or decode the photo.
SharedImage ImageCache::tilePreview(const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled) {
    if (maxPixel >= kDisplayPreviewSize) return preview(url, maxPixel, cancelled);
    const auto found = lookUpSmall(url, maxPixel, cancelled);
    if (!found) return nullptr;
    if (found->hit) return found->hit;
    if (SharedImage source = previews_.image(found->displayKey))
        return scaledFrom(url, maxPixel, found->key, found->epoch, source, cancelled);
    assertOffMainThread("ImageCache::tilePreview");
    const std::unique_ptr<DecodedPreview> read = decodeSmallPicture(url, maxPixel, [&] {
        if (services_.willDecode) services_.willDecode(url);
    });
    if (!read) return smallPreview(url, maxPixel, cancelled);
    smallPictures_.fetch_add(1);
    // Size and properties came with the small picture and are handed on, which spares keepSmall()
    // a second reading of the header.
    SharedImage image = keepSmall(url, maxPixel, found->key, found->epoch, std::make_shared<const Image>(std::move(read->image)),
                                  read->orientedSize, &read->properties);
    if (isCancelled(cancelled)) return nullptr;  // kept for the tile's return into view
    return image;
}

ImageCache::FirstLook ImageCache::tileFirstLook(const std::filesystem::path& url, int maxPixel,
                                               const Cancelled& cancelled) {
    if (maxPixel >= kDisplayPreviewSize) return {};
    const auto found = lookUpSmall(url, maxPixel, cancelled);
    if (!found) return {};
    if (found->hit) return {found->hit, true};
    // The display-size preview in memory gives the tile's own picture as tilePreview() would, without a read.
    if (SharedImage source = previews_.image(found->displayKey))
        if (SharedImage own = scaledFrom(url, maxPixel, found->key, found->epoch, source, cancelled)) return {own, true};
    assertOffMainThread("ImageCache::tileFirstLook");
    const std::unique_ptr<DecodedPreview> read = decodeFirstLook(url, maxPixel);
    if (!read || isCancelled(cancelled)) return {};
    // The file may have changed while its head was read.
    const auto again = previewKey(url, maxPixel);
    if (!again || *again != found->key) return {};
    firstLooks_.fetch_add(1);
    return {std::make_shared<const Image>(std::move(read->image)), false};
}

SharedImage ImageCache::scaledFrom(const std::filesystem::path& url, int maxPixel, const std::string& key,
                                   std::uint64_t epoch, const SharedImage& source, const Cancelled& cancelled) {
    if (isCancelled(cancelled)) return nullptr;
    // When fitting leaves the size as it is, the source itself is kept under the second key too,
    // and both entries share one set of pixels. Images are const once shared, so neither user can
    // alter the other's.
    const PixelSize fitted = fitWithin(source->width(), source->height(), maxPixel);
    SharedImage image = fitted.width == source->width() && fitted.height == source->height()
                            ? source
                            : std::make_shared<const Image>(resizeImage(*source, fitted.width, fitted.height));
    SharedImage kept = keepSmall(url, maxPixel, key, epoch, std::move(image));
    if (kept) scaledPreviews_.fetch_add(1);
    return kept;
}

SharedImage ImageCache::keepSmall(const std::filesystem::path& url, int maxPixel, const std::string& key,
                                  std::uint64_t epoch, SharedImage image, PixelSize size,
                                  const platform::Json* properties) {
    // The file may have changed while its picture was read and scaled.
    const auto again = previewKey(url, maxPixel);
    if (!again || *again != key) return nullptr;
    // The first preview of a file also makes its size and display texts known, as a decode does.
    std::optional<DecodedPreview> metadata;
    // Built only when the caller supplied both a real size and properties; scaledFrom() supplies
    // neither and relies on the header being read below.
    if (size.width > 0 && size.height > 0 && properties) metadata = DecodedPreview{Image{}, size, *properties};
    // 1 x 1 is the answer of cachedPixelSize() for an unknown size, so the header is read only for
    // a file whose size has not been noted yet. This happens before mutex_ is taken, as it reads
    // the file.
    if (!metadata && cachedPixelSize(url) == PixelSize{1, 1}) {
        try {
            metadata = readPreviewMetadata(url);
        } catch (const std::exception&) {
            // The header cannot be read: the picture is shown without them.
        }
    }
    std::vector<SharedImage> gone;
    {
        std::lock_guard lock(mutex_);
        if (epoch_ == epoch) {
            previews_.insert(image, key, standardizedPath(url));
            if (metadata) installMetadata(url, metadata->orientedSize, metadata->properties);
            gone = fullTrim();
        }
    }
    return image;
}

// Null covers several plain misses: no store, an unreadable file, nothing stored for this state,
// or a file that changed during the reading. Callers then fall back to decoding.
SharedImage ImageCache::storedPreview(const std::filesystem::path& url, const std::string& key) {
    const auto store = preparedPreviewStore();
    if (!store) return nullptr;
    const auto source = PreparedPreviewStore::sourceKey(url);
    if (!source) return nullptr;
    SharedImage stored = store->image(*source);
    if (!stored) return nullptr;
    // Used only when the file is still in the state the stored preview was made from.
    const auto sourceAgain = PreparedPreviewStore::sourceKey(url);
    // The caller's key was made before the source key. Comparing both ties the stored picture to
    // exactly the state under which the caller is going to cache it.
    const auto keyAgain = previewKey(url, kDisplayPreviewSize);
    if (!sourceAgain || *sourceAgain != *source || !keyAgain || *keyAgain != key) return nullptr;
    return stored;
}

std::shared_ptr<PreparedPreviewStore> ImageCache::preparedPreviewStore() const {
    return services_.preparedPreviews ? services_.preparedPreviews->shared() : nullptr;
}

// --- Comparison previews -------------------------------------------------------------

namespace {

// ready(false) tells that the picture was written just now, ready(true), used by the callers, that
// it was there already.
ComparisonPreviewPreparationResult resultOfWrite(PreparedPreviewStore::WriteResult written) {
    using Result = ComparisonPreviewPreparationResult;
    namespace Failure = ComparisonPreviewFailure;
    switch (written) {
    case PreparedPreviewStore::WriteResult::stored: return Result::ready(false);
    case PreparedPreviewStore::WriteResult::cancelled: return Result::cancelled();
    case PreparedPreviewStore::WriteResult::capacityExceeded: return Result::cacheCapacity();
    case PreparedPreviewStore::WriteResult::pixelMismatch: return Result::failed(Failure::kPixelMismatch);
    // Leaves the switch for the common return below, which also catches a value that matches none
    // of the cases.
    case PreparedPreviewStore::WriteResult::failed: break;
    }
    return Result::failed(Failure::kWriteFailed);
}

}  // namespace

// Reuses a stored picture if there is one, otherwise takes or decodes a preview and writes it to
// the store. The source key taken at the start is compared again before a stored picture is
// accepted, before the writing and after it, so that ready is reported only when the file still
// matched at the last check.
ComparisonPreviewPreparationResult ImageCache::prepareComparisonPreview(const std::filesystem::path& url,
                                                                        const Cancelled& cancelled,
                                                                        PreparedPreviewStore& store,
                                                                        PreparedPreviewBudget* budget) {
    using Result = ComparisonPreviewPreparationResult;
    namespace Failure = ComparisonPreviewFailure;
    if (isCancelled(cancelled)) return Result::cancelled();
    const auto access = obtainAccess(url);
    if (!access) return Result::failed(Failure::kNoAccess);
    const auto source = PreparedPreviewStore::sourceKey(url);
    if (!source) return Result::failed(Failure::kUnreadable);
    const auto unchanged = [&] {
        const auto again = PreparedPreviewStore::sourceKey(url);
        return again && *again == *source;
    };
    if (const auto entry = store.stored(*source)) {
        if (isCancelled(cancelled)) return Result::cancelled();
        if (!unchanged()) return Result::failed(Failure::kChanged);
        // Without a budget a stored picture always serves. With one, its bytes must first be
        // claimed; if the claim is refused, control falls through and a smaller picture is made.
        if (!budget || budget->claimStored(std::max(entry->width, entry->height), entry->fileBytes))
            return Result::ready(true);
        // Too large for the shoot to fit beside it: prepared again, smaller, in its place.
    }
    const int side = budget ? budget->longSide() : kDisplayPreviewSize;
    // Made for later: kept as the first to go, so that a preparation running
    // through the shoot never pushes the page's and the prefetch's previews out.
    // A display-size preview already in memory is scaled rather than the photo decoded again.
    SharedImage image;
    // Only a smaller target needs this lookup. For the display size itself, decodedPreview() looks
    // in memory under the same key.
    if (side < kDisplayPreviewSize)
        if (const auto displayKey = previewKey(url, kDisplayPreviewSize))
            if (SharedImage shown = previews_.image(*displayKey)) {
                const PixelSize fitted = fitWithin(shown->width(), shown->height(), side);
                image = fitted.width == shown->width() && fitted.height == shown->height()
                            ? shown
                            : std::make_shared<const Image>(resizeImage(*shown, fitted.width, fitted.height));
            }
    if (!image) image = decodedPreview(url, side, cancelled, Keeping::forLater);
    // decodedPreview() returns null both for a cancelled request and for a failure, so the
    // callback is asked again to tell the two apart.
    if (!image) return isCancelled(cancelled) ? Result::cancelled() : Result::failed(Failure::kUndecodable);
    if (isCancelled(cancelled)) return Result::cancelled();
    if (!unchanged()) return Result::failed(Failure::kChanged);
    const Result written =
        budget ? storeWithinBudget(*image, *source, cancelled, store, *budget) : resultOfWrite(store.store(*image, *source, cancelled));
    if (written.kind != Result::Kind::ready) return written;
    if (isCancelled(cancelled)) return Result::cancelled();
    return unchanged() ? written : Result::failed(Failure::kChanged);
}

// Encodes, compares the result with the share of the budget for one file, and shrinks the picture
// until it fits. Sizes after encoding cannot be known beforehand, so sideFor() gives only a first
// guess and later rounds work from the measured bytes. After six rounds without a fit the answer
// is the capacity result.
ComparisonPreviewPreparationResult ImageCache::storeWithinBudget(const Image& image, const std::string& source,
                                                                 const Cancelled& cancelled,
                                                                 PreparedPreviewStore& store,
                                                                 PreparedPreviewBudget& budget) {
    using Result = ComparisonPreviewPreparationResult;
    constexpr int kAttempts = 6;
    const std::int64_t share = budget.nextFileBytes();
    const int longer = std::max(image.width(), image.height());
    int target = std::min(longer, budget.sideFor(share, image.width(), image.height()));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (isCancelled(cancelled)) return Result::cancelled();
        // The lower bound applies only to pictures that would be scaled down. A photo that is
        // itself smaller than kSmallestSide is still stored at its own size.
        if (target < 1 || (target < longer && target < PreparedPreviewBudget::kSmallestSide))
            return Result::cacheCapacity();  // smaller than that is no comparison preview
        Image scaled;
        const Image* shown = &image;
        if (target < longer) {
            // Each round scales from the full input and not from the previous round's picture, so
            // the losses of repeated scaling do not add up.
            const PixelSize fitted = fitWithin(image.width(), image.height(), target);
            scaled = resizeImage(image, fitted.width, fitted.height);
            shown = &scaled;
        }
        const auto encoded = PreparedPreviewStore::encode(*shown, source);
        if (encoded.result() != PreparedPreviewStore::WriteResult::stored) return resultOfWrite(encoded.result());
        if (encoded.fileBytes() <= share) {
            const Result written = resultOfWrite(store.write(encoded, cancelled));
            // Claimed only after the write succeeded; a cancelled or failed write uses up none of
            // the budget.
            if (written.kind == Result::Kind::ready)
                budget.claim(encoded.fileBytes(), static_cast<std::int64_t>(shown->width()) * shown->height());
            return written;
        }
        // Too large: smaller by the area the share leaves, with a little to spare.
        const int side = std::max(shown->width(), shown->height());
        // Bytes grow roughly with the area, so the side shrinks with the square root. With a share
        // of 1,000,000 and 4,000,000 bytes at side 2048, the ratio is 0.5 * 0.97 = 0.485 and the
        // next target is 993.
        const double ratio = std::sqrt(static_cast<double>(share) / static_cast<double>(encoded.fileBytes())) * 0.97;
        target = std::min(side - 1, static_cast<int>(std::floor(side * ratio)));
    }
    return Result::cacheCapacity();
}

// Answers from the store alone and never decodes. No value means that the picture still has to be
// prepared; a value is final, be it ready, cancelled or failed.
std::optional<ComparisonPreviewPreparationResult> ImageCache::cachedComparisonPreview(
    const std::filesystem::path& url, const Cancelled& cancelled, PreparedPreviewStore* store,
    PreparedPreviewBudget* budget) {
    using Result = ComparisonPreviewPreparationResult;
    namespace Failure = ComparisonPreviewFailure;
    if (isCancelled(cancelled)) return Result::cancelled();
    const auto access = obtainAccess(url);
    if (!access) return Result::failed(Failure::kNoAccess);
    const auto source = PreparedPreviewStore::sourceKey(url);
    if (!source) return Result::failed(Failure::kUnreadable);
    // Owns the store until the method returns. The raw pointer taken from it on the next line
    // would otherwise have nothing here to keep its object alive.
    const auto current = store ? nullptr : preparedPreviewStore();
    if (!store) store = current.get();
    const auto entry = store ? store->stored(*source) : std::nullopt;
    if (!entry) return std::nullopt;
    if (isCancelled(cancelled)) return Result::cancelled();
    const auto again = PreparedPreviewStore::sourceKey(url);
    if (!again || *again != *source) return Result::failed(Failure::kChanged);
    if (budget && !budget->claimStored(std::max(entry->width, entry->height), entry->fileBytes))
        return std::nullopt;  // to be prepared again, smaller
    return Result::ready(true);
}

namespace {

int readyMadeLongSide(const Image& image) { return std::max(image.width(), image.height()); }

}  // namespace

// Finds a picture to show while the real preview is still being decoded, and caches nothing. A
// JPEG twin is opened only for a raw file whose own picture is missing or shorter than maxPixel:
// with maxPixel 2048, an embedded picture of 1616 lets the twin be tried, one of 2048 does not.
ImageCache::ReadyMadePicture ImageCache::readyMadePreview(const std::filesystem::path& url, int maxPixel,
                                                          const Cancelled& cancelled,
                                                          const std::filesystem::path& jpegTwin) {
    using Source = ReadyMadeSource;
    if (isCancelled(cancelled)) return {};
    const auto access = obtainAccess(url);
    if (!access) return {};
    const auto key = previewKey(url, maxPixel);
    if (!key) return {};
    assertOffMainThread("ImageCache::readyMadePreview");
    // The file's own ready-made picture, and what it is.
    std::optional<Image> picture;
    bool raw = false;
    try {
        picture = decodeReadyMadePreview(url, maxPixel, &raw);
    } catch (const std::exception&) {
        // Unreadable: nothing stands in; the preview's own decode reports it.
    }
    if (picture && picture->empty()) picture.reset();
    Source source = raw ? Source::embeddedPreview : Source::ownPicture;
    // An arw without a preview of the size: the JPEG of the same exposure, when it gives more.
    if (raw && !jpegTwin.empty() && (!picture || readyMadeLongSide(*picture) < maxPixel) && !isCancelled(cancelled)) {
        const auto twinAccess = obtainAccess(jpegTwin);
        const auto twinKey = twinAccess ? previewKey(jpegTwin, maxPixel) : std::nullopt;
        std::optional<Image> twin;
        try {
            if (twinKey) twin = decodeReadyMadePreview(jpegTwin, maxPixel);
        } catch (const std::exception&) {
            // An unreadable twin gives nothing; the arw's own picture, if any, stands in.
        }
        // At equal length the raw file's own picture wins; the twin must be strictly longer.
        if (twin && !twin->empty() && (!picture || readyMadeLongSide(*twin) > readyMadeLongSide(*picture))) {
            // The check at the end covers only the main file, so the twin's state is compared
            // here. A twin that changed is dropped and the raw file's own picture, if any, stays.
            const auto twinAgain = previewKey(jpegTwin, maxPixel);
            if (twinAgain && *twinAgain == *twinKey) {
                picture = std::move(twin);
                source = Source::jpegTwin;
            }
        }
    }
    if (!picture || isCancelled(cancelled)) return {};
    const auto again = previewKey(url, maxPixel);
    if (!again || *again != *key) return {};
    return {std::make_shared<const Image>(std::move(*picture)), source};
}

// Both callers hold mutex_, and dimensionsMutex_ is taken inside it. The order must stay that way
// round: code holding dimensionsMutex_ must not go on to take mutex_, or two threads could block
// each other.
void ImageCache::installMetadata(const std::filesystem::path& url, PixelSize size, const platform::Json& properties) {
    const std::string path = url.string();
    {
        std::lock_guard lock(dimensionsMutex_);
        dimensions_.erase(path);
        // A side of 1 or less means unknown and is not stored, so pixelSize() will look for the
        // size itself.
        if (size.width > 1 && size.height > 1) dimensions_[path] = size;
    }
    MetadataReader::storeDisplayInfo(path, MetadataReader::displayInfo(properties));
    // The posted task may run after the cache is gone. It therefore captures no this, only a weak
    // pointer to the listener list, and does nothing once that list has been destroyed.
    const std::weak_ptr<Listeners> weak = listeners_;
    services_.mainQueue->post([weak, url] {
        const auto listeners = weak.lock();
        if (!listeners) return;
        // The callbacks are copied and called without the lock, so a listener may subscribe or
        // unsubscribe from within its call without blocking itself. One that is removed after the
        // copy was made can still be called for this event.
        std::vector<MetadataListener> told;
        {
            std::lock_guard lock(listeners->mutex);
            for (const auto& entry : listeners->list) told.push_back(entry.second);
        }
        for (const auto& listener : told) listener(url);
    });
}

// Never decodes, but does examine the file for its key, so a changed file misses even while its
// old preview is in memory.
SharedImage ImageCache::cachedPreview(const std::filesystem::path& url, int maxPixel) {
    if (!keptAccess(url)) return nullptr;
    const auto key = previewKey(url, maxPixel);
    if (!key) return nullptr;
    return previews_.image(*key);
}

SharedImage ImageCache::cachedStandInPreview(const std::filesystem::path& url, int maxPixel) {
    if (!keptAccess(url)) return nullptr;
    const auto key = previewKey(url, maxPixel);
    if (!key) return nullptr;
    // A key is "path|size|state": the same path and state at a smaller size.
    const std::string path = standardizedPath(url);
    // For "/p/a.jpg|2048|1000|..." the path has 8 characters, the bar 1 and the size 4, so the
    // state starts at index 13, with the bar before 1000. This relies on previewKey() starting
    // with the same standardizedPath().
    const std::string_view state = std::string_view(*key).substr(path.size() + 1 + std::to_string(maxPixel).size());
    return previews_.largestOf(path, [&](const std::string& other) {
        // The length test comes first: it guarantees at least one character for the size and keeps
        // the unsigned subtraction below from wrapping round.
        if (other.size() <= path.size() + 1 + state.size() ||
            other.compare(0, path.size() + 1, *key, 0, path.size() + 1) != 0 || !other.ends_with(state))
            return false;
        const std::string_view size =
            std::string_view(other).substr(path.size() + 1, other.size() - path.size() - 1 - state.size());
        int pixels = 0;
        const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), pixels);
        // The whole middle part must be a number. Checking that the parse ended at its last
        // character rejects text that merely begins with digits; then only positive sizes below
        // the requested one qualify.
        return error == std::errc() && end == size.data() + size.size() && pixels > 0 && pixels < maxPixel;
    });
}

// --- Full resolution -----------------------------------------------------------------

SharedImage ImageCache::fullLookup(const std::string& key) {
    // Needs mutex_ held. A hit moves to the front of the list, which keeps the order from most to
    // least recently used; splice leaves iterators valid, so the one stored in full_ stays right.
    const auto it = full_.find(key);
    if (it == full_.end()) return nullptr;
    fullOrder_.splice(fullOrder_.begin(), fullOrder_, it->second);
    return it->second->second.image;
}

// Needs mutex_ held; the caller destroys the returned pictures after unlocking. An entry under the
// same key leaves first, with both cost counters corrected, so that no picture is counted twice.
std::vector<SharedImage> ImageCache::fullInsert(const std::string& key, SharedImage image) {
    std::vector<SharedImage> gone;
    const auto cost = static_cast<std::int64_t>(image->byteCount());
    if (const auto it = full_.find(key); it != full_.end()) {
        fullCost_ -= it->second->second.cost;
        fullOwnPagesCost_ -= pixelpages::countedBytes(it->second->second.cost);
        gone.push_back(std::move(it->second->second.image));
        fullOrder_.erase(it->second);
        full_.erase(it);
    }
    // A picture larger than the whole limit is not kept, as it would push out the others and still
    // not fit. The caller keeps its own reference and can show it.
    if (cost > limits_.fullCostLimit) return gone;
    fullOrder_.emplace_front(key, FullEntry{std::move(image), cost});
    full_[key] = fullOrder_.begin();
    fullCost_ += cost;
    // Holds only the part of the cost that pixelpages counts. fullBudgetUse() subtracts it from
    // mappedBytes(), where a kept picture would otherwise appear a second time.
    fullOwnPagesCost_ += pixelpages::countedBytes(cost);
    for (SharedImage& left : fullTrim()) gone.push_back(std::move(left));
    return gone;
}

// Adds the cached pictures, the pictures alive elsewhere and the room still reserved. With 300 MB
// mapped, 200 MB of it in this cache and 50 MB in the previews, 50 MB are outside; with 100 MB
// reserved the sum is 350 MB.
std::int64_t ImageCache::fullBudgetUse() const {
    // Every picture alive outside both caches, once: the pages of a kept
    // picture that a view also holds are counted with the cache's.
    const std::int64_t outside =
        std::max<std::int64_t>(0, pixelpages::mappedBytes() - fullOwnPagesCost_ - previews_.ownPagesCost());
    return fullCost_ + outside + fullReservedNow();
}

// Needs mutex_ held. Walks from the least recently used entry towards the front until the use is
// within the limit. Entries held elsewhere are passed over, so the use may still be above the
// limit at the end.
std::vector<SharedImage> ImageCache::fullTrim() {
    std::vector<SharedImage> gone;
    std::int64_t total = fullBudgetUse();
    for (auto it = fullOrder_.end(); total > limits_.fullCostLimit && it != fullOrder_.begin();) {
        --it;
        // Held elsewhere too (a view, a joiner, the caller that decoded it):
        // it stays alive when it leaves, and its going frees nothing.
        if (it->second.image.use_count() > 1) continue;
        // Only the cache refers to the picture here, and fullLookup() hands out further references
        // only under mutex_, so nobody can start using it in between.
        total -= it->second.cost;
        fullCost_ -= it->second.cost;
        fullOwnPagesCost_ -= pixelpages::countedBytes(it->second.cost);
        gone.push_back(std::move(it->second.image));
        // The map entry goes first, because its key is read from the list node that the next line
        // destroys.
        full_.erase(it->first);
        it = fullOrder_.erase(it);
    }
    return gone;
}

// Needs mutex_ held. Pictures that a view still holds live on and are from now on counted as
// outside by fullBudgetUse().
void ImageCache::fullClear() {
    full_.clear();
    fullOrder_.clear();
    fullCost_ = 0;
    fullOwnPagesCost_ = 0;
}

std::int64_t ImageCache::cachedFullBytes() const {
    std::lock_guard lock(mutex_);
    return fullCost_;
}

std::int64_t ImageCache::fullDecodesInFlight() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(fullInFlight_.size());
}

std::int64_t ImageCache::reservedFullBytes() const {
    std::lock_guard lock(mutex_);
    return fullReservedNow();
}

// What a decode has already made shows up among the mapped pages, so only the rest is counted: 100
// MB reserved with 30 MB made leaves 70 MB. A decode that made more than it reserved counts as
// zero, not as a credit to others.
std::int64_t ImageCache::fullReservedNow() const {
    std::int64_t reserved = 0;
    for (const FullReservation* r : fullReservations_)
        reserved += std::max<std::int64_t>(0, r->bytes - r->made.load(std::memory_order_relaxed));
    return reserved;
}

// Estimates the peak use, not only the finished picture. For 6000 x 4000, 24 million pixels, an
// upright JPEG needs 72 MB, a turned one 144 MB, an upright PNG 96 MB and a developable raw file
// 24 million * 13 = 312 MB. Zero means that no size is known and nothing is reserved. It reads the
// file, so call it without mutex_.
std::int64_t ImageCache::expectedFullBytes(const std::filesystem::path& url) {
    const PixelSize size = pixelSize(url);
    if (size.width <= 1 || size.height <= 1) return 0;
    const std::int64_t pixels = static_cast<std::int64_t>(size.width) * size.height;
    const ImageQuality kind = quality(url);
    if (kind == ImageQuality::rawFull) {
        // Beside the RGB picture (developed upright in place), LibRaw's own
        // copies while it develops (off the pixel pages): the sensor data,
        // one 16-bit sample a pixel, and the picture being developed, four.
        // A file whose sensor data LibRaw does not take is not developed.
        constexpr std::int64_t kDevelopingBytesPerPixel = 2 + 8;
        bool developable = false;
        try {
            const ImageFileReader file(url);
            developable = RawCodec::readHeader(url, file).developable;
        } catch (const std::exception&) {
            // Unreadable: the decode fails at once and holds nothing.
        }
        return developable ? pixels * (3 + kDevelopingBytesPerPixel) : 0;
    }
    // A picture stored turned or mirrored is decoded as stored and then
    // copied upright: both are alive at once.
    int orientation = 1;
    try {
        orientation = ImageDecoder::properties(url).orientation;
    } catch (const std::exception&) {
        // The header cannot be read again: taken as upright.
    }
    // Orientation 1 is upright; 2 to 8 are the turned and mirrored forms. Any other value is
    // treated as upright.
    const std::int64_t copies = orientation >= 2 && orientation <= 8 ? 2 : 1;
    return pixels * copies * (kind == ImageQuality::jpegFull ? 3 : 4);  // PNG and TIFF may carry alpha
}

bool ImageCache::holdsPicture(const Image* image) const {
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, entry] : fullOrder_)
            if (entry.image.get() == image) return true;
    }
    return previews_.holds(image);
}

// Lets one caller decode while others asking for the same file state wait on its FullFlight and
// share the result, a failure included. The leader enters the flight under the lock, decodes
// without it, then publishes the result and wakes the waiters.
std::optional<DecodedImage> ImageCache::fullResolution(const std::filesystem::path& url, const Cancelled& cancelled) {
    if (isCancelled(cancelled)) return std::nullopt;
    const auto access = obtainAccess(url);
    if (!access) return std::nullopt;
    const auto source = previewKey(url, 0);
    if (!source || isCancelled(cancelled)) return std::nullopt;

    std::unique_lock lock(mutex_);
    std::uint64_t epoch = 0;
    for (;;) {
        // Read anew in each round, because the wait below gives up the lock and the cache may have
        // been emptied meanwhile.
        epoch = epoch_;
        if (SharedImage hit = fullLookup(*source)) return DecodedImage{std::move(hit), quality(url)};
        // The epoch is part of the key, so a request made after an emptying does not join a decode
        // begun before it.
        const auto it = fullInFlight_.find({epoch, *source});
        if (it == fullInFlight_.end()) break;
        // A reference of its own: the leader removes the flight from the map before the waiters
        // get to read the result.
        const std::shared_ptr<FullFlight> flight = it->second;
        while (!flight->finished && !isCancelled(cancelled)) changed_.wait_for(lock, kPoll);
        if (isCancelled(cancelled)) return std::nullopt;
        // A decode that produced nothing is not repeated by those who waited for it.
        if (!flight->retryRequired) return flight->result;
    }
    const auto flight = std::make_shared<FullFlight>();
    const std::pair<std::uint64_t, std::string> flightKey{epoch, *source};
    fullInFlight_.emplace(flightKey, flight);
    lock.unlock();

    std::optional<DecodedImage> result;
    bool decoded = false;
    if (takeSlot(fullDecodeSlots_, cancelled)) {
        SlotGuard slot(fullDecodeSlots_);
        if (!isCancelled(cancelled)) {
            decoded = true;
            assertOffMainThread("ImageCache::fullResolution");
            // Room for the picture before it is made.
            FullReservation reservation;
            reservation.bytes = expectedFullBytes(url);
            std::vector<SharedImage> gone;
            {
                std::lock_guard reserving(mutex_);
                fullReservations_.push_back(&reservation);
                gone = fullTrim();
            }
            gone.clear();
            // Given back however the decode ends, an exception included.
            struct GiveBack {
                // Declared after the reservation and so destroyed before it, which matters because
                // the list holds a pointer to that local object. decodeFull() may already have
                // removed it; erasing it again then does nothing.
                ImageCache& cache;
                FullReservation& reservation;
                ~GiveBack() {
                    std::lock_guard giving(cache.mutex_);
                    std::erase(cache.fullReservations_, &reservation);
                }
            } giveBack{*this, reservation};
            result = decodeFull(url, *source, epoch, reservation);
        }
    }

    lock.lock();
    flight->result = result;
    // Set when the leader was cancelled before it began to decode. Its waiters then go round the
    // loop again, and one of them becomes the new leader instead of taking over a result that says
    // nothing about the file.
    flight->retryRequired = !decoded;
    flight->finished = true;
    fullInFlight_.erase(flightKey);
    lock.unlock();
    changed_.notify_all();
    if (isCancelled(cancelled)) return std::nullopt;
    return result;
}

// The reservation of a room and the count of the pictures made on its thread.
struct ImageCache::Room::Held {
    FullReservation reservation;
    // Empty until the room is granted, so nothing made while waiting is counted against it.
    std::optional<pixelpages::ThreadTally> tally;
};

ImageCache::Room::Room(ImageCache& cache) : cache_(cache), held_(std::make_unique<Held>()) {}

// Must run on the thread that called reserveRoom(), because the list of held rooms belongs to that
// thread.
ImageCache::Room::~Room() {
    if (!held_) return;  // given up before it was held
    // Ends first, as the tally counts into the reservation that is given back below.
    held_->tally.reset();
    // Searched from the end, so the latest entry for this cache goes. std::next(it).base() turns
    // the reverse iterator into a forward one at the same element, which erase needs.
    if (const auto it = std::find(roomsHeldOnThread.rbegin(), roomsHeldOnThread.rend(), &cache_);
        it != roomsHeldOnThread.rend())
        roomsHeldOnThread.erase(std::next(it).base());
    {
        std::lock_guard lock(cache_.mutex_);
        std::erase(cache_.fullReservations_, &held_->reservation);
        --cache_.roomsHeld_;
    }
    cache_.changed_.notify_all();
}

// The argument is what is still to be made, so what has been made already is added: with 40 MB
// made, resize(60 MB) sets 100 MB and leaves 60 MB reserved. It trims but does not wait, and wakes
// waiting threads because a smaller room may let one in.
void ImageCache::Room::resize(std::int64_t bytes) {
    std::vector<SharedImage> gone;
    {
        std::lock_guard lock(cache_.mutex_);
        FullReservation& reservation = held_->reservation;
        reservation.bytes = reservation.made.load(std::memory_order_relaxed) + std::max<std::int64_t>(0, bytes);
        gone = cache_.fullTrim();
    }
    gone.clear();
    cache_.changed_.notify_all();
}

// Waits until the requested bytes fit or no other thread holds a room. The second condition lets a
// request larger than the whole limit proceed alone instead of waiting for ever: with a limit of
// 128 MB, a request for 200 MB is granted once the others are gone.
std::unique_ptr<ImageCache::Room> ImageCache::reserveRoom(std::int64_t bytes, const Cancelled& cancelled) {
    assertOffMainThread("ImageCache::reserveRoom");
    std::unique_ptr<Room> room(new Room(*this));
    FullReservation& reservation = room->held_->reservation;
    reservation.bytes = std::max<std::int64_t>(0, bytes);
    // The rooms this thread holds here cannot go while it waits: it waits for the others only.
    const std::int64_t own = roomsHeldHere(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (isCancelled(cancelled)) {
            // An empty held_ tells the destructor to give nothing back. Without this it would
            // lower roomsHeld_, which was never raised for this room.
            room->held_.reset();  // never held: nothing to give back
            return nullptr;
        }
        fullReservations_.push_back(&reservation);
        // The reservation is already in the list, so trimming makes space for it and not only for
        // what was there before.
        std::vector<SharedImage> gone = fullTrim();
        lock.unlock();
        gone.clear();  // what leaves goes after the lock
        lock.lock();
        // Checked after the removed pictures are destroyed, since their pages count as alive until
        // then. The lock was open in between, so the figures are computed afresh. A request that
        // does not fit takes its reservation out while it waits, so that it does not hold others
        // back.
        if (fullBudgetUse() <= limits_.fullCostLimit || roomsHeld_ == own) break;
        std::erase(fullReservations_, &reservation);
        changed_.wait_for(lock, kPoll);
    }
    ++roomsHeld_;
    lock.unlock();
    room->held_->tally.emplace(reservation.made);
    roomsHeldOnThread.push_back(this);
    return room;
}

std::int64_t ImageCache::roomsHeld() const {
    std::lock_guard lock(mutex_);
    return roomsHeld_;
}

// Decodes, then accepts the picture only if its measures agree with the file's pixel size and the
// file is unchanged. No value means that one of these steps failed. The caller must hold a slot
// but not mutex_.
std::optional<DecodedImage> ImageCache::decodeFull(const std::filesystem::path& url, const std::string& sourceKey,
                                                   std::uint64_t epoch, FullReservation& reservation) {
    assertOffMainThread("ImageCache::fullResolution");
    if (services_.willDecode) services_.willDecode(url);
    std::optional<FullImage> decoded;
    try {
        // Lives only for the decode and counts the pictures made on this thread into the
        // reservation, which shrinks the part still reserved as the pages appear.
        const pixelpages::ThreadTally tally(reservation.made);
        decoded = ImageDecoder::full(url);
    } catch (const std::exception&) {
        // An undecodable file has no full-resolution image.
    }
    fullDecodes_.fetch_add(1);
    if (!decoded) return std::nullopt;
    {
        std::lock_guard lock(dimensionsMutex_);
        // A size noted earlier may belong to an older state of the file; erasing it makes
        // pixelSize() read it again for the comparison below.
        dimensions_.erase(url.string());
    }
    const PixelSize size = pixelSize(url);
    // Refuses a RAW file of which only a preview could be decoded.
    if (size.width <= 1 || size.height <= 1 || decoded->image.width() != size.width ||
        decoded->image.height() != size.height)
        return std::nullopt;
    const auto again = previewKey(url, 0);
    if (!again || *again != sourceKey) return std::nullopt;
    auto image = std::make_shared<const Image>(std::move(decoded->image));
    std::vector<SharedImage> gone;
    {
        std::lock_guard lock(mutex_);
        // The picture now counts as itself, kept or among the pictures alive.
        std::erase(fullReservations_, &reservation);
        // After an emptying the picture is handed out but not kept. It still occupies memory as a
        // picture outside the caches, so the others are trimmed to make up for it.
        if (epoch_ == epoch)
            gone = fullInsert(sourceKey, image);
        else
            gone = fullTrim();
    }
    gone.clear();
    return DecodedImage{std::move(image), quality(url)};
}

std::optional<DecodedImage> ImageCache::cachedFullResolution(const std::filesystem::path& url) {
    if (!keptAccess(url)) return std::nullopt;
    const auto source = previewKey(url, 0);
    if (!source) return std::nullopt;
    std::lock_guard lock(mutex_);
    SharedImage hit = fullLookup(*source);
    if (!hit) return std::nullopt;
    return DecodedImage{std::move(hit), quality(url)};
}

// --- Pixel sizes --------------------------------------------------------------------------

PixelSize ImageCache::pixelSize(const std::filesystem::path& url) {
    // Sizes are filed under the path as given, not under standardizedPath(), so two spellings of
    // one path have separate entries. An entry does not record the file's state either, which is
    // why the decodes erase it before they go on.
    const std::string path = url.string();
    {
        std::lock_guard lock(dimensionsMutex_);
        if (const auto it = dimensions_.find(path); it != dimensions_.end()) return it->second;
    }
    if (!obtainAccess(url)) return PixelSize{1, 1};
    assertOffMainThread("ImageCache::pixelSize");
    PixelSize size{1, 1};
    try {
        const PixelSize stored = ImageDecoder::properties(url).orientedSize();
        // Thrown to reach the thumbnail below in the same way as an unreadable header.
        if (stored.width <= 0 || stored.height <= 0) throw std::runtime_error("no pixel size");
        size = stored;
    } catch (const std::exception&) {
        // Without a readable size, the proportions of a small upright thumbnail.
        try {
            // Gives the right shape but not the real measures, and is noted like a real size.
            // decodeFull() refuses a picture whose measures differ from it.
            const Image thumbnail = ImageDecoder::thumbnail(url, 512);
            if (!thumbnail.empty()) size = PixelSize{thumbnail.width(), thumbnail.height()};
        } catch (const std::exception&) {
            // Nothing readable: the size stays unknown.
        }
    }
    if (size.width > 1 && size.height > 1) {
        std::lock_guard lock(dimensionsMutex_);
        dimensions_[path] = size;
    }
    return size;
}

// Never touches the file, so it can be asked where pixelSize() might have to read. 1 x 1 means
// unknown.
PixelSize ImageCache::cachedPixelSize(const std::filesystem::path& url) const {
    std::lock_guard lock(dimensionsMutex_);
    const auto it = dimensions_.find(url.string());
    return it == dimensions_.end() ? PixelSize{1, 1} : it->second;
}

// --- Emptying --------------------------------------------------------------------------------

void ImageCache::clear() {
    {
        std::lock_guard lock(mutex_);
        // Raised before the previews are emptied. A decode that finishes between the two steps
        // then sees a new epoch and cannot insert its preview after the emptying.
        ++epoch_;
        fullClear();
    }
    previews_.retain({});
    std::lock_guard lock(dimensionsMutex_);
    dimensions_.clear();
}

void ImageCache::releaseMemory(const std::unordered_set<std::string>& keepingPreviewPaths) {
    {
        std::lock_guard lock(mutex_);
        ++epoch_;
        fullClear();
    }
    // Previews are filed under standardizedPath(), so the set must hold paths in that form. Unlike
    // clear(), this leaves the known pixel sizes in place.
    previews_.retain(keepingPreviewPaths);
    pixelpages::dropKept();  // the pages kept for the next pictures hold none
}

// --- Listeners -------------------------------------------------------------------------------

ImageCache::ListenerID ImageCache::subscribeMetadataReady(MetadataListener listener) {
    std::lock_guard lock(listeners_->mutex);
    // Ids only count up, so the id of a removed listener is not handed to a later one.
    const ListenerID id = listeners_->next++;
    listeners_->list.emplace_back(id, std::move(listener));
    return id;
}

void ImageCache::unsubscribeMetadataReady(ListenerID id) {
    std::lock_guard lock(listeners_->mutex);
    // An unknown id removes nothing.
    std::erase_if(listeners_->list, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace selvarin::imaging
