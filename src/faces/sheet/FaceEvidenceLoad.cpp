#include "faces/sheet/FaceEvidenceLoad.h"

#include "platform/CancellationError.h"

#include <exception>

namespace selvarin {

FaceEvidenceLoad::FaceEvidenceLoad(platform::OperationQueue& queue, platform::MainQueue& main,
                                   FaceReviewPixelServices services, Changed changed)
    : queue_(queue), main_(main), services_(std::move(services)) {
    state_->changed = std::move(changed);
}

FaceEvidenceLoad::~FaceEvidenceLoad() { cancel(); }

void FaceEvidenceLoad::cancel() {
    ++state_->current;
    if (operation_) operation_->cancel();
    operation_.reset();
    key_.reset();
}

void FaceEvidenceLoad::show(FaceEvidenceRequest request) {
    main_.assertMainThread("FaceEvidenceLoad::show");
    std::string key = request.key();
    if (key_ == key) return;
    cancel();
    key_ = std::move(key);
    const std::uint64_t load = ++state_->current;
    const bool wasLoading = loading();
    state_->image.reset();
    state_->failure.reset();
    if (!wasLoading && state_->changed) state_->changed();

    platform::MainQueue* main = &main_;
    const std::weak_ptr<State> weak = state_;
    operation_ = queue_.add(
        [main, weak, load, services = services_, request = std::move(request)](const platform::Operation& operation) {
            std::shared_ptr<const imaging::Image> image;
            std::optional<std::string> failure;
            try {
                image = FaceReviewPixels::load(request.asset, request.root, request.stamp, request.crop, services,
                                               [&operation] { return operation.isCancelled(); });
            } catch (const platform::CancellationError&) {
                return;  // the load was replaced or the view went: nothing to show
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = FaceReviewPixels::kUndecodable;  // nothing may escape a queued body
            }
            main->post([weak, load, image = std::move(image), failure = std::move(failure)] {
                const auto state = weak.lock();
                if (!state || state->current != load) return;
                state->image = image;
                state->failure = failure;
                if (state->changed) state->changed();
            });
        },
        platform::OperationPriority::low);
}

}  // namespace selvarin
