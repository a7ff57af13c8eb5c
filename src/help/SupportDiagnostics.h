// The diagnostics file a user may attach to a support request by hand: the
// versions of the application and of this computer's system, counts of
// photos, groups, decisions and formats, and the save and link states, never
// a photo, a name, a path, an EXIF value or an error's own text. It is
// written only into a folder the user chose, as a new file that replaces
// nothing, and read back to confirm it. The record is a plain value; capture
// and encoding are pure; export touches the disk. Any thread.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// What the capture reads of the application at the moment it is asked.
struct SupportDiagnosticsSource {
    const ProjectRecord* project = nullptr;  // the open project; none without one
    bool externalStorageConfigured = false;  // a data folder is selected, failed to activate or is being switched
    std::string saveStatus;                  // the combined save status line
    bool errorPresent = false;               // an error message is on screen
    bool isOpeningProject = false;
    bool isFileOperationRunning = false;
    bool lightroomAutoEnabled = false;
    bool lightroomConfirmed = false;  // the link's assessment carries a confirmation
};

// The machine the application runs on, as this computer reports it.
struct SystemFacts {
    std::string architecture;   // "x86_64", "aarch64"
    std::string systemVersion;  // "Debian GNU/Linux 12 (bookworm)"

    // uname's machine and the distribution's PRETTY_NAME, each kept to at
    // most 64 printable bytes. Reads the system.
    static SystemFacts current();
    // `text` kept to printable, valid UTF-8 of at most `limit` bytes, cut at a character.
    static std::string cleaned(std::string_view text, std::size_t limit);
};

struct SupportDiagnostics {
    static constexpr std::size_t kMaxEncodedBytes = 8192;
    static constexpr std::int64_t kMaxBuild = 1000000;
    static constexpr const char* kFilePrefix = "Selvarin-Diagnostic-";

    std::int64_t schemaVersion = 1;
    std::string appVersion = "unknown";
    std::int64_t appBuild = 0;
    std::string architecture;
    std::string systemVersion;
    bool projectOpen = false;
    std::int64_t photoCount = 0;
    std::int64_t groupCount = 0;
    std::map<std::string, std::int64_t> reviews;  // "keep", "reject", "hold", "unreviewed"
    std::map<std::string, std::int64_t> formats;  // "arw", "jpeg", "png", "tiff", "other"
    std::string storage = "local";                // or "external"
    std::string saveState = "unknown";            // a SaveHealth case name
    bool errorPresent = false;
    bool operationRunning = false;
    std::string lightroom = "off";  // "pending", "confirmed"
    bool includesPhotos = false;
    bool includesNamesOrPaths = false;
    bool includesRawErrors = false;

    // The record of `source` now, with the version and build of the
    // information dictionary `info` and the machine `system`.
    static SupportDiagnostics capture(const SupportDiagnosticsSource& source, const platform::Json& info,
                                      const SystemFacts& system);

    // The file's bytes: one JSON object of the eighteen fields, pretty,
    // sorted keys, slashes as they are. Throws AccessFailure::invalidPath at
    // 8,192 bytes or more, and the encoder's error.
    std::string encoded() const;

    // Writes the record into `folder` as a new "Selvarin-Diagnostic-<UUID>.json"
    // and returns its path. Refuses a synced place (StorageFailure::unsafeLocation),
    // a path through a link, the application's own or another application's
    // sandbox data, something that is not a folder, and a folder that is or lies
    // in a `protecting` folder (AccessFailure::invalidPath); an existing file is
    // never replaced. A write error is thrown as it came (the partial file
    // removed); a read-back that differs gives StorageFailure::unconfirmed and
    // leaves the file. Touches the disk.
    std::filesystem::path exportTo(const std::filesystem::path& folder,
                                   const std::vector<std::filesystem::path>& protecting,
                                   platform::FileSystem& files = platform::realFileSystem()) const;

    friend bool operator==(const SupportDiagnostics&, const SupportDiagnostics&) = default;
};

}  // namespace selvarin
