#include "storage/persistence/BrowseFavoritesFile.h"

#include "model/BrowseFilterFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/RecordFileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>

namespace selvarin::BrowseFavoritesFile {

namespace {

void publish(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& file,
             const AtomicRecordCheckpointHook& checkpoint) {
    platform::ensurePrivateFolder(file.parent_path());
    AtomicRecordWriter::write(files, bytes, file, file.parent_path(), false, checkpoint);
}

// Puts `previous` back where a failed write may have left other bytes.
void restore(platform::FileSystem& files, const std::optional<std::string>& previous,
             const std::filesystem::path& file) noexcept {
    try {
        if (read(files, file) == previous) return;
        if (previous)
            publish(files, *previous, file, {});
        else
            (void)files.unlinkat(AT_FDCWD, file.c_str(), 0);  // a failure leaves the new file; the write is reported unconfirmed
    } catch (const std::exception&) {
        // The disk refuses even the old bytes; the caller reports the write as
        // unconfirmed and keeps the favourites it showed before.
    }
}

}  // namespace

std::filesystem::path defaultURL(const platform::Folders& folders) { return folders.configPath() / kFileName; }

std::optional<std::string> read(platform::FileSystem& files, const std::filesystem::path& file) {
    return RecordFileRead::readIfPresent(files, file, kMaxBytes);
}

void write(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& file,
           const AtomicRecordCheckpointHook& checkpoint) {
    std::optional<std::string> previous;
    try {
        previous = read(files, file);
    } catch (const std::exception&) {
        // Something we cannot read stands there: it is not ours to replace.
        throw BrowseFilterFailure::storage();
    }
    try {
        publish(files, bytes, file, checkpoint);
        if (read(files, file) == std::optional<std::string>(bytes)) return;
    } catch (const std::exception&) {
        // Falls through to the restore: the outcome is not confirmed.
    }
    restore(files, previous, file);
    throw BrowseFilterFailure::storage();
}

}  // namespace selvarin::BrowseFavoritesFile
