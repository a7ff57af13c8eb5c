// The store's coordinator of the inspection screen. It holds the independent
// loupe positions of the inspection page by shot, whether they changed since
// they were saved, and which shots each presentation has drawn at original
// size, the faces found for each shot and the photo files whose faces were
// looked for. Main thread only; the positions are a plain map that the store
// writes directly, and a moved or announced point tells the listeners (with
// the shot) synchronously. A change of the drawn marks raises the readiness
// counter once per main-loop turn, after the burst.
#pragma once

#include "model/IndependentLoupePosition.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "store/links/FaceDetection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

class InspectionCoordinator {
public:
    using Listener = std::function<void(const platform::Uuid& shot)>;
    using ListenerID = std::uint64_t;

    InspectionCoordinator() = default;
    InspectionCoordinator(const InspectionCoordinator&) = delete;
    InspectionCoordinator& operator=(const InspectionCoordinator&) = delete;

    std::map<platform::Uuid, IndependentLoupePosition> positions;
    // Presentation generation → shots already drawn at original size.
    std::map<platform::Uuid, std::set<platform::Uuid>> drawn;
    bool dirty = false;  // positions changed and not yet saved
    // Shot → the faces found on its photo, for loupe anchoring.
    std::map<platform::Uuid, std::vector<DetectedFace>> faces;
    // The source fingerprints of the photos whose faces were looked for.
    std::set<std::string> requestedFaces;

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
        bool changed = false;
        for (auto& [generation, shots] : drawn) changed = shots.erase(shot) > 0 || changed;
        if (changed) drawnChanged();
    }
    // Marks the shot drawn at original size in the presentation `generation`.
    void markDrawn(const platform::Uuid& shot, const platform::Uuid& generation) {
        auto& shots = drawn[generation];
        if (!shots.insert(shot).second) return;
        drawnChanged();
    }
    void clearDrawn() {
        if (drawn.empty()) return;
        drawn.clear();
        drawnChanged();
    }
    // Merges saved positions: a held position of the same fingerprint stays,
    // any other is replaced. Leaves `dirty` and the drawn marks alone.
    void restore(const std::map<platform::Uuid, IndependentLoupePosition>& saved) {
        for (const auto& [shot, position] : saved) {
            const auto held = positions.find(shot);
            if (held != positions.end() && held->second.fingerprint == position.fingerprint) continue;
            positions[shot] = position;
        }
    }

    // The readiness counter: raised (wrapping) once per main-loop turn in
    // which the drawn marks changed; `readinessChanged` is told after each
    // raise. Without a main queue the marks raise nothing.
    std::uint64_t readinessVersion() const noexcept { return readinessVersion_; }
    void attach(platform::MainQueue& mainQueue) { mainQueue_ = &mainQueue; }
    std::function<void()> readinessChanged;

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
    void drawnChanged() {
        if (!mainQueue_ || readinessNotificationPending_) return;
        readinessNotificationPending_ = true;
        const std::weak_ptr<InspectionCoordinator*> weak = alive_;
        mainQueue_->post([weak] {
            const auto alive = weak.lock();
            if (!alive) return;
            InspectionCoordinator& coordinator = **alive;
            coordinator.readinessNotificationPending_ = false;
            ++coordinator.readinessVersion_;
            if (coordinator.readinessChanged) coordinator.readinessChanged();
        });
    }

    std::vector<std::pair<ListenerID, Listener>> listeners_;
    ListenerID next_ = 1;
    std::uint64_t readinessVersion_ = 0;
    bool readinessNotificationPending_ = false;
    platform::MainQueue* mainQueue_ = nullptr;
    std::shared_ptr<InspectionCoordinator*> alive_ = std::make_shared<InspectionCoordinator*>(this);
};

}  // namespace selvarin
