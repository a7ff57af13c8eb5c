// The guarded file access of the agent link and of the application's own AI
// session, report and plan files: location checks, a shared folder created
// 0700, one JSON object written atomically with mode 0600 from creation, and
// bounded reads. Every refusal is SelvarinAgentFailure::invalid (or the
// location refusal of the shared checks); system errors pass unchanged.
// Every file call goes through the file system given. No state: any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace selvarin::SelvarinAgentFiles {

inline constexpr std::size_t kMaxJsonBytes = 2097152;  // 2 MiB

// `internalReceipt`: the file lies in the application's own support folder
// (checked as a local destination) rather than in the folder shared with the
// agent (checked as a shared folder). The path must be absolute and
// standardized, with no symbolic link anywhere on it.
void validate(const std::filesystem::path& file, bool internalReceipt);

// Creates the shared folder and its missing ancestors with mode 0700; an
// existing folder keeps its mode. Touches the disk.
void directory(platform::FileSystem& files, const std::filesystem::path& folder);

// Writes `object` as compact sorted-key JSON (at most 2 MiB; larger writes
// nothing) through the atomic record writer into the existing folder of `file`.
// Touches the disk.
void write(platform::FileSystem& files, const platform::Json& object, const std::filesystem::path& file,
           bool internalReceipt);

// The same for bytes already serialised (at most 2 MiB; larger writes
// nothing). Touches the disk.
void writeBytes(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& file,
                bool internalReceipt);

// The bytes of the regular file `file`, at most `maximum`, opened without
// following any link and read no further than `maximum` + 1 bytes.
std::string read(platform::FileSystem& files, const std::filesystem::path& file, std::int64_t maximum,
                 bool internalReceipt);

// The JSON object in `file` (at most 2 MiB). Throws the parser's error for bytes
// that are not JSON.
platform::Json object(platform::FileSystem& files, const std::filesystem::path& file, bool internalReceipt);

}  // namespace selvarin::SelvarinAgentFiles
