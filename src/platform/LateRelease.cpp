#include "platform/LateRelease.h"

#include "platform/SerialQueue.h"

#include <memory>

namespace selvarin::platform {

namespace {

// Never destroyed: descriptors may still be handed over while the process ends.
SerialQueue* releaseQueue() {
    static SerialQueue* const queue = [] () -> SerialQueue* {
        try {
            return new SerialQueue("Selvarin.file-release");
        } catch (...) {
            return nullptr;
        }
    }();
    return queue;
}

}  // namespace

void releaseLater(UniqueFd fd) noexcept {
    if (!fd.valid()) return;
    SerialQueue* queue = releaseQueue();
    if (!queue) return;  // `fd` closes here
    try {
        auto held = std::make_shared<UniqueFd>(std::move(fd));
        queue->async([held] { held->reset(); });
    } catch (...) {
        // Out of memory: the descriptor, wherever it is now, closes on the way out.
    }
}

void settleLateReleases() {
    if (SerialQueue* queue = releaseQueue()) queue->sync([] {});
}

}  // namespace selvarin::platform
