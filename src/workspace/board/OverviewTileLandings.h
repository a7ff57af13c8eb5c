// The board's tiles whose loads have landed since the board last took them,
// gathered so that however many land between two frames the board takes them
// in one go, after the deliveries already waiting on the main queue, and asks
// for one drawing of them all. Main thread only.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace selvarin {

class OverviewTileLandings {
public:
    // `take` is called on `queue` with the tiles landed since the last call, each once, in the order they
    // landed. `queue` must outlive this object; a take still waiting when it goes never runs.
    using Take = std::function<void(const std::vector<platform::Uuid>&)>;
    OverviewTileLandings(platform::MainQueue& queue, Take take);
    ~OverviewTileLandings();
    OverviewTileLandings(const OverviewTileLandings&) = delete;
    OverviewTileLandings& operator=(const OverviewTileLandings&) = delete;

    void landed(const platform::Uuid& tile);
    // The takes made so far.
    std::int64_t takes() const noexcept { return state_->takes; }

private:
    struct State {
        Take take;
        std::vector<platform::Uuid> pending;
        bool posted = false;
        std::int64_t takes = 0;
    };
    platform::MainQueue& queue_;
    std::shared_ptr<State> state_;
};

}  // namespace selvarin
