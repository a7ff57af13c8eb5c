// The project to reopen at the next launch, kept in the user preferences
// under "Selvarin.lastOpenedProject.v1" as a JSON object of exactly "version"
// (1), "projectID", "grantID" and "path". A stored value over 16,384 bytes is
// refused unread. No state; any thread.
#pragma once

#include "platform/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin {

struct StartupProjectTarget {
    static constexpr const char* kPreferenceKey = "Selvarin.lastOpenedProject.v1";
    static constexpr std::size_t kMaxStoredBytes = 16384;

    std::int64_t version = 1;
    platform::Uuid projectID;
    platform::Uuid grantID;
    std::string path;  // the project folder's absolute path

    // The stored form's bytes.
    std::string encode() const;
    // The four keys of `bytes`, in any order, whatever their values say.
    // Throws JsonDecodeError for bytes that are not such an object.
    static StartupProjectTarget decoded(std::string_view bytes);
    // The target in `bytes`; none when they are too long, are not such an
    // object, lack a key or hold another version.
    static std::optional<StartupProjectTarget> decode(std::string_view bytes);

    // Refuses a target that may not be reopened: another version or a
    // relative path (AccessFailure::identity), a folder in a synced or unsafe
    // place (that check's own refusal), and a path that is not already in
    // standard form or passes through a symbolic link
    // (SelvarinAgentFailure::invalid). Reads the disk (links and mounts only).
    void validate() const;

    friend bool operator==(const StartupProjectTarget&, const StartupProjectTarget&) = default;
};

}  // namespace selvarin
