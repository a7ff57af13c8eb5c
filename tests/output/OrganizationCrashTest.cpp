// A folder organisation killed at any of its moves, journal saves and record
// writes: after a restart the project record, repaired by the recovery the
// store offers, finds every photo where it lies, and no photo is lost.
#include "output/store/FileOperations.h"
#include "output/LocalOperationJournal.h"
#include "platform/JsonTree.h"
#include "storage/persistence/PersistenceService.h"
#include "store/StoreTestRig.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::FaultInjectingFileSystem;
using testing::FileCall;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A card dump of 28 photos at the top of the photo folder: four folders of
// five and eight loose photos, twelve moves in all.
class OrganizationCrash : public ::testing::Test {
protected:
    testing::StoreRig rig{testing::TempMedium::memory};
    fs::path root = rig.folder.path() / "card-dump";
    ProjectRecord project = ProjectRecord::makeNew(root.string(), platform::Date::fromSecondsSince1970(1714555800));
    std::map<platform::Uuid, std::string> contents;  // what each photo holds

    void SetUp() override {
        fs::create_directories(root);
        rig.persistence.access->addRoot(root);
        project.revision = 1;
        GroupRecord group{platform::Uuid::random(), "グループ1", {}};
        for (int i = 0; i < 28; ++i) {
            const std::string name = "DSC" + std::to_string(1000 + i) + ".JPG";
            const std::string rel = i < 20 ? "card" + std::to_string(i / 5) + "/" + name : name;
            fs::create_directories((root / rel).parent_path());
            const std::string bytes = "photo " + std::to_string(i);
            std::ofstream(root / rel, std::ios::binary) << bytes;
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = asset.id;
            asset.originalName = name;
            asset.originalRelativePath = rel;
            asset.currentRelativePath = rel;
            asset.ext = "JPG";
            asset.groupID = group.id;
            group.assetIDs.push_back(asset.id);
            project.assets.push_back(asset);
            contents[asset.id] = bytes;
        }
        project.groups.push_back(group);
    }

    // A store over the rig writing through `files`, with `project` open.
    std::unique_ptr<AppStore> openStore(platform::FileSystem& files, const ProjectRecord& opened,
                                        std::vector<platform::Work>& runs) {
        AppStore::Environment environment = rig.environment();
        environment.persistence.files = &files;
        environment.fileOperationRunners.runFileOperation = [&runs](platform::Work w) { runs.push_back(std::move(w)); };
        auto store = std::make_unique<AppStore>(std::move(environment));
        AppStoreTestAccess::setStartupRestorePhase(*store, StartupRestorePhase::none);
        store->core().beginOpen(opened.projectRootPath, opened.projectID);
        store->opening().finishOpen(opened, ProjectExtensionRecord::bootstrap(opened), ProjectV12Record::bootstrap(opened),
                          std::nullopt, std::nullopt, false, store->core().openRequest().scanRequest, nullptr);
        rig.loop.runUntilIdle();
        return store;
    }

    void runAll(std::vector<platform::Work>& runs) {
        auto taken = std::move(runs);
        runs.clear();
        for (auto& w : taken) std::thread(std::move(w)).join();
        rig.loop.runUntilIdle();
    }

    // Plans the organisation, then runs it with `files` stopped at `stopAt` (0: never).
    void organize(FaultInjectingFileSystem& files, std::size_t stopAt) {
        std::vector<platform::Work> runs;
        const auto store = openStore(files, project, runs);
        store->fileOperations().prepareOrganization();
        runAll(runs);
        ASSERT_TRUE(store->fileOperations().state().organizationPlan) << store->core().save().errorMessage.value_or("");
        ASSERT_EQ(store->fileOperations().state().organizationPlan->moves.size(), 12u);
        if (stopAt > 0) files.stopFrom(stopAt);
        else files.reset();
        store->fileOperations().executeOrganization();
        runAll(runs);
    }

    // The restart: the record as saved on this computer, opened with the
    // real disk, and every recovery the store offers applied. Gives the project.
    ProjectRecord restartAndRecover() {
        PersistenceService persistence(rig.persistence.services());
        const auto saved = persistence.findLocalValidated(project.projectRootPath, project.projectID, std::nullopt);
        EXPECT_TRUE(saved) << "no record of the project is left";
        if (!saved) return project;
        std::vector<platform::Work> runs;
        const auto store = openStore(platform::realFileSystem(), *saved, runs);
        store->fileOperations().refreshOperationRecovery(std::nullopt);
        for (const auto& report : std::vector(store->fileOperations().state().organizationRecoveries))
            if (report.canApply) store->fileOperations().applyOrganizationRecovery(report.operationID);
        EXPECT_FALSE(store->core().save().errorMessage) << *store->core().save().errorMessage;
        return *store->core().project();
    }

    // Every photo is where the record says, holding its own bytes.
    void expectWhole(const ProjectRecord& recovered) {
        for (const auto& asset : recovered.assets) {
            SCOPED_TRACE(asset.originalRelativePath + " recorded at " + asset.currentRelativePath);
            ASSERT_TRUE(fs::is_regular_file(root / asset.currentRelativePath));
            EXPECT_EQ(bytesOf(root / asset.currentRelativePath), contents.at(asset.id));
        }
    }
};

TEST_F(OrganizationCrash, EveryKillPointLeavesARecordThatIsWholeOrRepairedByTheOfferedRecovery) {
    FaultInjectingFileSystem files(platform::realFileSystem());
    // The photo folder and the data folders as they stand before any run.
    const testing::TempFolder before{testing::TempMedium::memory};
    fs::copy(rig.folder.path(), before.path(), fs::copy_options::recursive);

    // A run to its end, to count its calls: every move and every write ends
    // in a rename, and the kill falls just before one or just after it.
    organize(files, 0);
    const std::vector<FileCall> calls = files.calls();
    std::vector<std::size_t> stops;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == FileCall::renameat || calls[i] == FileCall::renameat2 || calls[i] == FileCall::linkat) {
            stops.push_back(i + 1);
            stops.push_back(i + 2);
        }
    ASSERT_GE(stops.size(), 2u * 12u) << "every move is a rename";
    expectWhole(restartAndRecover());

    for (const std::size_t stop : stops) {
        SCOPED_TRACE("killed before call " + std::to_string(stop) + " of " + std::to_string(calls.size()));
        for (const auto& entry : fs::directory_iterator(rig.folder.path())) fs::remove_all(entry.path());
        fs::copy(before.path(), rig.folder.path(), fs::copy_options::recursive);
        organize(files, stop);
        files.reset();
        expectWhole(restartAndRecover());
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace selvarin
