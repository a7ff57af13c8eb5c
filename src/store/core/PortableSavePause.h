// A busy run's hold on the portable save of the open project's folder, taken
// and ended through the core. Main thread only, like the core.
#pragma once

#include <cstdint>

namespace selvarin {

class StoreCore;

// StoreCore::pausePortableSave: a busy run that writes the records begins
// (again). A portable save not made yet (still scheduled, or stopped by an
// earlier run) is stopped and waits; the pause holds the save back.
// StoreCore::resumePortableSave: the run ended. Only its own hold ends (an
// empty pause does nothing); once no run holds the save back, the save that
// waited is scheduled again, unless the records moved elsewhere, which drops it.
// Owned by the slice that runs the busy work; empty until paused and once resumed.
class PortableSavePause {
public:
    PortableSavePause() = default;
    PortableSavePause(const PortableSavePause&) = delete;
    PortableSavePause& operator=(const PortableSavePause&) = delete;
    bool holding() const noexcept { return id_ != 0; }

private:
    friend class StoreCore;
    std::uint64_t id_ = 0;
};

}  // namespace selvarin
