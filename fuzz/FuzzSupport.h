// Helpers shared by the libFuzzer targets: the input as text, a round trip
// that must give back what was decoded, and scratch files for readers that
// take a path. Each target runs on one thread.
#pragma once

#include "model/RecordCoding.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace selvarin::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run as a finding, with a line saying what broke.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

// A record that decodes must encode, and its bytes must decode to the same
// record: what opens can be saved and opens again unchanged.
template <class T>
void recordRoundTrip(std::string_view bytes) {
    std::optional<T> record;
    try {
        record.emplace(decodeRecord<T>(bytes));
    } catch (const platform::JsonDecodeError&) {
        return;
    }
    const std::string encoded = encodeRecord(*record, platform::JsonWriteOptions::compactRecord());
    if (!(decodeRecord<T>(encoded) == *record)) finding("a decoded record does not survive its own encoding");
}

// A folder of this process's own under /dev/shm (or the temporary folder),
// removed at exit; the folders of earlier processes that no longer run (a
// run stopped by a finding, a fork-mode worker killed for a timeout) are
// removed when the first one is made.
inline const std::filesystem::path& scratchFolder() {
    // Never destroyed: the exit handler below reads it after static objects are gone.
    static const std::filesystem::path* const folder = [] {
        namespace fs = std::filesystem;
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(base, ignored)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("selvarin-fuzz-")) continue;
            const std::string pid = name.substr(std::string_view("selvarin-fuzz-").size());
            if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
            if (!fs::exists("/proc/" + pid)) fs::remove_all(entry.path(), ignored);
        }
        const auto* path = new fs::path(base / ("selvarin-fuzz-" + std::to_string(::getpid())));
        fs::create_directories(*path);
        std::atexit([] {
            std::error_code ignoredAtExit;
            std::filesystem::remove_all(*folder, ignoredAtExit);
        });
        return path;
    }();
    return *folder;
}

inline std::filesystem::path writeScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const auto path = scratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace selvarin::fuzz
