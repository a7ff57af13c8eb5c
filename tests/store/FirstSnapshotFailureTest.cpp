// A project whose first record cannot be written, on a computer that keeps
// its records locally: the message names the save location in use, never
// the external data folder, and the project is not taken in.
#include "platform/FileSystem.h"
#include "storage/failures/StorageFailure.h"
#include "store/StoreTestRig.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using testing::FaultInjectingFileSystem;
using testing::FileCall;

struct SnapshotFailureCase {
    const char* name;
    friend void PrintTo(const SnapshotFailureCase& c, std::ostream* os) { *os << c.name; }
    int error;
    std::string message;
};

class FirstSnapshotFailure : public ::testing::TestWithParam<SnapshotFailureCase> {};

TEST_P(FirstSnapshotFailure, namesTheLocalSaveLocationAndKeepsNoProject) {
    testing::StoreRig rig;
    const ProjectRecord project = rig.makeProject("shoot", 4);
    FaultInjectingFileSystem files(platform::realFileSystem());
    AppStore::Environment environment = rig.environment();
    environment.persistence.files = &files;
    AppStore store(std::move(environment));
    rig.loop.runUntilIdle();
    ASSERT_FALSE(store.core().externalConfigured());

    files.refuseEvery(FileCall::write, GetParam().error);
    store.core().beginOpen(project.projectRootPath, project.projectID);
    store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                               ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                               store.core().openRequest().scanRequest, nullptr);
    files.refuseEvery(std::nullopt);
    rig.loop.runUntilIdle();

    EXPECT_EQ(store.core().save().errorMessage, GetParam().message);
    EXPECT_FALSE(store.core().project()) << "a project whose first record failed is not taken in";
    EXPECT_FALSE(store.core().openRequest().isOpeningProject);
}

INSTANTIATE_TEST_SUITE_P(
    Store, FirstSnapshotFailure,
    ::testing::Values(SnapshotFailureCase{"fullDisk", ENOSPC, StorageFailure::kLocalCapacityMessage},
                      SnapshotFailureCase{"readOnlyDisk", EROFS, StorageFailure::kLocalReadOnlyMessage}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
