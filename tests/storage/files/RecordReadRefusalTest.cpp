// The record readers (grants, recent projects, saved-record lookups) given a
// pipe or a link at the file's name or a link at a folder on the way: none
// reads through the link or waits on the pipe. The alarm ends the test process
// if a read blocks.
#include "platform/JsonTree.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/failures/AccessFailure.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/PersistenceFakes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// In both link cases a good record waits behind the link, so a reader that follows it succeeds and
// is caught. In the pipe case no one ever writes to the pipe, so a plain blocking open would wait
// until the alarm.
enum class Planted { linkAtTheName, linkAtAFolderOnTheWay, pipeAtTheName };

// The text also becomes part of the test names, so each value needs a different one, made only of
// letters, digits or underscores as GoogleTest requires.
std::string plantedName(Planted planted) {
    switch (planted) {
        case Planted::linkAtTheName: return "linkAtTheName";
        case Planted::linkAtAFolderOnTheWay: return "linkAtAFolderOnTheWay";
        case Planted::pipeAtTheName: return "pipeAtTheName";
    }
    return "";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Planted.
void PrintTo(Planted planted, std::ostream* os) { *os << plantedName(planted); }

class RecordReadRefusal : public ::testing::TestWithParam<Planted> {
protected:
    // Puts a good record made by `write` in "real/<name>" and plants the case's
    // link or pipe so that `<base>/<name>` leads there; returns `<base>/<name>`.
    fs::path plant(const std::string& name, const std::function<void(const fs::path&)>& write) {
        const fs::path real = temp / "real";
        fs::create_directories(real);
        // The record is written under "real" before anything is planted, so the writer never meets
        // the obstacle and a link has an existing file to lead to.
        write(real / name);
        switch (GetParam()) {
            case Planted::linkAtTheName:
                fs::create_directories(temp / "base");
                fs::create_symlink(real / name, temp / "base" / name);
                return temp / "base" / name;
            case Planted::linkAtAFolderOnTheWay:
                fs::create_directories(temp / "base");
                // Here the last component is an ordinary file and only the folder above it is a
                // link, so a reader that checks just the final name would still get through.
                fs::create_directory_symlink(real, temp / "base" / "linked");
                return temp / "base" / "linked" / name;
            case Planted::pipeAtTheName:
                fs::create_directories(temp / "base");
                // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be
                // used in a function that returns a path.
                EXPECT_EQ(::mkfifo((temp / "base" / name).c_str(), 0600), 0);
                return temp / "base" / name;
        }
        return {};
    }

    // The five seconds cover the whole test body, planting included. TearDown cancels the alarm,
    // which would otherwise go off during a later test and end the process there.
    void SetUp() override { ::alarm(5); }
    void TearDown() override { ::alarm(0); }

    TempFolder temp;
};

TEST_P(RecordReadRefusal, theGrantsAreNotReadThroughIt) {
    AccessGrant grant;
    grant.id = platform::Uuid::random();
    grant.path = "/photos/shoot";
    grant.fileIdentity = "vol:1";
    const fs::path file = plant("AccessGrants.json", [&](const fs::path& real) {
        // Encoded by the store itself, so that following the link would yield a readable grant and
        // not fail for bad content.
        writeFile(real, AccessGrantStore::encode({grant}));
    });
    try {
        AccessGrantStore(file, platform::realFileSystem()).readAll();
        ADD_FAILURE() << "the grants were read";
    } catch (const AccessFailure& failure) {
        EXPECT_EQ(failure.which(), AccessFailure::Case::invalidPath);
    }
}

TEST_P(RecordReadRefusal, theRecentProjectsAreNotReadThroughIt) {
    RecentProjectEntry entry;
    entry.path = "/photos/shoot";
    entry.name = "shoot";
    const fs::path file = plant("RecentProjects.json", [&](const fs::path& real) {
        writeFile(real, RecentProjectRegistry::encode({entry}));
    });
    // Unlike the grants, a refused list is not thrown but comes back empty. The file behind the
    // link holds one entry, so an empty result can't come from its content.
    EXPECT_TRUE(RecentProjectRegistry::load(file, platform::realFileSystem()).empty());
}

TEST_P(RecordReadRefusal, aSavedRecordIsNotFoundThroughIt) {
    testing::PersistenceRig rig{temp.path()};
    const fs::path root = temp / "shoot";
    rig.access->addRoot(root);
    const ProjectRecord project = testing::sampleProject(root);
    // The lookup is given only a folder and the project's ID, so the record has to be stored under
    // the name made from that ID.
    const std::string name = project.projectID.text() + ".json";
    const fs::path file = plant(name, [&](const fs::path& real) {
        writeFile(real, PersistenceService::portableBytes(project.toJson(PersistenceService::coding())));
    });
    PersistenceService service(rig.services());
    std::optional<ProjectRecord> found;
    try {
        // The lookup gets the parent of the planted path; in the folder case that is
        // "base/linked", so the folder handed over is itself the link.
        found = service.findLocalValidated(project.projectRootPath, project.projectID, file.parent_path());
    } catch (const Error&) {
        // Refused: as good as not found.
    }
    // Passes both when the lookup returns nothing and when it throws an Error, since found is then
    // never assigned. Only a record that came back fails here.
    EXPECT_FALSE(found);
}

INSTANTIATE_TEST_SUITE_P(Planted, RecordReadRefusal,
                         ::testing::Values(Planted::linkAtTheName, Planted::linkAtAFolderOnTheWay,
                                           Planted::pipeAtTheName),
                         [](const ::testing::TestParamInfo<Planted>& info) { return plantedName(info.param); });

}  // namespace
}  // namespace selvarin
