// The portable save with each of its file-system calls failed in turn, in
// every phase of its journal: each record file holds its old bytes or its new
// ones, no temporary record file stays, the failure is thrown, and the next
// save of the same records completes the set.
#include "platform/JsonTree.h"
#include "storage/persistence/PersistenceService.h"

#include "platform/Error.h"
#include "platform/JsonReader.h"
#include "storage/PersistenceFakes.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::FaultCase;
using testing::FaultInjectingFileSystem;
using testing::readFile;

constexpr const char* kRecordNames[] = {"project.json", "project.ostrelle-v1_1.json", "project.ostrelle-v1_2.json",
                                        "判定一覧.csv", "ファイル名対応表.csv"};

// A project whose first revision is saved, and the next revision to save, in
// memory: the sweep below saves it once for every file call of a save.
struct SavedProject {
    testing::TempFolder folder{testing::TempMedium::memory};
    testing::PersistenceRig rig{folder.path()};
    fs::path root = folder.path() / "shoot";
    ProjectRecord project = testing::sampleProject(root);
    ProjectExtensionRecord extension;
    ProjectV12Record v12;
    std::int64_t savedRevision = 0;

    SavedProject() {
        fs::create_directories(root);
        rig.access->addRoot(root);
        extension = ProjectExtensionRecord::bootstrap(project);
        v12 = ProjectV12Record::bootstrap(project);
        PersistenceService(rig.services()).savePortable(project, extension, v12, std::nullopt);
        savedRevision = project.revision;
        project.revision += 1;
        project.assets[0].review = ReviewState::keep;
    }
    fs::path records() const { return root / project.recordsRelativePath; }
    std::map<std::string, std::string> installed() const {
        std::map<std::string, std::string> out;
        for (const char* name : kRecordNames) out[name] = readFile(records() / name);
        return out;
    }
    void save(platform::FileSystem& files, std::optional<std::int64_t> expected) {
        PersistenceService::Services services = rig.services();
        services.files = &files;
        PersistenceService(services).savePortable(project, extension, v12, expected);
    }
    int temporaryRecords() const {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(records())) {
            if (entry.path().filename().string().rfind(".selvarin-record-", 0) == 0) ++count;
        }
        return count;
    }
};

TEST(PortableSaveFaults, everyFailedCallKeepsEachRecordOldOrNewAndTheNextSaveCompletes) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
    std::vector<testing::FileCall> calls;
    {
        SavedProject counting;
        counting.save(files, counting.savedRevision);
        calls = files.calls();
    }
    std::printf("[ calls    ] portable save: %zu\n", calls.size());
    ASSERT_GT(calls.size(), 0u);

    // One errno a call: the save is long, and every call's failure takes the same path.
    for (const FaultCase& fault : testing::everyFault(calls, {EIO})) {
        SCOPED_TRACE(fault.describe());
        SavedProject scene;
        const auto oldSet = scene.installed();
        fault.arm(files);
        std::optional<std::string> thrown;
        try {
            scene.save(files, scene.savedRevision);
        } catch (const Error& error) {
            thrown = error.message();
        }
        EXPECT_TRUE(files.faultDelivered());
        const auto journalNow = [&] {
            return PortableSaveJournal::fromJson(
                platform::parseJson(readFile(scene.records() / PortableSaveJournal::kFileName)));
        };
        if (fault.error == 0) {
            EXPECT_FALSE(thrown) << *thrown;
        }
        if (!thrown) {
            // Only the removal of the staging folder after the save completed may
            // fail unreported: a later save removes what is left.
            EXPECT_EQ(journalNow().phase, PortableSaveJournal::Phase::completed)
                << "a failed call was reported as success";
        }
        const auto now = scene.installed();
        EXPECT_EQ(scene.temporaryRecords(), 0);

        // The store passes the revision it last knew of the portable record.
        const bool projectInstalled = now.at("project.json") != oldSet.at("project.json");
        ASSERT_NO_THROW(scene.save(platform::realFileSystem(),
                                   projectInstalled ? scene.project.revision : scene.savedRevision));
        const auto newSet = scene.installed();
        for (const char* name : kRecordNames) {
            EXPECT_TRUE(now.at(name) == oldSet.at(name) || now.at(name) == newSet.at(name)) << name;
        }
        const ProjectRecord saved = ProjectRecord::fromJson(
            platform::JsonReader(platform::parseJson(newSet.at("project.json")), PersistenceService::coding()));
        EXPECT_EQ(saved.revision, scene.project.revision);
        EXPECT_EQ(journalNow().phase, PortableSaveJournal::Phase::completed);
        for (const auto& entry : fs::directory_iterator(scene.records())) {
            EXPECT_NE(entry.path().filename().string().rfind(PortableSaveJournal::kStagingPrefix, 0), 0u)
                << entry.path();
        }
    }
}

}  // namespace
}  // namespace selvarin
