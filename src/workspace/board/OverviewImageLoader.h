// The image of one overview tile or of the lightbox: for one request at a
// time it loads the photo off the main thread through the shared image
// cache (a tile's picture from memory, else read small straight from the
// photo: ImageCache::tilePreview) and publishes the image and a one-line status. A tile asks for a
// preview bounded to 192, 320 or 560 pixels; the lightbox asks for a detail
// view, first a 1400-pixel preview and then the full-resolution image. A
// per-load ticket, compared by identity, drops every result of a load that
// was cancelled or replaced. The loader and its fields belong to the main
// thread; its decodes run on the two shared queues of `OverviewImageQueues`.
#pragma once

#include "imaging/ImageCache.h"
#include "imaging/ImageWorkQueue.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace selvarin {

struct OverviewImageRequest {
    std::filesystem::path url;  // the project folder joined with the photo's relative path
    bool detail = false;        // the lightbox's large view, then the full-resolution image
    int thumbnailPixels = 192;  // a tile's decode bound; 560 for the lightbox

    // Field by field, the paths as the texts they were built as: a tile's
    // paint compares its request a few times, and a path's own comparison
    // walks its components.
    friend bool operator==(const OverviewImageRequest& a, const OverviewImageRequest& b) {
        return a.detail == b.detail && a.thumbnailPixels == b.thumbnailPixels && a.url.native() == b.url.native();
    }
};

namespace OverviewThumbnailSizing {

// The decode bound of a tile `size` points wide on a display of `scale`
// (limited to 1...2): 192 up to 192 pixels, 320 up to 320, else 560.
int pixels(double size, double scale);

}  // namespace OverviewThumbnailSizing

// The queues every loader of the process shares: "Selvarin.overview-thumbnails"
// for tiles (two decodes at once), "Selvarin.overview-first-looks" for the
// tiles' first looks (one at a time; each reads a file's head) and
// "Selvarin.overview-detail" (the image cache's full-decode concurrency) for
// the lightbox.
class OverviewImageQueues {
public:
    explicit OverviewImageQueues(int detailConcurrency, int thumbnailConcurrency = 2)
        : thumbnails_("Selvarin.overview-thumbnails", thumbnailConcurrency),
          details_("Selvarin.overview-detail", detailConcurrency),
          firstLooks_("Selvarin.overview-first-looks", 1) {}
    imaging::ImageWorkQueue& thumbnails() noexcept { return thumbnails_; }
    imaging::ImageWorkQueue& firstLooks() noexcept { return firstLooks_; }
    imaging::ImageWorkQueue& details() noexcept { return details_; }

private:
    imaging::OperationWorkQueue thumbnails_;
    imaging::OperationWorkQueue details_;
    imaging::OperationWorkQueue firstLooks_;
};

class OverviewImageLoader {
public:
    static constexpr const char* kLoading = "読み込み中…";
    static constexpr const char* kNoFolder = "写真フォルダを確認してください";
    static constexpr const char* kLoadingFull = "原寸を読み込み中…";
    static constexpr const char* kNoPreview = "プレビューを表示できません";
    static constexpr const char* kPreviewOnly = "プレビュー表示（原寸は利用できません）";
    static constexpr const char* kNoImage = "写真を表示できません";
    static constexpr int kDetailPreviewPixels = 1400;

    using Cancelled = std::function<bool()>;
    using Preview = std::function<imaging::SharedImage(const std::filesystem::path&, int, const Cancelled&)>;
    using Full = std::function<std::optional<imaging::DecodedImage>(const std::filesystem::path&, const Cancelled&)>;
    // The file's state (its byte size, time and identity) at a decode size, read afresh; none when it cannot be
    // looked at. Off the main thread.
    using FileState = std::function<std::optional<std::string>(const std::filesystem::path&, int)>;
    // What a tile shows at once while its picture is read (ImageCache::tileFirstLook): that picture itself
    // (`own`), or a smaller one the file carries; null: nothing at once. Off the main thread.
    using FirstLook = imaging::ImageCache::FirstLook;
    using First = std::function<FirstLook(const std::filesystem::path&, int, const Cancelled&)>;

    // What a loader decodes with and where its work runs; every pointer must outlive the loader's work.
    struct Services {
        Preview preview;
        Full full;
        // A tile's first look, on `firstLooks` (none: its load reads its
        // picture alone). A load that gets one other than its own picture
        // delivers it at once and then reads its picture on `thumbnails`, as
        // does a load that gets none: a first look never waits behind the
        // reading of a picture.
        First first;
        // What a tile's remembered picture is checked against before it is shown again (the board's tiles only).
        FileState fileState;
        imaging::ImageWorkQueue* thumbnails = nullptr;
        imaging::ImageWorkQueue* details = nullptr;
        imaging::ImageWorkQueue* firstLooks = nullptr;
        platform::MainQueue* mainQueue = nullptr;
    };
    // The shared image cache's preview and full-resolution decoders over `queues`; both must outlive the loaders.
    static Services cacheServices(imaging::ImageCache& cache, OverviewImageQueues& queues,
                                  platform::MainQueue& mainQueue);

    // `changed` is told on the main thread whenever the image or the message changes.
    explicit OverviewImageLoader(Services services, std::function<void()> changed = {});
    // Stops its load: nothing is delivered afterwards.
    ~OverviewImageLoader();
    OverviewImageLoader(const OverviewImageLoader&) = delete;
    OverviewImageLoader& operator=(const OverviewImageLoader&) = delete;

    // Loads `request` unless it is the current one and a load of it was
    // started (and not cancelled); none: no folder, nothing decoded. A tile
    // in view asks at high priority, one just out of view at normal; asking
    // again for the current request moves its waiting load to `priority`.
    void load(const std::optional<OverviewImageRequest>& request,
              platform::OperationPriority priority = platform::OperationPriority::high);
    // Stops the load and forgets the request; the image and message stay.
    void cancel();
    // The image only while `request` is the current request.
    imaging::SharedImage image(const std::optional<OverviewImageRequest>& request) const;
    const std::string& message() const noexcept { return state_->message; }
    bool deliveredFull() const noexcept { return state_->deliveredFull; }
    const std::optional<OverviewImageRequest>& request() const noexcept { return state_->request; }
    // The image is the first look its load delivered while the load still reads the picture itself.
    bool showsFirstLook() const noexcept { return state_->firstLook; }

private:
    struct Ticket {
        std::mutex lock;
        bool stopped = false;
        void stop() {
            std::lock_guard guard(lock);
            stopped = true;
        }
        bool isStopped() {
            std::lock_guard guard(lock);
            return stopped;
        }
    };
    struct State {
        imaging::SharedImage image;
        std::string message = kLoading;
        bool deliveredFull = false;
        bool firstLook = false;
        platform::OperationPriority priority = platform::OperationPriority::high;  // the load's, for its picture's job
        std::shared_ptr<Ticket> ticket;
        std::optional<OverviewImageRequest> request;
        imaging::ImageJobHandle job;
        std::function<void()> changed;
    };
    // The job that reads the request's picture (and, for the lightbox, its full resolution) and delivers it.
    imaging::ImageWorkQueue::Body pictureJob(const std::shared_ptr<Ticket>& ticket, const OverviewImageRequest& request) const;
    // A first look's result on the main thread: `image` shown (none: nothing yet), then the picture's job queued.
    static void deliverFirstLook(State& state, const std::shared_ptr<Ticket>& ticket, imaging::SharedImage image,
                                 imaging::ImageWorkQueue* queue, imaging::ImageWorkQueue::Body picture);
    static void deliverPreview(State& state, const std::shared_ptr<Ticket>& ticket, bool detail,
                               imaging::SharedImage preview);
    static void deliverFull(State& state, const std::shared_ptr<Ticket>& ticket,
                            std::optional<imaging::DecodedImage> full, imaging::SharedImage preview);

    Services services_;
    std::shared_ptr<State> state_;
};

}  // namespace selvarin
