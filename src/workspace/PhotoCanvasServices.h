// The long-lived objects of the photo canvas that the application makes once,
// before the store, and plugs into it: the image cache, the queues of the
// shared image resources and loupe regions, the resource store with the
// store's image hooks over it, the loupe region purge, and the live loupe
// state with the store's loupe hooks over it. Must outlive the store it is
// plugged into. Main thread only.
#pragma once

#include "store/AppStore.h"
#include "workspace/LiveLoupeHooks.h"
#include "workspace/LiveLoupeState.h"
#include "workspace/LoupeRegionPurge.h"
#include "workspace/SharedImageResourceStore.h"

#include <cstdint>
#include <memory>

namespace selvarin {

class PhotoCanvasServices {
public:
    // `mainQueue` must outlive the services.
    PhotoCanvasServices(std::shared_ptr<ResourceAccess> access, platform::MainQueue& mainQueue,
                        std::uint64_t physicalMemory)
        : cache_(makeCache(access, mainQueue, physicalMemory)),
          queues_(*cache_),
          resources_(queues_.services(cache_, std::move(access), mainQueue), purge_),
          imageHooks_(resources_, purge_),
          loupeHooks_(live_) {}
    PhotoCanvasServices(const PhotoCanvasServices&) = delete;
    PhotoCanvasServices& operator=(const PhotoCanvasServices&) = delete;

    // Gives the store this cache and these hooks.
    void plugInto(AppStore::Environment& environment) {
        environment.imageCache = cache_;
        environment.hooks.images = &imageHooks_;
        environment.hooks.loupe = &loupeHooks_;
    }

    const std::shared_ptr<imaging::ImageCache>& cache() const noexcept { return cache_; }
    SharedImageResourceStore& resources() noexcept { return resources_; }
    imaging::ImageWorkQueue& loupeRegionQueue() noexcept { return queues_.loupeRegions(); }
    LoupeRegionPurge& purge() noexcept { return purge_; }
    LiveLoupeState& liveLoupe() noexcept { return live_; }

private:
    static std::shared_ptr<imaging::ImageCache> makeCache(const std::shared_ptr<ResourceAccess>& access,
                                                          platform::MainQueue& mainQueue, std::uint64_t memory) {
        imaging::ImageCache::Services services;
        services.access = access;
        services.mainQueue = &mainQueue;
        services.physicalMemory = memory;
        return std::make_shared<imaging::ImageCache>(std::move(services));
    }

    std::shared_ptr<imaging::ImageCache> cache_;
    ImageResourceQueues queues_;
    LoupeRegionPurge purge_;
    SharedImageResourceStore resources_;
    SharedImageResourceHooks imageHooks_;
    LiveLoupeState live_;
    LiveLoupeHooks loupeHooks_;
};

}  // namespace selvarin
