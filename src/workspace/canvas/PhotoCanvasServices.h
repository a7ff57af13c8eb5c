// The long-lived objects of the photo canvas that the application makes once,
// before the store, and plugs into it: the image cache, the queues of the
// shared image resources and loupe regions, the resource store with the
// store's image hooks over it, and the loupe region purge. The live loupe
// state is the store's own. Must outlive the store it is plugged into. Main
// thread only.
#pragma once

#include "store/StoreEnvironment.h"
#include "workspace/loupe/LoupeRegionPurge.h"
#include "workspace/canvas/SharedImageResourceStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace selvarin {

class PhotoCanvasServices {
public:
    // `mainQueue` must outlive the services.
    PhotoCanvasServices(std::shared_ptr<ResourceAccess> access, platform::MainQueue& mainQueue,
                        std::uint64_t physicalMemory,
                        std::shared_ptr<imaging::PreparedPreviewStores> preparedPreviews = nullptr,
                        std::function<void(const std::filesystem::path&)> willDecode = {})
        : cache_(makeCache(access, mainQueue, physicalMemory, std::move(preparedPreviews), std::move(willDecode))),
          queues_(*cache_),
          resources_(queues_.services(cache_, std::move(access), mainQueue), purge_),
          imageHooks_(resources_, purge_) {}
    PhotoCanvasServices(const PhotoCanvasServices&) = delete;
    PhotoCanvasServices& operator=(const PhotoCanvasServices&) = delete;

    // Gives the store this cache and these hooks.
    void plugInto(StoreEnvironment& environment) {
        environment.imageCache = cache_;
        environment.hooks.images = &imageHooks_;
    }

    const std::shared_ptr<imaging::ImageCache>& cache() const noexcept { return cache_; }
    SharedImageResourceStore& resources() noexcept { return resources_; }
    imaging::ImageWorkQueue& loupeRegionQueue() noexcept { return queues_.loupeRegions(); }
    imaging::ImageWorkQueue& tilePictureQueue() noexcept { return queues_.tilePictures(); }
    LoupeRegionPurge& purge() noexcept { return purge_; }

private:
    static std::shared_ptr<imaging::ImageCache> makeCache(const std::shared_ptr<ResourceAccess>& access,
                                                          platform::MainQueue& mainQueue, std::uint64_t memory,
                                                          std::shared_ptr<imaging::PreparedPreviewStores> previews,
                                                          std::function<void(const std::filesystem::path&)> willDecode) {
        imaging::ImageCache::Services services;
        services.willDecode = std::move(willDecode);
        services.access = access;
        services.mainQueue = &mainQueue;
        services.physicalMemory = memory;
        services.preparedPreviews = std::move(previews);
        return std::make_shared<imaging::ImageCache>(std::move(services));
    }

    std::shared_ptr<imaging::ImageCache> cache_;
    ImageResourceQueues queues_;
    LoupeRegionPurge purge_;
    SharedImageResourceStore resources_;
    SharedImageResourceHooks imageHooks_;
};

}  // namespace selvarin
