// The one way the link opens its mailbox folder: walked from "/" one
// component at a time without following any link, so that a link another
// program put on the way is refused rather than followed. Used by every
// writer and reader of mailbox files. No state: any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <filesystem>
#include <string_view>

namespace selvarin::lightroom {

// The open mailbox folder `root` (absolute). Throws AccessFailure::invalidPath
// for a link or a file on the way and PosixError for anything else (a missing
// folder among them). Touches the disk.
UniqueFd openMailboxFolder(platform::FileSystem& files, const std::filesystem::path& root);

// True for one plain name of a file in the mailbox: not empty, no "/", no
// NUL, not "." or "..".
bool isPlainFileName(std::string_view name) noexcept;

}  // namespace selvarin::lightroom
