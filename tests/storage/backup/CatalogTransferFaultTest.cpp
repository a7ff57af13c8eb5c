// The catalog export and restore with each of their file calls failed in turn,
// and stopped dead at each call as a killed process is: the catalog and the
// package are never changed, and a package or restored catalog exists only
// whole and verified. A failed call is reported; only a hidden staging folder
// may stay behind, and after a single failure only an empty one.
#include "storage/backup/CatalogTransfer.h"

#include "model/OLError.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/backup/DyingFileSystem.h"
#include "storage/backup/TransferStagingRecords.h"
#include "storage/failures/StorageFailure.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/ForwardingFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::CatalogFolder;

struct FaultScene {
    testing::TempFolder temp{testing::fastTemporaryParent()};
    CatalogFolder catalog{temp / "external", temp / "photos"};
    fs::path destination = temp / "backups";
    fs::path target = temp / "restore";
    std::map<std::string, std::string> records;

    FaultScene() {
        catalog.addProject("案件A", 4, 1, 1);
        catalog.put("Data/Backups/Recovery-1/判定一覧.csv", "a,b\r\n");
        catalog.addRecent({testing::recentEntry((temp / "photos" / "案件A").string(), 700000000, false)});
        fs::create_directories(destination);
        fs::create_directories(target);
        records = catalog.records();
    }
};

// What a publication may leave in `parent` after a failure: a whole folder of
// `prefix` holding exactly `records` (with the package's manifest, which must
// preview), or none; beside it hidden staging folders, with
// `onlyEmptyStaging` at most one and empty.
void expectWholeOrNothing(const fs::path& parent, const std::string& prefix,
                          const std::map<std::string, std::string>& records, bool package, bool onlyEmptyStaging) {
    const auto published = testing::entriesStartingWith(parent, prefix);
    ASSERT_LE(published.size(), 1u);
    if (!published.empty()) {
        auto held = testing::filesBelow(published.front());
        if (package) {
            EXPECT_EQ(held.erase("catalog-manifest.json"), 1u);
            EXPECT_NO_THROW(CatalogTransfer(platform::realFileSystem()).preview(published.front()));
        }
        EXPECT_EQ(held, records);
    }
    const auto staging = testing::entriesStartingWith(parent, ".selvarin-transfer-");
    if (onlyEmptyStaging) {
        ASSERT_LE(staging.size(), 1u);
        if (!staging.empty()) EXPECT_TRUE(fs::is_empty(staging.front()));
    }
    for (const auto& name : testing::namesIn(parent)) {
        EXPECT_TRUE(name.rfind(prefix, 0) == 0 || name.rfind(".selvarin-transfer-", 0) == 0) << name;
    }
}

struct Operation {
    const char* name;
    std::string prefix;
    bool package;  // an export (else a restore of an export made beforehand)
    std::function<fs::path(const FaultScene&)> parent;
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

// The preview a restore is given, made before the faults.
CatalogTransfer::Preview previewOf(FaultScene& scene) {
    CatalogTransfer transfer(platform::realFileSystem());
    return transfer.preview(transfer.exportCatalog(scene.catalog.root, scene.destination));
}

const Operation kExport{"export", "Selvarin_Catalog_Backup_", true,
                        [](const FaultScene& scene) { return scene.destination; }};
const Operation kRestore{"restore", "Selvarin_Restored_", false, [](const FaultScene& scene) { return scene.target; }};

class CatalogTransferFaults : public ::testing::TestWithParam<Operation> {};

// The file calls of one clean run, counted through a wrapper that the restore
// reaches only after its preview is made.
std::vector<testing::FileCall> callsOf(const Operation& operation) {
    FaultScene scene;
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    std::optional<CatalogTransfer::Preview> preview;
    if (!operation.package) preview = previewOf(scene);
    files.reset();
    if (operation.package) {
        CatalogTransfer(files).exportCatalog(scene.catalog.root, scene.destination);
    } else {
        CatalogTransfer(files).restore(*preview, scene.target, {});
    }
    return files.calls();
}

TEST_P(CatalogTransferFaults, EachFailedCallLeavesTheSourceAsItWasAndTheResultWholeOrAbsent) {
    const Operation& operation = GetParam();
    const std::vector<testing::FileCall> calls = callsOf(operation);
    std::printf("[ calls    ] catalog %s: %zu\n", operation.name, calls.size());
    ASSERT_GT(calls.size(), 100u);

    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    for (const testing::FaultCase& fault : testing::everyFault(calls, {EIO})) {
        SCOPED_TRACE(fault.describe());
        FaultScene scene;
        std::optional<CatalogTransfer::Preview> preview;
        if (!operation.package) preview = previewOf(scene);
        const auto package = testing::entriesStartingWith(scene.destination, "Selvarin_Catalog_Backup_");
        const auto packageFiles = package.empty() ? std::map<std::string, std::string>{} : testing::filesBelow(package.front());
        fault.arm(files);
        bool failed = false;
        try {
            if (operation.package) {
                CatalogTransfer(files).exportCatalog(scene.catalog.root, scene.destination);
            } else {
                CatalogTransfer(files).restore(*preview, scene.target, {});
            }
        } catch (const OLError& error) {
            failed = true;
            // Only a failure after the rename keeps the new folder, and says so.
            EXPECT_EQ(error.description().rfind(CatalogTransfer::kUnverifiedPrefix, 0), 0u) << error.description();
            EXPECT_EQ(testing::entriesStartingWith(operation.parent(scene), operation.prefix).size(), 1u);
        } catch (const std::exception&) {
            failed = true;
            EXPECT_TRUE(testing::entriesStartingWith(operation.parent(scene), operation.prefix).empty());
        }
        if (fault.error == 0 && !failed) {
            // A short write is finished by the writer's loop.
            EXPECT_EQ(testing::entriesStartingWith(operation.parent(scene), operation.prefix).size(), 1u);
        }
        EXPECT_EQ(scene.catalog.records(), scene.records);
        if (!package.empty()) EXPECT_EQ(testing::filesBelow(package.front()), packageFiles);
        expectWholeOrNothing(operation.parent(scene), operation.prefix, scene.records, operation.package, true);
    }
}

TEST_P(CatalogTransferFaults, AStopAtAnyCallLeavesTheSourceAsItWasAndNoPartialResult) {
    const Operation& operation = GetParam();
    const std::size_t count = callsOf(operation).size();
    bool published = false;
    for (std::size_t at = 1; at <= count; ++at) {
        SCOPED_TRACE("stopped at call " + std::to_string(at));
        FaultScene scene;
        std::optional<CatalogTransfer::Preview> preview;
        if (!operation.package) preview = previewOf(scene);
        testing::DyingFileSystem files(platform::realFileSystem(), at);
        try {
            if (operation.package) {
                CatalogTransfer(files).exportCatalog(scene.catalog.root, scene.destination);
            } else {
                CatalogTransfer(files).restore(*preview, scene.target, {});
            }
            ADD_FAILURE() << "the run did not stop";
        } catch (const std::exception&) {
            // The stop itself; what it left is checked below.
        }
        EXPECT_EQ(scene.catalog.records(), scene.records);
        expectWholeOrNothing(operation.parent(scene), operation.prefix, scene.records, operation.package, false);
        published = published || !testing::entriesStartingWith(operation.parent(scene), operation.prefix).empty();
    }
    EXPECT_TRUE(published) << "no stop came after the publication";
}

// A run stopped at any call, and then the next start: the hidden staging
// folder it left, with the writer's temporaries in it, is found from its
// record in the support folder and removed, and so is the record; a folder
// it published stays whole.
TEST_P(CatalogTransferFaults, WhatAStoppedRunLeavesIsRemovedAtTheNextStart) {
    const Operation& operation = GetParam();
    const auto run = [&](platform::FileSystem& files, FaultScene& scene,
                         const std::optional<CatalogTransfer::Preview>& preview) {
        CatalogTransfer transfer(files);
        transfer.recordStagingIn(scene.temp / "support");
        if (operation.package) {
            transfer.exportCatalog(scene.catalog.root, scene.destination);
        } else {
            transfer.restore(*preview, scene.target, {});
        }
    };
    std::size_t count = 0;
    {
        FaultScene scene;
        std::optional<CatalogTransfer::Preview> preview;
        if (!operation.package) preview = previewOf(scene);
        testing::DyingFileSystem files(platform::realFileSystem());
        run(files, scene, preview);
        count = files.callCount();
    }
    std::size_t leftBehind = 0;
    for (std::size_t at = 1; at <= count; ++at) {
        SCOPED_TRACE("stopped at call " + std::to_string(at));
        FaultScene scene;
        std::optional<CatalogTransfer::Preview> preview;
        if (!operation.package) preview = previewOf(scene);
        testing::DyingFileSystem files(platform::realFileSystem(), at);
        try {
            run(files, scene, preview);
        } catch (const std::exception&) {
            // The stop itself.
        }
        const fs::path records = scene.temp / "support" / TransferStagingRecords::kFolder;
        if (!testing::entriesStartingWith(operation.parent(scene), ".selvarin-transfer-").empty()) ++leftBehind;

        CatalogTransfer::removeLeftStaging(platform::realFileSystem(), scene.temp / "support");  // the next start
        EXPECT_TRUE(testing::entriesStartingWith(operation.parent(scene), ".selvarin-transfer-").empty());
        EXPECT_TRUE(!fs::exists(records) || fs::is_empty(records)) << testing::namesIn(records).front();
        EXPECT_EQ(scene.catalog.records(), scene.records);
        expectWholeOrNothing(operation.parent(scene), operation.prefix, scene.records, operation.package, false);
    }
    EXPECT_GT(leftBehind, 0u) << "some stop leaves a staging folder";
}

// A record still held by a publication that runs is left alone, with its
// staging folder, by a start made meanwhile (a second instance of the program).
TEST_P(CatalogTransferFaults, TheNextStartLeavesTheStagingOfAPublicationThatRuns) {
    const Operation& operation = GetParam();
    FaultScene scene;
    std::optional<CatalogTransfer::Preview> preview;
    if (!operation.package) preview = previewOf(scene);
    const fs::path support = scene.temp / "support";

    // Holds the publication at the first folder it makes inside its staging folder.
    class Pausing final : public testing::ForwardingFileSystem {
    public:
        using ForwardingFileSystem::ForwardingFileSystem;
        int mkdirat(int directory, const char* name, mode_t mode) override {
            if (std::string_view(name) == "Data") {
                std::unique_lock lock(mutex);
                reached = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
            return inner_.mkdirat(directory, name, mode);
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool released = false;
    } files(platform::realFileSystem());

    std::thread publication([&] {
        CatalogTransfer transfer(files);
        transfer.recordStagingIn(support);
        if (operation.package) {
            transfer.exportCatalog(scene.catalog.root, scene.destination);
        } else {
            transfer.restore(*preview, scene.target, {});
        }
    });
    {
        std::unique_lock lock(files.mutex);
        ASSERT_TRUE(files.changed.wait_for(lock, std::chrono::minutes(2), [&] { return files.reached; }));
    }
    CatalogTransfer::removeLeftStaging(platform::realFileSystem(), support);
    EXPECT_EQ(testing::entriesStartingWith(operation.parent(scene), ".selvarin-transfer-").size(), 1u);
    EXPECT_EQ(testing::namesIn(support / TransferStagingRecords::kFolder).size(), 1u);
    {
        const std::lock_guard lock(files.mutex);
        files.released = true;
    }
    files.changed.notify_all();
    publication.join();
    EXPECT_EQ(testing::entriesStartingWith(operation.parent(scene), operation.prefix).size(), 1u);
    EXPECT_TRUE(testing::entriesStartingWith(operation.parent(scene), ".selvarin-transfer-").empty());
    EXPECT_TRUE(fs::is_empty(support / TransferStagingRecords::kFolder));
}

TEST_P(CatalogTransferFaults, AFileSystemWithoutTheExclusiveRenamePublishesNothingAndKeepsNoStaging) {
    const Operation& operation = GetParam();
    FaultScene scene;
    std::optional<CatalogTransfer::Preview> preview;
    if (!operation.package) preview = previewOf(scene);
    const auto before = testing::filesBelow(scene.destination);
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    files.refuseEvery(testing::FileCall::renameat2, EINVAL);

    EXPECT_THROW(operation.package ? CatalogTransfer(files).exportCatalog(scene.catalog.root, scene.destination)
                                   : CatalogTransfer(files).restore(*preview, scene.target, {}),
                 StorageFailure);

    EXPECT_TRUE(testing::entriesStartingWith(operation.parent(scene), operation.prefix).empty());
    EXPECT_TRUE(testing::entriesStartingWith(operation.parent(scene), ".selvarin-transfer-").empty());
    EXPECT_EQ(scene.catalog.records(), scene.records);
    EXPECT_EQ(testing::filesBelow(scene.destination), before);
}

INSTANTIATE_TEST_SUITE_P(Publications, CatalogTransferFaults, ::testing::Values(kExport, kRestore),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
