// The user preferences kept in memory and written behind to a JSON file
// ("preferences.json" in the config folder). Every change schedules a write on
// a background queue; flush() makes everything so far durable. The file is
// replaced atomically (temporary file in the same folder, fsync, rename, folder
// fsync; mode 0600) and records each value's type, so a double 1.0 reads back
// as a double and bytes as bytes. The file and its folders are opened one
// component at a time without following links, through a FileSystem. Safe for
// concurrent use.
#pragma once

#include "platform/FileSystem.h"
#include "platform/PreferenceStore.h"
#include "platform/SerialQueue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace selvarin::platform {

class FilePreferenceStore final : public PreferenceStore {
public:
    // Larger files are not read: they are treated as damaged.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    // Reads `file`; a missing file gives an empty store. A file that is not a
    // preferences file we can read (not JSON, another form, a newer version,
    // larger than kMaxFileBytes) is renamed aside, never overwritten, to
    // "preferences.damaged-<UTC time>.json" beside it, and the store starts
    // empty; damagedFileKeptAt() names the copy. Touches the disk. Throws
    // PreferencesError when the file exists but cannot be read (permissions,
    // I/O, not a regular file, a link at it or at a folder on the way) or
    // cannot be set aside. `file` must be absolute; `files` must outlive the store.
    explicit FilePreferenceStore(std::filesystem::path file, FileSystem& files);
    // Waits for the scheduled write and writes what is left; call flush()
    // first to learn of a failure.
    ~FilePreferenceStore() override;
    FilePreferenceStore(const FilePreferenceStore&) = delete;
    FilePreferenceStore& operator=(const FilePreferenceStore&) = delete;

    std::optional<PreferenceValue> value(std::string_view key) const override;
    void setValue(std::string_view key, PreferenceValue value) override;
    void removeValue(std::string_view key) override;
    std::vector<std::string> keys() const override;

    // Waits for the write already scheduled, then writes the current values
    // unless the file already holds them. Touches the disk; throws
    // PreferencesError (the previous file stays as it was).
    void flush() override;

    const std::filesystem::path& file() const noexcept { return file_; }
    const std::optional<std::filesystem::path>& damagedFileKeptAt() const noexcept { return damagedCopy_; }
    // The message of the last failed background write, cleared by a later success.
    std::optional<std::string> lastWriteError() const;

private:
    using Values = std::map<std::string, PreferenceValue, std::less<>>;

    void changed();  // with mutex_ held
    void writeLatest();
    void writeNow();  // flush() without waiting for the queue: the queue's own write

    std::filesystem::path file_;
    FileSystem& files_;
    std::optional<std::filesystem::path> damagedCopy_;

    mutable std::mutex mutex_;
    Values values_;
    std::uint64_t generation_ = 0;
    std::uint64_t writtenGeneration_ = 0;
    bool writeScheduled_ = false;
    std::optional<std::string> lastWriteError_;

    std::mutex fileMutex_;  // one write at a time; taken before mutex_
    SerialQueue writer_;    // last: its work must finish before the members above go
};

// The JSON form of a set of preferences, exposed for the tests of the file format.
std::string encodePreferencesFile(const std::map<std::string, PreferenceValue, std::less<>>& values);
// Throws JsonDecodeError when `bytes` is not that form.
std::map<std::string, PreferenceValue, std::less<>> decodePreferencesFile(std::string_view bytes);

}  // namespace selvarin::platform
