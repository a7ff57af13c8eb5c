/*
 * Follows a project folder from being chosen to being read or written. The coordinator turns a
 * folder into a stored grant and an open context, the resolver picks the context whose root covers
 * a path, and the context refuses records or writes that do not fit it. The fixture hands one
 * services object to all of them, so a folder opened in a test is at once known to the resolver
 * and listed in the grants file. The resolver does not keep contexts alive, so a test must hold
 * the returned pointer for as long as it expects an answer.
 */
#include "platform/FileSystem.h"
#include "support/FailureCase.h"
#include "storage/LocationsFixtures.h"
#include "model/MetadataReader.h"
#include "model/OLError.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/files/FileHasher.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// The system's file system: these tests check behaviour on a real disk.
platform::FileSystem& disk() { return platform::realFileSystem(); }

using testing::ExternalFolderSetup;
using testing::FakeBookmarks;
using testing::projectWithPhotos;
using testing::TempFolder;
using testing::writeFile;

template <class Call>
std::optional<AccessFailure::Case> projectAccessFailureOf(Call&& call) {
    // Only AccessFailure is asked for here; tests that expect an OLError or a StorageFailure catch
    // it themselves.
    return testing::failureCaseOf<AccessFailure>(std::forward<Call>(call));
}

// Its own resolver, local-mode data folder service, bookmarks and grants file.
class ProjectAccess : public ::testing::Test {
protected:
    ProjectAccess() : storage(setup.environment()) {
        // The services hold plain pointers to the fixture's members, so they must not be used
        // after the fixture is gone.
        services.resolver = &resolver;
        services.storage = &storage;
        services.bookmarks = &bookmarks;
        services.files = &platform::realFileSystem();
        services.grantsFile = setup.support / AccessGrantStore::kFile;
    }

    std::shared_ptr<ActiveProjectContext> open(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        // Passing no earlier grant makes this a first choice, which stores a new grant. Tests that
        // renew one call selected themselves.
        return ProjectAccessCoordinator::selected(folder, std::nullopt, services);
    }

    std::shared_ptr<ActiveProjectContext> sample(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        // The sample skips the coordinator: it has no grant and no project, and its lease started
        // nothing, so there is no access to stop later.
        auto context = std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(folder, false), std::nullopt,
                                                              ActiveProjectContext::Role::bundleSample, std::nullopt,
                                                              ProjectAccessCoordinator::identity(folder), services);
        // The coordinator registers the contexts it opens; this one was built by hand, so without
        // this call the resolver would not find it.
        resolver.registerContext(context);
        return context;
    }

    // Builds a store anew on each call, so the tests see what is in the file at that moment.
    AccessGrantStore grants() const { return services.grantStore(); }

    // Must stay above storage, which is built from its environment: members are built in the order
    // they are declared.
    ExternalFolderSetup setup;
    FakeBookmarks bookmarks;
    ExternalStorage storage;
    ProjectResourceResolver resolver;
    ProjectAccessServices services;
};

TEST_F(ProjectAccess, AChosenFolderBecomesAStoredGrantAndAnOpenContext) {
    const auto context = open(setup.temp / "shoot");
    EXPECT_EQ(context->root(), setup.temp / "shoot");
    EXPECT_EQ(context->role(), ActiveProjectContext::Role::external);
    EXPECT_TRUE(context->accepting());
    EXPECT_FALSE(context->projectID());
    EXPECT_EQ(context->fileIdentity(), ProjectAccessCoordinator::identity(setup.temp / "shoot"));

    const std::vector<AccessGrant> stored = grants().readAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(context->grantID(), stored[0].id);
    EXPECT_EQ(stored[0].path, (setup.temp / "shoot").string());
    EXPECT_EQ(stored[0].fileIdentity, *context->fileIdentity());
    // The photo does not exist; a look-up only needs its place under the root. The last argument
    // is false for reading and true for writing.
    EXPECT_EQ(resolver.activeContext(setup.temp / "shoot" / "a.jpg", false), context);

    // Two contexts never share a generation.
    EXPECT_NE(open(setup.temp / "other")->generation(), context->generation());
}

TEST_F(ProjectAccess, ChoosingAnotherFolderForAGrantIsRefusedAndStoresNothing) {
    const auto context = open(setup.temp / "shoot");
    const AccessGrant grant = grants().readAll().at(0);
    std::filesystem::create_directories(setup.temp / "other");
    const std::string before = testing::readFile(grants().url());
    // The grant belongs to shoot, and the folder other has a different file identity. The check
    // has to come before the store is written, or the grant would point to the wrong folder.
    EXPECT_EQ(projectAccessFailureOf([&] { ProjectAccessCoordinator::selected(setup.temp / "other", grant, services); }),
              AccessFailure::Case::identity);
    EXPECT_EQ(testing::readFile(grants().url()), before);

    // The same folder chosen again renews the grant under its id.
    const auto renewed = ProjectAccessCoordinator::selected(setup.temp / "shoot", grant, services);
    EXPECT_EQ(renewed->grantID(), grant.id);
    // A put replaces by id, so renewing leaves one grant instead of adding a second.
    EXPECT_EQ(grants().readAll().size(), 1u);
}

TEST_F(ProjectAccess, AStaleBookmarkIsRenewedKeepingTheGrantsIdentity) {
    open(setup.temp / "shoot");
    AccessGrant grant = grants().readAll().at(0);
    grant.projectID = platform::Uuid::random();
    // An old date, 1000 seconds after the reference date, makes the later check that updatedAt
    // grew independent of the clock's resolution.
    grant.updatedAt = platform::Date::fromSecondsSinceReferenceDate(1000);
    grants().put(grant);

    // The drive now appears at another mount point.
    std::filesystem::create_directories(setup.temp / "mnt2");
    // A rename within the same disk keeps the folder's file identity, so activation can tell that
    // this is still the granted folder although its path changed.
    std::filesystem::rename(setup.temp / "shoot", setup.temp / "mnt2" / "shoot");
    // From here on the fake resolves the bookmark made for the old path to the new place.
    bookmarks.moved[(setup.temp / "shoot").string()] = (setup.temp / "mnt2" / "shoot").string();
    const int createdBefore = bookmarks.created.load();

    const auto context = ProjectAccessCoordinator::activate(grant, services);
    EXPECT_EQ(context->root(), setup.temp / "mnt2" / "shoot");
    EXPECT_EQ(context->projectID(), grant.projectID);
    // Exactly one new bookmark: renewing happens once, and the count is taken after the first open
    // so that its own bookmark is left out.
    EXPECT_EQ(bookmarks.created.load(), createdBefore + 1);

    const AccessGrant stored = grants().grant(grant.id).value();
    EXPECT_EQ(stored.path, (setup.temp / "mnt2" / "shoot").string());
    EXPECT_EQ(stored.projectID, grant.projectID);
    // Only the path, bookmark and date may change on renewal. The id, project and file identity
    // are what tie the grant to its folder.
    EXPECT_EQ(stored.fileIdentity, grant.fileIdentity);
    EXPECT_EQ(stored.schemaVersion, 1);
    EXPECT_GT(stored.updatedAt, grant.updatedAt);
    EXPECT_EQ(bookmarks.resolve(stored.bookmark).path, setup.temp / "mnt2" / "shoot");
    EXPECT_FALSE(bookmarks.resolve(stored.bookmark).stale);
}

TEST_F(ProjectAccess, ActivationRefusesAnotherFolderAndRefusedAccess) {
    open(setup.temp / "shoot");
    const AccessGrant grant = grants().readAll().at(0);
    // The old folder is moved aside and not deleted, so its identity stays in use and cannot pass
    // to the new folder of the same name. The path matches, the identity does not.
    std::filesystem::rename(setup.temp / "shoot", setup.temp / "old");
    std::filesystem::create_directories(setup.temp / "shoot");
    EXPECT_EQ(projectAccessFailureOf([&] { ProjectAccessCoordinator::activate(grant, services); }),
              AccessFailure::Case::identity);

    std::filesystem::remove(setup.temp / "shoot");
    std::filesystem::rename(setup.temp / "old", setup.temp / "shoot");
    // The right folder is back in place, so the refused access is now the only reason to fail.
    bookmarks.refuseAccess = true;
    EXPECT_EQ(projectAccessFailureOf([&] { ProjectAccessCoordinator::activate(grant, services); }),
              AccessFailure::Case::authorization);
    bookmarks.refuseAccess = false;
    // The same grant still works, so the two refusals did not spoil it.
    EXPECT_NO_THROW(ProjectAccessCoordinator::activate(grant, services));
}

TEST_F(ProjectAccess, BindingTiesTheContextAndItsGrantToOneProject) {
    const auto context = open(setup.temp / "shoot");
    const platform::Date madeAt = grants().readAll().at(0).updatedAt;
    // Both records name the same root, so only their project ids tell them apart when the second
    // binding is tried.
    const ProjectRecord a = projectWithPhotos(setup.temp / "shoot", {});
    const ProjectRecord b = projectWithPhotos(setup.temp / "shoot", {});
    context->bind(a);
    EXPECT_EQ(context->projectID(), a.projectID);
    EXPECT_EQ(grants().readAll().at(0).projectID, a.projectID);
    // Binding rewrites the stored grant but keeps its date, which marks when the grant was made or
    // renewed.
    EXPECT_EQ(grants().readAll().at(0).updatedAt, madeAt);

    EXPECT_EQ(projectAccessFailureOf([&] { context->bind(b); }), AccessFailure::Case::identity);
    // The refused binding must leave both the context and the stored grant with the first project;
    // changing either one alone would make them disagree.
    EXPECT_EQ(context->projectID(), a.projectID);
    EXPECT_EQ(grants().readAll().at(0).projectID, a.projectID);
}

TEST_F(ProjectAccess, ValidateIdentityRefusesRecordsOfAnotherProjectOrRoot) {
    const auto context = open(setup.temp / "shoot");
    ProjectRecord project = projectWithPhotos(setup.temp / "shoot", {"a.jpg", "b.jpg", "c.jpg"});
    // The root is right, but the context has no project yet, so even a fitting record is refused
    // until bind.
    EXPECT_EQ(projectAccessFailureOf([&] { context->validateIdentity(project); }), AccessFailure::Case::identity);
    context->bind(project);
    EXPECT_NO_THROW(context->validateIdentity(project));

    ProjectRecord otherProject = project;
    otherProject.projectID = platform::Uuid::random();
    ProjectRecord otherRoot = project;
    // The added dot still names the same folder, yet the record is refused: the root path must
    // match as written, not just lead to the same place.
    otherRoot.projectRootPath = (setup.temp / "shoot" / ".").string();
    for (const ProjectRecord* record : {&otherProject, &otherRoot}) {
        EXPECT_EQ(projectAccessFailureOf([&] { context->validateIdentity(*record); }), AccessFailure::Case::identity);
    }

    // The third asset's output path leaves the folder: that path's error.
    ProjectRecord escaping = project;
    OutputRecord output;
    output.generationID = platform::Uuid::random();
    output.outputRelativePath = "../outside.jpg";
    // The first two assets have no such output, so the check must go through all assets and not
    // stop at the first.
    escaping.assets[2].outputRecords.push_back(output);
    try {
        context->validateIdentity(escaping);
        ADD_FAILURE() << "accepted";
    } catch (const OLError& error) {
        EXPECT_NE(error.message().find("../outside.jpg"), std::string::npos);
    }

    // The folder replaced by another: its identity no longer matches.
    std::filesystem::rename(setup.temp / "shoot", setup.temp / "old");
    std::filesystem::create_directories(setup.temp / "shoot");
    EXPECT_EQ(projectAccessFailureOf([&] { context->validateIdentity(project); }), AccessFailure::Case::identity);
}

TEST_F(ProjectAccess, AContextWithoutAnIdentityRefusesEveryRecord) {
    std::filesystem::create_directories(setup.temp / "shoot");
    // Built directly, because a context from the coordinator carries the identity of its folder.
    ActiveProjectContext context(ProjectAccessLease::make(setup.temp / "shoot", true), std::nullopt,
                                 ActiveProjectContext::Role::external, std::nullopt, std::nullopt, services);
    const ProjectRecord project = projectWithPhotos(setup.temp / "shoot", {});
    context.bind(project);
    // Root and project both fit after the binding, so the missing identity alone causes the
    // refusal. Unknown counts as a mismatch, not as a pass.
    EXPECT_EQ(projectAccessFailureOf([&] { context.validateIdentity(project); }), AccessFailure::Case::identity);
}

TEST_F(ProjectAccess, TheNewestAcceptingContextWhoseRootCoversThePathWins) {
    const auto outer = open(setup.temp / "a");
    const auto inner = open(setup.temp / "a" / "day1");
    // Opened last, so it is the newest of the three, yet it must not win for paths under a.
    const auto sibling = open(setup.temp / "ab");
    writeFile(setup.temp / "a" / "day1" / "x.jpg", "x");

    EXPECT_EQ(resolver.activeContext(setup.temp / "a" / "day1" / "x.jpg", false), inner);
    // The newer day1 context does not cover this path, so the search goes on to the older one.
    EXPECT_EQ(resolver.activeContext(setup.temp / "a" / "top.jpg", false), outer);
    EXPECT_EQ(resolver.activeContext(setup.temp / "a", false), outer);
    EXPECT_EQ(resolver.activeContext(setup.temp / "ab" / "y.jpg", false), sibling);

    // Registering the outer one again makes it the newest.
    resolver.registerContext(outer);
    // Age decides and not depth: both roots cover the photo, and the outer one now wins although
    // day1 is the closer folder.
    EXPECT_EQ(resolver.activeContext(setup.temp / "a" / "day1" / "x.jpg", false), outer);

    outer->stopAccepting();
    // A context that stopped accepting is passed over, so day1 answers again. For top.jpg no other
    // root is left, and the look-up fails.
    EXPECT_EQ(resolver.activeContext(setup.temp / "a" / "day1" / "x.jpg", false), inner);
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.activeContext(setup.temp / "a" / "top.jpg", false); }),
              AccessFailure::Case::authorization);
}

TEST_F(ProjectAccess, ARootDoesNotCoverItsSiblingWithALongerName) {
    const auto a = open(setup.temp / "a");
    std::filesystem::create_directories(setup.temp / "ab");
    // As plain text the path of ab begins with the path of a, so roots have to be compared by
    // whole path components.
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.activeContext(setup.temp / "ab" / "x.jpg", false); }),
              AccessFailure::Case::authorization);
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.activeContext(setup.temp / "ab", false); }),
              AccessFailure::Case::authorization);
    EXPECT_EQ(resolver.activeContext(setup.temp / "a" / "x.jpg", false), a);
}

TEST_F(ProjectAccess, PathsAreStandardizedAndLinksInsideTheRootRefused) {
    const auto context = open(setup.temp / "shoot");
    std::filesystem::create_directories(setup.temp / "shoot" / "day1");
    // The dots are resolved before roots are compared: day1/.././x.jpg becomes x.jpg directly
    // under shoot. In the next check shoot/../elsewhere.jpg ends up beside the root and is
    // refused.
    EXPECT_EQ(resolver.activeContext(setup.temp / "shoot" / "day1" / ".." / "." / "x.jpg", false), context);
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.activeContext(setup.temp / "shoot" / ".." / "elsewhere.jpg", false); }),
              AccessFailure::Case::authorization);

    std::filesystem::create_directories(setup.temp / "outside");
    std::filesystem::create_directory_symlink(setup.temp / "outside", setup.temp / "shoot" / "link");
    // By its name the path lies under the root, so a comparison of paths alone would accept it;
    // the link has to be found on disk. This is an OLError, unlike a path that no root covers.
    EXPECT_THROW(resolver.activeContext(setup.temp / "shoot" / "link" / "x.jpg", false), OLError);
}

// A photo looked up once keeps its folder's answer (no disk) until the list
// of files changes, another folder is opened or its folder closes; a read of
// the file asks again at once. Each case turns the photo into a link out of
// the folder after the first look-up.
TEST_F(ProjectAccess, AKeptAnswerGoesWithTheFileListOrTheFolderAndReadsAskAgain) {
    struct Case {
        const char* name;
        std::function<void(ActiveProjectContext&)> change;
        std::optional<AccessFailure::Case> refusal;  // none: the link's own refusal (OLError)
    };
    const std::vector<Case> cases = {
        {"the file list changed", [this](ActiveProjectContext&) { resolver.forgetKeptReads(); }, std::nullopt},
        {"another folder opened", [this](ActiveProjectContext&) { open(setup.temp / "another"); }, std::nullopt},
        {"its folder closed", [](ActiveProjectContext& context) { context.stopAccepting(); },
         AccessFailure::Case::authorization},
    };
    // Gives each case a folder of its own, kept1 to kept3, since the resolver is shared and an
    // answer from an earlier case must not serve a later one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = setup.temp / ("kept" + std::to_string(++n));
        const auto context = open(folder);
        const std::filesystem::path photo = folder / "a.jpg";
        writeFile(photo, "bytes");
        writeFile(setup.temp / "outside" / "a.jpg", "bytes");
        // This first look-up is made while the photo is a plain file, and its answer is the one
        // kept.
        EXPECT_EQ(resolver.keptReadContext(photo), context);

        // The name has to be free before the link can be made; create_symlink fails on an existing
        // path.
        std::filesystem::remove(photo);
        std::filesystem::create_symlink(setup.temp / "outside" / "a.jpg", photo);
        EXPECT_THROW(resolver.activeContext(photo, false), OLError) << "a read asks the disk again";
        // The refused read just before did not clear the kept answer, so the two look-ups really
        // are separate.
        EXPECT_EQ(resolver.keptReadContext(photo), context) << "the answer was kept";

        // In the second case the new context is dropped at once; opening it is enough to discard
        // kept answers.
        c.change(*context);
        if (c.refusal) {
            // With its folder closed no root covers the photo, so the refusal comes before the
            // link matters.
            EXPECT_EQ(projectAccessFailureOf([&] { resolver.keptReadContext(photo); }), c.refusal);
        } else {
            EXPECT_THROW(resolver.keptReadContext(photo), OLError) << "the kept answer went";
        }
    }
}

TEST_F(ProjectAccess, ARefusalIsNotKept) {
    const auto context = open(setup.temp / "shoot");
    std::filesystem::create_directories(setup.temp / "outside");
    std::filesystem::create_directory_symlink(setup.temp / "outside", setup.temp / "shoot" / "link");
    EXPECT_THROW(resolver.keptReadContext(setup.temp / "shoot" / "link" / "x.jpg"), OLError);
    std::filesystem::remove(setup.temp / "shoot" / "link");
    // A real folder now stands under the link's name, so the same path is fine. Had the refusal
    // been kept, the next look-up would still throw, as nothing here tells the resolver to forget.
    std::filesystem::create_directories(setup.temp / "shoot" / "link");
    EXPECT_EQ(resolver.keptReadContext(setup.temp / "shoot" / "link" / "x.jpg"), context)
        << "the path is inside the folder now";
}

TEST_F(ProjectAccess, ReleasedContextsAreNeitherReturnedNorKeptAlive) {
    std::weak_ptr<ActiveProjectContext> weak;
    {
        const auto context = open(setup.temp / "shoot");
        weak = context;
        // Leaves a kept answer behind, which must refer to the context without owning it;
        // otherwise the folder's access would never stop.
        EXPECT_EQ(resolver.keptReadContext(setup.temp / "shoot" / "x.jpg"), context);
    }
    EXPECT_TRUE(weak.expired()) << "a kept answer holds its context";
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.activeContext(setup.temp / "shoot" / "x.jpg", false); }),
              AccessFailure::Case::authorization);
    // The kept answer must notice that its context is gone and refuse, just as the direct look-up
    // does.
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.keptReadContext(setup.temp / "shoot" / "x.jpg"); }),
              AccessFailure::Case::authorization);
}

TEST_F(ProjectAccess, WritesAreRefusedWhileAnExternalDataFolderIsConfigured) {
    // The data folder service already exists at this point, so the selection has to be noticed
    // after it was built.
    setup.writeSelection();
    const auto context = open(setup.temp / "shoot");
    EXPECT_EQ(resolver.activeContext(setup.temp / "shoot" / "x.jpg", false), context);
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.activeContext(setup.temp / "shoot" / "x.jpg", true); }),
              AccessFailure::Case::readOnly);
}

TEST_F(ProjectAccess, WritesAreRefusedAlsoWhenTheChosenDataFolderFailedToActivate) {
    // A selection that cannot be read still counts as one. Treating it as local mode would allow
    // writes that a working external data folder forbids.
    writeFile(setup.support / ExternalStorage::kSelectionFile, "damaged");
    const auto context = open(setup.temp / "shoot");
    EXPECT_EQ(projectAccessFailureOf([&] { context->requireWrite(); }), AccessFailure::Case::readOnly);
}

TEST_F(ProjectAccess, LocalModeWritesPassAndTheSampleProjectIsNeverWritten) {
    const auto context = open(setup.temp / "shoot");
    // Without a selection file the service is in local mode, the one setting in these tests where
    // a write passes.
    EXPECT_EQ(resolver.activeContext(setup.temp / "shoot" / "x.jpg", true), context);
    const auto bundled = sample(setup.temp / "SampleData");
    EXPECT_EQ(resolver.activeContext(setup.temp / "SampleData" / "x.jpg", false), bundled);
    // Local mode does not help here: the bundled sample role alone forbids writing, while reading
    // it works.
    EXPECT_EQ(projectAccessFailureOf([&] { resolver.activeContext(setup.temp / "SampleData" / "x.jpg", true); }),
              AccessFailure::Case::readOnly);
}

TEST_F(ProjectAccess, AnUnsafePlaceIsReportedAsAStorageFailure) {
    // A folder that Syncthing keeps in step with other computers.
    std::filesystem::create_directories(setup.temp / "synced" / ".stfolder");
    // Opening such a folder passes; only the request to write is refused.
    const auto context = open(setup.temp / "synced");
    try {
        context->requireWrite();
        ADD_FAILURE() << "accepted";
    } catch (const StorageFailure& failure) {
        // Caught as StorageFailure so that the caller learns the place is the problem. Another
        // exception type would escape this handler and fail the test.
        EXPECT_EQ(failure.which(), StorageFailure::Case::unsafeLocation);
    }
}

TEST_F(ProjectAccess, TheFileLayerAndTheMetadataReaderAskTheResolver) {
    const auto context = open(setup.temp / "shoot");
    writeFile(setup.temp / "shoot" / "a.jpg", "bytes");
    // This file exists and can be read, but its folder was never opened, so a refusal can only
    // come from the resolver.
    writeFile(setup.temp / "elsewhere" / "b.jpg", "bytes");

    // The hasher sees the resolver only through this interface, and the photo check below uses
    // another one of the same object.
    ResourceAccess& access = resolver;
    EXPECT_EQ(FileHasher::sha256(disk(), setup.temp / "shoot" / "a.jpg", access), platform::sha256Hex("bytes"));
    EXPECT_EQ(projectAccessFailureOf([&] { FileHasher::sha256(disk(), setup.temp / "elsewhere" / "b.jpg", access); }),
              AccessFailure::Case::authorization);

    const PhotoAccessCheck& check = resolver;
    EXPECT_TRUE(check.permitsReading(setup.temp / "shoot" / "a.jpg"));
    // This interface answers with false where the hasher's look-up throws.
    EXPECT_FALSE(check.permitsReading(setup.temp / "elsewhere" / "b.jpg"));
}

}  // namespace
}  // namespace selvarin
