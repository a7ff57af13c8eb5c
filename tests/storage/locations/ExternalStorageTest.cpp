/*
 * Drives ExternalStorage through a temporary setup that supplies the internal support folder, the
 * external folder, bookmarks and free space. Most tests write a selection file and then build the
 * storage, which reads the file on first need and keeps the outcome, good or bad, until a choice
 * is installed. AppStorageLocations derives its data, projects and cache paths from the same
 * object, so a failed activation shows up in each of them. Failures are compared by their
 * StorageFailure case, though some lower-level errors come through with their own type.
 */
#include "support/FailureCase.h"
#include "storage/LocationsFixtures.h"
#include "storage/failures/AccessFailure.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/failures/StorageFailure.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace selvarin {
namespace {

using testing::ExternalFolderSetup;
using testing::writeFile;

// The result is optional, so a call that yields no case compares unequal to the expected one and
// the expectation fails.
template <class Call>
std::optional<StorageFailure::Case> storageFailureOf(Call&& call) {
    return testing::failureCaseOf<StorageFailure>(std::forward<Call>(call));
}

TEST(ExternalStorage, WithoutASelectionFileEverythingIsLocal) {
    ExternalFolderSetup setup;
    ExternalStorage storage(setup.environment());
    // Asking for diagnostics does not load the selection: the mode stays unloaded until
    // configured() below has looked for the file, and is local from then on.
    EXPECT_EQ(storage.diagnosticConfiguration().mode, DiagnosticStorageConfiguration::Mode::unloaded);
    EXPECT_FALSE(storage.configured());
    EXPECT_EQ(storage.displayPath(), "未選択（従来のローカル保存）");
    EXPECT_EQ(storage.previewSelectionKey(), "legacy");
    const DiagnosticStorageConfiguration diagnostic = storage.diagnosticConfiguration();
    EXPECT_EQ(diagnostic.mode, DiagnosticStorageConfiguration::Mode::local);
    EXPECT_FALSE(diagnostic.root);
    EXPECT_FALSE(diagnostic.canProbe);

    EXPECT_EQ(AppStorageLocations::support(storage), setup.support);
    EXPECT_EQ(AppStorageLocations::cacheSupport(storage), setup.support);
    EXPECT_EQ(AppStorageLocations::projects(storage), setup.support / "Ostrelle/Projects");
    // The paths above were only computed. No projects folder appears in the support folder just
    // because its location was asked for.
    EXPECT_FALSE(std::filesystem::exists(setup.support / "Ostrelle"));
    // root() has no local fallback. Without a selection it throws, whereas the AppStorageLocations
    // calls above turn to the internal support folder.
    EXPECT_EQ(storageFailureOf([&] { storage.root(false, 0); }), StorageFailure::Case::bookmark);
}

TEST(ExternalStorage, AnActiveFolderGivesItsDataRootsAndKey) {
    ExternalFolderSetup setup;
    const StorageSelection selection = setup.selection();
    setup.writeSelection(selection);
    ExternalStorage storage(setup.environment());

    EXPECT_TRUE(storage.configured());
    EXPECT_EQ(storage.root(false, 0), setup.external);
    EXPECT_EQ(AppStorageLocations::support(storage), setup.external / "Data");
    EXPECT_EQ(AppStorageLocations::projects(storage), setup.external / "Data" / "Projects");
    EXPECT_EQ(AppStorageLocations::cacheSupport(storage), setup.external / "PreviewCache");
    EXPECT_EQ(storage.displayPath(), setup.external.string());
    // The key joins catalog ID, folder identity and path with bars, so a change in any one of the
    // three gives another key than before.
    EXPECT_EQ(storage.previewSelectionKey(),
              selection.catalogID.text() + "|" + selection.identity + "|" + setup.external.string());
    const DiagnosticStorageConfiguration diagnostic = storage.diagnosticConfiguration();
    EXPECT_EQ(diagnostic.mode, DiagnosticStorageConfiguration::Mode::external);
    EXPECT_EQ(diagnostic.root, setup.external);
    EXPECT_TRUE(diagnostic.canProbe);
    EXPECT_TRUE(diagnostic.lease);
}

TEST(ExternalStorage, TheSelectionIsLoadedOncePerProcess) {
    ExternalFolderSetup setup;
    setup.writeSelection();
    ExternalStorage storage(setup.environment());
    ASSERT_EQ(storage.root(false, 0), setup.external);

    // Neither removing the file nor replacing it changes the loaded choice.
    std::filesystem::remove(setup.support / ExternalStorage::kSelectionFile);
    EXPECT_TRUE(storage.configured());
    EXPECT_EQ(storage.root(false, 0), setup.external);
    EXPECT_EQ(AppStorageLocations::support(storage), setup.external / "Data");
    // The counter shows that the three requests after the file was removed reused the first
    // activation: the bookmark was resolved a single time.
    EXPECT_EQ(setup.bookmarks.resolved.load(), 1);
}

TEST(ExternalStorage, AnUnreachableFolderIsReportedAndNeverReplacedByTheLocalFolder) {
    ExternalFolderSetup setup;
    setup.writeSelection();
    const std::filesystem::path moved = setup.temp / "unplugged";
    // Renaming takes the folder away from its selected path but keeps its contents and identity,
    // so the same folder can come back at the end of the test.
    std::filesystem::rename(setup.external, moved);
    ExternalStorage storage(setup.environment());

    EXPECT_TRUE(storage.configured());
    // The unary plus turns each lambda into a plain function pointer. Without it the braced list
    // would mix distinct closure types and no common element type could be deduced.
    for (auto call : {+[](ExternalStorage& s) { AppStorageLocations::support(s); },
                      +[](ExternalStorage& s) { AppStorageLocations::projects(s); },
                      +[](ExternalStorage& s) { AppStorageLocations::cacheSupport(s); },
                      +[](ExternalStorage& s) { s.root(false, 0); }, +[](ExternalStorage& s) { s.previewSelectionKey(); }}) {
        EXPECT_EQ(storageFailureOf([&] { call(storage); }), StorageFailure::Case::disconnected);
    }
    // The path to display and the external mode come from the loaded selection, so they survive
    // the failed activation. Only probing is ruled out, and the internal support folder remains
    // available to those who ask for it by name.
    EXPECT_EQ(storage.displayPath(), setup.external.string());
    const DiagnosticStorageConfiguration diagnostic = storage.diagnosticConfiguration();
    EXPECT_EQ(diagnostic.mode, DiagnosticStorageConfiguration::Mode::external);
    EXPECT_FALSE(diagnostic.canProbe);
    EXPECT_EQ(storage.internalSupport(), setup.support);

    // Plugging the folder back in does not retry the activation in this process.
    std::filesystem::rename(moved, setup.external);
    EXPECT_EQ(storageFailureOf([&] { storage.root(false, 0); }), StorageFailure::Case::disconnected);
}

TEST(ExternalStorage, ASelectionThatCannotBeActivatedFailsEveryRootRequest) {
    ExternalFolderSetup setup;
    // The function in file turns a valid selection into the bytes to store. holdsSelection tells
    // whether those bytes still decode to a selection, even though activating it fails.
    struct Case {
        const char* name;
        std::function<std::string(const StorageSelection&)> file;
        bool holdsSelection;
    };
    // Another version, a missing key and broken JSON leave no selection at all. A test-only
    // selection and a bookmark that does not resolve do decode, so their path can still be
    // displayed although no root is given out.
    const std::vector<Case> cases = {
        {"another version",
         [](StorageSelection s) { s.version = 2; return ExternalStorage::encodeSelection(s); }, false},
        {"no testOnly key",
         [](const StorageSelection& s) {
             // Encoding writes testOnly even when it is false, so the key has to be erased from
             // the JSON tree to get a file without it.
             platform::Json json = s.toJson();
             json.erase("testOnly");
             return platform::writeJson(json, platform::JsonWriteOptions::platformDefault());
         },
         false},
        {"test only", [](StorageSelection s) { s.testOnly = true; return ExternalStorage::encodeSelection(s); }, true},
        {"unresolvable bookmark",
         [](StorageSelection s) { s.bookmark = {1, 2, 3}; return ExternalStorage::encodeSelection(s); }, true},
        {"not JSON", [](const StorageSelection&) { return std::string("{\"version\":"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file and then builds a new storage object, because an
        // older one would keep the outcome of its own first load.
        writeFile(setup.support / ExternalStorage::kSelectionFile, c.file(setup.selection()));
        ExternalStorage storage(setup.environment());
        // A selection file that cannot be used still counts as configured. If it did not, a
        // damaged file would quietly send new data to the local folder.
        EXPECT_TRUE(storage.configured());
        EXPECT_EQ(storageFailureOf([&] { AppStorageLocations::support(storage); }), StorageFailure::Case::bookmark);
        EXPECT_EQ(storageFailureOf([&] { storage.previewSelectionKey(); }), StorageFailure::Case::bookmark);
        EXPECT_EQ(storage.selection().has_value(), c.holdsSelection);
        EXPECT_EQ(storage.displayPath(), c.holdsSelection ? setup.external.string()
                                                          : "保存先の設定を読めません。同じ保存先を選び直してください");
    }
}

TEST(ExternalStorage, AHugeSelectionFileIsRefusedWithoutReadingIt) {
    ExternalFolderSetup setup;
    // One byte over the bound is enough for a refusal, which is reported with the same case as an
    // unreadable selection.
    writeFile(setup.support / ExternalStorage::kSelectionFile, std::string(ExternalStorage::kMaxSelectionBytes + 1, ' '));
    ExternalStorage storage(setup.environment());
    EXPECT_EQ(storageFailureOf([&] { storage.root(false, 0); }), StorageFailure::Case::bookmark);
}

TEST(ExternalStorage, TheCatalogIdentityIsChecked) {
    ExternalFolderSetup setup;
    setup.writeSelection();
    {
        // Each block builds a fresh storage, whose first root() call meets the catalog file as
        // that block has left it. A well-formed but different ID is an identity failure. A missing
        // file and a value of the wrong shape keep their own error types instead.
        ExternalStorage storage(setup.environment());
        writeFile(setup.external / ExternalStorage::kCatalogFile,
                  ExternalStorage::encodeCatalogIdentity(platform::Uuid::random()));
        EXPECT_EQ(storageFailureOf([&] { storage.root(false, 0); }), StorageFailure::Case::identity);
    }
    {
        ExternalStorage storage(setup.environment());
        std::filesystem::remove(setup.external / ExternalStorage::kCatalogFile);
        // The try block is there to inspect the error number, which EXPECT_THROW would not expose.
        // ADD_FAILURE covers the case in which nothing is thrown.
        try {
            storage.root(false, 0);
            ADD_FAILURE() << "a missing catalog file was accepted";
        } catch (const platform::PosixError& error) {
            EXPECT_EQ(error.code(), ENOENT);
        }
    }
    {
        ExternalStorage storage(setup.environment());
        writeFile(setup.external / ExternalStorage::kCatalogFile, "[\"not a uuid\"]");
        EXPECT_THROW(storage.root(false, 0), platform::JsonDecodeError);
    }
}

TEST(ExternalStorage, AnotherFolderOfTheSameNameIsNotAdopted) {
    ExternalFolderSetup setup;
    setup.writeSelection();
    // The original is moved aside, not deleted. It keeps its inode that way, and the folder
    // created in its place cannot be given the same one. The copy then matches in path and
    // contents, and only the folder's own identity tells them apart.
    std::filesystem::rename(setup.external, setup.temp / "original");
    std::filesystem::create_directories(setup.external);
    std::filesystem::copy(setup.temp / "original", setup.external, std::filesystem::copy_options::recursive);
    ExternalStorage storage(setup.environment());
    EXPECT_EQ(storageFailureOf([&] { storage.root(false, 0); }), StorageFailure::Case::identity);
}

TEST(ExternalStorage, ALinkedDataFolderIsRefused) {
    ExternalFolderSetup setup;
    setup.writeSelection();
    std::filesystem::remove_all(setup.external / "Data");
    std::filesystem::create_directories(setup.temp / "elsewhere");
    // Following this link would put project data outside the selected folder. Both paths that lead
    // through Data have to refuse it, and the test asks only for the common Error base, not for a
    // particular case.
    std::filesystem::create_directory_symlink(setup.temp / "elsewhere", setup.external / "Data");
    ExternalStorage storage(setup.environment());
    EXPECT_THROW(AppStorageLocations::support(storage), Error);
    EXPECT_THROW(AppStorageLocations::projects(storage), Error);
}

TEST(ExternalStorage, AHandoffInterruptsEveryRootRequestUntilItEnds) {
    ExternalFolderSetup setup;
    setup.writeSelection();
    ExternalStorage storage(setup.environment());
    // A handoff holds back the root but not the loading of the selection, so configured() is still
    // true. Unlike a failed activation the interruption is not remembered: once the flag is
    // cleared, the same object gives out its root.
    storage.setHandoffInProgress(true);
    EXPECT_TRUE(storage.configured());
    EXPECT_EQ(storageFailureOf([&] { AppStorageLocations::support(storage); }), StorageFailure::Case::interrupted);
    EXPECT_FALSE(storage.diagnosticConfiguration().canProbe);
    storage.setHandoffInProgress(false);
    EXPECT_EQ(storage.root(false, 0), setup.external);
}

TEST(ExternalStorage, WritersNeedTheirReserveOfFreeSpace) {
    ExternalFolderSetup setup;
    struct Case {
        std::optional<std::uint64_t> free;
        std::int64_t reserve;
        bool passes;
    };
    // The space needed is the larger of 4096 bytes and the reserve, not their sum: 8192 free bytes
    // satisfy a reserve of 8192, while 4095 are too few even for a reserve of 100. An unknown
    // amount of free space lets the write pass.
    const Case cases[] = {
        {4095, 0, false}, {4096, 0, true},  {8191, 8192, false}, {8192, 8192, true},
        {4095, 100, false}, {std::nullopt, 8192, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.free) + " free, reserve " + std::to_string(c.reserve));
        setup.freeBytes = c.free;
        auto call = [&] { ExternalStorage::checkWrite(setup.external, c.reserve, setup.environment().freeSpace); };
        if (c.passes) {
            EXPECT_NO_THROW(call());
        } else {
            EXPECT_EQ(storageFailureOf(call), StorageFailure::Case::capacity);
        }
    }
    // A writer's root request makes the same check; a reader's does not.
    setup.writeSelection();
    // With 5000 bytes free, a writer reserving 4096 passes and one reserving 8192 does not. The
    // same object has given out its root just before, so the last failure comes from space and not
    // from activation.
    setup.freeBytes = 5000;
    ExternalStorage storage(setup.environment());
    EXPECT_EQ(storage.root(false, 0), setup.external);
    EXPECT_EQ(storage.root(true, 4096), setup.external);
    EXPECT_EQ(storageFailureOf([&] { storage.root(true, 8192); }), StorageFailure::Case::capacity);
}

TEST(ExternalStorage, TheWriteCheckRefusesAFolderWithoutWriteBitsBeforeLookingAtSpace) {
    ExternalFolderSetup setup;
    bool asked = false;
    // The probe reports zero free bytes, which by itself would fail as capacity. A readOnly result
    // with asked still false therefore shows that the mode bits are looked at first.
    const ExternalStorage::FreeSpaceProbe probe = [&](const std::filesystem::path&) {
        asked = true;
        return std::optional<std::uint64_t>(0);
    };
    ::chmod(setup.external.c_str(), 0555);
    EXPECT_EQ(storageFailureOf([&] { ExternalStorage::checkWrite(setup.external, 0, probe); }),
              StorageFailure::Case::readOnly);
    EXPECT_FALSE(asked);
    ::chmod(setup.external.c_str(), 0700);
    // A missing folder counts as disconnected and not as full, although the same probe would
    // report no space.
    EXPECT_EQ(storageFailureOf([&] { ExternalStorage::checkWrite(setup.temp / "missing", 0, probe); }),
              StorageFailure::Case::disconnected);
}

TEST(ExternalStorage, IdentityIsThatOfAFolderItself) {
    ExternalFolderSetup setup;
    EXPECT_EQ(ExternalStorage::identity(setup.external), platform::storageIdentity(setup.external));
    // The link leads to a valid folder and is refused all the same, since identity() judges the
    // path itself and not its target. A regular file gets the same case, while a missing path is
    // told apart as disconnected.
    std::filesystem::create_directory_symlink(setup.external, setup.temp / "link");
    EXPECT_EQ(storageFailureOf([&] { ExternalStorage::identity(setup.temp / "link"); }), StorageFailure::Case::identity);
    EXPECT_EQ(storageFailureOf([&] { ExternalStorage::identity(setup.temp / "missing"); }),
              StorageFailure::Case::disconnected);
    writeFile(setup.temp / "file", "x");
    EXPECT_EQ(storageFailureOf([&] { ExternalStorage::identity(setup.temp / "file"); }), StorageFailure::Case::identity);
}

TEST(ExternalStorage, TheSelectionAndCatalogFilesHaveTheirFixedForm) {
    StorageSelection selection;
    selection.catalogID = platform::Uuid::parse("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9").value();
    selection.path = "/media/disk/Selvarin Data";
    selection.identity = "1234-ABCD:42";
    // These two bytes give +/8= in Base64, so the text contains a slash and shows that it is
    // escaped there as it is in the path.
    selection.bookmark = {0xfb, 0xff};
    // The exact text matters: keys in alphabetical order, no spaces, and the ID in upper case
    // although it was parsed from lower case.
    EXPECT_EQ(ExternalStorage::encodeSelection(selection),
              "{\"bookmark\":\"+\\/8=\",\"catalogID\":\"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9\",\"identity\":\"1234-ABCD:42\","
              "\"path\":\"\\/media\\/disk\\/Selvarin Data\",\"testOnly\":false,\"version\":1}");
    EXPECT_EQ(ExternalStorage::encodeCatalogIdentity(selection.catalogID), "\"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9\"");
    const platform::Json parsed = platform::parseJson(ExternalStorage::encodeSelection(selection));
    EXPECT_EQ(StorageSelection::fromJson(platform::JsonReader(parsed, platform::JsonCoding::platformDefault())), selection);
}

TEST(ExternalStorage, InstallingAChoiceClearsAFailedActivation) {
    ExternalFolderSetup setup;
    writeFile(setup.support / ExternalStorage::kSelectionFile, "damaged");
    ExternalStorage storage(setup.environment());
    ASSERT_EQ(storageFailureOf([&] { storage.root(false, 0); }), StorageFailure::Case::bookmark);
    // Installing a selection together with a lease on its folder replaces the remembered failure.
    // Without this call root() would go on throwing the bookmark case, and no new storage object
    // is needed to recover.
    storage.installSelection(setup.selection(), ProjectAccessLease::make(setup.external, true));
    EXPECT_EQ(storage.root(false, 0), setup.external);
}

}  // namespace
}  // namespace selvarin
