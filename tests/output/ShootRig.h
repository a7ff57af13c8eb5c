// A photo folder with a small fixture shoot (RAW+JPEG pairs with EXIF capture
// times, optional sidecars) in its all-data folder, its project record, and
// the services the keep-copy and organisation run with: the real disk behind a
// fault-injecting file system, the fake folder access and a fixed clock.
#pragma once

#include "model/ProjectRecord.h"
#include "output/OutputServices.h"
#include "platform/PosixFileSystem.h"
#include "platform/Sha256.h"
#include "storage/PersistenceFakes.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace selvarin::testing {

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string sha256Hex(const std::string& bytes) { return platform::sha256Hex(bytes); }

struct ShotToWrite {
    std::string stem;                       // "DSC01234"
    std::optional<std::string> capture;     // "2024:05:01 12:34:56"
    bool raw = true;
    bool jpeg = true;
    ReviewState rawReview = ReviewState::keep;
    ReviewState jpegReview = ReviewState::keep;
    bool sidecar = false;
    std::optional<std::string> serial;      // the body serial
    std::string folder;                     // below the all-data folder; "" for directly in it
};

class ShootRig {
public:
    TempFolder folder;
    std::filesystem::path root = folder.path() / "撮影2024";
    FaultInjectingFileSystem files{platform::realFileSystem()};
    std::shared_ptr<FakeLocations> locations =
        std::make_shared<FakeLocations>(folder.path() / "support", folder.path() / "external");
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    platform::Date clock = platform::Date::fromSecondsSince1970(1765000000);
    ProjectRecord project;
    std::optional<std::uint64_t> freeSpace;  // none: the disk's own answer

    // `medium`: where the photo folder and the data folders lie (a fault
    // sweep that repeats a run for every file call takes the memory-backed one).
    explicit ShootRig(TempMedium medium = TempMedium::disk);
    ~ShootRig();

    OutputServices services();

    std::filesystem::path journalFolder() { return locations->internalSupport() / "Selvarin/OperationJournal"; }

    // Writes the shot's files under the all-data folder and adds their assets.
    platform::Uuid addShot(const ShotToWrite& wanted);

    // The digest of every photo and sidecar file under the all-data folder.
    std::map<std::string, std::string> originals();

    // Every file whose name marks it as a temporary of the copy or the record writer.
    std::vector<std::filesystem::path> temporaries();

private:
    static platform::Date parseCapture(const std::string& raw);
};

}  // namespace selvarin::testing
