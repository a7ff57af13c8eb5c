/*
 * Decides whether stored bytes may be used as a record, and reads or compares record files through
 * descriptors it has checked. validateRecord picks the rules from the logical path: preferences,
 * the recent list, or a project record, whose contents must agree with the id in its file name.
 * The file functions open first and check the open descriptor afterwards, so type, size and bytes
 * belong to the same file even if its name is reused meanwhile. Refusals are exceptions, except in
 * the property list checks and the comparisons, which answer with a bool.
 */
#include "storage/persistence/StateMigration.h"

#include "platform/DescriptorFiles.h"
#include "platform/JsonTree.h"
#include "platform/ParallelChunks.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "model/OLError.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/Base64.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace selvarin::StateMigration {
namespace {

using platform::Json;
using platform::JsonCoding;
using platform::JsonReader;

void checkPlainRelative(const std::string& path) {
    if (path.empty() || path.front() == '/' || pathtext::containsNul(path) || pathtext::hasParentComponent(path)) {
        throw AccessFailure::invalidPath();
    }
}

// A schema version other than 1 anywhere inside the value refuses the record.
void checkSchemas(const Json& value) {
    // Only integers are judged here; a string or a fraction under these keys passes this check.
    // The unsigned branch keeps large values intact: 2^64 - 1 is compared as itself and not as -1.
    if (value.is_object()) {
        for (const char* key : {"schemaVersion", "schema_version"}) {
            const auto found = value.find(key);
            if (found == value.end()) continue;
            if (found->is_number_integer() && !(found->is_number_unsigned() ? found->get<std::uint64_t>() == 1
                                                                            : found->get<std::int64_t>() == 1)) {
                throw OLError::unsafe(kUnknownSchemaMessage);
            }
        }
        for (const auto& child : value) checkSchemas(child);
    } else if (value.is_array()) {
        for (const auto& child : value) checkSchemas(child);
    }
}

// Works in three passes, which fixes the error that wins: a value that is not data is reported
// before an unknown key, and an unknown key before data that is no property list.
void validatePreferences(std::string_view bytes) {
    const Json parsed = platform::parseJson(bytes);
    const JsonReader reader(parsed, JsonCoding::platformDefault());
    reader.requireObject();
    std::vector<std::vector<std::uint8_t>> values;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        values.push_back(reader.required(it.key()).asData());
    }
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (std::find(kBackedUpPreferenceKeys.begin(), kBackedUpPreferenceKeys.end(), it.key()) ==
            kBackedUpPreferenceKeys.end()) {
            throw AccessFailure::invalidPath();
        }
    }
    // `index` pairs each key with its decoded data. This holds because both loops walk the same
    // unmodified object in the same order.
    std::size_t index = 0;
    for (auto it = parsed.begin(); it != parsed.end(); ++it, ++index) {
        const auto& data = values[index];
        if (!isPropertyList(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
            reader.required(it.key()).fail("not a property list");
        }
    }
}

// The recent-projects list as it is written: an array of entries with "path",
// "name", "openedAt" (seconds since 2001), optional "grantID" and "projectID".
void validateRecentProjects(std::string_view bytes) {
    const Json parsed = platform::parseJson(bytes);
    const JsonReader list(parsed, JsonCoding::platformDefault());
    const std::size_t count = list.size();
    struct Entry {
        std::string path;
        bool hasGrant;
    };
    // All entries are decoded before any rule is applied, so a malformed entry is reported as a
    // decoding error even when the list is also too long. Twelve entries pass, thirteen are
    // refused.
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const JsonReader entry = list.element(i);
        entry.requireObject();
        Entry decoded{entry.get<std::string>("path"), false};
        // The results of this and the similar calls below are dropped: they run for the exception
        // a missing or mistyped field raises.
        entry.get<std::string>("name");
        entry.get<platform::Date>("openedAt");
        decoded.hasGrant = entry.getOptional<platform::Uuid>("grantID").has_value();
        entry.getOptional<platform::Uuid>("projectID");
        entries.push_back(std::move(decoded));
    }
    if (entries.size() > kMaxRecentProjects) throw AccessFailure::invalidPath();
    for (const auto& entry : entries) {
        // A grantID has to decode if present, yet a list with any entry carrying one is refused.
        if (entry.hasGrant || entry.path.empty() || entry.path.front() != '/' || pathtext::containsNul(entry.path)) {
            throw AccessFailure::invalidPath();
        }
    }
}

std::optional<RecoverySnapshot> validateProjectsRecord(std::string_view bytes, std::string_view path) {
    const auto parts = pathtext::components(path);
    // Two components are a record directly under Projects; three are accepted only for the backup
    // folder, so no other subfolder gets through.
    if (!(parts.size() == 2 || (parts.size() == 3 && parts[1] == "Migration-v14-Backups"))) {
        throw AccessFailure::invalidPath();
    }
    const Json parsed = platform::parseJson(bytes);
    checkSchemas(parsed);

    const std::string& name = parts.back();
    // The id is everything before the first dot: "<id>.p1.json" and "<id>.json" both give <id>.
    const std::string idText = name.substr(0, name.find('.'));
    const auto id = platform::Uuid::parse(idText);
    if (!id) throw AccessFailure::invalidPath();

    const JsonReader reader(parsed, JsonCoding::iso8601());
    // The content is asked before the name: an object with a "project" key is treated as a
    // recovery snapshot whatever its file is called. Only then do ".p1." and ".v12." in the name
    // choose a decoder, and what remains must be a plain project record.
    if (parsed.is_object() && parsed.contains("project")) {
        RecoverySnapshot snapshot = RecoverySnapshot::fromJson(reader);
        // A snapshot bundles three records of one project, so all three must carry the id from the
        // name, and both companions must have been made for the project's own revision. A project
        // at revision 7 with a companion at 6 is refused.
        if (snapshot.project.projectID != *id || snapshot.extensionRecord.projectID != *id ||
            snapshot.v12.projectID != *id || snapshot.project.revision != snapshot.extensionRecord.coreRevision ||
            snapshot.project.revision != snapshot.v12.coreRevision) {
            throw AccessFailure::identity();
        }
        validatePaths(snapshot.project);
        return snapshot;
    }
    if (name.find(".p1.") != std::string::npos) {
        if (ProjectExtensionRecord::fromJson(reader).projectID != *id) throw AccessFailure::identity();
        return std::nullopt;
    }
    if (name.find(".v12.") != std::string::npos) {
        if (ProjectV12Record::fromJson(reader).projectID != *id) throw AccessFailure::identity();
        return std::nullopt;
    }
    const ProjectRecord record = ProjectRecord::fromJson(reader);
    if (record.projectID != *id) throw AccessFailure::identity();
    validatePaths(record);
    return std::nullopt;
}

// Reads a big-endian unsigned integer of `size` bytes at `offset`.
bool readUnsigned(std::string_view bytes, std::uint64_t offset, unsigned size, std::uint64_t& value) {
    // The offset is compared before the subtraction, so an offset beyond the end cannot wrap
    // around and pass as having room.
    if (size == 0 || size > 8 || offset > bytes.size() || bytes.size() - offset < size) return false;
    value = 0;
    // The bytes 01 02 give 1 * 256 + 2 = 258. Without the unsigned cast a byte of 0x80 or more
    // could be sign-extended and spoil the higher bits.
    for (unsigned i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return true;
}

// What the check knows of each object of a binary property list: an object
// referred to many times (a list of n levels, each holding the next twice,
// is reached 2^n times) is checked once; one met again while its own check
// runs is a reference cycle.
enum class ObjectCheck : std::uint8_t { unchecked, checking, good };

// Checks one object of a binary property list and, for containers, the
// references it holds. `depth` bounds nesting.
bool checkBinaryObject(std::string_view bytes, const std::vector<std::uint64_t>& offsets,
                       std::vector<ObjectCheck>& checked, std::uint64_t index, unsigned refSize,
                       std::uint64_t tableOffset, int depth) {
    // The index comes from the file itself, so it is checked before it is used on `offsets` and
    // `checked`. The depth limit also bounds this function's recursion on the stack.
    if (index >= offsets.size() || depth > 64) return false;
    if (checked[index] == ObjectCheck::good) return true;
    if (checked[index] == ObjectCheck::checking) return false;
    const std::uint64_t at = offsets[index];
    // Objects live between the 8-byte header and the offset table. The caller has made sure that
    // the table starts inside `bytes`, so the marker can be read.
    if (at < 8 || at >= tableOffset) return false;
    const auto marker = static_cast<unsigned char>(bytes[at]);
    const unsigned high = marker >> 4;
    const unsigned low = marker & 0x0f;
    std::uint64_t cursor = at + 1;
    // Gives the element count and leaves `cursor` on the first payload byte. Marker 0x53 holds its
    // count, 3, in the low half; 0x5F is followed by an integer object, so 5F 10 14 gives size 1,
    // count 20 and moves the cursor by 2. Sizes above 8 bytes are refused by readUnsigned.
    const auto length = [&](std::uint64_t& count) {
        if (low != 0x0f) {
            count = low;
            return true;
        }
        if (cursor >= tableOffset) return false;
        const auto intMarker = static_cast<unsigned char>(bytes[cursor]);
        if ((intMarker >> 4) != 0x1) return false;
        const unsigned size = 1u << (intMarker & 0x0f);
        if (!readUnsigned(bytes, cursor + 1, size, count)) return false;
        cursor += 1 + size;
        return true;
    };
    // Has to be called after length(), which moves the cursor. Testing the cursor first keeps the
    // subtraction from wrapping.
    const auto within = [&](std::uint64_t size) { return cursor <= tableOffset && tableOffset - cursor >= size; };
    std::uint64_t count = 0;
    switch (high) {
    case 0x0:
        return marker == 0x00 || marker == 0x08 || marker == 0x09 || marker == 0x0f;
    case 0x1:
        return within(std::uint64_t{1} << low);
    case 0x2:
        return (low == 2 || low == 3) && within(std::uint64_t{1} << low);
    case 0x3:
        return marker == 0x33 && within(8);
    case 0x4:
    case 0x5:
        return length(count) && within(count);
    case 0x6:
        // The count is in two-byte UTF-16 units; bounding it before it is doubled keeps the
        // product from overflowing.
        return length(count) && count <= tableOffset && within(count * 2);
    case 0x8:
        return within(low + 1u);
    case 0xA:
    case 0xD: {
        if (!length(count)) return false;
        // A dictionary stores all its key references and then all its value references: 3 entries
        // with 2-byte references take 3 * 2 * 2 = 12 bytes. The count is compared with the table
        // offset before the product is trusted, since a huge count could wrap to a small one.
        const std::uint64_t refs = high == 0xD ? count * 2 : count;
        if (count > tableOffset || !within(refs * refSize)) return false;
        // Must be set before the children are visited: a child that leads back here then finds
        // `checking` and the list is refused, instead of recursing until the depth limit.
        checked[index] = ObjectCheck::checking;
        for (std::uint64_t i = 0; i < refs; ++i) {
            std::uint64_t child = 0;
            if (!readUnsigned(bytes, cursor + i * refSize, refSize, child)) return false;
            if (!checkBinaryObject(bytes, offsets, checked, child, refSize, tableOffset, depth + 1)) return false;
        }
        checked[index] = ObjectCheck::good;
        return true;
    }
    default:
        return false;
    }
}

bool isBinaryPropertyList(std::string_view bytes) {
    constexpr std::size_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer || bytes.substr(0, 8) != "bplist00") return false;
    const std::uint64_t trailer = bytes.size() - kTrailer;
    // The 32-byte trailer gives the width of a table entry at byte 6 and of an object reference at
    // byte 7, then three 8-byte numbers: object count, top object and table offset.
    const auto offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const auto refSize = static_cast<unsigned char>(bytes[trailer + 7]);
    std::uint64_t objects = 0, top = 0, tableOffset = 0;
    if (!readUnsigned(bytes, trailer + 8, 8, objects) || !readUnsigned(bytes, trailer + 16, 8, top) ||
        !readUnsigned(bytes, trailer + 24, 8, tableOffset)) {
        return false;
    }
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objects == 0 || top >= objects) return false;
    // 9 is the header plus at least one object byte. Dividing avoids an overflowing product and
    // also bounds the allocation below by the size of the input: with the table at 60, the trailer
    // at 68 and 1-byte entries, at most 8 objects are accepted.
    if (tableOffset < 9 || tableOffset > trailer || (trailer - tableOffset) / offsetSize < objects) return false;
    std::vector<std::uint64_t> offsets(objects);
    for (std::uint64_t i = 0; i < objects; ++i) {
        if (!readUnsigned(bytes, tableOffset + i * offsetSize, offsetSize, offsets[i])) return false;
    }
    std::vector<ObjectCheck> checked(objects, ObjectCheck::unchecked);
    // The walk starts at the top object, so an object that nothing refers to is not examined.
    return checkBinaryObject(bytes, offsets, checked, top, refSize, tableOffset, 0);
}

}  // namespace

bool isPropertyList(std::string_view bytes) {
    // The binary form is checked object by object; for XML only the opening, after an optional
    // byte order mark and white space, and the presence of a closing tag are looked at.
    if (isBinaryPropertyList(bytes)) return true;
    std::size_t start = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\n' || bytes[start] == '\r' ||
                                    bytes[start] == '\t')) {
        ++start;
    }
    const std::string_view text = bytes.substr(start);
    return (text.substr(0, 5) == "<?xml" || text.substr(0, 6) == "<plist") &&
           text.find("</plist>") != std::string_view::npos;
}

void validatePaths(const ProjectRecord& record) {
    checkPlainRelative(record.allDataRelativePath);
    checkPlainRelative(record.selectedRelativePath);
    checkPlainRelative(record.recordsRelativePath);
    for (const auto& asset : record.assets) {
        checkPlainRelative(asset.originalRelativePath);
        checkPlainRelative(asset.currentRelativePath);
        for (const auto& output : asset.outputRecords) checkPlainRelative(output.outputRelativePath);
    }
}

std::optional<RecoverySnapshot> validateRecord(std::string_view bytes, std::string_view path) {
    // Any ".." refuses the path, even inside a name such as "a..b.json". The length test has to
    // precede the substr, whose start would otherwise wrap for a path under 5 characters.
    if (path.find("..") != std::string_view::npos || pathtext::containsNul(path) || path.empty() ||
        path.front() == '/' || path.size() < 5 || path.substr(path.size() - 5) != ".json") {
        throw AccessFailure::invalidPath();
    }
    if (path == "preferences.json") {
        validatePreferences(bytes);
        return std::nullopt;
    }
    if (path == "RecentProjects.json") {
        validateRecentProjects(bytes);
        return std::nullopt;
    }
    if (path.substr(0, 9) == "Projects/") return validateProjectsRecord(bytes, path);
    throw AccessFailure::invalidPath();
}

namespace {

// Checks the open file `fd`, named `path` in errors, as checkedRead does: a
// regular file of at most 128 MiB by its size. Fills `status`.
void checkOpened(platform::FileSystem& files, int fd, const std::string& path, struct stat& status) {
    if (files.fstat(fd, &status) != 0) throw platform::PosixError::fromErrno("fstat " + path);
    if (!S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > kMaxRecordBytes) {
        throw AccessFailure::invalidPath();
    }
}

// The descriptor of the regular file at `file` (at most 128 MiB by its size)
// and its status, as checkedRead opens it.
UniqueFd openChecked(platform::FileSystem& files, const std::filesystem::path& file, struct stat& status) {
    const std::string path = pathtext::standardized(file);
    UniqueFd fd;
    try {
        // With O_NONBLOCK, opening a pipe that has no writer returns at once, and the type check
        // that follows refuses it.
        fd = pathwalk::openFile(files, path, O_RDONLY | O_NONBLOCK);
    } catch (const platform::PosixError& error) {
        // ELOOP: a link at the name; ENOTDIR: a link or a file where a folder belongs.
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw AccessFailure::invalidPath();
        throw platform::PosixError(error.code(), "open " + path);
    }
    checkOpened(files, fd.get(), path, status);
    return fd;
}

}  // namespace

std::string checkedRead(platform::FileSystem& files, const std::filesystem::path& file) {
    struct stat status {};
    const UniqueFd fd = openChecked(files, file, status);
    std::string bytes = pathwalk::readBounded(files, fd.get(), kMaxRecordBytes, static_cast<std::size_t>(status.st_size));
    // The size was within the limit when the file was opened, so more bytes than that mean it grew
    // before or during the read.
    if (bytes.size() > kMaxRecordBytes) throw AccessFailure::invalidPath();
    return bytes;
}

CheckedFile openCheckedAt(platform::FileSystem& files, int folder, const std::string& name) {
    CheckedFile file;
    file.what = name;
    file.fd = UniqueFd(files.openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.fd.valid()) {
        // O_NOFOLLOW makes the open fail with ELOOP when the name is a link; that is reported as a
        // bad path and other failures keep their system error.
        if (errno == ELOOP) throw AccessFailure::invalidPath();
        throw platform::PosixError::fromErrno("open " + name);
    }
    checkOpened(files, file.fd.get(), name, file.status);
    return file;
}

bool holdsExactly(platform::FileSystem& files, const CheckedFile& file, std::string_view expected) {
    if (static_cast<std::uint64_t>(file.status.st_size) != expected.size()) return false;
    const std::string what = "read " + file.what;
    // At least this much of the file is read and compared by one thread.
    constexpr std::size_t kBytesPerThread = std::size_t{1} << 20;
    // pread takes its offset as an argument, so several threads can share the descriptor without
    // disturbing a common file position.
    const auto readAt = [&](char* buffer, std::size_t size, std::size_t offset) {
        for (;;) {
            const ssize_t got = files.pread(file.fd.get(), buffer, size, static_cast<off_t>(offset));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) throw platform::PosixError::fromErrno(what);
        }
    };
    // Lets the other ranges stop early once one has found a difference. Relaxed loads suffice in
    // the loop, as the flag guards no other data and a late view costs just one more block.
    std::atomic<bool> differs{false};
    platform::forEachChunk(expected.size(), kBytesPerThread, [&](std::size_t lower, std::size_t upper) {
        char buffer[65536];
        for (std::size_t offset = lower; offset < upper && !differs.load(std::memory_order_relaxed);) {
            const std::size_t got = readAt(buffer, std::min(sizeof buffer, upper - offset), offset);
            // Fewer bytes than its size said: the file shrank while it was read.
            if (got == 0 || std::memcmp(buffer, expected.data() + offset, got) != 0) {
                differs = true;
                return;
            }
            // A read may give less than was asked for, so the loop advances by what arrived and
            // compares only that much.
            offset += got;
        }
    });
    if (differs) return false;
    // Nothing past its size: the file did not grow while it was read.
    char past = 0;
    return readAt(&past, 1, expected.size()) == 0;
}

bool checkedEquals(platform::FileSystem& files, const std::filesystem::path& file, std::string_view expected) {
    CheckedFile opened;
    opened.what = file.string();
    opened.fd = openChecked(files, file, opened.status);
    return holdsExactly(files, opened, expected);
}

bool isSameFile(platform::FileSystem& files, const std::filesystem::path& file, const CheckedFile& other) {
    struct stat status {};
    const UniqueFd fd = openChecked(files, file, status);
    // A file number can be reused once its file is gone, so the comparison relies on `other` still
    // holding its descriptor open.
    return status.st_dev == other.status.st_dev && status.st_ino == other.status.st_ino;
}

std::string hash(std::string_view bytes) { return platform::sha256Hex(bytes); }

}  // namespace selvarin::StateMigration
