// The system's memory-pressure source on Linux: the kernel's pressure-stall
// information ("/proc/pressure/memory", and the process's own cgroup v2
// "memory.pressure" where there is one) sampled on a timer on the main queue
// and mapped to normal, warning or critical; the handler hears each change of
// level. Where the kernel gives no pressure-stall information it stays quiet.
// Main thread only.
#pragma once

#include "imaging/MemoryPressureSource.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::imaging {

// The ten-second averages of one pressure file: the share of time in which
// some, and in which all, non-idle tasks were stalled on memory, in percent.
struct PressureStall {
    double someAvg10 = 0;
    double fullAvg10 = 0;
    friend bool operator==(const PressureStall&, const PressureStall&) = default;
};

// Parses "some avg10=… avg60=… avg300=… total=…" and the "full" line (absent
// in older kernels' system file: 0). None when the "some" line is missing or malformed.
std::optional<PressureStall> parsePressureStall(std::string_view text);

// Critical from 10 % full or 40 % some stall; warning from 2 % full or 10 % some.
ImageMemoryPressureLevel pressureLevelOf(const PressureStall& stall);

class PressureStallMemorySource final : public MemoryPressureSource {
public:
    static constexpr auto kInterval = std::chrono::seconds(1);

    struct Options {
        platform::MainQueue* mainQueue = nullptr;  // required; must outlive the source
        std::vector<std::filesystem::path> files;  // sampled each turn
        platform::Clock::Duration interval = kInterval;
        // Reads one file; none when it cannot be read. Empty: the file system.
        std::function<std::optional<std::string>(const std::filesystem::path&)> read;
    };

    // The system file and the cgroup v2 file of this process, those that exist. Reads the disk.
    static std::vector<std::filesystem::path> systemFiles();

    explicit PressureStallMemorySource(Options options);
    ~PressureStallMemorySource() override;
    void start(Handler handler) override;
    void cancel() override;

    // Samples now and reports a change of level (the timer calls this).
    void sample();

private:
    void schedule();

    Options options_;
    Handler handler_;
    ImageMemoryPressureLevel last_ = ImageMemoryPressureLevel::normal;
    platform::WorkItemHandle next_;
    std::shared_ptr<PressureStallMemorySource*> alive_;
};

}  // namespace selvarin::imaging
