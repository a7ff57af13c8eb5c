// The shared checks of stored records that the state backup and every other
// reader of saved records run: a bounded read of a plain regular file, the
// validation of one record's bytes by its logical path, its digest and the
// containment of a project record's relative paths. No state: any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace selvarin::StateMigration {

inline constexpr std::size_t kMaxRecordBytes = 134217728;  // 128 MiB

// The bytes of the regular file at `file`, at most 128 MiB. The file is opened
// once without following a final link (and without blocking on a pipe), its
// type and size are checked on the open descriptor, and at most the limit plus
// one byte is read. Throws AccessFailure::invalidPath (a link, not a regular
// file, too large by its size or by the bytes read) and PosixError.
std::string checkedRead(const std::filesystem::path& file);

// The lower-case hex SHA-256 of `bytes`.
std::string hash(std::string_view bytes);

}  // namespace selvarin::StateMigration
