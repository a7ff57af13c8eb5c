// What the shared image resources and the loupe regions work with: the image
// cache, the folder access, the main queue their results come back on, and
// the queues their jobs run on. `ImageResourceQueues` holds the application's
// queues: the cache's preview and full decode queues, the full-size exposure
// queue (2 at once), "Selvarin.liveExposurePreview" (2 at once), the rotation
// queue (2 at once), "Selvarin.visibleLoupeRegion" (1 at a time, shared by
// every loupe), "Selvarin.readyMadePreview" (2 at once: the pictures a
// photo carries ready-made, shown while its display preview is decoded) and
// "Selvarin.tilePictures" (2 at once: a tile's picture scaled to the tile's
// size). Every pointer must outlive the resources and renderers made with them.
#pragma once

#include "imaging/ImageCache.h"
#include "imaging/ImageWorkQueue.h"
#include "platform/MainQueue.h"
#include "storage/access/ResourceAccess.h"

#include <memory>

namespace selvarin {

struct SharedImageResourceServices {
    std::shared_ptr<imaging::ImageCache> cache;
    std::shared_ptr<ResourceAccess> access;
    platform::MainQueue* mainQueue = nullptr;
    imaging::ImageWorkQueue* previewDecodes = nullptr;
    imaging::ImageWorkQueue* fullDecodes = nullptr;
    imaging::ImageWorkQueue* exposure = nullptr;
    imaging::ImageWorkQueue* exposurePreview = nullptr;
    imaging::ImageWorkQueue* rotation = nullptr;
    // None: nothing but a preview in memory stands in while one is decoded.
    imaging::ImageWorkQueue* readyMade = nullptr;
};

class ImageResourceQueues {
public:
    explicit ImageResourceQueues(imaging::ImageCache& cache)
        : previewDecodes_(cache.decodeQueue()), fullDecodes_(cache.fullDecodeQueue()) {}
    ImageResourceQueues(const ImageResourceQueues&) = delete;
    ImageResourceQueues& operator=(const ImageResourceQueues&) = delete;

    // The services over these queues.
    SharedImageResourceServices services(std::shared_ptr<imaging::ImageCache> cache,
                                         std::shared_ptr<ResourceAccess> access, platform::MainQueue& mainQueue) {
        return {std::move(cache), std::move(access), &mainQueue, &previewDecodes_, &fullDecodes_,
                &exposure_, &exposurePreview_, &rotation_, &readyMade_};
    }
    imaging::ImageWorkQueue& loupeRegions() noexcept { return regions_; }
    imaging::ImageWorkQueue& tilePictures() noexcept { return tilePictures_; }

private:
    imaging::OperationWorkQueue previewDecodes_;
    imaging::OperationWorkQueue fullDecodes_;
    imaging::OperationWorkQueue exposure_{"Selvarin.exposure", 2};
    imaging::OperationWorkQueue exposurePreview_{"Selvarin.liveExposurePreview", 2};
    imaging::OperationWorkQueue rotation_{"Selvarin.rotation", 2};
    imaging::OperationWorkQueue regions_{"Selvarin.visibleLoupeRegion", 1};
    imaging::OperationWorkQueue readyMade_{"Selvarin.readyMadePreview", 2};
    imaging::OperationWorkQueue tilePictures_{"Selvarin.tilePictures", 2};
};

}  // namespace selvarin
