#include "workspace/LiveLoupeState.h"

#include <algorithm>

namespace selvarin {

LiveLoupeState::ListenerID LiveLoupeState::subscribe(Listener listener) {
    const ListenerID id = next_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void LiveLoupeState::unsubscribe(ListenerID id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void LiveLoupeState::notify() {
    // A listener may subscribe or unsubscribe while it is told.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) listener(*this);
}

}  // namespace selvarin
