// The catalog package: what an export writes, where it refuses to write, a
// catalog that changes while it is packed, the preview's refusals of a package
// that differs from its manifest, the restore and the proof of a restored
// catalog, and the round trip from catalog to package to adopted catalog.
#include "storage/backup/CatalogTransfer.h"

#include "model/OLError.h"
#include "platform/JsonTree.h"
#include "platform/Sha256.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/backup/CatalogHandoff.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/switching/DataFolderSwitch.h"
#include "support/FailureCase.h"
#include "support/ForwardingFileSystem.h"
#include "storage/LocationsFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::CatalogFolder;
using testing::readFile;
using testing::writeFile;

// A catalog of two projects with every kind of record, beside an empty folder
// to export into.
struct TransferScene {
    // Members are built in the order they are declared: the catalog, the photo folder and the
    // destination all lie below `temp`, so it comes first, and it is destroyed last.
    testing::TempFolder temp{testing::fastTemporaryParent()};
    CatalogFolder catalog{temp / "external", temp / "photos"};
    fs::path destination = temp / "backups";
    platform::FileSystem& files = platform::realFileSystem();

    TransferScene() {
        catalog.addProject("案件A", 8, 3, 1);
        catalog.addProject("案件B", 3, 0, 0, false);
        // `CatalogVerification` later deletes the `SHA256.json` of this pair from a restored
        // catalog, so renaming it here breaks that test.
        catalog.put("Data/Backups/Recovery-1/判定一覧.csv", "ショットID,元名\r\n");
        catalog.put("Data/Backups/Recovery-1/SHA256.json", "{}");
        // A second top-level folder beside `Data`, which an export must take along.
        // `StopsAtAnUnknownTopLevelFolder` shows the opposite case, a top-level name that stops
        // the export.
        catalog.put("Data-before-" + platform::Uuid::random().text() + "/Projects/notes.json", "{}");
        // These entries carry no grant. An export drops grants from the recent list, so an entry
        // with one would make the packed bytes differ from `records()` and break the tests that
        // compare the two directly.
        catalog.addRecent({testing::recentEntry((temp / "photos" / "案件A").string(), 700000000.5, false),
                           testing::recentEntry((temp / "photos" / "案件B").string(), 700000100.25, false)});
        fs::create_directories(destination);
    }

    // Each call builds a new object, so nothing is remembered between export, preview and restore.
    // What a later step knows comes from the disk or from the `Preview` handed to it.
    CatalogTransfer transfer() { return CatalogTransfer(files); }
    fs::path exportPackage() { return transfer().exportCatalog(catalog.root, destination); }
    // Reads the manifest without going through `preview`, so tests can use it both to check what
    // `preview` returns and to prepare a package that `preview` must refuse.
    CatalogTransfer::Manifest manifestOf(const fs::path& package) const {
        const platform::Json value = platform::parseJson(readFile(package / "catalog-manifest.json"));
        return CatalogTransfer::Manifest::fromJson(platform::JsonReader(value));
    }
    // Rewrites the package's manifest after `change`, keeping it well-formed.
    void rewriteManifest(const fs::path& package, const std::function<void(CatalogTransfer::Manifest&)>& change) const {
        CatalogTransfer::Manifest manifest = manifestOf(package);
        change(manifest);
        writeFile(package / "catalog-manifest.json", CatalogTransfer::encodeManifest(manifest));
    }
    // The manifest entry of `path` set to the bytes the package now holds there.
    static void relist(CatalogTransfer::Manifest& manifest, const fs::path& package, const std::string& path) {
        // Reads the package as it is now, so the changed file has to be written before this is
        // called. Size and digest then match again, and a refusal must come from some other rule.
        const std::string bytes = readFile(package / path);
        for (auto& entry : manifest.files) {
            // A path the manifest doesn't list changes nothing and raises no error; the caller has
            // to name an existing entry exactly.
            if (entry.path == path) entry = {path, static_cast<std::int64_t>(bytes.size()), platform::sha256Hex(bytes)};
        }
    }
};

// For folders that hold other things too, such as the catalog itself, where a test can't simply
// expect an empty listing.
std::vector<std::string> withPrefix(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& name : testing::namesIn(folder)) {
        // `rfind` with position 0 can match only at the start of the name, so this is a
        // starts-with test.
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
}

TEST(CatalogExport, WritesEveryRecordAndAManifestOfThemInPathOrder) {
    TransferScene scene;
    // Taken before the export, this one snapshot serves two checks: the package holds the same
    // bytes, and the catalog itself was not altered by being exported.
    const auto before = scene.catalog.records();
    const fs::path package = scene.exportPackage();

    EXPECT_EQ(package.parent_path(), scene.destination);
    const std::string name = package.filename().string();
    // An assertion that ends the test, because `substr(24)` below throws on a name shorter than
    // the prefix.
    ASSERT_EQ(name.rfind("Selvarin_Catalog_Backup_", 0), 0u);
    // 24 is the length of `Selvarin_Catalog_Backup_`; what follows it must be a whole UUID and
    // nothing else.
    const auto id = platform::Uuid::parse(name.substr(24));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->text(), name.substr(24));  // upper case
    EXPECT_EQ(testing::namesIn(scene.destination), std::vector<std::string>{name});  // no staging folder left
    EXPECT_EQ(testing::modeOf(package), 0700u);
    EXPECT_EQ(testing::modeOf(package / "Data" / "Projects"), 0700u);

    std::map<std::string, std::string> packed = testing::filesBelow(package);
    const std::string manifestBytes = packed.at("catalog-manifest.json");
    // The manifest doesn't list itself and the catalog has no such file, so it is taken out before
    // the package is compared with the catalog.
    packed.erase("catalog-manifest.json");
    EXPECT_EQ(packed, before);
    EXPECT_EQ(scene.catalog.records(), before);

    const CatalogTransfer::Manifest manifest = scene.manifestOf(package);
    EXPECT_EQ(manifest.version, 1);
    EXPECT_EQ(manifest.kind, "Selvarin.ExternalCatalog");
    EXPECT_EQ(manifest.catalogID, scene.catalog.catalogID);
    EXPECT_EQ(manifest.sourceCatalogPath, scene.catalog.root.string());
    std::vector<std::string> paths;
    for (const auto& entry : manifest.files) {
        paths.push_back(entry.path);
        // `at` throws for a path that is listed but not packed, so a surplus manifest entry fails
        // the test here instead of being compared with an empty string.
        EXPECT_EQ(entry.size, static_cast<std::int64_t>(packed.at(entry.path).size()));
        EXPECT_EQ(entry.sha256, platform::sha256Hex(packed.at(entry.path)));
    }
    std::vector<std::string> expected;
    // The map yields its keys in byte order. `D` comes before `S`, and `-` (0x2D) before `/`
    // (0x2F), so a path below `Data-before-…` sorts ahead of one below `Data/…`.
    for (const auto& [path, bytes] : before) expected.push_back(path);
    EXPECT_EQ(paths, expected);  // ascending, "Data/Bindings/…" first, "SelvarinCatalog.json" last, no manifest
    EXPECT_EQ(paths.back(), "SelvarinCatalog.json");
    // Compact, sorted keys, escaped slashes.
    EXPECT_EQ(manifestBytes.rfind("{\"catalogID\":\"", 0), 0u);
    // The source path is absolute, so its value begins with a slash, which the encoder writes as a
    // backslash and a slash.
    EXPECT_NE(manifestBytes.find("\"sourceCatalogPath\":\"\\/"), std::string::npos);
    // Decoding the manifest and encoding it again gives the same bytes, so no field is lost on the
    // way. `rewriteManifest` relies on this to alter just what its callback changes.
    EXPECT_EQ(manifestBytes, CatalogTransfer::encodeManifest(manifest));
}

TEST(CatalogExport, CarriesTheRecentProjectsWithoutTheirGrants) {
    TransferScene scene;
    const auto entries = std::vector{testing::recentEntry("/photos/a", 1000.5, true),
                                     testing::recentEntry("/photos/b", 2000, true)};
    // The package is expected to hold exactly these two entries, so this call has to replace the
    // list the scene wrote in its constructor, not extend it.
    scene.catalog.addRecent(entries);
    const fs::path package = scene.exportPackage();
    const std::string packed = readFile(package / "Data/Selvarin/RecentProjects.json");
    EXPECT_EQ(packed.find("grantID"), std::string::npos);
    auto expected = entries;
    // Only the grant is cleared. Path, date and order stay, so the comparison also catches an
    // export that drops or reorders entries.
    for (auto& entry : expected) entry.grantID.reset();
    EXPECT_EQ(RecentProjectRegistry::decode(packed), expected);
    EXPECT_EQ(packed, RecentProjectRegistry::encode(expected));  // sorted keys, dates as numbers
    // The catalog keeps its own list as it was.
    EXPECT_NE(readFile(scene.catalog.root / "Data/Selvarin/RecentProjects.json").find("grantID"), std::string::npos);
}

TEST(CatalogExport, RefusesARecentListOfMoreThanTwelve) {
    TransferScene scene;
    std::vector<RecentProjectEntry> entries;
    // `i` runs from 0 to 12, which gives 13 entries, one above the limit. The paths differ and
    // there are no grants, so the number of entries is the only thing out of line.
    for (int i = 0; i < 13; ++i) entries.push_back(testing::recentEntry("/photos/" + std::to_string(i), i, false));
    scene.catalog.put("Data/Selvarin/RecentProjects.json", StateMigration::encodeRecentList(entries));
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.exportPackage(); }), StorageFailure::Case::conflict);
    // An empty listing rules out a staging folder left behind as well as a finished package.
    EXPECT_TRUE(testing::namesIn(scene.destination).empty());
}

// One place to export into. The folder is a function because the parameters are created before any
// scene exists, while each scene has its own temporary folder.
struct Destination {
    const char* name;
    std::function<fs::path(TransferScene&)> folder;
    bool accepted;
};

// GoogleTest finds this overload by argument type and prints the case name in a failure, not the
// raw bytes of the struct.
void PrintTo(const Destination& c, std::ostream* out) { *out << c.name; }

class CatalogExportDestination : public ::testing::TestWithParam<Destination> {};

TEST_P(CatalogExportDestination, IsRefusedInsideTheCatalogOrAPhotoFolder) {
    TransferScene scene;
    // Two accepted places mark the limits of the rule. `external-2` begins with the text
    // `external` but is a sibling, so paths must be compared by whole components; and the parent
    // of the photo folders is allowed, since only lying inside one is refused.
    const fs::path folder = GetParam().folder(scene);
    fs::create_directories(folder);
    // Taken after the target folder is made, so that setup step can't show up as a difference in
    // the catalog.
    const auto before = scene.catalog.records();
    if (GetParam().accepted) {
        EXPECT_NO_THROW(scene.transfer().exportCatalog(scene.catalog.root, folder));
    } else {
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>(
                      [&] { scene.transfer().exportCatalog(scene.catalog.root, folder); }),
                  AccessFailure::Case::invalidPath);
        // Some of these folders already hold the catalog or photos, so the test looks for the
        // names an export would create: the finished package and its staging folder.
        EXPECT_TRUE(withPrefix(folder, "Selvarin_Catalog_Backup_").empty());
        EXPECT_TRUE(withPrefix(folder, ".selvarin-transfer-").empty());
    }
    EXPECT_EQ(scene.catalog.records(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CatalogExportDestination,
    ::testing::Values(
        Destination{"theCatalog", [](TransferScene& s) { return s.catalog.root; }, false},
        Destination{"itsDataFolder", [](TransferScene& s) { return s.catalog.root / "Data"; }, false},
        Destination{"aProjectsPhotoFolder", [](TransferScene& s) { return s.catalog.photos / "案件A"; }, false},
        Destination{"insideAPhotoFolder", [](TransferScene& s) { return s.catalog.photos / "案件B" / "out"; }, false},
        Destination{"aSiblingOfTheCatalog", [](TransferScene& s) { return s.temp / "external-2"; }, true},
        Destination{"theFolderOfThePhotoFolders", [](TransferScene& s) { return s.catalog.photos; }, true}),
    [](const ::testing::TestParamInfo<Destination>& info) { return std::string(info.param.name); });

TEST(CatalogExport, OfAnEmptyCatalogHoldsItsIdAndAnEmptyDataFolder) {
    testing::TempFolder temp(testing::fastTemporaryParent());
    CatalogFolder catalog(temp / "external", temp / "photos");
    fs::create_directories(temp / "out");
    const fs::path package = CatalogTransfer(platform::realFileSystem()).exportCatalog(catalog.root, temp / "out");
    // Capital letters sort before small ones, which puts `SelvarinCatalog.json` ahead of
    // `catalog-manifest.json`.
    EXPECT_EQ(testing::namesIn(package), (std::vector<std::string>{"Data", "SelvarinCatalog.json", "catalog-manifest.json"}));
    EXPECT_TRUE(fs::is_empty(package / "Data"));

    // An empty `Data` folder is a valid catalog, a missing one is not. The export has to tell them
    // apart and not write a package that looks empty.
    fs::remove_all(catalog.root / "Data");
    EXPECT_THROW(CatalogTransfer(platform::realFileSystem()).exportCatalog(catalog.root, temp / "out"), StorageFailure);
}

TEST(CatalogExport, StopsAtAnUnknownTopLevelFolder) {
    TransferScene scene;
    // This lies directly below the catalog root, unlike the scene's own `Data/Backups`, which is
    // an ordinary record folder.
    scene.catalog.put("Backups/old.json", "{}");
    try {
        scene.exportPackage();
        // Without this line an export that went through would reach the end of the test and pass.
        ADD_FAILURE() << "exported";
    } catch (const OLError& error) {
        // The text is compared because it names the folder found, here `Backups`, which a failure
        // case alone would not show.
        EXPECT_EQ(error.description(), "未知の記録領域があるため、取りこぼさず停止しました：Backups");
    }
}

TEST(CatalogExport, TwoExportsMakeTwoPackages) {
    TransferScene scene;
    const fs::path first = scene.exportPackage();
    const fs::path second = scene.exportPackage();
    EXPECT_NE(first, second);
    // The manifests are compared too, so a manifest may hold nothing that belongs to one export,
    // such as the package's own UUID or a time. The capacity test also depends on this.
    EXPECT_EQ(testing::filesBelow(first), testing::filesBelow(second));
}

// Runs `action` once, when a call of the watched kind meets `when`.
class TriggerFileSystem final : public testing::ForwardingFileSystem {
public:
    TriggerFileSystem() : ForwardingFileSystem(platform::realFileSystem()) {}
    // Either condition may stay unset. The overrides test for that first, because calling an empty
    // `std::function` throws.
    std::function<bool(const char* name)> onMkdir;
    std::function<bool(int directory, const char* name)> onStatAt;
    std::function<void()> action;

    int mkdirat(int directory, const char* name, mode_t mode) override {
        // The action runs before the call is passed on, so the real call already meets the changed
        // folder.
        fire(onMkdir && onMkdir(name));
        return inner_.mkdirat(directory, name, mode);
    }
    int fstatat(int directory, const char* name, struct stat* status, int flags) override {
        fire(onStatAt && onStatAt(directory, name));
        return inner_.fstatat(directory, name, status, flags);
    }

private:
    void fire(bool now) {
        if (!now || fired_) return;
        // Set before the action runs, so a call the action itself makes through this object can't
        // start it again.
        fired_ = true;
        action();
    }
    bool fired_ = false;
};

TEST(CatalogExport, OfACatalogChangedWhileItIsWrittenIsAConflictAndLeavesNothing) {
    TransferScene scene;
    TriggerFileSystem files;
    // The change lands at the moment the export creates its staging folder, when the work has
    // begun but nothing has been published.
    files.onMkdir = [](const char* name) { return std::string_view(name).starts_with(".selvarin-transfer-"); };
    files.action = [&] {
        const auto& saved = scene.catalog.projects.front();
        // A trailing space leaves the JSON valid and its meaning the same, so only a comparison of
        // bytes can notice this change.
        scene.catalog.put("Data/Views/" + saved.id() + ".json", saved.viewBytes() + " ");
    };
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                  [&] { CatalogTransfer(files).exportCatalog(scene.catalog.root, scene.destination); }),
              StorageFailure::Case::conflict);
    EXPECT_TRUE(testing::namesIn(scene.destination).empty());
}

TEST(CatalogExport, IntoAParentReplacedWhileItIsWrittenIsRefusedAndPublishesNothing) {
    TransferScene scene;
    TriggerFileSystem files;
    int parentChecks = 0;
    const std::string parent = scene.destination.string();
    files.onStatAt = [&](int directory, const char* name) {
        // The counter moves only when the full destination path is looked up from the working
        // directory, because `&&` stops at the first false part. The first such lookup sees the
        // original folder; the second fires the action and sees its replacement.
        return directory == AT_FDCWD && parent == name && ++parentChecks == 2;
    };
    files.action = [&] {
        // Moving the folder and creating a new one leaves the path valid but pointing at a
        // different folder. A check by path alone would pass, so the export must compare
        // identities.
        fs::rename(scene.destination, scene.temp / "moved");
        fs::create_directories(scene.destination);
    };
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                  [&] { CatalogTransfer(files).exportCatalog(scene.catalog.root, scene.destination); }),
              StorageFailure::Case::identity);
    EXPECT_TRUE(testing::namesIn(scene.destination).empty());
    // A folder handle opened earlier still leads to the moved folder, so publishing there has to
    // be ruled out as well.
    EXPECT_TRUE(withPrefix(scene.temp / "moved", "Selvarin_Catalog_Backup_").empty());
}

TEST(CatalogExport, RefusesWhenTheDestinationCannotHoldTheRecordsTheManifestAndAMebibyte) {
    TransferScene scene;
    const fs::path probe = scene.temp / "probe";
    fs::create_directories(probe);
    std::uint64_t needed = CatalogTransfer::kPublishReserve;
    // A trial export into another folder measures the real size, manifest included. The second
    // export writes the same number of bytes, so the sum is exact, and the destination stays empty
    // for the check below.
    for (const auto& [path, bytes] : testing::filesBelow(scene.transfer().exportCatalog(scene.catalog.root, probe))) {
        needed += bytes.size();
    }
    // One byte too few must be refused and the exact amount accepted. The callback captures
    // `offered` by reference, so the assignment further down changes what the same `transfer`
    // object is told.
    std::uint64_t offered = needed - 1;
    CatalogTransfer transfer(platform::realFileSystem(), [&](const fs::path&) { return std::optional(offered); });
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { transfer.exportCatalog(scene.catalog.root, scene.destination); }),
              StorageFailure::Case::capacity);
    EXPECT_TRUE(testing::namesIn(scene.destination).empty());
    offered = needed;
    EXPECT_NO_THROW(transfer.exportCatalog(scene.catalog.root, scene.destination));
}

// ---- preview -----------------------------------------------------------------

TEST(CatalogPreview, OfAFreshPackageListsItsProjectsSeparatedByABlankLine) {
    TransferScene scene;
    const fs::path package = scene.exportPackage();
    const CatalogTransfer::Preview preview = scene.transfer().preview(package);
    EXPECT_EQ(preview.package, package);
    EXPECT_EQ(preview.identity, ExternalStorage::identity(package));
    EXPECT_EQ(preview.manifest, scene.manifestOf(package));
    // The preview carries the contents of the files, without the manifest, in the same form as the
    // catalog's records.
    EXPECT_EQ(preview.files, scene.catalog.records());
    // Ends the test on a wrong count, since the next line indexes both summaries.
    ASSERT_EQ(preview.summaries.size(), 2u);
    EXPECT_EQ(preview.details(), preview.summaries[0].line() + "\n\n" + preview.summaries[1].line());
}

// One alteration of a freshly exported package and the failure `preview` must report for it. Each
// case starts from its own scene, so alterations never add up.
struct PackageChange {
    const char* name;
    std::function<void(TransferScene&, const fs::path&)> change;
    StorageFailure::Case expected;
};

void PrintTo(const PackageChange& c, std::ostream* out) { *out << c.name; }

class CatalogPreviewRefusal : public ::testing::TestWithParam<PackageChange> {};

TEST_P(CatalogPreviewRefusal, NamesTheFailure) {
    TransferScene scene;
    const fs::path package = scene.exportPackage();
    GetParam().change(scene, package);
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.transfer().preview(package); }),
              GetParam().expected);
}

// The path is relative to a catalog root, so it serves for the package and for a restored catalog
// alike.
std::string firstView(const TransferScene& scene) { return "Data/Views/" + scene.catalog.projects.front().id() + ".json"; }

INSTANTIATE_TEST_SUITE_P(
    Packages, CatalogPreviewRefusal,
    ::testing::Values(
        PackageChange{"fileDeleted",
                      [](TransferScene& s, const fs::path& p) { fs::remove(p / firstView(s)); },
                      StorageFailure::Case::conflict},
        PackageChange{"fileAdded",
                      [](TransferScene&, const fs::path& p) { writeFile(p / "Data/Backups/extra.json", "{}"); },
                      StorageFailure::Case::conflict},
        PackageChange{"oneByteChanged",
                      [](TransferScene& s, const fs::path& p) {
                          std::string bytes = readFile(p / firstView(s));
                          // Flipping the lowest bit of the middle byte keeps the length, so the
                          // listed size still matches and only the digest gives the change away.
                          bytes[bytes.size() / 2] ^= 1;
                          writeFile(p / firstView(s), bytes);
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"upperCaseDigest",
                      [](TransferScene& s, const fs::path& p) {
                          s.rewriteManifest(p, [](CatalogTransfer::Manifest& m) {
                              // The digest keeps its value as a hexadecimal number; only its
                              // spelling changes. The manifest accepts just the lower-case form.
                              for (char& c : m.files.front().sha256) c = static_cast<char>(std::toupper(c));
                          });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"shortDigest",
                      [](TransferScene& s, const fs::path& p) {
                          // Leaves 63 characters where a SHA-256 digest in hexadecimal has 64.
                          s.rewriteManifest(p, [](CatalogTransfer::Manifest& m) { m.files.front().sha256.pop_back(); });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"otherKind",
                      [](TransferScene& s, const fs::path& p) {
                          s.rewriteManifest(p, [](CatalogTransfer::Manifest& m) { m.kind = "Selvarin.Catalog"; });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"versionTwo",
                      [](TransferScene& s, const fs::path& p) {
                          s.rewriteManifest(p, [](CatalogTransfer::Manifest& m) { m.version = 2; });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"repeatedPath",
                      [](TransferScene& s, const fs::path& p) {
                          // The copy agrees with the file in size and digest, so checking the
                          // entries one by one would not find it.
                          s.rewriteManifest(p, [](CatalogTransfer::Manifest& m) { m.files.push_back(m.files.front()); });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"relativeSourcePath",
                      [](TransferScene& s, const fs::path& p) {
                          s.rewriteManifest(p, [](CatalogTransfer::Manifest& m) { m.sourceCatalogPath = "external"; });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"unstandardizedSourcePath",
                      [](TransferScene& s, const fs::path& p) {
                          // The path still leads to the same folder, but it is not in its normal
                          // form.
                          s.rewriteManifest(p, [](CatalogTransfer::Manifest& m) { m.sourceCatalogPath += "/."; });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"grantInTheRecentList",
                      [](TransferScene& s, const fs::path& p) {
                          writeFile(p / "Data/Selvarin/RecentProjects.json",
                                    RecentProjectRegistry::encode({testing::recentEntry("/photos/a", 1, true)}));
                          // The file was written first and is now listed anew, so size and digest
                          // agree and the grant in the list is what remains to be refused.
                          s.rewriteManifest(p, [&](CatalogTransfer::Manifest& m) {
                              TransferScene::relist(m, p, "Data/Selvarin/RecentProjects.json");
                          });
                      },
                      StorageFailure::Case::conflict},
        PackageChange{"anotherCatalogId",
                      [](TransferScene& s, const fs::path& p) {
                          writeFile(p / "SelvarinCatalog.json",
                                    ExternalStorage::encodeCatalogIdentity(platform::Uuid::random()));
                          // The new identity file matches its entry, but the manifest's
                          // `catalogID` still holds the old value. That disagreement is an
                          // identity failure, not a conflict.
                          s.rewriteManifest(p, [&](CatalogTransfer::Manifest& m) {
                              TransferScene::relist(m, p, "SelvarinCatalog.json");
                          });
                      },
                      StorageFailure::Case::identity}),
    [](const ::testing::TestParamInfo<PackageChange>& info) { return std::string(info.param.name); });

TEST(CatalogPreview, OfAPackageWithoutItsManifestOrDataIsRefused) {
    TransferScene scene;
    const fs::path package = scene.exportPackage();
    fs::rename(package / "catalog-manifest.json", scene.temp / "manifest");
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { scene.transfer().preview(package); }),
              AccessFailure::Case::invalidPath);
    // The manifest goes back before `Data` is removed, so the second refusal has only one possible
    // cause.
    fs::rename(scene.temp / "manifest", package / "catalog-manifest.json");
    fs::remove_all(package / "Data");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.transfer().preview(package); }),
              StorageFailure::Case::disconnected);
}

// ---- restore, verification and the round trip --------------------------------------

TEST(CatalogRestore, MakesANewCatalogFolderWithTheSameRecords) {
    TransferScene scene;
    const fs::path package = scene.exportPackage();
    const auto preview = scene.transfer().preview(package);
    const fs::path parent = scene.temp / "restore";
    fs::create_directories(parent);
    const fs::path restored = scene.transfer().restore(preview, parent, {});

    EXPECT_EQ(restored.parent_path(), parent);
    const std::string name = restored.filename().string();
    ASSERT_EQ(name.rfind("Selvarin_Restored_", 0), 0u);
    // 18 is the length of `Selvarin_Restored_`; the rest must parse as a UUID.
    EXPECT_TRUE(platform::Uuid::parse(name.substr(18)));
    EXPECT_EQ(testing::namesIn(parent), std::vector<std::string>{name});
    EXPECT_EQ(testing::filesBelow(restored), scene.catalog.records());
    EXPECT_FALSE(fs::exists(restored / "catalog-manifest.json"));
    // The proof reads the restored folder against the previewed manifest and returns the identity
    // of that folder, not of the package or the source catalog.
    EXPECT_EQ(scene.transfer().verifiedCatalogIdentity(restored, preview.manifest), ExternalStorage::identity(restored));
}

// A place where a restore must not create its folder. It takes the package as well as the scene,
// since two of the places lie in the package.
struct RestoreTarget {
    const char* name;
    std::function<fs::path(TransferScene&, const fs::path& package)> folder;
};

void PrintTo(const RestoreTarget& c, std::ostream* out) { *out << c.name; }

class CatalogRestoreTarget : public ::testing::TestWithParam<RestoreTarget> {};

TEST_P(CatalogRestoreTarget, IsRefusedInsideWhatItMustNotMix) {
    TransferScene scene;
    const fs::path package = scene.exportPackage();
    const auto preview = scene.transfer().preview(package);
    const fs::path protectedFolder = scene.temp / "current-data";
    fs::create_directories(protectedFolder);
    const fs::path target = GetParam().folder(scene, package);
    // For the package, its `Data` and the source catalog this creates nothing, as they exist
    // already, so the package still matches its preview and only the place is wrong.
    fs::create_directories(target);
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>(
                  [&] { scene.transfer().restore(preview, target, {protectedFolder}); }),
              AccessFailure::Case::invalidPath);
    EXPECT_TRUE(withPrefix(target, "Selvarin_Restored_").empty());
    EXPECT_TRUE(withPrefix(target, ".selvarin-transfer-").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, CatalogRestoreTarget,
    ::testing::Values(RestoreTarget{"thePackage", [](TransferScene&, const fs::path& p) { return p; }},
                      RestoreTarget{"insideThePackage", [](TransferScene&, const fs::path& p) { return p / "Data"; }},
                      RestoreTarget{"theSourceCatalog", [](TransferScene& s, const fs::path&) { return s.catalog.root; }},
                      RestoreTarget{"aProtectedFolder",
                                    [](TransferScene& s, const fs::path&) { return s.temp / "current-data" / "in"; }},
                      RestoreTarget{"aPhotoFolder",
                                    [](TransferScene& s, const fs::path&) { return s.catalog.photos / "案件B"; }}),
    [](const ::testing::TestParamInfo<RestoreTarget>& info) { return std::string(info.param.name); });

TEST(CatalogRestore, OfAPackageChangedSinceItsPreviewIsAConflictAndMakesNoFolder) {
    TransferScene scene;
    const fs::path package = scene.exportPackage();
    const auto preview = scene.transfer().preview(package);
    // The new path is absolute and in normal form, so the manifest is acceptable in itself. The
    // restore has to notice that it is no longer the one previewed.
    scene.rewriteManifest(package, [](CatalogTransfer::Manifest& m) { m.sourceCatalogPath = "/elsewhere"; });
    const fs::path parent = scene.temp / "restore";
    fs::create_directories(parent);
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.transfer().restore(preview, parent, {}); }),
              StorageFailure::Case::conflict);
    EXPECT_TRUE(testing::namesIn(parent).empty());
}

TEST(CatalogRestore, OfAPackageWhoseFileChangedAfterTheExportIsRefusedWithItsText) {
    TransferScene scene;
    const fs::path package = scene.exportPackage();
    const std::string snapshot = "Data/Projects/" + scene.catalog.projects.back().id() + ".recovery.json";
    std::string bytes = readFile(package / snapshot);
    // 15 is the length of `"review":"keep"`, and the replacement is just as long, so the file size
    // stays the same and the digest has to reveal the edit. If the text is missing, `find` returns
    // `npos` and `replace` throws, so the test can't pass on an unchanged file.
    bytes.replace(bytes.find("\"review\":\"keep\""), 15, "\"review\":\"hold\"");
    writeFile(package / snapshot, bytes);
    try {
        scene.transfer().preview(package);
        ADD_FAILURE() << "the changed package was accepted";
    } catch (const StorageFailure& failure) {
        EXPECT_EQ(failure.which(), StorageFailure::Case::conflict);
        EXPECT_EQ(failure.message(),
                  "保存先に同じ案件の異なる記録があります。自動上書きせず停止しました。元の保存先と記録を保持しています。");
    }
}

TEST(CatalogVerification, FailsOnceAFileOfTheRestoredCatalogChanges) {
    TransferScene scene;
    const auto preview = scene.transfer().preview(scene.exportPackage());
    const fs::path parent = scene.temp / "restore";
    fs::create_directories(parent);
    const fs::path restored = scene.transfer().restore(preview, parent, {});
    // One more newline changes the bytes but not the number of files, which leads to a conflict.
    writeFile(restored / firstView(scene), readFile(restored / firstView(scene)) + "\n");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                  [&] { scene.transfer().verifiedCatalogIdentity(restored, preview.manifest); }),
              StorageFailure::Case::conflict);
    // The altered view is still there, so the catalog now differs in two ways. Reporting identity
    // shows that the number of files is compared before their contents.
    fs::remove(restored / "Data/Backups/Recovery-1/SHA256.json");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>(
                  [&] { scene.transfer().verifiedCatalogIdentity(restored, preview.manifest); }),
              StorageFailure::Case::identity);  // another number of files
}

TEST(CatalogRoundTrip, ExportRestoreAndAdoptionLeaveEveryRecordByteIdentical) {
    TransferScene scene;
    const auto original = scene.catalog.records();
    const fs::path package = scene.exportPackage();
    const auto preview = scene.transfer().preview(package);
    const fs::path parent = scene.temp / "restore";
    fs::create_directories(parent);
    const fs::path restored = scene.transfer().restore(preview, parent, {scene.catalog.root});
    // The receipt ties the preview to the folder restored from it, and it is all that the adoption
    // below is given.
    const CatalogHandoff::Receipt receipt = CatalogHandoff::receipt(scene.files, preview, restored);

    // The data folder service adopts the receipt's catalog: it becomes the saved and active choice.
    testing::FakeBookmarks bookmarks;
    // The environment keeps plain pointers to `bookmarks` and `scene.files` and a lambda that
    // refers to `scene`, so all of them must outlive both storage objects.
    ExternalStorage::Environment environment;
    environment.internalSupport = [&] { return scene.temp / "support"; };
    environment.bookmarks = &bookmarks;
    environment.files = &scene.files;
    environment.freeSpace = [](const fs::path&) { return std::nullopt; };
    ExternalStorage storage(environment);
    DataFolderSwitch(storage, scene.files, bookmarks, environment.freeSpace).adoptRestoredCatalog(receipt, false);

    EXPECT_EQ(storage.root(false, 0), restored);
    EXPECT_EQ(storage.selection()->catalogID, receipt.manifest.catalogID);
    // A new process finds the adopted catalog as its data folder.
    ExternalStorage relaunched(environment);
    EXPECT_EQ(relaunched.root(false, 0), restored);
    EXPECT_EQ(AppStorageLocations::projects(storage), restored / "Data" / "Projects");
    // Read through the adopted root, so this covers the whole path from export to adoption; the
    // next line checks that the source catalog came through untouched.
    EXPECT_EQ(testing::filesBelow(storage.root(false, 0)), original);
    EXPECT_EQ(scene.catalog.records(), original);
}

}  // namespace
}  // namespace selvarin
