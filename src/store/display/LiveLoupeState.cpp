/*
 * Keeps the listeners of the live loupe state and calls them in subscription order.
 */
#include "store/display/LiveLoupeState.h"

#include <algorithm>

namespace selvarin {

LiveLoupeState::ListenerID LiveLoupeState::subscribe(Listener listener) {
    const ListenerID id = nextID_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void LiveLoupeState::unsubscribe(ListenerID id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void LiveLoupeState::notify() {
    // Iterates over a copy because a listener may change the list. Each entry is looked up again
    // before its call, so one removed meanwhile is skipped.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        const bool stillSubscribed = std::any_of(listeners_.begin(), listeners_.end(),
                                                 [id = id](const auto& entry) { return entry.first == id; });
        if (stillSubscribed) listener(*this);
    }
}

}  // namespace selvarin
