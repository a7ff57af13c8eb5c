// An image cache that reads one folder, opened through a fake access, and
// tells its results on a manual main loop: what a test of pictures decoded
// off the main thread starts from. The budgets are an 8 GiB machine's.
#pragma once

#include "imaging/ImageCache.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace selvarin::testing {

inline std::unique_ptr<imaging::ImageCache> folderImageCache(
    const std::filesystem::path& folder, const std::shared_ptr<FakeAccess>& access, platform::ManualMainLoop& loop,
    std::function<void(const std::filesystem::path&)> willDecode = {}) {
    access->addRoot(folder);
    imaging::ImageCache::Services services;
    services.access = access;
    services.mainQueue = &loop;
    services.physicalMemory = 8ULL << 30;
    services.willDecode = std::move(willDecode);
    return std::make_unique<imaging::ImageCache>(std::move(services));
}

}  // namespace selvarin::testing
