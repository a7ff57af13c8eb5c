/*
 * Turns the kernel's stall percentages into a pressure level once per interval and tells the
 * handler when that level changes. Each turn of the timer runs sample(), which asks levelOf() for
 * every configured file, takes the highest answer and compares it with the last one. levelOf()
 * parses the stall first and looks at memory counts only when the stall is above normal, so a
 * quiet system costs one read per file. The parsers answer none for text they cannot use, and a
 * file without an answer is left out of that sample. start() must be called before anything is
 * scheduled.
 */
#include "imaging/PressureStallMemorySource.h"

#include <algorithm>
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
        // The space after `kind` makes the whole first word match. A line no longer than `kind` is
        // dropped before the index, which would otherwise run past its end.
        if (line.substr(0, kind.size()) != kind || line.size() == kind.size() || line[kind.size()] != ' ') continue;
        const std::size_t key = line.find("avg10=");
        if (key == std::string_view::npos) return std::nullopt;
        const char* first = line.data() + key + 6;
        const char* last = line.data() + line.size();
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // `ptr` is not compared with `last`, because " avg60=" and the rest follow the number on
        // the same line.
        if (ec != std::errc() || ptr == first || value < 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The decimal integer that `text` holds, spaces and a line end around it allowed.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Unlike average10(), the number must fill the trimmed text, so "12 kB" or "12x" gives none,
    // as does a negative or overflowing value.
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() || value < 0) return std::nullopt;
    return value;
}

// The number of kB on the line of /proc/meminfo that starts with `key` ("MemTotal:").
std::optional<std::int64_t> memoryInfoKilobytes(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        // wholeNumber() refuses a unit, so it goes first: "MemTotal:   16384 kB" becomes "
        // 16384" and then 16384.
        if (line.size() >= 3 && line.substr(line.size() - 3) == " kB") line.remove_suffix(3);
        return wholeNumber(line);
    }
    return std::nullopt;
}

std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// Reads to the end of the stream instead of asking for a size, since files under /proc report a
// size of 0. An empty file gives an empty text, not none.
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
    // A malformed "full" line counts as 0 just like an absent one; only "some" decides whether
    // there is a result.
    return PressureStall{*some, average10(text, "full").value_or(0)};
}

ImageMemoryPressureLevel pressureLevelOf(const PressureStall& stall) {
    // The critical test must come first, as its values also pass the warning test. Either average
    // is enough: full 3 with some 5 is a warning, full 0 with some 45 is critical.
    if (stall.fullAvg10 >= 10 || stall.someAvg10 >= 40) return ImageMemoryPressureLevel::critical;
    if (stall.fullAvg10 >= 2 || stall.someAvg10 >= 10) return ImageMemoryPressureLevel::warning;
    return ImageMemoryPressureLevel::normal;
}

bool MemoryRoom::isShort() const noexcept {
    // A total of 0 counts as short. With a total of 1000, 149 available is short and 200 is not.
    return total <= 0 || static_cast<double>(available) < kShortShare * static_cast<double>(total);
}

std::optional<MemoryRoom> parseMemoryInfo(std::string_view text) {
    const auto total = memoryInfoKilobytes(text, "MemTotal:");
    const auto available = memoryInfoKilobytes(text, "MemAvailable:");
    if (!total || !available) return std::nullopt;
    return MemoryRoom{*available * 1024, *total * 1024};
}

std::optional<MemoryRoom> groupRoom(std::optional<std::string_view> max, std::optional<std::string_view> high,
                                    std::optional<std::string_view> current) {
    std::optional<std::int64_t> limit;
    for (const auto& text : {max, high}) {
        // An absent text sets no limit, like "max", whereas a malformed one gives up on the whole
        // group.
        if (!text) continue;
        std::string_view trimmed = *text;
        while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
        if (trimmed == "max") continue;
        const auto value = wholeNumber(trimmed);
        if (!value) return std::nullopt;
        limit = limit ? std::min(*limit, *value) : *value;
    }
    if (!limit || !current) return std::nullopt;
    const auto used = wholeNumber(*current);
    if (!used) return std::nullopt;
    // Usage can exceed the limit, for instance "high", which the kernel does not enforce strictly.
    // A limit of 1000 with 1200 used gives 0 available, not -200.
    return MemoryRoom{std::max<std::int64_t>(0, *limit - *used), *limit};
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
            // relative_path() drops the leading slash; appending an absolute path would replace
            // "/sys/fs/cgroup" altogether. "0::/a/b" gives "/sys/fs/cgroup/a/b/memory.pressure".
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
    // A pending turn is kept, so a second start() only swaps the handler. The first sample comes
    // one interval later, and `last_` survives cancel(), so an unchanged level is not reported
    // again after a restart.
    if (!next_ && !options_.files.empty()) schedule();
}

void PressureStallMemorySource::cancel() {
    handler_ = nullptr;
    if (next_) next_->cancel();
    next_.reset();
}

// Posts a single turn, which posts the next one after sampling while a handler is set. The work
// item holds only a weak reference to `alive_`, which goes with the source, so a turn that runs
// after destruction does nothing.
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

std::optional<ImageMemoryPressureLevel> PressureStallMemorySource::levelOf(const std::filesystem::path& file,
                                                                          bool& systemRead,
                                                                          std::optional<MemoryRoom>& system) const {
    const auto text = options_.read(file);
    if (!text) return std::nullopt;
    const auto stall = parsePressureStall(*text);
    if (!stall) return std::nullopt;
    const ImageMemoryPressureLevel level = pressureLevelOf(*stall);
    if (level == ImageMemoryPressureLevel::normal) return level;
    if (!systemRead) {
        // Set before the read, so that a failed read is not repeated for the other files of this
        // sample.
        systemRead = true;
        if (const auto info = options_.read(options_.memoryInfo)) system = parseMemoryInfo(*info);
    }
    // Unknown system counts let the stall stand. If they are known and ample, a group's file still
    // counts when its own limit is nearly used up; a group with no limit or unreadable counts then
    // reports normal.
    bool memoryShort = !system || system->isShort();
    if (!memoryShort && file.filename() == "memory.pressure") {
        const std::filesystem::path group = file.parent_path();
        const auto max = options_.read(group / "memory.max");
        const auto high = options_.read(group / "memory.high");
        const auto current = options_.read(group / "memory.current");
        const auto room = groupRoom(viewOf(max), viewOf(high), viewOf(current));
        memoryShort = room && room->isShort();
    }
    return memoryShort ? level : ImageMemoryPressureLevel::normal;
}

void PressureStallMemorySource::sample() {
    std::vector<ImageMemoryPressureLevel> levels;
    bool systemRead = false;
    std::optional<MemoryRoom> system;
    for (const auto& file : options_.files)
        if (const auto level = levelOf(file, systemRead, system)) levels.push_back(*level);
    const auto level = highestPressureLevel(levels);
    // `last_` starts as normal, so a first normal sample is not reported. A sample without a level
    // leaves the last one in place.
    if (!level || *level == last_) return;
    last_ = *level;
    if (handler_) handler_(*level);
}

}  // namespace selvarin::imaging
