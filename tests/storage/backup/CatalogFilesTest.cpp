// The catalog file rules: which paths may exist, the folder check, the bounded
// reader's refusals and its detection of a file that changes while it is
// read, the scan that stops at what it does not know, and the parent check.
#include "storage/backup/CatalogFiles.h"

#include "model/OLError.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"
#include "support/ForwardingFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// A path relative to the catalog's root, asked about either as a folder or as a file. The same
// name can be right as one and wrong as the other, as with `Data`.
struct PathCase {
    const char* name;
    // A `std::string` and not a C string, because one case holds a NUL byte in the middle that
    // must reach the rule.
    std::string path;
    bool folder;
    bool allowed;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class CatalogPathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(CatalogPathRule, AllowsOnlyTheCatalogLayout) {
    EXPECT_EQ(CatalogFiles::allowed(GetParam().path, GetParam().folder), GetParam().allowed) << GetParam().path;
}

// In the form of a UUID, since names after `Data-before-` are accepted only with one. `substr(1)`
// drops a character and leaves 35 of the 36, which must be refused.
const std::string kId = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// The NUL case gives its length explicitly: 14 characters for `Data/Projects/`, one for `a`, one
// for the NUL and five for `.json` make 21. Built without the length, the string would end at `a`,
// and the case would no longer test a NUL.
INSTANTIATE_TEST_SUITE_P(
    Layout, CatalogPathRule,
    ::testing::Values(
        PathCase{"catalogFile", "SelvarinCatalog.json", false, true},
        PathCase{"catalogFileAsFolder", "SelvarinCatalog.json", true, false},
        PathCase{"dataFolder", "Data", true, true}, PathCase{"dataAsFile", "Data", false, false},
        PathCase{"jsonDirectlyInData", "Data/notes.json", false, false},
        PathCase{"eachArea", "Data/RecoveryStaging", true, true},
        PathCase{"unknownArea", "Data/Thumbnails", true, false},
        PathCase{"snapshot", "Data/Projects/" + kId + ".recovery.json", false, true},
        PathCase{"folderBelowAnArea", "Data/Projects/Migration-v14-Backups", true, true},
        PathCase{"csvInBackups", "Data/Backups/Recovery-1/判定一覧.csv", false, true},
        PathCase{"csvInProjects", "Data/Projects/list.csv", false, false},
        PathCase{"textInViews", "Data/Views/readme.txt", false, false},
        PathCase{"recentList", "Data/Selvarin/RecentProjects.json", false, true},
        PathCase{"recentListAsFolder", "Data/Selvarin/RecentProjects.json", true, false},
        PathCase{"belowTheRecentList", "Data/Selvarin/RecentProjects.json/x.json", false, false},
        PathCase{"operationJournal", "Data/Selvarin/OperationJournal/" + kId + ".json", false, true},
        PathCase{"operationJournalFolder", "Data/Selvarin/OperationJournal", true, true},
        PathCase{"otherSelvarinFile", "Data/Selvarin/AccessGrants.json", false, false},
        PathCase{"selvarinFolder", "Data/Selvarin", true, true},
        PathCase{"dataBeforeWithUuid", "Data-before-" + kId + "/Projects/" + kId + ".json", false, true},
        PathCase{"dataBeforeFolder", "Data-before-" + kId, true, true},
        PathCase{"dataBeforeWithoutUuid", "Data-before-1234/Projects/" + kId + ".json", false, false},
        PathCase{"dataBeforeWithShortUuid", "Data-before-" + kId.substr(1) + "/Projects/a.json", false, false},
        PathCase{"dataBeforeUnknownArea", "Data-before-" + kId + "/Cache", true, false},
        PathCase{"otherTopLevel", "Backups/a.json", false, false},
        PathCase{"previewCache", "PreviewCache", true, false},
        PathCase{"hiddenFile", "Data/Projects/.DS_Store", false, false},
        PathCase{"hiddenFolder", "Data/.git", true, false}, PathCase{"dotPiece", "Data/./Projects", true, false},
        PathCase{"parentPiece", "Data/../Data/Projects", true, false},
        PathCase{"leadingSlash", "/Data/Projects", true, false},
        PathCase{"doubleSlash", "Data//Projects", true, false}, PathCase{"empty", "", true, false},
        PathCase{"onlySlashes", "/", true, false},
        PathCase{"nul", std::string("Data/Projects/a\0.json", 21), false, false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// ---- folder check and parent check -------------------------------------------

TEST(CatalogFolderCheck, GivesTheIdentityOfAPlainFolderAndRefusesIndirectPaths) {
    TempFolder temp(testing::fastTemporaryParent());
    fs::create_directories(temp / "real" / "inner");
    // The link leads to a real folder, so the refusals below are due to the link itself and not to
    // a missing target.
    fs::create_symlink(temp / "real", temp / "link");
    writeFile(temp / "file", "x");

    EXPECT_EQ(CatalogFiles::directory(temp / "real"), ExternalStorage::identity(temp / "real"));
    // A single slash at the end is accepted and changes nothing about the identity.
    EXPECT_EQ(CatalogFiles::directory((temp / "real").string() + "/"), ExternalStorage::identity(temp / "real"));
    // Two helpers are needed because the check reports two types of failure: `AccessFailure` for a
    // path that takes a detour, `StorageFailure` for a plain path whose folder is missing, is no
    // folder or lies in an unsuitable place.
    const auto refusal = [](const fs::path& path) {
        return testing::failureCaseOf<AccessFailure>([&] { CatalogFiles::directory(path); });
    };
    EXPECT_EQ(refusal(temp / "link"), AccessFailure::Case::invalidPath);
    // The last piece is a real folder here, so looking at the end of the path is not enough: a
    // link on the way must be found too.
    EXPECT_EQ(refusal(temp / "link" / "inner"), AccessFailure::Case::invalidPath);
    EXPECT_EQ(refusal((temp / "real").string() + "/./inner"), AccessFailure::Case::invalidPath);
    // Resolves to `real`, which is accepted when named directly. The path is refused for its form,
    // whatever it leads to.
    EXPECT_EQ(refusal((temp / "real").string() + "/inner/.."), AccessFailure::Case::invalidPath);
    const auto storage = [](const fs::path& path) {
        return testing::failureCaseOf<StorageFailure>([&] { CatalogFiles::directory(path); });
    };
    EXPECT_EQ(storage(temp / "missing"), StorageFailure::Case::disconnected);
    EXPECT_EQ(storage(temp / "file"), StorageFailure::Case::identity);
    EXPECT_EQ(storage("relative/folder"), StorageFailure::Case::unsafeLocation);
    // The marker folder inside is enough to make an otherwise plain folder unsafe.
    fs::create_directories(temp / "synced" / ".stfolder");
    EXPECT_EQ(storage(temp / "synced"), StorageFailure::Case::unsafeLocation);
}

TEST(CatalogParentCheck, ProvesTheOpenFolderIsStillTheOneAtItsPath) {
    TempFolder temp(testing::fastTemporaryParent());
    const fs::path parent = temp / "parent";
    fs::create_directories(parent);
    const std::string identity = CatalogFiles::directory(parent);
    // The descriptor stays bound to this folder even when the folder is renamed, and that is what
    // lets the steps below bring the path and the open folder apart.
    const UniqueFd opened(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(opened.valid());
    EXPECT_NO_THROW(CatalogFiles::validateParentDescriptor(platform::realFileSystem(), opened.get(), parent, identity));

    const auto refusal = [&] {
        return testing::failureCaseOf<StorageFailure>(
            [&] { CatalogFiles::validateParentDescriptor(platform::realFileSystem(), opened.get(), parent, identity); });
    };
    // The opened folder now lives under another name while a new one takes its old path. The path
    // still leads to a folder, so just comparing identities reveals the exchange.
    fs::rename(parent, temp / "moved");
    fs::create_directories(parent);
    EXPECT_EQ(refusal(), StorageFailure::Case::identity);  // another folder of the same name
    fs::remove(parent);
    // Following this link would arrive at the very folder that is open, with the expected
    // identity. The check must therefore look at the link itself without following it.
    fs::create_directory_symlink(temp / "moved", parent);
    EXPECT_EQ(refusal(), StorageFailure::Case::identity);  // a link to the very folder
    // Here the descriptor and the path do agree, as the opened folder is at `moved`. The identity
    // passed in is wrong, so all three have to match.
    EXPECT_THROW(CatalogFiles::validateParentDescriptor(platform::realFileSystem(), opened.get(), temp / "moved",
                                                        "fsid-0:1"),
                 StorageFailure);
}

// ---- bounded reader --------------------------------------------------------

struct ReadRefusal {
    // A path below the root that the reader must not open or must not accept. The cases share one
    // folder layout, made anew for each by `SetUp`.
    const char* name;
    std::string relative;
};

void PrintTo(const ReadRefusal& c, std::ostream* out) { *out << c.name; }

class CatalogReaderRefusal : public ::testing::TestWithParam<ReadRefusal> {
protected:
    void SetUp() override {
        writeFile(temp / "Data" / "Projects" / "a.json", "{}");
        // The link's target is a file the reader would accept, so the refusal can only come from
        // the link.
        fs::create_symlink(temp / "Data" / "Projects" / "a.json", temp / "Data" / "Projects" / "link.json");
        fs::create_directory_symlink(temp / "Data" / "Projects", temp / "Data" / "Linked");
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here. The reader must refuse it without waiting, or the test would hang.
        ASSERT_EQ(::mkfifo((temp / "Data" / "pipe.json").c_str(), 0600), 0);
    }
    TempFolder temp{testing::fastTemporaryParent()};
};

TEST_P(CatalogReaderRefusal, IsAnInvalidPath) {
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>(
                  [&] { CatalogFiles::read(platform::realFileSystem(), temp.path(), GetParam().relative); }),
              AccessFailure::Case::invalidPath);
}

// The cases fall into three groups: paths of a wrong form, paths to nothing, and paths that meet a
// link, a folder or a pipe. Several of the malformed ones would lead to the existing `a.json` if
// the system resolved them, so they must be turned down by their form.
INSTANTIATE_TEST_SUITE_P(
    Paths, CatalogReaderRefusal,
    ::testing::Values(ReadRefusal{"empty", ""}, ReadRefusal{"emptyPiece", "Data//Projects/a.json"},
                      ReadRefusal{"trailingSlash", "Data/Projects/a.json/"},
                      ReadRefusal{"leadingSlash", "/Data/Projects/a.json"}, ReadRefusal{"dotPiece", "Data/./Projects/a.json"},
                      ReadRefusal{"parentPiece", "Data/Projects/../Projects/a.json"},
                      ReadRefusal{"nul", std::string("Data/Projects/a\0.json", 21)},
                      ReadRefusal{"missingFile", "Data/Projects/b.json"},
                      ReadRefusal{"missingFolder", "Data/Views/a.json"},
                      ReadRefusal{"linkAtTheFile", "Data/Projects/link.json"},
                      ReadRefusal{"linkOnTheWay", "Data/Linked/a.json"}, ReadRefusal{"folder", "Data/Projects"},
                      ReadRefusal{"pipe", "Data/pipe.json"}),
    [](const ::testing::TestParamInfo<ReadRefusal>& info) { return std::string(info.param.name); });

TEST(CatalogReader, ReadsExactlyTheLimitAndRefusesOneByteMoreOrAMissingRoot) {
    TempFolder temp(testing::fastTemporaryParent());
    // Makes a file of the wanted size without writing its content: `ftruncate` extends it and the
    // gap reads as zero bytes. The assertions leave only the lambda when they fail, which is why
    // it returns nothing.
    const auto sparse = [&](const std::string& name, off_t size) {
        const int fd = ::open((temp / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    };
    const auto limit = static_cast<off_t>(CatalogFiles::kMaxFileBytes);
    // The limit itself is still allowed. One byte more, in the file made further down, must be
    // refused, which fixes the bound from both sides.
    sparse("at-limit.json", limit);
    EXPECT_EQ(CatalogFiles::read(platform::realFileSystem(), temp.path(), "at-limit.json").size(),
              CatalogFiles::kMaxFileBytes);
    fs::remove(temp / "at-limit.json");
    sparse("over.json", limit + 1);
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>(
                  [&] { CatalogFiles::read(platform::realFileSystem(), temp.path(), "over.json"); }),
              AccessFailure::Case::invalidPath);
    // A missing root counts as storage that is gone, whereas a missing file below an existing root
    // is an invalid path.
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                  [&] { CatalogFiles::read(platform::realFileSystem(), temp / "missing", "over.json"); }),
              StorageFailure::Case::disconnected);
}

// A file system that changes the file under read at its first read call.
class ChangingFileSystem final : public testing::ForwardingFileSystem {
public:
    ChangingFileSystem(std::function<void()> change)
        : ForwardingFileSystem(platform::realFileSystem()), change_(std::move(change)) {}
    // The change is made just before the first read is passed on. The reader has the file open by
    // then, so it is a change during the read and not one made before it.
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        if (!changed_) {
            // Set before the change runs, so the change happens once even if it should cause
            // another read through this object.
            changed_ = true;
            change_();
        }
        return inner_.read(fd, buffer, size);
    }

private:
    std::function<void()> change_;
    bool changed_ = false;
};

// A way to alter the file while it is being read. `apply` works on the real path and does not go
// through the file system object under test.
struct Change {
    const char* name;
    std::function<void(const fs::path&)> apply;
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class CatalogReaderChange : public ::testing::TestWithParam<Change> {};

TEST_P(CatalogReaderChange, IsAConflict) {
    TempFolder temp(testing::fastTemporaryParent());
    const fs::path file = temp / "Data" / "Views" / "a.json";
    // Three full requests and 17 bytes, so the content cannot arrive in one read and the change
    // falls before the rest has been fetched.
    writeFile(file, std::string(3 * CatalogFiles::kMaxReadRequest + 17, 'v'));
    ChangingFileSystem files([&] { GetParam().apply(file); });
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { CatalogFiles::read(files, temp.path(), "Data/Views/a.json"); }),
              StorageFailure::Case::conflict);
}

// Shrinking and growing can be seen from the size. The third case overwrites one byte and keeps
// the size, so the reader must compare more than lengths.
INSTANTIATE_TEST_SUITE_P(
    WhileRead, CatalogReaderChange,
    ::testing::Values(Change{"shrinks", [](const fs::path& file) { fs::resize_file(file, 10); }},
                      Change{"grows",
                             [](const fs::path& file) {
                                 const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                                 ASSERT_EQ(::write(fd, "more", 4), 4);
                                 ::close(fd);
                             }},
                      Change{"isRewrittenToTheSameSize",
                             [](const fs::path& file) {
                                 const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
                                 ASSERT_EQ(::pwrite(fd, "w", 1, 5), 1);
                                 // Leaves the access time alone and sets a fixed, old modification
                                 // time. The file's time then differs for certain, even when the
                                 // write falls into the same clock tick as the file's creation.
                                 const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123}};
                                 ::futimens(fd, times);
                                 ::close(fd);
                             }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// ---- scan ---------------------------------------------------------------------

class CatalogScan : public ::testing::Test {
protected:
    // Lays out a small valid catalog: three files that a scan returns, an empty area that adds
    // nothing to the result, and a cache that lies outside the allowed layout. The tests add one
    // thing to it and watch what changes.
    CatalogScan() {
        writeFile(root / "SelvarinCatalog.json", "\"" + kId + "\"");
        writeFile(root / "Data" / "Projects" / (kId + ".recovery.json"), "{}");
        writeFile(root / "Data" / "Backups" / "Recovery-1" / "list.csv", "a,b");
        fs::create_directories(root / "Data" / "RecoveryPending");
        writeFile(root / "PreviewCache" / "v2" / "inventory", "cache");
    }
    // The defaults scan a live catalog with its cache passed over. The result maps each relative
    // path to the file's content.
    CatalogFiles::FileMap scan(bool package = false, bool skipCache = true) {
        return CatalogFiles::scan(platform::realFileSystem(), root, package, skipCache);
    }
    // Gives the text of the refusal, or a fixed text when the scan goes through, so a missing
    // refusal shows up as a plain mismatch. An exception that is not an `OLError` is not caught
    // here and fails the test.
    std::string unknownArea(bool package = false, bool skipCache = true) {
        try {
            scan(package, skipCache);
        } catch (const OLError& error) {
            return error.description();
        }
        return "no refusal";
    }

    TempFolder temp{testing::fastTemporaryParent()};
    // Built from `temp`, so it has to be declared after it. Being a subfolder, it also lets a test
    // name a missing root next to it.
    fs::path root = temp / "catalog";
};

TEST_F(CatalogScan, ReadsEveryAllowedFileAndLeavesOutTheCacheOnlyWhenAsked) {
    const CatalogFiles::FileMap expected{{"Data/Backups/Recovery-1/list.csv", "a,b"},
                                         {"Data/Projects/" + kId + ".recovery.json", "{}"},
                                         {"SelvarinCatalog.json", "\"" + kId + "\""}};
    EXPECT_EQ(scan(), expected);
    // Without the leave to pass over it, the cache is treated like any other unknown area and
    // stops the scan.
    EXPECT_EQ(unknownArea(false, false), std::string(CatalogFiles::kUnknownAreaPrefix) + "PreviewCache");
}

TEST_F(CatalogScan, PassesOverDsStoreFilesAndStopsAtAnyOtherHiddenName) {
    writeFile(root / "Data" / "Projects" / ".DS_Store", "finder");
    EXPECT_EQ(scan().count("Data/Projects/.DS_Store"), 0u);
    // The exception is for files. A folder with the same name could hold anything, so it stops the
    // scan like other hidden names.
    fs::create_directories(root / "Data" / "Views" / ".DS_Store");
    EXPECT_EQ(unknownArea(), std::string(CatalogFiles::kUnknownAreaPrefix) + "Data/Views/.DS_Store");
    // Removed before the next check, as the scan would otherwise stop at this folder and might not
    // reach the hidden file.
    fs::remove(root / "Data" / "Views" / ".DS_Store");
    writeFile(root / "Data" / "Views" / ".hidden.json", "{}");
    EXPECT_EQ(unknownArea(), std::string(CatalogFiles::kUnknownAreaPrefix) + "Data/Views/.hidden.json");
}

TEST_F(CatalogScan, StopsAtAnUnknownAreaInsteadOfSkippingIt) {
    // `Backups` is an area below `Data` but unknown at the top level. Skipping it would leave
    // records out of a backup without a word, so the scan stops and names it.
    writeFile(root / "Backups" / "old.json", "{}");
    EXPECT_EQ(unknownArea(), std::string(CatalogFiles::kUnknownAreaPrefix) + "Backups");
}

TEST_F(CatalogScan, LeavesOutThePackageManifestOnlyForAPackage) {
    writeFile(root / "catalog-manifest.json", "{}");
    EXPECT_EQ(scan(true).count("catalog-manifest.json"), 0u);
    // In a live catalog the manifest is a foreign file. Just a package scan may leave it out, and
    // it does so without listing it among the records.
    EXPECT_EQ(unknownArea(false), std::string(CatalogFiles::kUnknownAreaPrefix) + "catalog-manifest.json");
}

TEST_F(CatalogScan, RefusesALinkAnywhereEvenUnderAnAllowedName) {
    fs::create_directories(root / "Data" / "Views");
    // Both the link's own name and its target are allowed by the path rule, so this refusal
    // depends on the type of the entry.
    fs::create_symlink(root / "Data" / "Projects" / (kId + ".recovery.json"), root / "Data" / "Views" / "a.json");
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { scan(); }), AccessFailure::Case::invalidPath);
}

TEST_F(CatalogScan, RefusesASpecialFileAndAMissingRoot) {
    fs::create_directories(root / "Data" / "Views");
    // The name ends in `.json` and passes the path rule, so the scan has to look at the file type
    // before it tries to read.
    ASSERT_EQ(::mkfifo((root / "Data" / "Views" / "pipe.json").c_str(), 0600), 0);
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { scan(); }), AccessFailure::Case::invalidPath);
    // The scan reports a missing root as missing access, unlike the folder check and the reader,
    // which call it disconnected.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>(
                  [&] { CatalogFiles::scan(platform::realFileSystem(), temp / "missing", false, true); }),
              AccessFailure::Case::authorization);
}

TEST_F(CatalogScan, KeepsAtMostTenThousandFiles) {
    fs::remove_all(root / "Data");
    // With the catalog file this makes 9999 + 1 = 10000 files, the most a scan accepts. The files
    // are empty, so no limit on size can come into play.
    for (int i = 0; i < 9999; ++i) writeFile(root / "Data" / "Views" / (std::to_string(i) + ".json"), "");
    EXPECT_EQ(scan().size(), 10000u);  // with the catalog file
    writeFile(root / "Data" / "Views" / "last.json", "");
    // The 10001st file is refused as an invalid path, while too many entries are reported as a
    // lack of capacity.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { scan(); }), AccessFailure::Case::invalidPath);
}

TEST_F(CatalogScan, VisitsAtMostThirtyThousandEntries) {
    fs::remove_all(root / "Data");
    // Data, Data/Backups, the cache (counted, then passed over) and the catalog file are four entries.
    for (int i = 0; i < 29996; ++i) fs::create_directories(root / "Data" / "Backups" / std::to_string(i));
    EXPECT_NO_THROW(scan());
    // The 30001st entry, which must turn the passing scan into a refusal.
    fs::create_directories(root / "Data" / "Backups" / "one-more");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scan(); }), StorageFailure::Case::capacity);
}

}  // namespace
}  // namespace selvarin
