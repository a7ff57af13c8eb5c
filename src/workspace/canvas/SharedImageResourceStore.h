// The one place that hands out shared image resources, one per photo (keyed by
// its source fingerprint) and folder-access generation, so that every view of
// a photo shares one preview, one full image and one set of adjusted and
// turned copies. It decides which resources stay alive and prepares, within a
// byte budget, the exposure-adjusted and turned previews of the next page
// before the user gets there (the exposure look-ahead), planning again when a
// planned photo's preview size becomes known. Main thread only.
#pragma once

#include "store/links/StoreHooks.h"
#include "workspace/loupe/LoupeRegionPurge.h"
#include "workspace/canvas/SharedImageResource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class SharedImageResourceStore {
public:
    static constexpr std::size_t kMaxLookaheadRequests = 8;
    // What a preview not yet in memory stands for: the preview and its turned
    // copy (16 bytes a pixel with row padding), the adjusted copy and its
    // turned copy (4 bytes a pixel with row padding), at 1400 × 1400.
    static constexpr std::int64_t kUnknownPreviewBytes = 37'094'400;
    static constexpr std::int64_t kUnknownAdjustedBytes = 13'574'400;

    struct LookaheadPlan {
        std::vector<ExposureLookaheadRequest> requests;
        std::set<std::string> visible;
        std::int64_t budget = 0;
    };

    // `services` and `purge` must outlive the store.
    SharedImageResourceStore(SharedImageResourceServices services, LoupeRegionPurge& purge);
    ~SharedImageResourceStore();
    SharedImageResourceStore(const SharedImageResourceStore&) = delete;
    SharedImageResourceStore& operator=(const SharedImageResourceStore&) = delete;

    // The photo's resource, made when there is none for the current access
    // generation (a resource of an older generation is cancelled and
    // replaced). Visible callers pass false and promote the result to visible.
    // `jpegTwin`: the JPEG file of the photo's shot, where the caller knows it
    // (SharedImageResource::make; a resource made without one adopts it).
    std::shared_ptr<SharedImageResource> lookup(const std::filesystem::path& url, const std::string& fingerprint,
                                                bool speculative, const std::filesystem::path& jpegTwin = {});
    // Keeps the resources of `keys` and cancels and drops the others; forgets the plan.
    void retainOnly(const std::set<std::string>& keys);
    // Drops everything and tells the loupe regions to go.
    void cancelAndClear();
    // Prepares at most the first 8 requests that are not visible, have an
    // exposure and fit the remaining budget, in order; then keeps only the
    // visible and prepared resources, and remembers the plan for re-planning.
    void prepareLookahead(const std::vector<ExposureLookaheadRequest>& requests, const std::set<std::string>& visible,
                          std::int64_t budget);

    // The bytes a preparation of `request` is estimated to hold, from the
    // preview in memory when there is one. Reads file attributes.
    std::int64_t estimatedBytes(const ExposureLookaheadRequest& request) const;
    // "unscoped" without a covering context or one without a generation.
    std::string generationKey(const std::filesystem::path& url) const;

    const std::map<std::string, std::shared_ptr<SharedImageResource>>& entries() const noexcept { return entries_; }
    const std::optional<LookaheadPlan>& lookaheadPlan() const noexcept { return lookaheadPlan_; }

    // The cache told that `url`'s pixel size is known (the main-queue delivery).
    void metadataReady(const std::filesystem::path& url);

private:
    SharedImageResourceServices services_;
    LoupeRegionPurge& purge_;
    std::map<std::string, std::shared_ptr<SharedImageResource>> entries_;
    std::optional<LookaheadPlan> lookaheadPlan_;
    imaging::ImageCache::ListenerID previewObserver_ = 0;
    std::shared_ptr<SharedImageResourceStore*> alive_;
};

// The store's image hooks over the real resource store and loupe regions.
class SharedImageResourceHooks final : public StoreImageHooks {
public:
    SharedImageResourceHooks(SharedImageResourceStore& resources, LoupeRegionPurge& purge)
        : resources_(resources), purge_(purge) {}
    void retainOnlySharedImageResources(const std::set<std::string>& keys) override { resources_.retainOnly(keys); }
    void prepareExposureLookahead(const std::vector<ExposureLookaheadRequest>& requests,
                                  const std::set<std::string>& visible, std::int64_t budget) override {
        resources_.prepareLookahead(requests, visible, budget);
    }
    void cancelAndClearSharedImageResources() override { resources_.cancelAndClear(); }
    void purgeLoupeRegions() override { purge_.post(); }

private:
    SharedImageResourceStore& resources_;
    LoupeRegionPurge& purge_;
};

}  // namespace selvarin
