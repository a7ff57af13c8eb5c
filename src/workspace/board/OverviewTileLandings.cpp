/*
 * Collects tile ids in shared state and hands them over in one posted task, however many arrive
 * before it runs. The task holds the state only weakly, so it does nothing once the owner is gone.
 */
#include "workspace/board/OverviewTileLandings.h"

#include <algorithm>
#include <utility>

namespace selvarin {

OverviewTileLandings::OverviewTileLandings(platform::MainQueue& queue, Take take)
    : queue_(queue), state_(std::make_shared<State>()) {
    state_->take = std::move(take);
}

OverviewTileLandings::~OverviewTileLandings() { state_->take = nullptr; }

void OverviewTileLandings::landed(const platform::Uuid& tile) {
    State& state = *state_;
    if (std::find(state.pending.begin(), state.pending.end(), tile) == state.pending.end()) state.pending.push_back(tile);
    if (state.posted) return;
    state.posted = true;
    queue_.post([weak = std::weak_ptr<State>(state_)] {
        const auto alive = weak.lock();
        if (!alive) return;
        // Reset before the take runs, so a tile landing during it posts a new task.
        alive->posted = false;
        std::vector<platform::Uuid> tiles = std::move(alive->pending);
        alive->pending.clear();
        if (!alive->take || tiles.empty()) return;
        ++alive->takes;
        alive->take(tiles);
    });
}

}  // namespace selvarin
