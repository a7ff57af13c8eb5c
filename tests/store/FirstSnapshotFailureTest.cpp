// A project whose first record cannot be written, on a computer that keeps
// its records locally: the message names the save location in use, never
// the external data folder, and the project is not taken in. The first
// snapshot is written through the store's recovery writer as every other
// one is, so a writer that fails stops the open the same way, and one whose
// outcome is unknown leaves the project marked unconfirmed.
#include "platform/FileSystem.h"
#include "storage/failures/StorageFailure.h"
#include "store/StoreTestRig.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using testing::FaultInjectingFileSystem;
using testing::FileCall;

// Where the first snapshot fails: a write of the disk under the persistence
// service, or the store's recovery writer.
enum class Fault { disk, writer };

struct SnapshotFailureCase {
    const char* name;
    friend void PrintTo(const SnapshotFailureCase& c, std::ostream* os) { *os << c.name; }
    Fault fault;
    int error;  // the disk's error (Fault::disk)
    std::function<void()> writerFails;  // throws as the writer fails (Fault::writer)
    std::string message;
    bool unconfirmed;  // the project is marked as having a save of unknown outcome
};

class FirstSnapshotFailure : public ::testing::TestWithParam<SnapshotFailureCase> {};

TEST_P(FirstSnapshotFailure, namesTheLocalSaveLocationAndKeepsNoProject) {
    testing::StoreRig rig;
    const ProjectRecord project = rig.makeProject("shoot", 4);
    FaultInjectingFileSystem files(platform::realFileSystem());
    AppStore::Environment environment = rig.environment();
    environment.persistence.files = &files;
    bool writerFails = false;
    if (GetParam().fault == Fault::writer)
        environment.recoveryWriter = [&](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                         const std::optional<ProjectV12Record>&) {
            if (writerFails) GetParam().writerFails();
        };
    AppStore store(std::move(environment));
    rig.loop.runUntilIdle();
    ASSERT_FALSE(store.core().externalConfigured());

    if (GetParam().fault == Fault::disk) files.refuseEvery(FileCall::write, GetParam().error);
    writerFails = true;
    store.core().beginOpen(project.projectRootPath, project.projectID);
    store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                               ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                               store.core().openRequest().scanRequest, nullptr);
    files.refuseEvery(std::nullopt);
    rig.loop.runUntilIdle();

    EXPECT_EQ(store.core().save().errorMessage, GetParam().message);
    EXPECT_FALSE(store.core().project()) << "a project whose first record failed is not taken in";
    EXPECT_FALSE(store.core().openRequest().isOpeningProject);
    EXPECT_EQ(store.core().save().projectSaveStatus, SaveStatus::firstSnapshotFailed);
    EXPECT_EQ(store.core().unconfirmedSaveProjects().count(project.projectID), GetParam().unconfirmed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Store, FirstSnapshotFailure,
    ::testing::Values(
        SnapshotFailureCase{"fullDisk", Fault::disk, ENOSPC, {}, StorageFailure::kLocalCapacityMessage, false},
        SnapshotFailureCase{"readOnlyDisk", Fault::disk, EROFS, {}, StorageFailure::kLocalReadOnlyMessage, false},
        SnapshotFailureCase{"writerOnAReadOnlyDisk", Fault::writer, 0, [] { throw StorageFailure::readOnly(); },
                            StorageFailure::kLocalReadOnlyMessage, false},
        SnapshotFailureCase{"writerWithAnUnknownOutcome", Fault::writer, 0,
                            [] { throw StorageFailure::unconfirmed(); },
                            StorageFailure::messageFor(StorageFailure::Case::unconfirmed), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
