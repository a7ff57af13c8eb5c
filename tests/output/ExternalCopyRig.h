// A fixture shoot (ShootRig) whose records live in an external data folder,
// with the real data-folder service, folder contexts and fingerprints, and a
// destination folder on a second file system (memory-backed /dev/shm where
// the machine has one; the shoot and the data folder are on the disk unless
// asked otherwise). The file calls go through the shoot's fault-injecting
// file system.
#pragma once

#include "model/ExternalCopyJournal.h"
#include "model/OLError.h"
#include "model/OutputPlan.h"
#include "output/ExternalCopyDestination.h"
#include "output/ExternalCopyService.h"
#include "output/ExternalCopyServices.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "storage/LocationsFixtures.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/locations/AppPersistenceLocations.h"
#include "storage/locations/ExternalStorage.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

// "ok" when the call returns, else the message of what it threw, prefixed by
// the kind for the general error ("conflict: …"), so that a table can say
// which refusal a case must meet.
inline std::string outcomeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const OLError& error) {
        const char* kinds[] = {"unsafe: ", "conflict: ", "stale: "};
        return kinds[static_cast<int>(error.kind())] + error.message();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "ok";
}

inline std::string conflict(const std::string& message) { return "conflict: " + message; }
inline std::string unsafe(const std::string& message) { return "unsafe: " + message; }

class ExternalCopyRig {
public:
    ShootRig shoot;
    ExternalFolderSetup setup;
    ExternalStorage storage{setup.environment()};
    AppPersistenceLocations locations{storage};
    ProjectResourceResolver resolver;
    ProjectAccessServices folders;
    TempFolder second{TempMedium::memory};
    std::filesystem::path destinationFolder = second.path() / "出力先";
    std::shared_ptr<ActiveProjectContext> photoContext;
    std::optional<std::uint64_t> destinationFree;  // none: the file system's own answer
    std::function<void(const ExternalCopyJournal&)> journalSaved;

    // `medium`: where the photos and the data folder lie; the destination is
    // always in the memory-backed folder.
    explicit ExternalCopyRig(TempMedium medium = TempMedium::disk) : shoot(medium), setup(medium) {
        setup.writeSelection();
        folders.resolver = &resolver;
        folders.storage = &storage;
        folders.bookmarks = &setup.bookmarks;
        folders.files = &platform::realFileSystem();
        folders.grantsFile = setup.support / AccessGrantStore::kFile;
        std::filesystem::create_directories(destinationFolder);
    }

    ProjectRecord& project() { return shoot.project; }

    // Opens the photo folder's context for the project, as opening it does.
    void openPhotoFolder() {
        photoContext = ProjectAccessCoordinator::selected(shoot.root, std::nullopt, folders);
        photoContext->bind(shoot.project);
    }

    ExternalCopyServices services() {
        ExternalCopyServices out;
        out.files = &shoot.files;
        out.locations = &locations;
        out.folders = folders;
        out.freeSpace = [this](const std::filesystem::path& at) -> std::optional<std::uint64_t> {
            if (destinationFree) return destinationFree;
            return ExternalStorage::fileSystemFreeSpace(at);
        };
        out.now = [this] { return shoot.clock; };
        out.journalSaved = [this](const ExternalCopyJournal& journal) {
            if (journalSaved) journalSaved(journal);
        };
        return out;
    }

    ExternalCopyService service() { return ExternalCopyService(services()); }

    std::shared_ptr<const ExternalCopyDestination> destination(const std::filesystem::path& folder) {
        return ExternalCopyDestination::open(folder, shoot.project, false, services());
    }
    std::shared_ptr<const ExternalCopyDestination> destination() { return destination(destinationFolder); }

    // The keep-copy plan of the kept photos, as the preparation builds it.
    OutputPlan plan() { return OutputService(shoot.services()).makePlan(shoot.project, OutputMode::both, {}); }

    std::filesystem::path journalFolder() const { return setup.external / "Data" / ExternalCopyService::kFolder; }
    std::filesystem::path journalFile(const platform::Uuid& id) const {
        return journalFolder() / (id.text() + ".json");
    }
    ExternalCopyJournal storedJournal(const platform::Uuid& id) const {
        return decodeExternalCopyJournal(fileBytes(journalFile(id)));
    }

    // Name → digest of every entry in the destination folder (a folder or a
    // link reads as "?").
    std::map<std::string, std::string> destinationFiles() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(destinationFolder)) {
            const std::string name = entry.path().filename().string();
            out[name] = entry.is_regular_file() && !entry.is_symlink() ? sha256Hex(fileBytes(entry.path())) : "?";
        }
        return out;
    }

    // Name → digest of the source of every item of `plan`.
    std::map<std::string, std::string> expectedFiles(const OutputPlan& plan) const {
        std::map<std::string, std::string> out;
        for (const auto& item : plan.items) out[item.destinationName] = sha256Hex(fileBytes(shoot.root / item.source));
        return out;
    }

    // Temporaries of the copy or of the record writer in the destination or the data folder.
    std::vector<std::filesystem::path> temporaries() const {
        std::vector<std::filesystem::path> out;
        for (const auto& base : {destinationFolder, setup.external}) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".selvarin-copy-") || name.starts_with(".selvarin-record-"))
                    out.push_back(entry.path());
            }
        }
        return out;
    }
};

}  // namespace selvarin::testing
