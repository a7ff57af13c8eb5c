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
// removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto path = base / ("selvarin-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return path;
    }();
    return folder;
}

inline std::filesystem::path writeScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const auto path = scratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace selvarin::fuzz
