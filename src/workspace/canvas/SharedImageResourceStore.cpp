/*
 * Keeps one shared image resource per source fingerprint in a map and decides when it is replaced,
 * cancelled or dropped. The look-ahead goes through the same lookup as other callers, so a
 * prepared resource is the one handed out later while its access generation holds. A look-ahead
 * pass estimates bytes, prepares what fits, prunes the map to that and the visible photos, and
 * records its plan last; a metadata notice for a planned photo runs that plan again.
 */
#include "workspace/canvas/SharedImageResourceStore.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace selvarin {

SharedImageResourceStore::SharedImageResourceStore(SharedImageResourceServices services, LoupeRegionPurge& purge)
    : services_(std::move(services)), purge_(purge), alive_(std::make_shared<SharedImageResourceStore*>(this)) {
    // The callback holds only a weak reference to alive_, so a notice arriving after the store is
    // destroyed finds nothing to lock and is dropped; a captured `this` would dangle.
    const std::weak_ptr<SharedImageResourceStore*> weak = alive_;
    previewObserver_ = services_.cache->subscribeMetadataReady([weak](const std::filesystem::path& url) {
        if (const auto alive = weak.lock()) (**alive).metadataReady(url);
    });
}

SharedImageResourceStore::~SharedImageResourceStore() {
    services_.cache->unsubscribeMetadataReady(previewObserver_);
    // Callers may still share these resources, so releasing the map alone might leave them alive
    // with their jobs running.
    for (const auto& [key, resource] : entries_) resource->cancelPreparation();
}

std::string SharedImageResourceStore::generationKey(const std::filesystem::path& url) const {
    try {
        // The folder's answer kept per file: a page of tiles looked up again asks nothing of the disk.
        const auto context = services_.access->keptReadContext(url);
        if (context)
            if (const auto generation = context->accessGeneration()) return generation->text();
    } catch (const std::exception&) {
        // No access: the resource records the refusal itself.
    }
    return "unscoped";
}

std::shared_ptr<SharedImageResource> SharedImageResourceStore::lookup(const std::filesystem::path& url,
                                                                      const std::string& fingerprint,
                                                                      bool speculative,
                                                                      const std::filesystem::path& jpegTwin) {
    services_.mainQueue->assertMainThread("SharedImageResourceStore::lookup");
    std::string key = generationKey(url);
    if (const auto it = entries_.find(fingerprint); it != entries_.end()) {
        if (it->second->generationKey() == key) {
            if (!jpegTwin.empty()) it->second->adoptJpegTwin(jpegTwin);
            return it->second;
        }
        // Holders of the outdated resource keep it, but its pending jobs stop; the map entry is
        // overwritten below.
        it->second->cancelPreparation();
    }
    auto resource = SharedImageResource::make(url, speculative, services_, jpegTwin);
    resource->setGenerationKey(std::move(key));
    entries_[fingerprint] = resource;
    return resource;
}

void SharedImageResourceStore::retainOnly(const std::set<std::string>& keys) {
    services_.mainQueue->assertMainThread("SharedImageResourceStore::retainOnly");
    // Any pruning makes the plan stale, which is why prepareLookahead stores its own only after
    // calling here.
    lookaheadPlan_.reset();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (keys.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->cancelPreparation();
        it = entries_.erase(it);
    }
}

void SharedImageResourceStore::cancelAndClear() {
    services_.mainQueue->assertMainThread("SharedImageResourceStore::cancelAndClear");
    lookaheadPlan_.reset();
    purge_.post();
    for (const auto& [key, resource] : entries_) resource->cancelPreparation();
    entries_.clear();
}

// Sums the preview and its adjusted copy, plus the turned copies of both when the rotation is not
// a whole turn. With no preview in memory that is 37,094,400 + 13,574,400 = 50,668,800 bytes
// unturned and twice that, 101,337,600, turned.
std::int64_t SharedImageResourceStore::estimatedBytes(const ExposureLookaheadRequest& request) const {
    std::int64_t p = kUnknownPreviewBytes, t = kUnknownPreviewBytes;
    std::int64_t a = kUnknownAdjustedBytes, ta = kUnknownAdjustedBytes;
    bool covered = false;
    try {
        covered = static_cast<bool>(services_.access->keptReadContext(request.url));
    } catch (const std::exception&) {
        // Not readable: the fixed figures stand in.
    }
    if (covered)
        if (const SharedImage preview =
                services_.cache->cachedPreview(request.url, SharedImageResource::kPreviewPixels)) {
            const std::int64_t w = preview->width(), h = preview->height();
            const auto r = static_cast<std::int64_t>(preview->stride());
            const std::int64_t b = preview->channels() * 8;
            p = r * h;
            a = (w * 4 + 4096) * h;
            // A turned copy has the preview's height as its row length, so the 4096 bytes of row
            // padding are counted once per column of the original: 1400 × 933 with 4 channels
            // gives 1400 × (933 × 4 + 4096) = 10,959,200.
            t = w * (h * ((b + 7) / 8) + 4096);
            ta = (h * 4 + 4096) * w;
        }
    // Brings negative rotations into 0 to 3, so -1 counts as 3 and -4 as no turn.
    const std::int64_t turns = ((request.rotation % 4) + 4) % 4;
    return turns == 0 ? p + a : p + a + t + ta;
}

void SharedImageResourceStore::prepareLookahead(const std::vector<ExposureLookaheadRequest>& requests,
                                                const std::set<std::string>& visible, std::int64_t budget) {
    services_.mainQueue->assertMainThread("SharedImageResourceStore::prepareLookahead");
    std::set<std::string> keep = visible;
    const std::int64_t available = std::max<std::int64_t>(budget, 0);
    std::int64_t spent = 0;
    // Requests skipped below use up places in this limit too.
    const std::size_t walk = std::min(requests.size(), kMaxLookaheadRequests);
    for (std::size_t i = 0; i < walk; ++i) {
        const ExposureLookaheadRequest& request = requests[i];
        if (visible.contains(request.fingerprint)) continue;
        if (request.exposure == 0 || !std::isfinite(request.exposure)) continue;
        const std::int64_t estimate = estimatedBytes(request);
        // With 160,000,000 bytes and no previews in memory, a turned request leaves 58,662,400; a
        // second turned one is skipped, yet an unturned one after it still fits.
        if (available - spent < estimate) continue;  // later, smaller ones may still fit
        spent += estimate;
        keep.insert(request.fingerprint);
        lookup(request.url, request.fingerprint, true)
            ->prepareLookahead(request.exposure, static_cast<int>(request.rotation % 4));
    }
    retainOnly(keep);
    // Must follow retainOnly, which clears the plan. The whole request list is kept, including
    // those that did not fit, since a later estimate may differ.
    if (!requests.empty() && budget >= 1) lookaheadPlan_ = LookaheadPlan{requests, visible, budget};
}

void SharedImageResourceStore::metadataReady(const std::filesystem::path& url) {
    if (!lookaheadPlan_ || lookaheadPlan_->budget < 1) return;
    const std::string target = imaging::ImageCache::standardizedPath(url);
    const bool planned = std::any_of(lookaheadPlan_->requests.begin(), lookaheadPlan_->requests.end(),
                                     [&target](const ExposureLookaheadRequest& r) {
                                         return imaging::ImageCache::standardizedPath(r.url) == target;
                                     });
    if (!planned) return;
    // A copy is needed: prepareLookahead resets lookaheadPlan_ through retainOnly while it still
    // uses the arguments passed to it.
    const LookaheadPlan plan = *lookaheadPlan_;
    prepareLookahead(plan.requests, plan.visible, plan.budget);
}

}  // namespace selvarin
