// A rig for the shared image resources and loupe regions: a folder of photos,
// folder access with a generation the test can renew or stop, a real image
// cache, the manual main loop and queues stepped by hand.
#pragma once

#include "imaging/ImageCache.h"
#include "platform/ManualMainLoop.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "support/PhotoFixtures.h"
#include "support/SteppedWorkQueue.h"
#include "support/TempFolder.h"
#include "workspace/canvas/ImageResourceQueues.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace selvarin::testing {

// The open folder: one root, a generation renewed by regrant(), and a flag
// that stops it accepting work. Nothing is covered while `granted` is false.
class GenerationAccess final : public ResourceAccess {
public:
    class Context final : public ResourceContext {
    public:
        Context(std::filesystem::path root, platform::Uuid generation, std::shared_ptr<std::atomic<bool>> accepting)
            : root_(std::move(root)), generation_(generation), accepting_(std::move(accepting)) {}
        std::filesystem::path root() const override { return root_; }
        std::optional<platform::Uuid> accessGeneration() const override { return generation_; }
        bool acceptsWork() const override { return *accepting_; }

    private:
        std::filesystem::path root_;
        platform::Uuid generation_;
        std::shared_ptr<std::atomic<bool>> accepting_;
    };

    explicit GenerationAccess(std::filesystem::path root) : root_(std::move(root)) {}

    std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool) override {
        if (!granted || !pathtext::covers(pathtext::standardized(root_), pathtext::standardized(file)))
            throw AccessFailure::authorization();
        return std::make_shared<Context>(root_, generation, accepting);
    }
    // The folder is granted anew: a new generation; the old contexts stop accepting.
    void regrant() {
        *accepting = false;
        accepting = std::make_shared<std::atomic<bool>>(true);
        generation = platform::Uuid::random();
    }

    std::atomic<bool> granted{true};
    platform::Uuid generation = platform::Uuid::random();
    std::shared_ptr<std::atomic<bool>> accepting = std::make_shared<std::atomic<bool>>(true);

private:
    std::filesystem::path root_;
};

struct ImageResourceRig {
    ImageResourceRig() {
        imaging::ImageCache::Services s;
        s.access = access;
        s.mainQueue = &loop;
        s.physicalMemory = 8ULL << 30;
        cache = std::make_shared<imaging::ImageCache>(std::move(s));
    }

    // A PNG (exact pixels) of `width` × `height` in the folder.
    std::filesystem::path photo(const std::string& name, int width = 64, int height = 48) {
        const auto file = folder.path() / name;
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        fixtures::writePngFixture(file, options);
        return file;
    }

    SharedImageResourceServices services() {
        return {cache,          access,           &loop, &queues.previewDecodes, &queues.fullDecodes, &queues.exposure,
                &queues.exposurePreview, &queues.rotation, &queues.readyMade};
    }

    // Runs every job of every queue and the main-loop deliveries until nothing is left.
    void settle() {
        for (bool more = true; more;) {
            more = false;
            for (SteppedWorkQueue* q : {&queues.previewDecodes, &queues.fullDecodes, &queues.exposure,
                                        &queues.exposurePreview, &queues.rotation, &queues.regions,
                                        &queues.readyMade})
                if (q->runAll() > 0) more = true;
            if (loop.runUntilIdle() > 0) more = true;
        }
    }

    TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<GenerationAccess> access = std::make_shared<GenerationAccess>(folder.path());
    std::shared_ptr<imaging::ImageCache> cache;
    SteppedImageQueues queues;
};

}  // namespace selvarin::testing
