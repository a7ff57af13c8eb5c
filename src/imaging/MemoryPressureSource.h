// Where the image work learns that the system is short of memory: a source
// that reports each new pressure level to one handler on the main queue. The
// application samples the kernel's pressure-stall information
// (PressureStallMemorySource); tests inject levels by hand
// (ManualMemoryPressureSource). Main thread only.
#pragma once

#include "imaging/ImageMemoryPressureLevel.h"

#include <functional>
#include <optional>
#include <vector>

namespace selvarin::imaging {

// The highest level among the events of one report (critical before warning
// before normal); none for an empty report.
std::optional<ImageMemoryPressureLevel> highestPressureLevel(const std::vector<ImageMemoryPressureLevel>& events);

class MemoryPressureSource {
public:
    using Handler = std::function<void(ImageMemoryPressureLevel)>;
    virtual ~MemoryPressureSource() = default;
    // Starts reporting to `handler` (replacing an earlier one).
    virtual void start(Handler handler) = 0;
    // Stops reporting; nothing reaches the handler afterwards.
    virtual void cancel() = 0;
};

// A source whose reports the caller makes, for tests.
class ManualMemoryPressureSource final : public MemoryPressureSource {
public:
    void start(Handler handler) override { handler_ = std::move(handler); }
    void cancel() override { handler_ = nullptr; }
    // Delivers the highest level of `events` now; nothing for an empty report
    // or while not started.
    void report(const std::vector<ImageMemoryPressureLevel>& events);
    bool started() const noexcept { return static_cast<bool>(handler_); }

private:
    Handler handler_;
};

}  // namespace selvarin::imaging
