// The store's coordinator of the inspection screen. It holds the independent
// loupe positions of the inspection page by shot, whether they changed since
// they were saved, and which shots each presentation has drawn at original
// size; the inspection mode adds its page state to it. Main thread only; the
// positions are a plain map that the store writes directly, and a moved or
// announced point tells the listeners (with the shot) synchronously.
#pragma once

#include "model/IndependentLoupePosition.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

class InspectionCoordinator {
public:
    using Listener = std::function<void(const platform::Uuid& shot)>;
    using ListenerID = std::uint64_t;

    std::map<platform::Uuid, IndependentLoupePosition> positions;
    // Presentation generation → shots already drawn at original size.
    std::map<platform::Uuid, std::set<platform::Uuid>> drawn;
    bool dirty = false;  // positions changed and not yet saved

    // Stores `point` (photo form) as the shot's manual, unlocked point, unless
    // its position of the same fingerprint is locked or already there; a
    // stored point marks the coordinator dirty, forgets the shot's draws and
    // announces the shot.
    void move(const NormalizedPoint& point, const platform::Uuid& shot, const std::string& fingerprint) {
        const auto it = positions.find(shot);
        if (it != positions.end() && it->second.fingerprint == fingerprint && it->second.locked) return;
        IndependentLoupePosition position =
            it != positions.end() && it->second.fingerprint == fingerprint
                ? it->second
                : IndependentLoupePosition{fingerprint, {0.5, 0.5}, false, IndependentLoupePosition::kCenterSource};
        if (position.center == point && position.locationSource == IndependentLoupePosition::kManualSource) return;
        position.center = point;
        position.locked = false;
        position.locationSource = IndependentLoupePosition::kManualSource;
        positions[shot] = std::move(position);
        dirty = true;
        forgetDrawn(shot);
        notify(shot);
    }
    // Removes the shot from every generation's drawn set.
    void forgetDrawn(const platform::Uuid& shot) {
        for (auto& [generation, shots] : drawn) shots.erase(shot);
    }
    void markDrawn(const platform::Uuid& shot, const platform::Uuid& generation) { drawn[generation].insert(shot); }
    void clearDrawn() { drawn.clear(); }

    void notify(const platform::Uuid& shot) {
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) listener(shot);
    }
    ListenerID subscribe(Listener listener) {
        const ListenerID id = next_++;
        listeners_.emplace_back(id, std::move(listener));
        return id;
    }
    void unsubscribe(ListenerID id) {
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }

private:
    std::vector<std::pair<ListenerID, Listener>> listeners_;
    ListenerID next_ = 1;
};

}  // namespace selvarin
