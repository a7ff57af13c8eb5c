// State backups and catalog packages as a restore reads them, one reader
// chosen by the first byte: a state backup's manifest, one of its records
// under a path of each kind it may carry (the recent-projects list, the
// preferences, a project record or snapshot), a catalog package's manifest,
// the path rule of a catalog's files, and the summaries of a catalog's
// files (the input split into paths and bytes). Oracle: any bytes are read
// or refused with the program's own error, whose text is UTF-8 (it is shown
// and kept in the error message); the manifests survive their own encoding,
// byte for byte; the path rule allows no hidden or empty piece; what the
// summaries accept names one catalog.
#include "FuzzSupport.h"

#include "storage/backup/CatalogFiles.h"
#include "storage/backup/StateBackup.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/StateBackupFormat.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/persistence/StateMigration.h"
#include "storage/files/PathText.h"

using namespace selvarin;

namespace {

const char* const kRecordPaths[] = {
    "RecentProjects.json",
    "preferences.json",
    "Projects/0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B.json",
    "Projects/0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B.recovery.json",
    "Projects/0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B.p1.json",
    "Projects/0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B.v12.json",
    "Projects/Migration-v14-Backups/0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B.json",
};

template <class Read>
void readOrRefuse(Read read) {
    try {
        read();
    } catch (const Error& error) {
        fuzz::refusalIsUtf8(error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes = fuzz::text(data + 2, size - 2);
    switch (data[0] % 6) {
    case 0:
        readOrRefuse([&] { StateMigration::decodeManifest(bytes); });
        fuzz::roundTrip(
            bytes, [](std::string_view text) { return StateMigration::decodeManifest(text); },
            [](const StateMigration::Manifest& manifest) { return StateMigration::encodeManifest(manifest); });
        break;
    case 1: {
        const char* path = kRecordPaths[data[1] % std::size(kRecordPaths)];
        readOrRefuse([&] { StateMigration::validateRecord(bytes, path); });
        if (std::string_view(path) == StateMigration::kPreferencesFile) {
            readOrRefuse([&] { StateMigration::checkCarriedPreferences(bytes); });
        }
        if (std::string_view(path) == StateMigration::kRecentProjectsFile) {
            fuzz::roundTrip(
                bytes, [](std::string_view text) { return RecentProjectRegistry::decode(text); },
                [](const std::vector<RecentProjectEntry>& entries) { return StateMigration::encodeRecentList(entries); });
        }
        break;
    }
    case 2:
        readOrRefuse([&] {
            const platform::Json parsed = platform::parseJson(bytes);
            CatalogTransfer::Manifest::fromJson(platform::JsonReader(parsed, platform::JsonCoding::iso8601()));
        });
        fuzz::roundTrip(
            bytes,
            [](std::string_view text) {
                const platform::Json parsed = platform::parseJson(text);
                return CatalogTransfer::Manifest::fromJson(platform::JsonReader(parsed, platform::JsonCoding::iso8601()));
            },
            [](const CatalogTransfer::Manifest& manifest) { return CatalogTransfer::encodeManifest(manifest); });
        break;
    case 3: {
        const bool folder = (data[1] & 1) != 0;
        if (CatalogFiles::allowed(bytes, folder)) {
            for (const std::string& piece : pathtext::components(bytes)) {
                if (piece.empty() || piece.front() == '.') fuzz::finding("the path rule allows a hidden or empty piece");
            }
            if (bytes.find('\0') != std::string_view::npos) fuzz::finding("the path rule allows a NUL");
        }
        break;
    }
    case 4: {
        // Paths and bytes separated by \x1f, entries by \x1e.
        CatalogFiles::FileMap files;
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\x1e');
            const std::string_view entry = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const std::size_t split = entry.find('\x1f');
            if (split == std::string_view::npos) continue;
            files[std::string(entry.substr(0, split))] = std::string(entry.substr(split + 1));
        }
        readOrRefuse([&] { CatalogTransfer::summaries(files); });
        break;
    }
    case 5:
        readOrRefuse([&] { RecentProjectRegistry::decode(bytes); });
        break;
    }
    return 0;
}
