// The store's catalog backup export and import, driven through their alerts
// and panel: the refusals before anything starts, every status text of the
// steps and endings, the cancel and failure endings that keep what was
// written, and the switch to the restored catalog with its recent projects.
#include "storage/backup/CatalogBackupActions.h"

#include "storage/backup/BackupRefusals.h"
#include "storage/backup/TransferActionsFixtures.h"
#include "storage/backup/TransferTexts.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
namespace texts = TransferTexts;
using testing::DataMode;
using testing::TransferActionScene;
using testing::writeFile;

// ---- export -------------------------------------------------------------------

TEST(CatalogBackupExportAction, WritesAPackageInsideTheDestinationAndNamesThePackage) {
    TransferActionScene scene(DataMode::selected);
    // The records are taken before the export, because line by line equality afterwards is what
    // shows that exporting only reads the catalog.
    const auto records = scene.catalog.records();
    scene.catalogActions->exportExternalCatalogBackup(scene.chosen);
    scene.settle();

    const auto packages = testing::entriesStartingWith(scene.chosen, CatalogTransfer::kPackagePrefix);
    ASSERT_EQ(packages.size(), 1u);
    // The whole history is compared, not just the last text, so an extra or repeated status fails
    // as well. The ending names the package that was really found in the folder, not the folder
    // that was chosen.
    EXPECT_EQ(scene.host.activities,
              (std::vector<std::string>{texts::kCatalogExporting, texts::catalogExported(packages[0])}));
    EXPECT_NE(scene.host.activity.find(packages[0].string() + "。"), std::string::npos);
    EXPECT_FALSE(scene.host.errorMessage);
    // One start and one stop: the running flag must not flicker between the steps of a single
    // export.
    EXPECT_EQ(scene.host.runningChanges, (std::vector<bool>{true, false}));
    // Progress has to be reported along the way and be cleared at the end. Checking just the final
    // state would also pass for an export that never reported any.
    EXPECT_FALSE(scene.host.progressSeen.empty());
    EXPECT_FALSE(scene.host.progress);
    EXPECT_EQ(scene.catalog.records(), records);
}

// One reason to turn an export down. The scene is built with `mode`, then `arrange` alters it
// before the action is called. `error` is a function, so the expected message is made when the
// test asks for it and not while the table is built.
struct ExportRefusal {
    const char* name;
    DataMode mode;
    std::function<void(TransferActionScene&)> arrange;
    std::function<std::string()> error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExportRefusal& c, std::ostream* out) { *out << c.name; }

class CatalogBackupExportActionRefusal : public ::testing::TestWithParam<ExportRefusal> {};

TEST_P(CatalogBackupExportActionRefusal, ChangesOnlyTheErrorText) {
    TransferActionScene scene(GetParam().mode);
    GetParam().arrange(scene);
    // A text that no step of the export would set. With an empty activity, a refusal that cleared
    // the text would look the same as one that left it alone.
    scene.host.activity = "前の状態";
    scene.catalogActions->exportExternalCatalogBackup(scene.chosen);
    scene.settle();
    EXPECT_EQ(scene.host.errorMessage, GetParam().error());
    EXPECT_EQ(scene.host.activity, "前の状態");
    EXPECT_FALSE(scene.host.running);
    // In the case without access the chosen folder no longer exists at this point, so the helper
    // must give an empty list for a missing folder too.
    EXPECT_TRUE(testing::entriesStartingWith(scene.chosen, CatalogTransfer::kPackagePrefix).empty());
}

// Each case spoils one condition and leaves the others as the scene sets them up. The last one
// removes the destination with `fs::remove`, which deletes a folder only when it is empty, so the
// scene must not put anything into `chosen` beforehand.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogBackupExportActionRefusal,
    ::testing::Values(
        ExportRefusal{"recordsMayNotMove", DataMode::selected,
                      [](TransferActionScene& scene) { scene.host.gateOpen = false; },
                      [] { return std::string(texts::kExportRefused); }},
        ExportRefusal{"noExternalFolder", DataMode::local, [](TransferActionScene&) {},
                      [] { return StorageFailure::bookmark().message(); }},
        ExportRefusal{"switchInProgress", DataMode::switching, [](TransferActionScene&) {},
                      [] { return StorageFailure::interrupted().message(); }},
        ExportRefusal{"noAccessToTheDestination", DataMode::selected,
                      [](TransferActionScene& scene) { fs::remove(scene.chosen); },
                      [] { return AccessFailure::authorization().message(); }}),
    [](const ::testing::TestParamInfo<ExportRefusal>& info) { return std::string(info.param.name); });

TEST(CatalogBackupExportAction, ThatFailsInTheBackgroundSaysTheRecordsAreKept) {
    TransferActionScene scene(DataMode::selected);
    // The destination lies inside the catalog that is being exported. It exists and can be
    // reached, so the action gets past its first checks and the failure comes from the export
    // itself.
    const fs::path inside = scene.folders.external / "Data" / "Backups";
    fs::create_directories(inside);
    scene.catalogActions->exportExternalCatalogBackup(inside);
    scene.settle();
    EXPECT_EQ(scene.host.errorMessage, AccessFailure::invalidPath().message());
    // Unlike the refusals above, this failure comes after the start, so the exporting text has
    // already been shown and must be replaced by the stopped text.
    EXPECT_EQ(scene.host.activities,
              (std::vector<std::string>{texts::kCatalogExporting, texts::kCatalogExportStopped}));
    EXPECT_FALSE(scene.host.running);
}

// ---- import -------------------------------------------------------------------

// A package of the scene's external catalog, and the folder a restore goes into.
struct ImportScene {
    // The members are initialized in the order they are declared, and later ones read earlier
    // ones: `package` exports from `scene`, and `selection` reads the file named by
    // `selectionFile`. Moving one up would use a member that does not exist yet.
    TransferActionScene scene{DataMode::selected};
    fs::path package = CatalogTransfer(platform::realFileSystem()).exportCatalog(scene.catalog.root, scene.chosen);
    fs::path parent = scene.folders.temp / "restore";
    fs::path selectionFile = scene.folders.support / ExternalStorage::kSelectionFile;
    // The bytes of the selection file before any import. Tests compare the file with them later to
    // show that the store still points at its old data folder.
    std::string selection = testing::readFile(selectionFile);

    ImportScene() { fs::create_directories(parent); }

    // Runs the import up to the first question, or to its refusal. The three helpers build on each
    // other, so a test picks the one that stops just before the answer it wants to give itself.
    void start() {
        scene.catalogActions->importExternalCatalogBackup(package);
        scene.settle();
    }
    // Says yes to the first question and stops with the panel for the parent folder waiting for a
    // choice.
    void toPanel() {
        start();
        scene.dialogs.answer(true);
        scene.settle();
    }
    // Chooses `parent` and lets the restore run, which ends at the question about using the
    // restored folder. When the restore fails, that question does not come and the scene holds the
    // failure instead.
    void toSecondQuestion() {
        toPanel();
        scene.dialogs.choose(parent);
        scene.settle();
    }
    // Looks into `parent` at the time of the call, so a test that sets another parent before the
    // restore gets the entries of that one.
    std::vector<fs::path> restored() const { return testing::entriesStartingWith(parent, CatalogTransfer::kRestoredPrefix); }
};

TEST(CatalogBackupImportAction, AsksWhetherToRestoreWithTheProjectsListed) {
    ImportScene s;
    s.start();
    ASSERT_EQ(s.scene.dialogs.alerts.size(), 1u);
    // The preview is read separately from the same package, so the alert's scrolling list is
    // checked against what the package holds and not against a copied text.
    const auto preview = CatalogTransfer(platform::realFileSystem()).preview(s.package);
    EXPECT_EQ(s.scene.dialogs.alerts[0],
              (ConfirmationAlert{"2案件の記録を新しい保存先へ復元しますか？", texts::kCatalogRestoreText, preview.details(),
                                 "保存する場所を選ぶ…", "キャンセル"}));
    EXPECT_EQ(s.scene.host.activities, std::vector<std::string>{texts::kCatalogVerifying});
    // The import counts as running while its question is open, not just while files are read or
    // copied.
    EXPECT_TRUE(s.scene.host.running);
}

TEST(CatalogBackupImportAction, OfAPackageWithoutProjectsSaysAnEmptyCatalogIsRestored) {
    TransferActionScene scene(DataMode::selected);
    // `ImportScene` exports the scene's own catalog, which has two projects, so this test builds a
    // separate catalog without projects and exports that.
    testing::CatalogFolder empty(scene.folders.temp / "empty", scene.photos);
    const fs::path package = CatalogTransfer(platform::realFileSystem()).exportCatalog(empty.root, scene.chosen);
    scene.catalogActions->importExternalCatalogBackup(package);
    scene.settle();
    ASSERT_EQ(scene.dialogs.alerts.size(), 1u);
    EXPECT_EQ(scene.dialogs.alerts[0].message, "0案件の記録を新しい保存先へ復元しますか？");
    // With no project to list, a fixed text stands in the place of the preview's details. The
    // count in the question is still written out, as 0.
    EXPECT_EQ(scene.dialogs.alerts[0].scrollingText, std::string(texts::kCatalogEmptyDetails));
}

TEST(CatalogBackupImportAction, AsksForTheParentInAPanelThatMayCreateAFolder) {
    ImportScene s;
    s.toPanel();
    ASSERT_EQ(s.scene.dialogs.panels.size(), 1u);
    EXPECT_EQ(s.scene.dialogs.panels[0], (LocationPanel{texts::kCatalogParentPanel, false, true, true}));
}

// The two conditions that stop an import before it begins. Both lead to the same text, so the case
// name is what tells them apart in the output.
struct ActionRefusal {
    const char* name;
    bool projectOpen;
    bool gateOpen;
};

void PrintTo(const ActionRefusal& c, std::ostream* out) { *out << c.name; }

class CatalogBackupImportActionRefusal : public ::testing::TestWithParam<ActionRefusal> {};

TEST_P(CatalogBackupImportActionRefusal, ShowsItsTextAndTouchesNothing) {
    ImportScene s;
    s.scene.host.projectOpen = GetParam().projectOpen;
    s.scene.host.gateOpen = GetParam().gateOpen;
    s.start();
    EXPECT_EQ(s.scene.host.errorMessage, texts::kCatalogImportRefused);
    EXPECT_TRUE(s.scene.dialogs.alerts.empty());
    EXPECT_TRUE(s.scene.host.activities.empty());
    // An empty list of changes is stronger than a flag that is false now: it rules out that the
    // import was marked as running for a moment and then stopped.
    EXPECT_TRUE(s.scene.host.runningChanges.empty());
}

// The first case leaves the gate open, so the open project alone must be enough to refuse. The
// second has no project open, so there the closed gate alone must do it.
INSTANTIATE_TEST_SUITE_P(Cases, CatalogBackupImportActionRefusal,
                         ::testing::Values(ActionRefusal{"projectOpenWithEverythingElseClear", true, true},
                                           ActionRefusal{"recordsMayNotMove", false, false}),
                         [](const ::testing::TestParamInfo<ActionRefusal>& info) { return std::string(info.param.name); });

TEST(CatalogBackupImportAction, WithoutAccessToThePackageChangesOnlyTheErrorText) {
    ImportScene s;
    // Set after `ImportScene` has already made its package, so the refusal meets the import and
    // not the preparation.
    s.scene.folders.bookmarks.refuseAccess = true;
    s.start();
    EXPECT_EQ(s.scene.host.errorMessage, AccessFailure::authorization().message());
    EXPECT_TRUE(s.scene.host.activities.empty());
    EXPECT_TRUE(s.scene.dialogs.alerts.empty());
    EXPECT_FALSE(s.scene.host.running);
}

// A way to back out of the import. `answer` brings the scene to the question in point and gives
// the negative answer, but leaves the last `settle` to the test.
struct Cancel {
    const char* name;
    std::function<void(ImportScene&)> answer;
};

void PrintTo(const Cancel& c, std::ostream* out) { *out << c.name; }

class CatalogBackupImportActionCancel : public ::testing::TestWithParam<Cancel> {};

TEST_P(CatalogBackupImportActionCancel, SaysNothingChangedAndWritesNothing) {
    ImportScene s;
    GetParam().answer(s);
    s.scene.settle();
    EXPECT_EQ(s.scene.host.activity, texts::kCatalogImportCancelled);
    EXPECT_FALSE(s.scene.host.errorMessage);
    EXPECT_FALSE(s.scene.host.running);
    EXPECT_TRUE(s.restored().empty());
    // Equal bytes in the selection file show that the store was not switched, which the missing
    // restored folder alone would not prove.
    EXPECT_EQ(testing::readFile(s.selectionFile), s.selection);
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogBackupImportActionCancel,
                         ::testing::Values(Cancel{"atTheFirstQuestion",
                                                  [](ImportScene& s) {
                                                      s.start();
                                                      s.scene.dialogs.answer(false);
                                                  }},
                                           Cancel{"atThePanel",
                                                  [](ImportScene& s) {
                                                      s.toPanel();
                                                      // No value stands for a panel that was closed
                                                      // without choosing a folder.
                                                      s.scene.dialogs.choose(std::nullopt);
                                                  }}),
                         [](const ::testing::TestParamInfo<Cancel>& info) { return std::string(info.param.name); });

TEST(CatalogBackupImportAction, RestoresAndAsksWhetherToUseTheRestoredFolder) {
    ImportScene s;
    s.toSecondQuestion();
    const auto restored = s.restored();
    ASSERT_EQ(restored.size(), 1u);
    // The restored folder must hold the same records as the source catalog, with nothing missing
    // and nothing added, such as the package's manifest.
    EXPECT_EQ(testing::filesBelow(restored[0]), s.scene.catalog.records());
    ASSERT_EQ(s.scene.dialogs.alerts.size(), 2u);
    EXPECT_EQ(s.scene.dialogs.alerts[1],
              (ConfirmationAlert{"復元が完了しました。この保存先で再開しますか？", texts::catalogAdoptText(restored[0]),
                                 std::nullopt, "この保存先を使う", "後で選ぶ"}));
    // The history ends with the copying text: while the second question is open, the import has
    // not yet said how it ended.
    EXPECT_EQ(s.scene.host.activities,
              (std::vector<std::string>{texts::kCatalogVerifying, texts::kCatalogCopying}));
}

TEST(CatalogBackupImportAction, ChosenLaterKeepsTheRestoredFolderAndTheDataFolder) {
    ImportScene s;
    s.toSecondQuestion();
    s.scene.dialogs.answer(false);
    s.scene.settle();
    const auto restored = s.restored();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(s.scene.host.activity, texts::catalogRestoredLater(restored[0]));
    // No receipt means that the switch was not even tried. Together with the unchanged selection
    // file this shows that the restored folder is merely left in place.
    EXPECT_TRUE(s.scene.adoption->receipts.empty());
    EXPECT_EQ(testing::readFile(s.selectionFile), s.selection);
    EXPECT_FALSE(s.scene.host.running);
    EXPECT_FALSE(s.scene.host.storageMessage);
}

TEST(CatalogBackupImportAction, UsingTheRestoredFolderAdoptsItAndShowsItsRecentProjectsNewestFirst) {
    ImportScene s;
    auto recent = testing::recentEntries("/photos/案件", 3);
    // Makes the middle entry the newest. The expected order is then 1, 2, 0, which neither the
    // stored order 0, 1, 2 nor its plain reversal 2, 1, 0 would give, so the list has to be sorted
    // by date.
    recent[1].openedAt = platform::Date::fromSecondsSinceReferenceDate(7e8 + 50);
    s.scene.catalog.addRecent(recent);
    // The package from the constructor was exported before the recent list was added, so it has to
    // be exported again for the restored catalog to carry the list.
    s.package = CatalogTransfer(platform::realFileSystem()).exportCatalog(s.scene.catalog.root, s.scene.chosen);
    s.toSecondQuestion();
    s.scene.dialogs.answer(true);
    s.scene.settle();

    const auto restored = s.restored();
    ASSERT_EQ(restored.size(), 1u);
    ASSERT_EQ(s.scene.adoption->receipts.size(), 1u);
    EXPECT_EQ(s.scene.adoption->receipts[0].root, restored[0]);
    // The switch must run off the main thread.
    EXPECT_FALSE(s.scene.adoption->ranOnMain);
    // Asks the store itself, so the test does not rest on the receipt alone: the root in use has
    // to be the restored folder.
    EXPECT_EQ(s.scene.storage->root(false, 0), restored[0]);
    ASSERT_EQ(s.scene.host.recents.size(), 3u);
    EXPECT_EQ(s.scene.host.recents[0].path, recent[1].path);
    EXPECT_EQ(s.scene.host.recents[1].path, recent[2].path);
    EXPECT_EQ(s.scene.host.recents[2].path, recent[0].path);
    EXPECT_EQ(s.scene.host.storageMessage, std::string(texts::kCatalogAdoptedStorage));
    EXPECT_EQ(s.scene.host.activity, texts::catalogAdopted(restored[0]));
    EXPECT_FALSE(s.scene.host.errorMessage);
    EXPECT_FALSE(s.scene.host.running);
}

TEST(CatalogBackupImportAction, AdoptingACatalogWithoutARecentListShowsAnEmptyList) {
    ImportScene s;
    // Entries of the old catalog, so that an empty list at the end can only come from the switch.
    s.scene.host.recents = testing::recentEntries("/photos/古い", 2);
    s.toSecondQuestion();
    s.scene.dialogs.answer(true);
    s.scene.settle();
    EXPECT_FALSE(s.scene.host.errorMessage);
    EXPECT_TRUE(s.scene.host.recents.empty());
    // The list is set exactly once, to the empty one. Keeping the old entries would show projects
    // that the adopted catalog does not list.
    EXPECT_EQ(s.scene.host.recentsSet, 1);
}

TEST(CatalogBackupImportAction, AFailedSwitchNamesTheRestoredFolderAndKeepsTheMessagesAndList) {
    ImportScene s;
    // Makes just the switch fail. The restore before it succeeds, so there is a complete folder on
    // disk that the user has to be told about.
    s.scene.adoption->refusal = std::make_exception_ptr(StorageFailure::interrupted());
    s.scene.host.recents = testing::recentEntries("/photos/古い", 2);
    const auto before = s.scene.host.recents;
    s.toSecondQuestion();
    s.scene.dialogs.answer(true);
    s.scene.settle();

    const auto restored = s.restored();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(s.scene.host.errorMessage, StorageFailure::interrupted().message());
    // The usual stopped text is extended by the restored folder's path, because the copy stays and
    // could not be found otherwise.
    EXPECT_EQ(s.scene.host.activity, std::string(texts::kCatalogImportStopped) + " 復元先：" + restored[0].string());
    EXPECT_FALSE(s.scene.host.storageMessage);
    EXPECT_EQ(s.scene.host.recents, before);
    EXPECT_EQ(testing::filesBelow(restored[0]), s.scene.catalog.records());
    EXPECT_FALSE(s.scene.host.running);
}

TEST(CatalogBackupImportAction, OfAPackageChangedAfterItsExportStopsBeforeAskingWithoutARestoredFolder) {
    ImportScene s;
    // Still valid JSON, and the manifest is left as it was. What gives the change away is that the
    // file no longer matches what was exported.
    writeFile(s.package / "Data" / "Bindings" / (s.scene.catalog.projects[0].id() + ".json"), "{ }");
    s.start();
    EXPECT_TRUE(s.scene.dialogs.alerts.empty());
    // The package's own fault, not a conflict at a destination.
    EXPECT_EQ(s.scene.host.errorMessage,
              std::string(BackupRefusals::kChangedCatalog) + "\n" + BackupRefusals::kNothingChanged);
    EXPECT_EQ(s.scene.host.activity, texts::kCatalogImportStopped);
    EXPECT_FALSE(s.scene.host.running);
}

// A package whose manifest does not pass is told for what it is.
struct BadPackage {
    // One kind of unusable package: `spoil` alters the exported package on disk before the import
    // starts, and `says` is the first line of the expected message. The second line is the same
    // for all cases.
    const char* name;
    std::function<void(const fs::path& package)> spoil;
    const char* says;
};

void PrintTo(const BadPackage& c, std::ostream* out) { *out << c.name; }

class CatalogBackupImportActionBadPackage : public ::testing::TestWithParam<BadPackage> {};

TEST_P(CatalogBackupImportActionBadPackage, SaysWhatIsWrongAndThatNothingChanged) {
    ImportScene s;
    GetParam().spoil(s.package);
    s.start();
    EXPECT_TRUE(s.scene.dialogs.alerts.empty());
    EXPECT_EQ(s.scene.host.errorMessage, std::string(GetParam().says) + "\n" + BackupRefusals::kNothingChanged);
    EXPECT_TRUE(s.restored().empty());
    EXPECT_EQ(testing::readFile(s.selectionFile), s.selection);
    EXPECT_FALSE(s.scene.host.running);
}

// `from` replaced by `to` in the package's manifest.
void editManifest(const fs::path& package, const std::string& from, const std::string& to) {
    // Works on the raw bytes and replaces the first match only, so `from` must be spelled just as
    // the manifest is written, without spaces around the colon.
    std::string bytes = testing::readFile(package / "catalog-manifest.json");
    const auto at = bytes.find(from);
    // Without this check a changed manifest format would leave the package intact, and the test
    // would fail later with a misleading message. The assertion leaves this function only, but
    // still marks the test as failed.
    ASSERT_NE(at, std::string::npos) << bytes;
    bytes.replace(at, from.size(), to);
    writeFile(package / "catalog-manifest.json", bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogBackupImportActionBadPackage,
    ::testing::Values(
        BadPackage{"garbageManifest", [](const fs::path& p) { writeFile(p / "catalog-manifest.json", "<xml/>"); },
                   BackupRefusals::kDamagedCatalog},
        BadPackage{"anotherProgramsManifest",
                   [](const fs::path& p) { editManifest(p, "\"Selvarin.ExternalCatalog\"", "\"Other.Catalog\""); },
                   BackupRefusals::kForeignCatalog},
        BadPackage{"anotherVersion", [](const fs::path& p) { editManifest(p, "\"version\":1", "\"version\":2"); },
                   BackupRefusals::kOtherVersionCatalog},
        BadPackage{"oneChangedByte",
                   [](const fs::path& p) {
                       const fs::path file = p / "SelvarinCatalog.json";
                       std::string bytes = testing::readFile(file);
                       // Always yields a different byte: a space becomes a line break, anything
                       // else becomes a space. The file keeps its size, so comparing lengths would
                       // not notice the change.
                       bytes.back() = bytes.back() == ' ' ? '\n' : ' ';
                       writeFile(file, bytes);
                   },
                   BackupRefusals::kChangedCatalog}),
    [](const ::testing::TestParamInfo<BadPackage>& info) { return std::string(info.param.name); });

TEST(CatalogBackupImportAction, IntoTheCurrentDataFolderIsRefusedAsAFailure) {
    ImportScene s;
    // `toSecondQuestion` reads `parent` when the panel is answered, so setting it here is early
    // enough. The folder exists and can be reached, and is refused for lying in the data folder in
    // use.
    s.parent = s.scene.folders.external / "Data";
    s.toSecondQuestion();
    EXPECT_EQ(s.scene.host.errorMessage, AccessFailure::invalidPath().message());
    EXPECT_EQ(s.scene.host.activity, texts::kCatalogImportStopped);
    EXPECT_TRUE(s.restored().empty());
    // Just the first question was asked. The one about using the restored folder must not follow a
    // failed restore.
    EXPECT_EQ(s.scene.dialogs.alerts.size(), 1u);
}

TEST(CatalogBackupImportAction, WithoutAccessToTheParentStopsAsAFailure) {
    ImportScene s;
    s.toPanel();
    // The panel's answer names a folder that does not exist. By now the package has been verified,
    // so the import ends with the stopped text, whereas missing access to the package leaves the
    // activity untouched.
    s.scene.dialogs.choose(s.scene.folders.temp / "missing");
    s.scene.settle();
    EXPECT_EQ(s.scene.host.errorMessage, AccessFailure::authorization().message());
    EXPECT_EQ(s.scene.host.activity, texts::kCatalogImportStopped);
    EXPECT_FALSE(s.scene.host.running);
}

TEST(CatalogBackupImportAction, AProjectOpenedBeforeTheSwitchKeepsTheDataFolder) {
    ImportScene s;
    s.toSecondQuestion();
    // The project is opened while the second question waits, after the check at the start has
    // passed. The condition therefore has to be checked again once the answer is given.
    s.scene.host.projectOpen = true;
    s.scene.dialogs.answer(true);
    s.scene.settle();
    const auto restored = s.restored();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(s.scene.host.errorMessage, texts::kCatalogImportRefused);
    // The restore itself succeeded, so the ending is the one for choosing later, with the folder's
    // path, and not the stopped text. The error text gives the reason for not switching.
    EXPECT_EQ(s.scene.host.activity, texts::catalogRestoredLater(restored[0]));
    EXPECT_TRUE(s.scene.adoption->receipts.empty());
    EXPECT_EQ(testing::readFile(s.selectionFile), s.selection);
}

}  // namespace
}  // namespace selvarin
