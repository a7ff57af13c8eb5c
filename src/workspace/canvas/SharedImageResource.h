// The image state of one photo that every view of it draws from: the display
// preview (1400 pixels on the longer side), the full-resolution image and what
// it is, copies of both with the display exposure applied, and quarter-turned
// copies of all four. Views never decode or filter: they draw the best image
// the resource already has and redraw when it tells its listeners it changed.
// Until the display preview is decoded, a smaller preview of the same file
// already in memory stands in for it (previewIsStandIn()); with none in
// memory, the picture the file carries ready-made (a RAW file's embedded
// preview, a JPEG's own picture scaled down; for a RAW file without an
// embedded preview of the size, its shot's JPEG file scaled down) is read on
// a queue of its own, not behind the decodes, and stands in when it comes
// before the preview. While a RAW file's embedded preview stands in, the
// quality is `embedded`; the preview's arrival puts it back to `loading`.
//
// Decoding, the exposure and the turns run as cancellable jobs on the queues
// of SharedImageResourceServices; a job gets only immutable inputs and weak
// references to the resource and to itself, and its result is installed on
// the main thread only while the request token, the source image and the job
// still match. Made and handed out by SharedImageResourceStore, one per photo
// and access generation. Main thread only; destruction cancels every job.
#pragma once

#include "imaging/ImageCache.h"
#include "platform/Uuid.h"
#include "workspace/canvas/ImageResourceQueues.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

using imaging::ImageQuality;
using imaging::SharedImage;

class SharedImageResource : public std::enable_shared_from_this<SharedImageResource> {
public:
    static constexpr int kPreviewPixels = imaging::ImageCache::kDisplayPreviewSize;
    // The longer side of a ready-made picture read to stand in.
    static constexpr int kReadyMadePixels = 720;

    enum class RotationKind { preview, full, adjustedPreview, adjustedFull };
    struct RotationJob {
        int steps = 0;
        platform::Uuid token;
        imaging::ImageJobHandle operation;
    };
    using Listener = std::function<void(const SharedImageResource&)>;
    using ListenerID = std::uint64_t;

    // Creates the resource and starts getting its preview: from memory at
    // once when the cache holds it, else by a decode (low priority when
    // `speculative`, very high otherwise), with a smaller preview the cache
    // holds standing in meanwhile. Without read access to the photo's folder
    // the quality is `authorization` and nothing is ever loaded. `jpegTwin`,
    // where given, is the JPEG file of the photo's shot (a RAW file's twin).
    static std::shared_ptr<SharedImageResource> make(std::filesystem::path url, bool speculative,
                                                     const SharedImageResourceServices& services,
                                                     std::filesystem::path jpegTwin = {});
    ~SharedImageResource();
    SharedImageResource(const SharedImageResource&) = delete;
    SharedImageResource& operator=(const SharedImageResource&) = delete;

    // --- What views read ---
    const std::filesystem::path& url() const noexcept { return url_; }
    const std::filesystem::path& jpegTwin() const noexcept { return jpegTwin_; }
    // The display preview, or while it is decoded the smaller one standing in.
    const SharedImage& preview() const noexcept { return preview_; }
    // Whether preview() is a smaller one standing in while the display preview is decoded.
    bool previewIsStandIn() const noexcept { return previewIsStandIn_; }
    const SharedImage& full() const noexcept { return full_; }
    ImageQuality quality() const noexcept { return quality_; }
    const std::string& generationKey() const noexcept { return generationKey_; }
    void setGenerationKey(std::string key) { generationKey_ = std::move(key); }
    double exposure() const noexcept { return exposure_; }
    const SharedImage& adjustedPreview() const noexcept { return adjustedPreview_; }
    const SharedImage& adjustedFull() const noexcept { return adjustedFull_; }
    double completedExposure() const noexcept { return completedExposure_; }
    double completedPreviewExposure() const noexcept { return completedPreviewExposure_; }
    const std::map<int, SharedImage>& rotatedMap(RotationKind kind) const;
    const std::optional<int>& lookaheadRotation() const noexcept { return lookaheadRotation_; }
    bool speculative() const noexcept { return speculative_; }
    bool exposureIsInteractive() const noexcept { return exposureIsInteractive_; }
    bool detailRequested() const noexcept { return detailRequested_; }
    bool exposureNeedsRetry() const noexcept { return exposureNeedsRetry_; }
    // The pending jobs, for tests and the store: null when none.
    const imaging::ImageJobHandle& previewOperation() const noexcept { return previewOperation_; }
    const imaging::ImageJobHandle& readyMadeOperation() const noexcept { return readyMadeOperation_; }
    const imaging::ImageJobHandle& detailOperation() const noexcept { return detailOperation_; }
    const imaging::ImageJobHandle& exposureOperation() const noexcept { return exposureOperation_; }
    const imaging::ImageJobHandle& exposurePreviewOperation() const noexcept { return exposurePreviewOperation_; }

    // Told synchronously whenever an image or the quality changes.
    ListenerID subscribe(Listener listener);
    void unsubscribe(ListenerID id);

    // --- Requests ---
    // Names the shot's JPEG file for the ready-made read, when none is named
    // yet and that read has not started (a resource made ahead without it).
    void adoptJpegTwin(const std::filesystem::path& jpegTwin);
    // Asks once for the full-resolution image (from memory when the cache
    // holds it); nothing under `authorization`.
    void ensureFullResolution();
    // Sets the exposure correction (EV; 0: none) and starts the jobs it needs.
    // A non-finite value is ignored. Without `force` an unchanged value and
    // interactivity do nothing unless earlier work was cancelled unfinished.
    // While `interactive` only the preview is adjusted, one job at a time.
    void setExposure(double value, bool force, bool interactive);
    // Starts the preview exposure job when one is needed.
    void startExposurePreview();
    // The adjusted preview of the current exposure turned by `rotationSteps`;
    // null unless it is made for this exposure and this preview.
    SharedImage adjustedPreviewImage(int rotationSteps);
    // As adjustedPreviewImage, but while the exposure is interactive also the
    // last adjusted preview made for an earlier value.
    SharedImage interactivePreviewImage(int rotationSteps);
    // `image` turned by `steps` quarter turns when that copy is ready, else
    // `image` itself while the copy is made (a job is started once).
    SharedImage rotated(const SharedImage& image, int steps, RotationKind kind);
    // A speculative, preview-only preparation for a photo of the next page:
    // drops the full-size images and prepares the exposure and the turn.
    void prepareLookahead(double exposure, int rotation);
    // The photo is on screen now: queued preview work runs at very high priority.
    void promoteToVisible();
    // Cancels every pending job; results already on their way are refused.
    void cancelPreparation();
    // Drops the turned copies of both adjusted images; turns still running for
    // the earlier adjusted images are thrown away when they finish.
    void invalidateAdjustedRotations();
    // Cancels that kind's turn and empties its map.
    void cancelRotation(RotationKind kind);

    // The exposure filter and the quarter turn, as the jobs apply them.
    static SharedImage adjust(const imaging::Image& image, double exposure);
    static SharedImage makeRotated(const imaging::Image& image, int steps);

private:
    SharedImageResource(std::filesystem::path url, bool speculative, SharedImageResourceServices services,
                        std::filesystem::path jpegTwin);
    void start();
    void notifyChanged();
    void reapplyExposure();
    void prepareLookaheadTurns();
    std::map<int, SharedImage>& rotatedMapOf(RotationKind kind);
    const SharedImage& sourceOf(RotationKind kind) const;
    std::weak_ptr<SharedImageResource> weakSelf() { return weak_from_this(); }

    void installPreview(SharedImage image);
    // Reads the ready-made picture when nothing shows yet and the preview is still to come.
    void startReadyMade();
    void installReadyMade(imaging::ImageCache::ReadyMadePicture picture);
    void installFull(std::optional<imaging::DecodedImage> decoded);
    void installAdjustedFull(const platform::Uuid& token, const SharedImage& source, double value, SharedImage result);
    void installAdjustedPreview(const platform::Uuid& token, const SharedImage& source, double value,
                                SharedImage result);
    void installRotation(RotationKind kind, const platform::Uuid& token, const platform::Uuid& generation, int steps,
                         SharedImage result);

    SharedImageResourceServices services_;
    SharedImage preview_;
    bool previewIsStandIn_ = false;
    SharedImage full_;
    ImageQuality quality_ = ImageQuality::loading;
    std::string generationKey_;
    double exposure_ = 0;
    SharedImage adjustedPreview_;
    SharedImage adjustedFull_;
    double completedExposure_ = 0;
    double completedPreviewExposure_ = 0;
    std::map<int, SharedImage> rotatedPreview_;
    std::map<int, SharedImage> rotatedFull_;
    std::map<int, SharedImage> rotatedAdjustedPreview_;
    std::map<int, SharedImage> rotatedAdjustedFull_;
    platform::Uuid request_ = platform::Uuid::random();
    imaging::ImageJobHandle exposureOperation_;
    imaging::ImageJobHandle exposurePreviewOperation_;
    platform::Uuid exposurePreviewRequest_ = platform::Uuid::random();
    std::weak_ptr<const imaging::Image> exposurePreviewSource_;
    std::weak_ptr<const imaging::Image> adjustedPreviewSource_;
    std::optional<int> lookaheadRotation_;
    bool speculative_ = false;
    bool exposureIsInteractive_ = false;
    imaging::ImageJobHandle previewOperation_;
    imaging::ImageJobHandle readyMadeOperation_;
    bool previewArrived_ = false;  // the decode's answer came (an image or nothing)
    imaging::ImageJobHandle detailOperation_;
    bool detailRequested_ = false;
    bool exposureNeedsRetry_ = false;
    std::map<RotationKind, RotationJob> rotationJobs_;
    platform::Uuid adjustedRotationGeneration_ = platform::Uuid::random();
    std::filesystem::path url_;
    std::filesystem::path jpegTwin_;

    std::vector<std::pair<ListenerID, Listener>> listeners_;
    ListenerID nextListener_ = 1;
};

}  // namespace selvarin
