// What the scan tests share: an open-folder stand-in that covers one folder,
// an image source whose answers a test sets, a scan rig over a temporary
// photo folder, a way to run code off the main thread, and a snapshot of a
// folder tree to show that a scan left it as it was.
#pragma once

#include "imaging/Image.h"
#include "model/PhotoAccessCheck.h"
#include "platform/Date.h"
#include "project/ProjectScanner.h"
#include "project/ScanImageSource.h"
#include "project/ScanWorkers.h"
#include "storage/access/ResourceAccess.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "support/TempFolder.h"

#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace selvarin::testing {

// Covers `root` and everything below it, as an open folder context would.
class FolderAccess final : public ResourceAccess, public PhotoAccessCheck {
public:
    explicit FolderAccess(std::filesystem::path root) : root_(pathtext::standardized(root)) {}

    std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool) override {
        if (!pathtext::covers(root_, pathtext::standardized(file))) throw AccessFailure::authorization();
        return std::make_shared<Context>(root_);
    }
    bool permitsReading(const std::filesystem::path& file) const override {
        if (onRead) onRead(file);
        return pathtext::covers(root_, pathtext::standardized(file));
    }

    // Called before each metadata read; lets a test act half-way.
    std::function<void(const std::filesystem::path&)> onRead;

private:
    struct Context final : ResourceContext {
        explicit Context(std::string root) : root_(std::move(root)) {}
        std::filesystem::path root() const override { return root_; }
        std::string root_;
    };
    std::string root_;
};

// Answers previews and sizes by file name; files it does not know have no
// preview and no size. Counts what was asked. Thread-safe.
class FakeImageSource final : public ScanImageSource {
public:
    void setPreview(const std::string& name, imaging::Image image) {
        std::lock_guard guard(lock_);
        previews_[name] = std::move(image);
    }
    void setSize(const std::string& name, int width, int height) {
        std::lock_guard guard(lock_);
        sizes_[name] = {width, height};
    }

    std::optional<imaging::Image> preview(const std::filesystem::path& file, int, const std::function<bool()>&) override {
        if (onPreview) onPreview(file);
        std::lock_guard guard(lock_);
        ++previewRequests_[file.filename().string()];
        const auto it = previews_.find(file.filename().string());
        if (it == previews_.end()) return std::nullopt;
        return it->second;
    }
    imaging::PixelSize pixelSize(const std::filesystem::path& file) override {
        if (onSize) onSize(file);
        std::lock_guard guard(lock_);
        const auto it = sizes_.find(file.filename().string());
        return it == sizes_.end() ? imaging::PixelSize{1, 1} : it->second;
    }

    int previewRequests(const std::string& name) const {
        std::lock_guard guard(lock_);
        const auto it = previewRequests_.find(name);
        return it == previewRequests_.end() ? 0 : it->second;
    }

    std::function<void(const std::filesystem::path&)> onPreview;
    std::function<void(const std::filesystem::path&)> onSize;

private:
    mutable std::mutex lock_;
    std::map<std::string, imaging::Image> previews_;
    std::map<std::string, imaging::PixelSize> sizes_;
    std::map<std::string, int> previewRequests_;
};

// Runs `work` on a thread of its own (the scan refuses the main thread) and
// returns its result, rethrowing what it threw.
template <class Work>
auto offMainThread(Work work) -> decltype(work()) {
    using Result = decltype(work());
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<Result> result;
        std::thread([&] {
            try {
                result.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}

// A photo folder named "Wedding" in a temporary folder, with the services
// of a scan over it: the real decoder, or a FakeImageSource when asked.
struct ScanRig {
    explicit ScanRig(bool fakeImages = false) {
        std::filesystem::create_directories(root);
        services.access = &access;
        services.photoAccess = &access;
        services.images = fakeImages ? static_cast<ScanImageSource*>(&fake) : &decoder;
        services.workers = &workers;
        services.now = [] { return platform::Date::fromSecondsSince1970(1765000000); };
    }

    TempFolder temp;
    std::filesystem::path root = temp.path() / "Wedding";
    FolderAccess access{root};
    DecoderScanImageSource decoder{access};
    FakeImageSource fake;
    ScanWorkers workers{3};
    ScanServices services;
};

// Every entry below `folder` with its type, size and modification time.
inline std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) {
        struct stat status {};
        ::lstat(it->path().c_str(), &status);
        out[it->path().lexically_relative(folder).string()] =
            std::to_string(status.st_mode) + ":" + std::to_string(status.st_size) + ":" +
            std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    }
    return out;
}

// A picture of one colour.
inline imaging::Image solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    imaging::Image image(width, height, imaging::PixelFormat::rgb8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 3;
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    return image;
}

}  // namespace selvarin::testing
