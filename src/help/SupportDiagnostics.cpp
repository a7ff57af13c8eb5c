/*
 * Builds a small record of counts and states and writes it as one new JSON file. capture reduces
 * the source, the information dictionary and the system facts to fixed words, numbers and short
 * text; encoded turns the record into bytes; exportTo checks the folder, encodes, writes and reads
 * the file back. Folder and size refusals come before the file is created, so they leave nothing
 * on disk. capture takes the SystemFacts as given: their cleaning is done in SystemFacts::current.
 */
#include "help/SupportDiagnostics.h"

#include "model/RecordJson.h"
#include "platform/PosixError.h"
#include "platform/SystemInfo.h"
#include "platform/UnicodeText.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/persistence/StateMigration.h"
#include "store/core/SaveHealth.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>

namespace selvarin {
namespace {

// A missing key, a value that is not a string and a dictionary that is not an object all end as
// empty text, which versionOf turns into "unknown" and buildOf into 0, so none of them stops the
// capture.
std::string infoString(const platform::Json& info, const char* key) {
    if (!info.is_object()) return {};
    const auto found = info.find(key);
    if (found == info.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

// Accepts digits and dots only, at most 32 bytes: "1.4.2" is kept, "1.4b" becomes "unknown". Free
// text in the dictionary therefore cannot reach the file through this field.
std::string versionOf(const std::string& text) {
    if (text.empty() || text.size() > 32) return "unknown";
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    return plain ? text : "unknown";
}

// Text that is not a whole number from 0 to kMaxBuild gives 0: "+42" gives 42, while "-5", "1.2"
// and "1000001" give 0.
std::int64_t buildOf(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for 64 bits passes the digit test but is reported here, and gives 0 as
    // well.
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    if (negative) return 0;  // a value below 0 is written as 0
    return value > SupportDiagnostics::kMaxBuild ? 0 : value;
}

// Folds ASCII capitals only, so "JPG" and "jpeg" both count as "jpeg". The five possible results
// are the keys that capture seeds with zero; a new result needs its zero there too.
std::string formatOf(const std::string& extension) {
    std::string lower = extension;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "arw") return "arw";
    if (lower == "jpg" || lower == "jpeg") return "jpeg";
    if (lower == "png") return "png";
    if (lower == "tif" || lower == "tiff") return "tiff";
    return "other";
}

// The chosen folder as the write will use it, after every refusal that does
// not need the disk's answer for the file itself.
std::string checkedFolder(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& protecting) {
    try {
        LightroomLinkExport::validateLocalDestination(folder);
    } catch (...) {
        // The shared check's own failure is not passed on: the place is unsafe.
        throw StorageFailure::unsafeLocation();
    }
    const std::string resolved = pathtext::resolvingSymlinks(folder);
    // A difference means that the path runs through a link. Such a folder is refused rather than
    // followed, so the place written to is the one the user's path spells out.
    if (resolved != pathtext::standardized(folder)) throw AccessFailure::invalidPath();
    try {
        // The application's own data, cache and preference folders and other
        // applications' sandbox folders (Flatpak, Snap) are no place for it.
        LightroomAutoMailbox::validateSharedFolder(resolved);
    } catch (...) {
        throw AccessFailure::invalidPath();
    }
    struct stat status {};
    if (::lstat(resolved.c_str(), &status) != 0) throw platform::PosixError::fromErrno("lstat " + resolved);
    if (!S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode)) throw AccessFailure::invalidPath();
    for (const std::filesystem::path& guarded : protecting) {
        // An empty or relative entry names no definite folder to compare with, so it is passed
        // over.
        if (guarded.empty() || !guarded.is_absolute()) continue;
        // The guarded folder is resolved too, so that one given through a link is compared in the
        // same form as the destination.
        if (pathtext::covers(pathtext::resolvingSymlinks(guarded), resolved)) throw AccessFailure::invalidPath();
    }
    return resolved;
}

// No dates: the coding is the default.
constexpr auto diagnosticsFields = [](auto&& visit, auto&... records) {
    // Each entry pairs a JSON key with the same member of the records passed in. A member added to
    // SupportDiagnostics needs an entry here, or it is not written.
    visit("schemaVersion", records.schemaVersion...);
    visit("appVersion", records.appVersion...);
    visit("appBuild", records.appBuild...);
    visit("architecture", records.architecture...);
    visit("systemVersion", records.systemVersion...);
    visit("projectOpen", records.projectOpen...);
    visit("photoCount", records.photoCount...);
    visit("groupCount", records.groupCount...);
    visit("reviews", records.reviews...);
    visit("formats", records.formats...);
    visit("storage", records.storage...);
    visit("saveState", records.saveState...);
    visit("errorPresent", records.errorPresent...);
    visit("operationRunning", records.operationRunning...);
    visit("lightroom", records.lightroom...);
    visit("includesPhotos", records.includesPhotos...);
    visit("includesNamesOrPaths", records.includesNamesOrPaths...);
    visit("includesRawErrors", records.includesRawErrors...);
};

}  // namespace

// Copies whole characters until the next one would pass the limit. With a limit of 4, "abcé" gives
// "abc": 3 bytes are kept and the 2 of "é" would make 5. Dropped bytes do not count towards the
// limit.
std::string SystemFacts::cleaned(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The first byte announces the length. A stray continuation byte (0x80 to 0xBF) gets 1 and
        // then fails the UTF-8 check; text that ends inside a character fails the size check.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::string_view piece = text.substr(at, length);
        if (piece.size() != length || !platform::isValidUtf8(piece)) {
            ++at;  // a byte that begins no character is dropped alone
            continue;
        }
        at += length;
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) continue;
        if (out.size() + piece.size() > limit) break;
        out.append(piece);
    }
    return out;
}

SystemFacts SystemFacts::current() {
    return SystemFacts{cleaned(platform::machineArchitecture(), 64), cleaned(platform::operatingSystemVersionText(), 64)};
}

SupportDiagnostics SupportDiagnostics::capture(const SupportDiagnosticsSource& source, const platform::Json& info,
                                               const SystemFacts& system) {
    SupportDiagnostics record;
    record.appVersion = versionOf(infoString(info, "CFBundleShortVersionString"));
    record.appBuild = buildOf(infoString(info, "CFBundleVersion"));
    record.architecture = system.architecture;
    record.systemVersion = system.systemVersion;
    record.projectOpen = source.project != nullptr;
    // The zeros are set before the project is looked at, so the file lists these keys even without
    // a project or a photo of that kind.
    record.reviews = {{"keep", 0}, {"reject", 0}, {"hold", 0}, {"unreviewed", 0}};
    record.formats = {{"arw", 0}, {"jpeg", 0}, {"png", 0}, {"tiff", 0}, {"other", 0}};
    if (source.project != nullptr) {
        record.photoCount = static_cast<std::int64_t>(source.project->assets.size());
        record.groupCount = static_cast<std::int64_t>(source.project->groups.size());
        for (const AssetRecord& asset : source.project->assets) {
            // Each photo adds one to a single review and one to a single format, so the counts in
            // either map add up to photoCount.
            ++record.reviews[std::string(rawValue(asset.review))];
            ++record.formats[formatOf(asset.ext)];
        }
    }
    record.storage = source.externalStorageConfigured ? "external" : "local";
    record.saveState = std::string(caseName(classifySaveHealth(source.saveStatus)));
    record.errorPresent = source.errorPresent;
    record.operationRunning = source.isOpeningProject || source.isFileOperationRunning;
    // The switch is asked first: a confirmation left from earlier still reads "off" while the link
    // is disabled.
    record.lightroom = !source.lightroomAutoEnabled ? "off" : source.lightroomConfirmed ? "confirmed" : "pending";
    return record;
}

std::string SupportDiagnostics::encoded() const {
    std::string bytes =
        platform::writeJson(json::encodeFields(diagnosticsFields, *this, {}), platform::JsonWriteOptions::portable());
    if (bytes.size() >= kMaxEncodedBytes) throw AccessFailure::invalidPath();
    return bytes;
}

std::filesystem::path SupportDiagnostics::exportTo(const std::filesystem::path& folder,
                                                   const std::vector<std::filesystem::path>& protecting,
                                                   platform::FileSystem& files) const {
    const std::string resolved = checkedFolder(folder, protecting);
    const std::string name = std::string(kFilePrefix) + platform::Uuid::random().text() + ".json";
    const std::string bytes = encoded();

    const UniqueFd directory = pathwalk::openDirectory(files, resolved, false);
    // O_EXCL turns an existing name into an error instead of an overwrite, and 0600 lets only the
    // owner read the file. The name is relative to the directory already opened, so renaming the
    // folder meanwhile does not redirect the write.
    const int fd = files.openat(directory.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw platform::PosixError::fromErrno("openat " + name);
    try {
        pathwalk::writeAll(files, fd, bytes, "write " + name);
        if (files.fsync(fd) != 0) throw platform::PosixError::fromErrno("fsync " + name);
    } catch (...) {
        files.close(fd);
        // Nothing is left behind but a file that was written whole.
        files.unlinkat(directory.get(), name.c_str(), 0);
        throw;
    }
    // A close can still report a failed write, so the file is removed here as well. The descriptor
    // is not closed again: Linux releases it even when close fails.
    if (files.close(fd) != 0) {
        // The error is taken before unlinkat, which could change errno.
        const platform::PosixError error = platform::PosixError::fromErrno("close " + name);
        files.unlinkat(directory.get(), name.c_str(), 0);
        throw error;
    }
    const std::filesystem::path file = std::filesystem::path(resolved) / name;
    // The file is complete and closed by now, so the comparison covers what a reader of the path
    // gets. A mismatch throws but does not remove the file.
    if (StateMigration::checkedRead(files, file) != bytes) throw StorageFailure::unconfirmed();
    return file;
}

}  // namespace selvarin
