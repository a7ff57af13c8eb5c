/*
 * Checks a location before touching the disk entry behind it, then reads or replaces the file
 * through descriptors. Reads and writes pass validate(), whose flag picks the location rule,
 * followed by one shared test of the path's form. Both kinds of write meet in replaceChecked(),
 * which relies on that test having been made and hands the bytes to the atomic writer. object() is
 * read() with parsing added, so the size limit is applied before the parser sees anything.
 */
#include "storage/files/SelvarinAgentFiles.h"

#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "platform/PosixError.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin::SelvarinAgentFiles {
namespace {

// Absolute, already in standardized form, and no link on the way.
void requirePlainPath(const std::filesystem::path& location) {
    const std::string text = location.string();
    if (text.empty() || text.front() != '/' || pathtext::containsNul(text)) throw SelvarinAgentFailure::invalid();
    for (const auto& part : pathtext::components(text)) {
        if (part == "." || part == "..") throw SelvarinAgentFailure::invalid();
    }
    // The given text has to equal its standardized form, and the resolved path has to equal that
    // again: the first test refuses other spellings of a path, the second a link on the way.
    const std::string standardized = pathtext::standardized(location);
    if (standardized != text) throw SelvarinAgentFailure::invalid();
    if (pathtext::resolvingSymlinks(location) != standardized) throw SelvarinAgentFailure::invalid();
}

}  // namespace

void validate(const std::filesystem::path& file, bool internalReceipt) {
    if (internalReceipt) {
        LightroomLinkExport::validateLocalDestination(file);
    } else {
        LightroomAutoMailbox::validateSharedFolder(file);
    }
    requirePlainPath(file);
}

void directory(platform::FileSystem& files, const std::filesystem::path& folder) {
    LightroomAutoMailbox::validateSharedFolder(folder);
    requirePlainPath(folder);
    try {
        pathwalk::openDirectory(files, folder.string(), true);
    } catch (const platform::PosixError& error) {
        // Something that is not a folder where the folder should be is a
        // refusal; any other system failure passes unchanged.
        if (error.code() == ENOTDIR || error.code() == ELOOP) throw SelvarinAgentFailure::invalid();
        throw;
    }
}

namespace {

// Publishes `bytes` at `file`, whose location has been checked.
void replaceChecked(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& file) {
    const std::string path = file.string();
    // For "/a/b.json" this gives folder "/a" and name "b.json". For "/b.json" the slash is at 0
    // and the folder must be "/", since the empty prefix is no path. A trailing slash leaves an
    // empty name, refused below.
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name.empty()) throw SelvarinAgentFailure::invalid();
    UniqueFd folder = pathwalk::openDirectory(files, folderPath, false);
    struct stat status {};
    // A name that is absent passes, as on a first write; an existing folder, link or other
    // non-regular entry is refused so that the replacement does not take its place.
    if (files.fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
        throw SelvarinAgentFailure::invalid();
    }
    AtomicRecordWriter::replace(files, bytes, name, folder.get());
}

}  // namespace

void write(platform::FileSystem& files, const platform::Json& object, const std::filesystem::path& file,
           bool internalReceipt) {
    validate(file, internalReceipt);
    if (!object.is_object()) throw SelvarinAgentFailure::invalid();
    const std::string bytes = platform::writeJson(object, platform::JsonWriteOptions::platformDefault());
    // The size is known only after serialising, but that is still before the folder is opened, so
    // too large an object leaves the old file as it was.
    if (bytes.size() > kMaxJsonBytes) throw SelvarinAgentFailure::invalid();
    replaceChecked(files, bytes, file);
}

void writeBytes(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& file,
                bool internalReceipt) {
    if (bytes.size() > kMaxJsonBytes) throw SelvarinAgentFailure::invalid();
    validate(file, internalReceipt);
    replaceChecked(files, bytes, file);
}

std::string read(platform::FileSystem& files, const std::filesystem::path& file, std::int64_t maximum,
                 bool internalReceipt) {
    validate(file, internalReceipt);
    if (maximum < 0) throw SelvarinAgentFailure::invalid();
    UniqueFd fd;
    try {
        // Without O_NONBLOCK, opening a pipe at this name would wait for a writer; this way it
        // opens and the type test below refuses it.
        fd = pathwalk::openFile(files, file.string(), O_RDONLY | O_NONBLOCK);
    } catch (const platform::PosixError& error) {
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw SelvarinAgentFailure::invalid();
        throw;
    }
    struct stat status {};
    if (files.fstat(fd.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + file.string());
    const auto limit = static_cast<std::uint64_t>(maximum);
    if (!S_ISREG(status.st_mode) || status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit) {
        throw SelvarinAgentFailure::invalid();
    }
    std::string bytes = pathwalk::readBounded(files, fd.get(), static_cast<std::size_t>(limit));
    // The file can grow after the fstat. With a maximum of 10, up to 11 bytes are read, and an
    // eleventh shows that the limit was passed; exactly 10 are accepted.
    if (bytes.size() > limit) throw SelvarinAgentFailure::invalid();
    return bytes;
}

platform::Json object(platform::FileSystem& files, const std::filesystem::path& file, bool internalReceipt) {
    const std::string bytes = read(files, file, static_cast<std::int64_t>(kMaxJsonBytes), internalReceipt);
    platform::Json value = platform::parseJson(bytes);
    if (!value.is_object()) throw SelvarinAgentFailure::invalid();
    return value;
}

}  // namespace selvarin::SelvarinAgentFiles
