#include "workspace/canvas/SharedImageResource.h"

#include "imaging/ExposureAdjust.h"
#include "imaging/ImageTransform.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace selvarin {

namespace {

using platform::OperationPriority;
using platform::Uuid;
using WeakImage = std::weak_ptr<const imaging::Image>;

// The same image object, or both absent.
bool same(const WeakImage& weak, const SharedImage& image) {
    // Compares ownership, not addresses, so it needs no lock and still answers correctly after the
    // weak side has expired: a new image at a reused address does not count as the old one. An
    // empty weak pointer and a null image compare equal.
    return !weak.owner_before(image) && !image.owner_before(weak);
}

// Maps any step count to 0–3. In C++ the remainder keeps the sign, hence the added 4: -1 gives -1
// + 4 = 3, and 5 gives 1 + 4 = 5, then 1.
int quarterTurns(int steps) { return ((steps % 4) + 4) % 4; }

// Asked on the main thread just before a result is installed. A cancel that came after the
// worker's last check, while the result was already posted, is caught here.
bool alive(const std::weak_ptr<imaging::ImageJob>& job) {
    const auto held = job.lock();
    return held && !held->isCancelled();
}

}  // namespace

// --- Creation ------------------------------------------------------------------------

SharedImageResource::SharedImageResource(std::filesystem::path url, bool speculative,
                                         SharedImageResourceServices services, std::filesystem::path jpegTwin)
    : services_(std::move(services)), speculative_(speculative), url_(std::move(url)), jpegTwin_(std::move(jpegTwin)) {}

std::shared_ptr<SharedImageResource> SharedImageResource::make(std::filesystem::path url, bool speculative,
                                                               const SharedImageResourceServices& services,
                                                               std::filesystem::path jpegTwin) {
    std::shared_ptr<SharedImageResource> resource(
        new SharedImageResource(std::move(url), speculative, services, std::move(jpegTwin)));
    // Runs after construction because start() hands weak references to this object to its jobs,
    // and those exist only once a shared_ptr owns it.
    resource->start();
    return resource;
}

// Queued jobs hold only weak references to the resource, so they do not delay its destruction;
// cancelling spares the workers decoding for nobody.
SharedImageResource::~SharedImageResource() { cancelPreparation(); }

void SharedImageResource::start() {
    services_.mainQueue->assertMainThread("SharedImageResource::make");
    std::shared_ptr<const ResourceContext> context;
    try {
        // The kept answer: the decode checks the file again when it reads it.
        context = services_.access->keptReadContext(url_);
    } catch (const std::exception&) {
        // The folder must be granted again: this resource never loads.
        quality_ = ImageQuality::authorization;
        // No job has been started and the quality stays at authorization, which also makes
        // ensureFullResolution() return without doing anything.
        return;
    }
    // A cached preview counts as the decode's answer: previewArrived_ keeps the ready-made path
    // from starting, and previewOperation_ stays null.
    if (SharedImage cached = services_.cache->cachedPreview(url_, kPreviewPixels)) {
        preview_ = std::move(cached);
        previewArrived_ = true;
        return;
    }
    // What is at hand shows until the decode arrives: never a wait for it.
    if (SharedImage smaller = services_.cache->cachedStandInPreview(url_, kPreviewPixels)) {
        preview_ = std::move(smaller);
        previewIsStandIn_ = true;
    }
    const std::weak_ptr<SharedImageResource> weak = weakSelf();
    // A job's closure needs its own handle, which exists only once add() has returned. The shared
    // holder is filled right after that, still on the main thread, so it is set before the posted
    // part, which runs on the same thread, can read it.
    auto holder = std::make_shared<std::weak_ptr<imaging::ImageJob>>();
    platform::MainQueue* main = services_.mainQueue;
    // Not an owner: a job that held the last reference would destroy the
    // cache, and with it the queue it runs on, from that queue's own worker.
    // The cache outlives every job on its queues (its destructor waits for them).
    imaging::ImageCache* const cache = services_.cache.get();
    // The body does not read the context; capturing it keeps it alive for as long as the closure
    // exists.
    previewOperation_ = services_.previewDecodes->add(
        [weak, holder, main, cache, context, url = url_](const imaging::ImageJob& job) {
            if (job.isCancelled()) return;
            SharedImage image = cache->preview(url, kPreviewPixels, [&job] { return job.isCancelled(); });
            if (job.isCancelled()) return;
            // A null image is posted too, because installPreview() treats it as the answer that
            // there is no preview.
            main->post([weak, holder, image = std::move(image)]() mutable {
                const auto self = weak.lock();
                if (!self || !alive(*holder)) return;
                self->installPreview(std::move(image));
            });
        },
        speculative_ ? OperationPriority::low : OperationPriority::veryHigh);
    *holder = previewOperation_;
    // A speculative resource waits with the quick picture until promoteToVisible() starts it.
    if (!speculative_) startReadyMade();
}

// Fetches a quick picture to bridge the wait for the decode. It does nothing once the preview has
// arrived, while an earlier attempt's handle is still set, or when the services offer no queue for
// it.
void SharedImageResource::startReadyMade() {
    if (previewArrived_ || readyMadeOperation_ || !services_.readyMade) return;
    if (preview_ && (!previewIsStandIn_ || std::max(preview_->width(), preview_->height()) >= kReadyMadePixels)) return;
    const std::weak_ptr<SharedImageResource> weak = weakSelf();
    auto holder = std::make_shared<std::weak_ptr<imaging::ImageJob>>();
    platform::MainQueue* main = services_.mainQueue;
    imaging::ImageCache* const cache = services_.cache.get();  // not an owner: see the preview decode
    readyMadeOperation_ = services_.readyMade->add(
        [weak, holder, main, cache, url = url_, twin = jpegTwin_](const imaging::ImageJob& job) {
            if (job.isCancelled()) return;
            auto picture =
                cache->readyMadePreview(url, kReadyMadePixels, [&job] { return job.isCancelled(); }, twin);
            if (!picture.image || job.isCancelled()) return;
            main->post([weak, holder, picture = std::move(picture)]() mutable {
                const auto self = weak.lock();
                if (!self || !alive(*holder)) return;
                self->installReadyMade(std::move(picture));
            });
        },
        OperationPriority::veryHigh);
    *holder = readyMadeOperation_;
}

// The first twin wins. The ready-made job copies the path when it is queued, so a twin named after
// that, or after the preview has arrived, would have no effect and is ignored.
void SharedImageResource::adoptJpegTwin(const std::filesystem::path& jpegTwin) {
    if (!jpegTwin_.empty() || readyMadeOperation_ || previewArrived_) return;
    jpegTwin_ = jpegTwin;
}

// The job posts only pictures that hold an image, so picture.image is not null here.
void SharedImageResource::installReadyMade(imaging::ImageCache::ReadyMadePicture picture) {
    readyMadeOperation_.reset();
    const SharedImage& image = picture.image;
    // Only while nothing better shows: never over the preview or its answer.
    if (previewArrived_ || (preview_ && !previewIsStandIn_)) return;
    if (preview_ && std::max(preview_->width(), preview_->height()) >= std::max(image->width(), image->height()))
        return;
    preview_ = image;
    previewIsStandIn_ = true;
    // What the photo shows, while nothing of its full image is there.
    if (quality_ == ImageQuality::loading &&
        picture.source == imaging::ImageCache::ReadyMadeSource::embeddedPreview)
        quality_ = ImageQuality::embedded;
    notifyChanged();
    reapplyExposure();
}

void SharedImageResource::installPreview(SharedImage image) {
    // The decode's answer replaces a stand-in, also when it is nothing (the
    // file became unreadable or changed meanwhile).
    previewArrived_ = true;
    // Cancelling also stops a ready-made result that is already posted, since its delivery checks
    // the job first.
    if (readyMadeOperation_) readyMadeOperation_->cancel();
    readyMadeOperation_.reset();
    previewIsStandIn_ = false;
    preview_ = std::move(image);
    if (quality_ == ImageQuality::embedded) quality_ = ImageQuality::loading;
    // Listeners hear of the plain picture first; the adjusted one follows when its job is done.
    notifyChanged();
    reapplyExposure();
}

void SharedImageResource::reapplyExposure() {
    // Forced because the value is unchanged and only the pictures beneath it are new; without
    // that, setExposure() would return early and keep results made from the old source.
    setExposure(exposure_, true, exposureIsInteractive_);
    if (lookaheadRotation_ && !exposureIsInteractive_) prepareLookaheadTurns();
}

// Calls the image getters for their side effect: each queues the turn if it is not there yet, and
// the returned image is ignored. The adjusted turn starts only once the adjusted preview matches
// the exposure, so installAdjustedPreview() calls this again.
void SharedImageResource::prepareLookaheadTurns() {
    if (preview_) rotated(preview_, *lookaheadRotation_, RotationKind::preview);
    if (exposure_ != 0) adjustedPreviewImage(*lookaheadRotation_);
}

// --- Listeners -------------------------------------------------------------------------

SharedImageResource::ListenerID SharedImageResource::subscribe(Listener listener) {
    const ListenerID id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void SharedImageResource::unsubscribe(ListenerID id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void SharedImageResource::notifyChanged() {
    // Works on a copy so that a listener may subscribe or unsubscribe during the round without
    // upsetting the loop. One removed meanwhile is still called in this round, and one added waits
    // for the next.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) listener(*this);
}

// --- Full resolution ----------------------------------------------------------------------

void SharedImageResource::ensureFullResolution() {
    services_.mainQueue->assertMainThread("SharedImageResource::ensureFullResolution");
    // One request is enough, also after a decode that failed. prepareLookahead() opens the way for
    // another, and so does cancelPreparation() if no full image is held.
    if (detailRequested_ || quality_ == ImageQuality::authorization) return;
    // Set before the listeners are told, so one that calls this method again from its callback
    // returns at once.
    detailRequested_ = true;
    if (auto cached = services_.cache->cachedFullResolution(url_)) {
        full_ = std::move(cached->image);
        quality_ = cached->quality;
        notifyChanged();
        reapplyExposure();
        return;
    }
    std::shared_ptr<const ResourceContext> context;
    try {
        context = services_.access->context(url_, false);
    } catch (const std::exception&) {
        // Ignored here: the cache refuses the decode itself and reports nothing.
    }
    const std::weak_ptr<SharedImageResource> weak = weakSelf();
    auto holder = std::make_shared<std::weak_ptr<imaging::ImageJob>>();
    platform::MainQueue* main = services_.mainQueue;
    imaging::ImageCache* const cache = services_.cache.get();  // not an owner: see the preview decode
    detailOperation_ = services_.fullDecodes->add(
        [weak, holder, main, cache, context, url = url_](const imaging::ImageJob& job) {
            if (job.isCancelled()) return;
            auto decoded = cache->fullResolution(url, [&job] { return job.isCancelled(); });
            if (job.isCancelled()) return;
            // A failed decode is posted as well; otherwise the quality would never leave loading
            // for a file that cannot be decoded.
            main->post([weak, holder, decoded = std::move(decoded)]() mutable {
                const auto self = weak.lock();
                if (!self || !alive(*holder)) return;
                self->installFull(std::move(decoded));
            });
        },
        OperationPriority::veryHigh);
    *holder = detailOperation_;
}

void SharedImageResource::installFull(std::optional<imaging::DecodedImage> decoded) {
    if (decoded && decoded->image) {
        full_ = std::move(decoded->image);
        quality_ = decoded->quality;
    } else {
        // Failure affects only the full image: the preview stays and can still be shown, adjusted
        // and turned.
        full_.reset();
        quality_ = ImageQuality::unsupported;
    }
    notifyChanged();
    reapplyExposure();
}

// --- Exposure ---------------------------------------------------------------------------

void SharedImageResource::setExposure(double value, bool force, bool interactive) {
    services_.mainQueue->assertMainThread("SharedImageResource::setExposure");
    // NaN and infinity are ignored, leaving the last exposure and its jobs as they are.
    if (!std::isfinite(value)) return;
    // The interactive flag counts as a change. When a drag ends at 0.5, the call with 0.5 and
    // interactive false must get through, because only that one starts the full-size adjustment.
    if (!force && value == exposure_ && interactive == exposureIsInteractive_ && !exposureNeedsRetry_) return;
    exposureNeedsRetry_ = false;
    exposureIsInteractive_ = interactive;
    exposure_ = value;
    // The fresh token makes installAdjustedFull() refuse results of earlier calls.
    request_ = Uuid::random();
    if (exposureOperation_) exposureOperation_->cancel();
    exposureOperation_.reset();

    if (force) {
        // A running job for a replaced preview must go, handle included: startExposurePreview()
        // does nothing while a handle is set.
        if (!same(exposurePreviewSource_, preview_)) {
            if (exposurePreviewOperation_) exposurePreviewOperation_->cancel();
            exposurePreviewOperation_.reset();
            exposurePreviewRequest_ = Uuid::random();
        }
        // The adjusted picture belongs to an older preview, so it goes together with its turned
        // copies and its record of the completed value.
        if (!same(adjustedPreviewSource_, preview_)) {
            adjustedPreview_.reset();
            completedPreviewExposure_ = 0;
            adjustedPreviewSource_.reset();
            cancelRotation(RotationKind::adjustedPreview);
        }
    }

    if (value != 0) {
        startExposurePreview();
        // The full image is adjusted only for a settled value; during a drag, only the preview
        // follows. Until the new result arrives, adjustedFull_ keeps the old one, and
        // completedExposure_ tells which value that was made for.
        if (!interactive && full_) {
            const std::weak_ptr<SharedImageResource> weak = weakSelf();
            auto holder = std::make_shared<std::weak_ptr<imaging::ImageJob>>();
            platform::MainQueue* main = services_.mainQueue;
            exposureOperation_ = services_.exposure->add(
                [weak, holder, main, source = full_, value, token = request_](const imaging::ImageJob& job) {
                    if (job.isCancelled()) return;
                    SharedImage result = adjust(*source, value);
                    if (job.isCancelled()) return;
                    main->post([weak, holder, source, value, token, result = std::move(result)]() mutable {
                        const auto self = weak.lock();
                        if (!self || !alive(*holder)) return;
                        self->installAdjustedFull(token, source, value, std::move(result));
                    });
                },
                OperationPriority::normal);
            *holder = exposureOperation_;
        }
        return;
    }

    // At exposure 0 the plain images are the result, so all adjusted pictures, their turns and
    // their pending jobs are dropped and listeners are told at once, without a job.
    invalidateAdjustedRotations();
    if (exposurePreviewOperation_) exposurePreviewOperation_->cancel();
    exposurePreviewOperation_.reset();
    exposurePreviewRequest_ = Uuid::random();
    adjustedFull_.reset();
    adjustedPreview_.reset();
    completedExposure_ = 0;
    completedPreviewExposure_ = 0;
    adjustedPreviewSource_.reset();
    if (lookaheadRotation_ && !exposureIsInteractive_) prepareLookaheadTurns();
    notifyChanged();
}

void SharedImageResource::startExposurePreview() {
    // Only one preview adjustment runs at a time, and newer values do not cancel it. If 0.1 is
    // being computed while the value moves to 0.2 and then 0.3, the finished 0.1 starts a job for
    // 0.3, and 0.2 is never computed.
    if (exposure_ == 0 || exposurePreviewOperation_ || !preview_) return;
    if (adjustedPreview_ && completedPreviewExposure_ == exposure_) return;
    exposurePreviewRequest_ = Uuid::random();
    exposurePreviewSource_ = preview_;
    const std::weak_ptr<SharedImageResource> weak = weakSelf();
    auto holder = std::make_shared<std::weak_ptr<imaging::ImageJob>>();
    platform::MainQueue* main = services_.mainQueue;
    exposurePreviewOperation_ = services_.exposurePreview->add(
        [weak, holder, main, source = preview_, value = exposure_,
         token = exposurePreviewRequest_](const imaging::ImageJob& job) {
            if (job.isCancelled()) return;
            SharedImage result = adjust(*source, value);
            if (job.isCancelled()) return;
            main->post([weak, holder, source, value, token, result = std::move(result)]() mutable {
                const auto self = weak.lock();
                if (!self || !alive(*holder)) return;
                self->installAdjustedPreview(token, source, value, std::move(result));
            });
        },
        speculative_ ? OperationPriority::low : OperationPriority::veryHigh);
    *holder = exposurePreviewOperation_;
}

void SharedImageResource::installAdjustedFull(const Uuid& token, const SharedImage& source, double value,
                                              SharedImage result) {
    // Both must match: the token rules out an older exposure request, the source a full image that
    // has since been dropped or replaced.
    if (request_ != token || full_ != source) return;
    exposureOperation_.reset();
    adjustedFull_ = std::move(result);
    completedExposure_ = value;
    // Turned copies of the previous adjusted image would otherwise still be found in the map and
    // returned.
    cancelRotation(RotationKind::adjustedFull);
    notifyChanged();
}

void SharedImageResource::installAdjustedPreview(const Uuid& token, const SharedImage& source, double value,
                                                 SharedImage result) {
    if (exposurePreviewRequest_ != token || preview_ != source) return;
    // Cleared before the restart below, which would otherwise see a job still running and do
    // nothing.
    exposurePreviewOperation_.reset();
    // During a drag, a result for a value already passed is still shown, so the picture keeps
    // moving. Once the value has settled, only the exact one is accepted.
    if (result && (exposureIsInteractive_ || value == exposure_)) {
        adjustedPreview_ = std::move(result);
        completedPreviewExposure_ = value;
        adjustedPreviewSource_ = source;
        cancelRotation(RotationKind::adjustedPreview);
        if (lookaheadRotation_ && !exposureIsInteractive_) prepareLookaheadTurns();
        notifyChanged();
    }
    // The newest value gets the next job; intermediate ones are skipped.
    if (value != exposure_) startExposurePreview();
}

SharedImage SharedImageResource::adjustedPreviewImage(int rotationSteps) {
    // Null tells the caller that no adjusted preview exists for exactly this exposure and this
    // preview; a result for another value is not returned.
    if (exposure_ == 0 || completedPreviewExposure_ != exposure_ || !same(adjustedPreviewSource_, preview_) ||
        !adjustedPreview_)
        return nullptr;
    return rotated(adjustedPreview_, rotationSteps, RotationKind::adjustedPreview);
}

SharedImage SharedImageResource::interactivePreviewImage(int rotationSteps) {
    // During a drag the last finished adjustment will do, even if the value has moved on.
    // Otherwise the strict rule of adjustedPreviewImage() applies.
    if (exposureIsInteractive_ && exposure_ != 0 && same(adjustedPreviewSource_, preview_) && adjustedPreview_)
        return rotated(adjustedPreview_, rotationSteps, RotationKind::adjustedPreview);
    return adjustedPreviewImage(rotationSteps);
}

SharedImage SharedImageResource::adjust(const imaging::Image& image, double exposure) {
    return std::make_shared<const imaging::Image>(imaging::adjustExposure(image, exposure));
}

// --- Rotation ------------------------------------------------------------------------------

std::map<int, SharedImage>& SharedImageResource::rotatedMapOf(RotationKind kind) {
    switch (kind) {
        case RotationKind::preview: return rotatedPreview_;
        case RotationKind::full: return rotatedFull_;
        case RotationKind::adjustedPreview: return rotatedAdjustedPreview_;
        case RotationKind::adjustedFull: break;
    }
    return rotatedAdjustedFull_;
}

const std::map<int, SharedImage>& SharedImageResource::rotatedMap(RotationKind kind) const {
    // The cast is harmless here because rotatedMapOf() only selects a member and changes nothing.
    return const_cast<SharedImageResource*>(this)->rotatedMapOf(kind);
}

// Never waits for a turn: until the job has finished, the caller gets the unturned image back and
// is told through the listeners to ask again.
SharedImage SharedImageResource::rotated(const SharedImage& image, int steps, RotationKind kind) {
    services_.mainQueue->assertMainThread("SharedImageResource::rotated");
    const int q = quarterTurns(steps);
    if (q == 0) {
        // Upright needs no copy, so a pending turn of this kind and the finished ones are given
        // up.
        cancelRotation(kind);
        return image;
    }
    auto& map = rotatedMapOf(kind);
    if (const auto it = map.find(q); it != map.end()) return it->second;
    if (const auto job = rotationJobs_.find(kind);
        job != rotationJobs_.end() && job->second.steps == q && !job->second.operation->isCancelled())
        return image;

    // One turn per kind is in flight: asking for 2 while 1 is being made cancels the job for 1. A
    // repeated request for the running turn has already returned above.
    if (const auto job = rotationJobs_.find(kind); job != rotationJobs_.end()) {
        job->second.operation->cancel();
        rotationJobs_.erase(job);
    }
    // Full-size kinds hold at most one turned copy, whereas the preview kinds may keep all three
    // turns (1, 2 and 3) side by side.
    if (kind == RotationKind::full || kind == RotationKind::adjustedFull) map.clear();
    const Uuid token = Uuid::random();
    const Uuid generation = adjustedRotationGeneration_;
    const WeakImage source = image;  // a queued turn does not keep its source alive
    const std::weak_ptr<SharedImageResource> weak = weakSelf();
    auto holder = std::make_shared<std::weak_ptr<imaging::ImageJob>>();
    platform::MainQueue* main = services_.mainQueue;
    RotationJob job{q, token,
                    services_.rotation->add(
                        [weak, holder, main, source, q, kind, token, generation](const imaging::ImageJob& self) {
                            if (self.isCancelled()) return;
                            const SharedImage held = source.lock();
                            if (!held) return;
                            SharedImage result = makeRotated(*held, q);
                            if (self.isCancelled()) return;
                            main->post([weak, holder, kind, token, generation, q, result = std::move(result)]() mutable {
                                const auto resource = weak.lock();
                                if (!resource || !alive(*holder)) return;
                                resource->installRotation(kind, token, generation, q, std::move(result));
                            });
                        },
                        OperationPriority::normal)};
    *holder = job.operation;
    rotationJobs_[kind] = std::move(job);
    return image;
}

void SharedImageResource::installRotation(RotationKind kind, const Uuid& token, const Uuid& generation, int steps,
                                          SharedImage result) {
    const auto job = rotationJobs_.find(kind);
    // A missing entry or another token means that this turn was cancelled or replaced after its
    // result was posted.
    if (job == rotationJobs_.end() || job->second.token != token) return;
    rotationJobs_.erase(job);
    const bool adjusted = kind == RotationKind::adjustedPreview || kind == RotationKind::adjustedFull;
    // invalidateAdjustedRotations() and cancelPreparation() change the generation, which outdates
    // adjusted turns begun before; plain turns do not depend on it.
    if (adjusted && generation != adjustedRotationGeneration_) return;
    auto& map = rotatedMapOf(kind);
    if (kind == RotationKind::full || kind == RotationKind::adjustedFull) map.clear();
    map[steps] = std::move(result);
    notifyChanged();
}

SharedImage SharedImageResource::makeRotated(const imaging::Image& image, int steps) {
    return std::make_shared<const imaging::Image>(imaging::rotateQuarterTurns(image, steps));
}

void SharedImageResource::invalidateAdjustedRotations() {
    adjustedRotationGeneration_ = Uuid::random();
    cancelRotation(RotationKind::adjustedPreview);
    cancelRotation(RotationKind::adjustedFull);
}

// Drops the finished turns as well as the pending one, so the next call to rotated() for this kind
// starts from the image it is given.
void SharedImageResource::cancelRotation(RotationKind kind) {
    if (const auto job = rotationJobs_.find(kind); job != rotationJobs_.end()) {
        job->second.operation->cancel();
        rotationJobs_.erase(job);
    }
    rotatedMapOf(kind).clear();
}

// --- Speculative preparation and cancellation ---------------------------------------------------

void SharedImageResource::prepareLookahead(double exposure, int rotation) {
    services_.mainQueue->assertMainThread("SharedImageResource::prepareLookahead");
    speculative_ = true;
    // Set before setExposure() below, whose path for exposure 0 already reads it to prepare the
    // turns.
    lookaheadRotation_ = quarterTurns(rotation);
    if (detailOperation_) detailOperation_->cancel();
    detailOperation_.reset();
    // The full image is given up here, so a later ensureFullResolution() has to be able to request
    // it again.
    detailRequested_ = false;
    if (exposureOperation_) exposureOperation_->cancel();
    exposureOperation_.reset();
    request_ = Uuid::random();
    full_.reset();
    adjustedFull_.reset();
    completedExposure_ = 0;
    cancelRotation(RotationKind::full);
    cancelRotation(RotationKind::adjustedFull);
    setExposure(exposure, false, false);
    // Needed even though setExposure() may prepare turns itself: with an unchanged exposure it
    // returns early, and the new rotation would go unprepared. The flag can still be true here
    // only if the exposure was not finite and the call was ignored.
    if (!exposureIsInteractive_) prepareLookaheadTurns();
}

void SharedImageResource::promoteToVisible() {
    speculative_ = false;
    // Without a lookahead rotation, later results no longer prepare turns ahead; they are made
    // when rotated() is asked for them.
    lookaheadRotation_.reset();
    if (previewOperation_) previewOperation_->setPriority(OperationPriority::veryHigh);
    // A preview operation exists only if start() found no cached preview. Whether the decode has
    // already delivered is checked in startReadyMade().
    if (previewOperation_ && quality_ != ImageQuality::authorization) startReadyMade();
    if (exposurePreviewOperation_) exposurePreviewOperation_->setPriority(OperationPriority::veryHigh);
}

void SharedImageResource::cancelPreparation() {
    if (previewOperation_) previewOperation_->cancel();
    if (readyMadeOperation_) readyMadeOperation_->cancel();
    readyMadeOperation_.reset();
    if (detailOperation_) detailOperation_->cancel();
    if (exposureOperation_) exposureOperation_->cancel();
    exposureOperation_.reset();
    if (exposurePreviewOperation_) exposurePreviewOperation_->cancel();
    exposurePreviewOperation_.reset();
    request_ = Uuid::random();
    exposurePreviewRequest_ = Uuid::random();
    // With a full image in hand the request counts as fulfilled; otherwise the cancelled decode
    // may be requested again.
    detailRequested_ = static_cast<bool>(full_);
    // Remembers that an adjustment was cut short. With exposure 0.5 and a completed value of 0,
    // the next setExposure(0.5) would otherwise look unchanged and return early, leaving the photo
    // unadjusted.
    exposureNeedsRetry_ = exposure_ != 0 && ((preview_ && completedPreviewExposure_ != exposure_) ||
                                             (full_ && completedExposure_ != exposure_));
    for (const RotationKind kind : {RotationKind::preview, RotationKind::full, RotationKind::adjustedPreview,
                                    RotationKind::adjustedFull})
        cancelRotation(kind);
    adjustedRotationGeneration_ = Uuid::random();
}

}  // namespace selvarin
