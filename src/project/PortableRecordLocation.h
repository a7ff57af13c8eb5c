// Where the portable "project.json" of a photo folder is: in the records
// folder named after the photo folder, or, when the folder was renamed after
// its records were made, in the one records folder directly under it that
// holds a "project.json". No state; any thread (blocks on the disk).
#pragma once

#include <filesystem>

namespace selvarin::PortableRecordLocation {

inline constexpr const char* kProjectFile = "project.json";

// The "project.json" path of `root`: the one in "99_選別記録_" + the root's
// name when that file exists; else the one of the single records folder
// ("99_選別記録_…", a real folder, not a link) directly under `root` that has
// one; else the derived path (which need not exist). Several such folders are
// refused with OLError::conflict naming them, since nothing tells which
// project's records belong to this folder. A root that cannot be listed
// counts as empty. Reads the disk without following links.
std::filesystem::path locate(const std::filesystem::path& root);

}  // namespace selvarin::PortableRecordLocation
