// The check a photo folder passes before the application works in it on its
// own, without the user having chosen it just now: the shared-folder refusals
// (synced places, the application's own folders, other applications'
// sandboxes), an absolute path already in standard form and no symbolic link
// anywhere on it. No state; any thread.
#pragma once

#include <filesystem>

namespace selvarin::AgentPhotoLibraryStore {

// Throws LightroomLinkFailure::unsafeDestination for a refused place and
// SelvarinAgentFailure::invalid for a path that is not plain. Reads the disk
// (links and mounts only).
void validate(const std::filesystem::path& folder);

}  // namespace selvarin::AgentPhotoLibraryStore
