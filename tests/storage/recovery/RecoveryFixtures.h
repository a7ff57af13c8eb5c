// An external data folder with one project's records for the recovery tests:
// a photo folder, the project's current snapshot (and what a test adds beside
// it), the fake data locations in external mode and a file system that can
// fail chosen calls. Helpers write candidates and read back what the data
// folder holds.
#pragma once

#include "model/RecoverySnapshot.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/PersistenceFakes.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "storage/recovery/CatalogRecoveryServices.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace selvarin::testing {

// The advice every refusal of a recovery ends with.
inline const std::string kRecoveryAdvice = CatalogRecoveryIssue::kAdvice;

// Stops an install as a crash would.
struct RecoveryCrash : std::runtime_error {
    RecoveryCrash() : std::runtime_error("crash") {}
};

class RecoveryFolder {
public:
    // `medium`: memory for the sweeps over every file call.
    explicit RecoveryFolder(TempMedium medium = TempMedium::disk) : temp(medium) {
        std::filesystem::create_directories(data / "Projects");
        std::filesystem::create_directories(photo);
        locations.external = true;
        project = sampleProject(photo, 4);
        project.revision = 5;
    }

    TempFolder temp;
    std::filesystem::path external = temp / "external";
    std::filesystem::path data = external / "Data";
    std::filesystem::path photo = temp / "shoot";
    FakeLocations locations{temp / "support", external};
    FaultInjectingFileSystem files{platform::realFileSystem()};
    ProjectRecord project;

    CatalogRecoveryServices services() { return CatalogRecoveryServices{&files, &locations}; }
    std::string id() const { return project.projectID.text(); }
    std::string snapshotPath() const { return "Projects/" + id() + ".recovery.json"; }
    std::string viewPath() const { return "Views/" + id() + ".json"; }
    std::filesystem::path at(const std::string& relative) const { return data / relative; }

    // The binding the fake locations compute for the project now.
    StorageBinding binding() { return locations.binding(project); }

    // A snapshot of the project at `revision`, bound to its folder, with the
    // given embedded view position.
    RecoverySnapshot snapshot(std::int64_t revision, std::optional<LocalViewResume> view = std::nullopt) {
        ProjectRecord record = project;
        record.revision = revision;
        RecoverySnapshot snapshot{record, ProjectExtensionRecord::bootstrap(record), ProjectV12Record::bootstrap(record),
                                  binding(), std::move(view)};
        return snapshot;
    }
    static std::string bytesOf(const RecoverySnapshot& snapshot) {
        return PersistenceService::recoveryBytes(snapshot.toJson(PersistenceService::coding()));
    }
    // A view position of the project showing its first group.
    LocalViewResume view() const {
        LocalViewResume resume = LocalViewResume::forProject(project);
        resume.groupID = project.groups.front().id;
        return resume;
    }
    std::string viewBytes() const { return LocalViewResumeStore::encode(view()); }

    void put(const std::string& relative, const std::string& bytes) const { writeFile(at(relative), bytes); }
    std::string get(const std::string& relative) const { return readFile(at(relative)); }
    bool has(const std::string& relative) const { return std::filesystem::exists(at(relative)); }

    // Every regular file of the data folder by its relative path, leaving out
    // the install's own backup and staging folders unless asked.
    std::map<std::string, std::string> listing(bool withPreserved = false) const {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = std::filesystem::relative(entry.path(), data).string();
            if (!withPreserved && (relative.starts_with("Backups/Recovery-") || relative.starts_with("RecoveryStaging/")))
                continue;
            out[relative] = readFile(entry.path());
        }
        return out;
    }
    std::map<std::string, std::string> records() const { return listing(false); }
    std::map<std::string, std::string> everything() const { return listing(true); }
};

}  // namespace selvarin::testing
