// Test stand-ins for the data locations and the open folder access, and a
// small project with photos and groups, for the persistence tests.
#pragma once

#include "model/ProjectRecord.h"
#include "storage/locations/ProjectPaths.h"
#include "platform/InMemoryPreferenceStore.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/locations/PersistenceLocations.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/failures/StorageFailure.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace selvarin::testing {

// Stands in for the data locations with one switch between the internal and the external folder.
// The switch and the fingerprint are public and read again on each call, so a test can change them
// between two saves and the next call sees the change.
class FakeLocations final : public PersistenceLocations {
public:
    FakeLocations(std::filesystem::path internalRoot, std::filesystem::path externalRoot)
        : internal_(std::move(internalRoot)), external_(std::move(externalRoot)) {}

    bool external = false;
    std::string fingerprint = "fingerprint-1";

    bool externalConfigured() override { return external; }
    std::filesystem::path projects() override {
        // Neither branch creates the projects folder. The internal one does create the support
        // folder above it, through internalSupport.
        return external ? external_ / "Data" / "Projects" : internalSupport() / "Ostrelle" / "Projects";
    }
    std::filesystem::path internalSupport() override {
        std::filesystem::create_directories(internal_);
        return internal_;
    }
    // Both arguments are ignored. Without an external folder this throws the bookmark failure, so
    // callers can be tested on that path.
    std::filesystem::path externalRoot(bool, std::uint64_t) override {
        if (!external) throw StorageFailure::bookmark();
        return external_;
    }
    StorageBinding binding(const ProjectRecord& project) override {
        // Version and folder identity are fixed, so two bindings of one project differ only when a
        // test changes fingerprint.
        return StorageBinding{1, project.projectID, "fsid-1:42", fingerprint};
    }
    // Internal storage accepts any project. External storage asks only that the project's recovery
    // file exists under projects() and does not read it, so a test can cause the identity failure
    // by removing that file.
    void validateBinding(const ProjectRecord& project, bool, bool) override {
        if (!external) return;
        const auto file = PersistenceService::recoveryFile(projects(), project.projectID);
        if (!std::filesystem::exists(file)) throw StorageFailure::identity();
    }
    void validateIdentity(const ResourceContext& context, const ProjectRecord& project) override {
        // Uses the real local check on the internal root, so identity rules are exercised here and
        // not faked.
        LocalPersistenceLocations(internal_).validateIdentity(context, project);
    }

private:
    std::filesystem::path internal_;
    std::filesystem::path external_;
};

class FakeContext final : public ResourceContext {
public:
    explicit FakeContext(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root() const override { return root_; }

private:
    std::filesystem::path root_;
};

// Open folders by root; writing is refused while `writable` is false. Image
// workers ask for contexts while a test adds folders: any thread.
class FakeAccess final : public ResourceAccess {
public:
    // Atomic because it is read on worker threads while a test may flip it, and addRoot's lock
    // does not cover that write.
    std::atomic<bool> writable = true;

    void addRoot(std::filesystem::path root) {
        const std::lock_guard lock(mutex_);
        roots_.push_back(std::move(root));
    }

    std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool writing) override {
        // Target and roots are both standardized before they are compared, so two spellings of one
        // folder match.
        const std::string target = pathtext::standardized(file);
        const std::lock_guard lock(mutex_);
        // The first covering root in the order of adding wins, also when roots are nested, and the
        // context returns it as it was added.
        for (const auto& root : roots_) {
            if (pathtext::covers(pathtext::standardized(root), target)) {
                // The root is matched first, so a file outside all roots gives the authorization
                // failure even while writing is off. Reading continues to work with writable
                // false.
                if (writing && !writable) throw AccessFailure::readOnly();
                return std::make_shared<FakeContext>(root);
            }
        }
        throw AccessFailure::authorization();
    }

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> roots_;
};

// Holds the fakes by shared pointer and hands the same ones to the service, so a test can still
// flip access->writable or locations->external after the service is built.
struct PersistenceRig {
    std::shared_ptr<FakeLocations> locations;
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    std::shared_ptr<platform::InMemoryPreferenceStore> defaults = std::make_shared<platform::InMemoryPreferenceStore>();

    explicit PersistenceRig(const std::filesystem::path& base)
        : locations(std::make_shared<FakeLocations>(base / "support", base / "external")) {}

    PersistenceService::Services services() const { return {locations, access, defaults, &platform::realFileSystem()}; }
};

// A project at `root` with `photos` photos in groups of four.
inline ProjectRecord sampleProject(const std::filesystem::path& root, int photos = 6) {
    ProjectRecord project = ProjectRecord::makeNew(root.string(), platform::Date::fromSecondsSince1970(1714555800));
    project.revision = 1;
    GroupRecord* group = nullptr;
    for (int i = 0; i < photos; ++i) {
        // Starts a group at photos 0, 4, 8 and so on. The default six photos give one group of
        // four and one of two.
        if (i % 4 == 0) {
            project.groups.push_back(GroupRecord{platform::Uuid::random(), "グループ" + std::to_string(i / 4 + 1), {}});
            // Taken again after each push_back, because growing the list may move the groups and
            // leave an older pointer dangling.
            group = &project.groups.back();
        }
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = platform::Uuid::random();
        asset.originalName = "DSC" + std::to_string(1000 + i) + ".ARW";
        // The paths are records only; no photo file is written to disk here.
        asset.originalRelativePath = project.allDataRelativePath + "/" + asset.originalName;
        asset.currentRelativePath = asset.originalRelativePath;
        asset.ext = "ARW";
        asset.byteSize = 1000 + i;
        asset.groupID = group->id;
        // Membership is stored on both sides, as groupID in the asset and as an ID in the group,
        // and the two must agree.
        group->assetIDs.push_back(asset.id);
        project.assets.push_back(asset);
    }
    return project;
}

}  // namespace selvarin::testing
