// The shared location checks run before anything is written to a folder the
// user picked: places another service synchronises are refused, and folders
// shared with another application may not lie in an application's own data.
// Both judge by path (with links resolved) and by the facts of the existing
// part of it; nothing is written. Any thread.
#pragma once

#include <filesystem>

namespace selvarin {

namespace LightroomLinkExport {

// Refuses a relative path and any place that is really synced: a known sync
// client's folder, a Syncthing folder, a FUSE or network mount. A folder that
// does not exist yet is judged by its path and existing ancestors.
// Throws LightroomLinkFailure::unsafeDestination.
void validateLocalDestination(const std::filesystem::path& location);

}  // namespace LightroomLinkExport

namespace LightroomAutoMailbox {

// validateLocalDestination, and also refuses the application's own data, cache
// and configuration folders and other applications' sandbox folders (Flatpak
// "~/.var/app", Snap "~/snap"). Throws LightroomLinkFailure::unsafeDestination.
void validateSharedFolder(const std::filesystem::path& location);

// The check of the Lightroom link folder and of everything in its mailbox: the
// folder the application and the Lightroom Classic plug-in share, on this
// computer or on another one (Lightroom Classic runs on macOS and Windows
// only), so a network share, a FUSE mount and a folder a sync tool keeps the
// same on both computers are accepted. Refuses a relative path and the
// application folders validateSharedFolder refuses.
// Throws LightroomLinkFailure::unsafeDestination.
void validateLinkFolder(const std::filesystem::path& location);

}  // namespace LightroomAutoMailbox

}  // namespace selvarin
