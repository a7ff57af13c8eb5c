#include "imaging/PressureStallMemorySource.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace selvarin::imaging {
namespace {

// The value after "avg10=" on the line that starts with `kind`.
std::optional<double> average10(std::string_view text, std::string_view kind) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kind.size()) != kind || line.size() == kind.size() || line[kind.size()] != ' ') continue;
        const std::size_t key = line.find("avg10=");
        if (key == std::string_view::npos) return std::nullopt;
        const char* first = line.data() + key + 6;
        const char* last = line.data() + line.size();
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || ptr == first || value < 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

std::optional<PressureStall> parsePressureStall(std::string_view text) {
    const auto some = average10(text, "some");
    if (!some) return std::nullopt;
    return PressureStall{*some, average10(text, "full").value_or(0)};
}

ImageMemoryPressureLevel pressureLevelOf(const PressureStall& stall) {
    if (stall.fullAvg10 >= 10 || stall.someAvg10 >= 40) return ImageMemoryPressureLevel::critical;
    if (stall.fullAvg10 >= 2 || stall.someAvg10 >= 10) return ImageMemoryPressureLevel::warning;
    return ImageMemoryPressureLevel::normal;
}

std::vector<std::filesystem::path> PressureStallMemorySource::systemFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    if (std::filesystem::exists("/proc/pressure/memory", ignored)) files.emplace_back("/proc/pressure/memory");
    // cgroup v2 gives one line "0::/path" for the unified hierarchy.
    if (const auto groups = readWhole("/proc/self/cgroup")) {
        std::istringstream lines(*groups);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("0::", 0) != 0) continue;
            const std::filesystem::path file = std::filesystem::path("/sys/fs/cgroup") /
                                               std::filesystem::path(line.substr(3)).relative_path() / "memory.pressure";
            if (std::filesystem::exists(file, ignored)) files.push_back(file);
        }
    }
    return files;
}

PressureStallMemorySource::PressureStallMemorySource(Options options)
    : options_(std::move(options)), alive_(std::make_shared<PressureStallMemorySource*>(this)) {
    if (!options_.mainQueue) throw std::invalid_argument("PressureStallMemorySource needs a main queue");
    if (!options_.read) options_.read = readWhole;
}

PressureStallMemorySource::~PressureStallMemorySource() { cancel(); }

void PressureStallMemorySource::start(Handler handler) {
    handler_ = std::move(handler);
    if (!next_ && !options_.files.empty()) schedule();
}

void PressureStallMemorySource::cancel() {
    handler_ = nullptr;
    if (next_) next_->cancel();
    next_.reset();
}

void PressureStallMemorySource::schedule() {
    const std::weak_ptr<PressureStallMemorySource*> weak = alive_;
    next_ = options_.mainQueue->postAfter(options_.interval, [weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        PressureStallMemorySource& source = **alive;
        source.next_.reset();
        source.sample();
        if (source.handler_) source.schedule();
    });
}

void PressureStallMemorySource::sample() {
    std::vector<ImageMemoryPressureLevel> levels;
    for (const auto& file : options_.files)
        if (const auto text = options_.read(file))
            if (const auto stall = parsePressureStall(*text)) levels.push_back(pressureLevelOf(*stall));
    const auto level = highestPressureLevel(levels);
    if (!level || *level == last_) return;
    last_ = *level;
    if (handler_) handler_(*level);
}

}  // namespace selvarin::imaging
