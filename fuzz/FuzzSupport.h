// Helpers shared by the libFuzzer targets: the input as text, a round trip
// that must give back what was decoded and the same bytes, the rule that a
// refusal's text is UTF-8, and scratch files for readers that take a path.
// Each target runs on one thread.
#pragma once

#include "model/RecordCoding.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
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

// What decodes from the outside bytes must encode, its encoding must decode
// to the same value, and that value must encode to the very same bytes: what
// opens can be saved and opens again unchanged, byte for byte (a value that
// compares equal but writes other bytes would change a saved file at every
// save). `decode` throws one of the program's own errors (selvarin::Error)
// for bytes it refuses; anything else escaping it is a finding, as is a
// crash, a hang or a broken round trip.
template <class Decode, class Encode>
void roundTrip(std::string_view bytes, Decode decode, Encode encode) {
    using Value = decltype(decode(bytes));
    std::optional<Value> value;
    try {
        value.emplace(decode(bytes));
    } catch (const Error&) {
        return;
    }
    std::string encoded;
    try {
        encoded = encode(*value);
    } catch (const platform::JsonEncodingError&) {
        finding("a decoded value cannot be encoded");
    }
    std::optional<Value> again;
    try {
        again.emplace(decode(encoded));
    } catch (const Error&) {
        finding("an encoded value is refused by its own decoder");
    }
    if (!(*again == *value)) finding("a decoded value does not survive its own encoding");
    if (encode(*again) != encoded) finding("a value decoded from its own encoding writes other bytes");
}

// The round trip of a record through the record coder (compact form), with
// the date coding its file uses.
template <class T>
void recordRoundTrip(std::string_view bytes, const platform::JsonCoding& coding = platform::JsonCoding::iso8601()) {
    roundTrip(
        bytes, [&coding](std::string_view text) { return decodeRecord<T>(text, coding); },
        [&coding](const T& record) { return encodeRecord(record, platform::JsonWriteOptions::compactRecord(), coding); });
}

// A refusal's text is written into answers and status files, which take
// only UTF-8: whatever the bytes, it must be UTF-8.
inline void refusalIsUtf8(const std::exception& error) {
    try {
        platform::writeJson(platform::Json(std::string(error.what())), platform::JsonWriteOptions::compactRecord());
    } catch (const platform::JsonEncodingError&) {
        finding("a refusal's text is not UTF-8");
    }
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
