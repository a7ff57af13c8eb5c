// Removes the temporary files that a killed record write left in a records
// folder: ".selvarin-record-<UUID>" files (the atomic writer's naming) that no
// write has touched for a while. Other helpers' temporaries are left alone.
// Stateless; may run on any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "platform/FileSystem.h"

namespace selvarin::StaleRecordTemporaries {

// A temporary younger than this may belong to a write still under way.
inline constexpr std::chrono::minutes kMinimumAge{10};

// Whether `name` is the atomic writer's temporary file name.
bool isTemporaryName(std::string_view name);

// Unlinks, in `folder` (not below it), every regular file of the temporary
// naming last modified at least kMinimumAge ago. No link is followed. A folder
// that cannot be read, or a file that cannot be removed, is left as it is: a
// later write tries again. Touches the disk; never throws.
void remove(platform::FileSystem& files, const std::filesystem::path& folder) noexcept;

}  // namespace selvarin::StaleRecordTemporaries
