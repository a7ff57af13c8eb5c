// The signal by which every loupe region renderer lets its prepared region go
// (when all image preparation of the project is cancelled or memory runs
// short). Renderers subscribe when made and unsubscribe when destroyed.
// Main thread only; listeners are told synchronously.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace selvarin {

class LoupeRegionPurge {
public:
    using ListenerID = std::uint64_t;

    ListenerID subscribe(std::function<void()> listener) {
        const ListenerID id = next_++;
        listeners_.emplace_back(id, std::move(listener));
        return id;
    }
    void unsubscribe(ListenerID id) {
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }
    void post() {
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) listener();
        ++posted_;
    }
    // How many purges were posted: for tests.
    std::uint64_t postedCount() const noexcept { return posted_; }

private:
    std::vector<std::pair<ListenerID, std::function<void()>>> listeners_;
    ListenerID next_ = 1;
    std::uint64_t posted_ = 0;
};

}  // namespace selvarin
