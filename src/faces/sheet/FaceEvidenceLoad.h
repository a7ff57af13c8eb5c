// The load of one face review image view (a face crop or the whole photo):
// loading, loaded or failed; each load begins by going back to loading, runs
// FaceReviewPixels::load on a background queue at low priority and hands its
// result back on the main queue, where it is applied only while that load is
// still the current one, so that the pixels of a former key never replace a
// newer one's. A new key cancels the load before it; a cancelled load's
// result is dropped. Main thread only; the queues must outlive every load.
#pragma once

#include "faces/sheet/FaceReviewPixels.h"
#include "model/AssetRecord.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

struct FaceEvidenceRequest {
    AssetRecord asset;
    std::filesystem::path root;
    std::optional<FaceSourceStamp> stamp;  // none: shown without comparing with an analysis
    std::optional<NormalizedRect> crop;    // none: the whole photo

    std::string key() const { return FaceReviewPixels::loadKey(asset.id, stamp, crop); }
};

class FaceEvidenceLoad {
public:
    // Told on the main thread whenever what is shown changes.
    using Changed = std::function<void()>;

    FaceEvidenceLoad(platform::OperationQueue& queue, platform::MainQueue& main, FaceReviewPixelServices services,
                     Changed changed = {});
    // Cancels the load under way; its result is dropped.
    ~FaceEvidenceLoad();
    FaceEvidenceLoad(const FaceEvidenceLoad&) = delete;
    FaceEvidenceLoad& operator=(const FaceEvidenceLoad&) = delete;

    // Starts the load of `request` unless its key is the one loaded or loading.
    void show(FaceEvidenceRequest request);
    // Cancels the current load (the view went away); what is shown stays loading.
    void cancel();

    const std::shared_ptr<const imaging::Image>& image() const noexcept { return state_->image; }
    const std::optional<std::string>& failure() const noexcept { return state_->failure; }
    bool loading() const noexcept { return !state_->image && !state_->failure; }
    const std::optional<std::string>& key() const noexcept { return key_; }

private:
    struct State {
        std::shared_ptr<const imaging::Image> image;
        std::optional<std::string> failure;
        std::uint64_t current = 0;  // the load whose result may be applied
        Changed changed;
    };

    platform::OperationQueue& queue_;
    platform::MainQueue& main_;
    FaceReviewPixelServices services_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::optional<std::string> key_;
    platform::OperationHandle operation_;
};

}  // namespace selvarin
