// The disk's floor for writing a record: the same bytes written to a
// temporary file, synced, renamed into place and the folder synced, with none
// of the record writer's checks. Benchmarks time it beside the real write.
#pragma once

#include <filesystem>
#include <string_view>

namespace selvarin::bench {

// Writes `bytes` as "floor.json" in `folder` the way the floor is measured;
// aborts on a failed write. `folderDescriptor` is an open descriptor of `folder`.
void writeAndSyncLikeTheFloor(std::string_view bytes, const std::filesystem::path& folder, int folderDescriptor);

}  // namespace selvarin::bench
