// The overview board's image loading.
#include "workspace/board/OverviewImageLoader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace selvarin {

// Loads one picture at a time for a tile or the lightbox. load() makes a ticket and queues a job;
// the job posts its results to the main queue, where the deliver functions update the shared State
// and call changed. A tile may start with a first look, which either ends the load or leads to the
// picture job; a detail request goes straight to a preview and then the full picture. A result
// whose ticket is stopped or no longer current is dropped, so a late job cannot overwrite a newer
// request.
int OverviewThumbnailSizing::pixels(double size, double scale) {
    // NaN is replaced first, because clamp would pass it through.
    const double effective = std::clamp(std::isnan(scale) ? 1.0 : scale, 1.0, 2.0);
    const double product = (size < 1 || std::isnan(size) ? 1.0 : size) * effective;
    // Nearby sizes share one width: 150 and 155 points at scale 2 make 300 and 310, and both ask
    // for 320. Anything above 320 gets 560, the largest.
    if (product <= 192) return 192;
    if (product <= 320) return 320;
    return 560;
}

// The functions and queue pointers refer to the cache and queues without owning them, so those
// must outlive every loader and job that uses these services.
OverviewImageLoader::Services OverviewImageLoader::cacheServices(imaging::ImageCache& cache,
                                                                 OverviewImageQueues& queues,
                                                                 platform::MainQueue& mainQueue) {
    Services services;
    services.preview = [cache = &cache](const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled) {
        // A tile's picture: from memory, else read small straight from the photo.
        return cache->tilePreview(url, maxPixel, cancelled);
    };
    services.first = [cache = &cache](const std::filesystem::path& url, int maxPixel, const Cancelled& cancelled) {
        return cache->tileFirstLook(url, maxPixel, cancelled);
    };
    services.full = [cache = &cache](const std::filesystem::path& url, const Cancelled& cancelled) {
        return cache->fullResolution(url, cancelled);
    };
    services.fileState = [cache = &cache](const std::filesystem::path& url, int maxPixel) {
        return cache->fileState(url, maxPixel);
    };
    services.thumbnails = &queues.thumbnails();
    services.details = &queues.details();
    services.firstLooks = &queues.firstLooks();
    services.mainQueue = &mainQueue;
    return services;
}

OverviewImageLoader::OverviewImageLoader(Services services, std::function<void()> changed)
    : services_(std::move(services)), state_(std::make_shared<State>()) {
    state_->changed = std::move(changed);
}

OverviewImageLoader::~OverviewImageLoader() {
    // Stopping the ticket makes a body that is already running quit at its next check; cancelling
    // deals with the job in the queue.
    if (state_->ticket) state_->ticket->stop();
    if (state_->job) state_->job->cancel();
}

imaging::ImageWorkQueue::Body OverviewImageLoader::pictureJob(const std::shared_ptr<Ticket>& ticket,
                                                              const OverviewImageRequest& request) const {
    // The body holds copies of the services and only a weak reference to the state, never the
    // loader itself, so it can still run after the loader is gone.
    const std::weak_ptr<State> weak = state_;
    return [ticket, weak, mainQueue = services_.mainQueue, preview = services_.preview, full = services_.full,
            request](const imaging::ImageJob&) {
        if (ticket->isStopped()) return;
        const Cancelled cancelled = [ticket] { return ticket->isStopped(); };
        imaging::SharedImage image =
            preview ? preview(request.url, request.detail ? kDetailPreviewPixels : request.thumbnailPixels, cancelled)
                    : nullptr;
        if (ticket->isStopped()) return;
        // The state is locked and touched only inside the posted call, not in the job body.
        mainQueue->post([weak, ticket, detail = request.detail, image] {
            if (const auto alive = weak.lock()) deliverPreview(*alive, ticket, detail, image);
        });
        // A tile is finished after its preview; only a detail request goes on to the full picture.
        if (!request.detail || ticket->isStopped()) return;
        std::optional<imaging::DecodedImage> decoded = full ? full(request.url, cancelled) : std::nullopt;
        if (ticket->isStopped()) return;
        // The preview goes along again so that deliverFull() can tell "preview only" from "no
        // image" when the full read fails.
        mainQueue->post([weak, ticket, decoded = std::move(decoded), image] {
            if (const auto alive = weak.lock()) deliverFull(*alive, ticket, decoded, image);
        });
    };
}

void OverviewImageLoader::load(const std::optional<OverviewImageRequest>& request,
                               platform::OperationPriority priority) {
    State& state = *state_;
    // A repeat of the current request changes only the priority and keeps the picture and the
    // progress. The ticket test matters because cancel() drops it, as does a load without a
    // request.
    if (request == state.request && state.ticket) {
        state.priority = priority;
        if (state.job && state.job->priority() != priority) state.job->setPriority(priority);
        return;
    }
    // Must come before the new request is stored, since cancel() clears the request as well as the
    // old ticket and job.
    cancel();
    state.request = request;
    state.image.reset();
    state.deliveredFull = false;
    state.firstLook = false;
    state.priority = priority;
    state.message = kLoading;
    if (!request) {
        state.message = kNoFolder;
        if (state.changed) state.changed();
        return;
    }
    auto ticket = std::make_shared<Ticket>();
    state.ticket = ticket;
    imaging::ImageWorkQueue* queue = request->detail ? services_.details : services_.thumbnails;
    imaging::ImageWorkQueue::Body picture = pictureJob(ticket, *request);
    // Detail requests, and services without a first look or its queue, queue the picture job
    // directly.
    if (request->detail || !services_.first || !services_.firstLooks) {
        state.job = queue->add(std::move(picture), priority);
        if (state.changed) state.changed();
        return;
    }
    // The first look; the picture's own job is queued once it is known.
    const std::weak_ptr<State> weak = state_;
    auto look = [ticket, weak, mainQueue = services_.mainQueue, first = services_.first, queue,
                 picture = std::move(picture), request = *request](const imaging::ImageJob&) {
        if (ticket->isStopped()) return;
        const Cancelled cancelled = [ticket] { return ticket->isStopped(); };
        FirstLook got = first(request.url, request.thumbnailPixels, cancelled);
        if (ticket->isStopped()) return;
        // An image marked own is delivered as the tile's preview and the picture job is never
        // queued. Any other result, even no image, goes to deliverFirstLook(), which queues that
        // job.
        if (got.image && got.own) {
            mainQueue->post([weak, ticket, image = got.image] {
                if (const auto alive = weak.lock()) deliverPreview(*alive, ticket, false, image);
            });
            return;
        }
        mainQueue->post([weak, ticket, image = got.image, queue, picture] {
            if (const auto alive = weak.lock()) deliverFirstLook(*alive, ticket, image, queue, picture);
        });
    };
    state.job = services_.firstLooks->add(std::move(look), priority);
    if (state.changed) state.changed();
}

void OverviewImageLoader::deliverFirstLook(State& state, const std::shared_ptr<Ticket>& ticket,
                                           imaging::SharedImage image, imaging::ImageWorkQueue* queue,
                                           imaging::ImageWorkQueue::Body picture) {
    if (state.ticket != ticket || ticket->isStopped() || state.deliveredFull) return;
    // Uses the priority in the state, not the one load() began with, because a repeated load() may
    // have changed it meanwhile. Storing the new job lets cancel() and later priority changes
    // reach it.
    state.job = queue->add(std::move(picture), state.priority);
    // Without an image the loading message stays and nothing is announced; the picture job will
    // report.
    if (!image) return;
    state.image = std::move(image);
    state.message.clear();
    state.firstLook = true;
    if (state.changed) state.changed();
}

// The old image and message stay in the state, but with the request cleared image() returns null
// for the request that was cancelled.
void OverviewImageLoader::cancel() {
    State& state = *state_;
    if (state.ticket) state.ticket->stop();
    if (state.job) state.job->cancel();
    state.ticket.reset();
    state.job.reset();
    state.request.reset();
}

imaging::SharedImage OverviewImageLoader::image(const std::optional<OverviewImageRequest>& request) const {
    // The picture is handed out only for the request it was loaded for, so a reused view does not
    // draw the previous photo.
    return request == state_->request ? state_->image : nullptr;
}

void OverviewImageLoader::deliverPreview(State& state, const std::shared_ptr<Ticket>& ticket, bool detail,
                                         imaging::SharedImage preview) {
    if (state.ticket != ticket || ticket->isStopped() || state.deliveredFull) return;
    state.firstLook = false;
    // Replaces a first look even when the preview is null; a tile then shows the no-preview
    // message, while a detail load still reports that the full picture is on its way.
    state.image = preview;
    state.message = detail ? kLoadingFull : (preview ? "" : kNoPreview);
    if (state.changed) state.changed();
}

void OverviewImageLoader::deliverFull(State& state, const std::shared_ptr<Ticket>& ticket,
                                      std::optional<imaging::DecodedImage> full, imaging::SharedImage preview) {
    if (state.ticket != ticket || ticket->isStopped()) return;
    // On failure the image is left alone, so the preview stays on screen and only the message
    // changes.
    if (full && full->image) {
        state.deliveredFull = true;
        state.image = full->image;
        state.message = std::string(imaging::imageQualityLabel(full->quality));
    } else {
        state.message = preview ? kPreviewOnly : kNoImage;
    }
    if (state.changed) state.changed();
}

}  // namespace selvarin
