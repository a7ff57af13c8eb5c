// The system's memory-pressure source on Linux: the kernel's pressure-stall
// information ("/proc/pressure/memory", and the process's own cgroup v2
// "memory.pressure" where there is one) sampled on a timer on the main queue
// and mapped to normal, warning or critical; the handler hears each change of
// level. A stall counts only while the memory it speaks for is short: the
// system's file stalls also when a process elsewhere waits on a limit of its
// own group (or the compaction of free pages), with most memory free, so
// its stalls count only while little of the system's memory is available
// ("/proc/meminfo"); a group's file counts while its own limit or the
// system's memory runs short. Where the kernel gives no pressure-stall
// information it stays quiet. Main thread only.
#pragma once

#include "imaging/MemoryPressureSource.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <cstdint>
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

// The memory left to the processes a pressure file speaks for, and the whole
// it is left of, in bytes.
struct MemoryRoom {
    std::int64_t available = 0;
    std::int64_t total = 0;
    // Less than kShortShare of the whole is left.
    bool isShort() const noexcept;
    static constexpr double kShortShare = 0.15;
    friend bool operator==(const MemoryRoom&, const MemoryRoom&) = default;
};

// "MemAvailable" of "MemTotal" in the text of /proc/meminfo (kB there);
// none when either is missing or malformed.
std::optional<MemoryRoom> parseMemoryInfo(std::string_view text);
// The room under a group's limit: the lower of the texts of "memory.max" and
// "memory.high" ("max": no limit) less "memory.current"; none without a
// limit (the system's memory bounds the group) or with a malformed text.
std::optional<MemoryRoom> groupRoom(std::optional<std::string_view> max, std::optional<std::string_view> high,
                                    std::optional<std::string_view> current);

class PressureStallMemorySource final : public MemoryPressureSource {
public:
    static constexpr auto kInterval = std::chrono::seconds(1);

    struct Options {
        platform::MainQueue* mainQueue = nullptr;  // required; must outlive the source
        std::vector<std::filesystem::path> files;  // sampled each turn
        platform::Clock::Duration interval = kInterval;
        // Reads one file; none when it cannot be read. Empty: the file system.
        std::function<std::optional<std::string>(const std::filesystem::path&)> read;
        // The system's memory counts. A pressure file named "memory.pressure"
        // is a group's, its limits beside it; any other speaks for the system.
        std::filesystem::path memoryInfo = "/proc/meminfo";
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
    // The level `file` reports, normal while the memory it speaks for is not
    // short (unknown counts as short: the stall alone decides).
    std::optional<ImageMemoryPressureLevel> levelOf(const std::filesystem::path& file, bool& systemRead,
                                                    std::optional<MemoryRoom>& system) const;

    Options options_;
    Handler handler_;
    ImageMemoryPressureLevel last_ = ImageMemoryPressureLevel::normal;
    platform::WorkItemHandle next_;
    std::shared_ptr<PressureStallMemorySource*> alive_;
};

}  // namespace selvarin::imaging
