// The four record-transfer actions of the application menu, driven through
// their panels and alerts: what each refuses before asking anything, the
// texts it asks with, what it writes once confirmed and nothing when
// cancelled, the hand-overs to the catalog backup, and the status and error
// texts they end with, the busy flag set while their file steps run off the
// main thread.
#include "storage/backup/StateTransferActions.h"

#include "model/OLError.h"
#include "storage/backup/BackupRefusals.h"
#include "storage/backup/TransferActionsFixtures.h"
#include "storage/backup/TransferTexts.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
namespace texts = TransferTexts;
using testing::DataMode;
using testing::TransferActionScene;
using testing::readFile;
using testing::writeFile;

// A state backup of another computer's data folder, made into `into`.
struct OtherComputer {
    // Members are initialised in the order they are declared, and the later ones build on the
    // earlier: `storage` takes its environment from `folders`, and `services` takes `storage` and
    // `preferences`. Reordering them would hand uninitialised objects to the constructors.
    testing::DataFolders folders;
    ExternalStorage storage{folders.environment()};
    platform::InMemoryPreferenceStore preferences;
    StateMigration::Services services{platform::realFileSystem(), storage, preferences, [] { return platform::Date(); }};
    std::vector<testing::SavedProject> saved;

    // Fills the support folder with what an export can pick up: one record per project, the
    // recent-projects list if there is one, and one preference. With two projects and a non-empty
    // list, that is 2 + 1 + 1 = 4 files, the number the import question must show.
    OtherComputer(std::size_t projects, const std::vector<RecentProjectEntry>& recent) {
        for (std::size_t i = 0; i < projects; ++i) {
            saved.push_back(testing::savedProject(folders.temp / "photos" / ("案件" + std::to_string(i))));
            // The record is named after the project's id and holds its snapshot bytes unchanged,
            // so expectRecordsIn can later look for the same name and compare the contents byte
            // for byte.
            writeFile(folders.support / "Ostrelle" / "Projects" / (saved.back().id() + ".recovery.json"),
                      saved.back().snapshotBytes());
        }
        // An empty list writes no file instead of a file with an empty list. Tests that pass {}
        // therefore work with a computer that has no recent-projects list at all.
        if (!recent.empty()) {
            writeFile(folders.support / "Selvarin" / "RecentProjects.json", RecentProjectRegistry::encode(recent));
        }
        // The value is true because importing tests look for it in the scene's own preference
        // store, where it tells whether an import wrote there.
        preferences.setValue("Selvarin.simpleInterface", true);
    }

    // Calls the export directly instead of going through the menu action, so the import tests do
    // not depend on the export action's panels. The returned path is the backup folder itself,
    // which the tests then choose in the import panel.
    fs::path backupInto(const fs::path& into) {
        return StateMigration::exportBackup(services, into, std::nullopt,
                                            folders.support / "Selvarin" / "RecentProjects.json", {});
    }
};

// Checks that each saved record arrived with unchanged bytes. Additional files in `projects` do
// not make it fail.
void expectRecordsIn(const fs::path& projects, const std::vector<testing::SavedProject>& saved) {
    for (const auto& project : saved) {
        EXPECT_EQ(readFile(projects / (project.id() + ".recovery.json")), project.snapshotBytes()) << project.id();
    }
}

// ---- export -------------------------------------------------------------------

TEST(StateBackupExportAction, IsRefusedWhileRecordsMayNotBeMovedWithoutAPanel) {
    TransferActionScene scene;
    scene.host.gateOpen = false;
    // There is no settle() between this call and the checks, so the refusal has to be complete
    // when the call returns. A refusal reported only by later work would fail here.
    scene.actions->exportStateBackup();
    EXPECT_EQ(scene.host.errorMessage, texts::kExportRefused);
    EXPECT_TRUE(scene.dialogs.panels.empty());
}

TEST(StateBackupExportAction, AsksForOneFolderAndEndsSilentlyWithoutAChoice) {
    TransferActionScene scene;
    scene.actions->exportStateBackup();
    ASSERT_EQ(scene.dialogs.panels.size(), 1u);
    // The first two flags tell the folder panels from the file panel: folders are asked for with
    // false, true, while the recent-projects import, which takes a file, expects true, false.
    EXPECT_EQ(scene.dialogs.panels[0], (LocationPanel{texts::kExportPanel, false, true, false}));
    scene.dialogs.choose(std::nullopt);
    scene.settle();
    EXPECT_FALSE(scene.host.errorMessage);
    EXPECT_TRUE(scene.host.activities.empty());
    // An empty history is stricter than a lowered flag: the busy flag must not have been raised at
    // all, not even briefly, when no folder is chosen.
    EXPECT_TRUE(scene.host.runningChanges.empty());
    EXPECT_TRUE(testing::namesIn(scene.chosen).empty());
}

TEST(StateBackupExportAction, WritesABackupFolderOffTheMainThreadAndNamesIt) {
    TransferActionScene scene;
    scene.addLocalProject("案件A");
    scene.actions->exportStateBackup();
    scene.dialogs.choose(scene.chosen);
    // The busy flag goes up as part of handling the choice, before the worker has run. That leaves
    // no gap between choice and file work in which a second transfer could find the flag down.
    EXPECT_TRUE(scene.host.running);
    EXPECT_TRUE(testing::namesIn(scene.chosen).empty()) << "written before the worker ran";
    scene.settle();

    // Only the prefix of the folder name is fixed here, so the test finds the backup by it and
    // takes the full path for the status text from the folder found.
    const auto backups = testing::entriesStartingWith(scene.chosen, StateMigration::kBackupPrefix);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(fs::exists(backups[0] / "manifest.json"));
    EXPECT_TRUE(fs::exists(backups[0] / "Projects" / (scene.local[0].id() + ".recovery.json")));
    EXPECT_EQ(scene.host.activity, texts::kExported + backups[0].string());
    EXPECT_FALSE(scene.host.errorMessage);
    // Exactly one rise and one fall. A step that raised the flag again, or lowered it early and
    // raised it once more, would leave a longer history even though the final state is the same.
    EXPECT_EQ(scene.host.runningChanges, (std::vector<bool>{true, false}));
    // Progress has to be reported at least once during the export and be cleared by its end, so
    // both the history and the final value are checked.
    EXPECT_FALSE(scene.host.progressSeen.empty());
    EXPECT_FALSE(scene.host.progress);
}

TEST(StateBackupExportAction, IntoTheOpenProjectsFolderIsRefusedWithTheBackupsText) {
    TransferActionScene scene;
    const fs::path project = scene.photos / "開いている案件";
    // The destination is a folder inside the open project, not the project folder itself, so a
    // check that only compared the two paths for equality would let it through.
    fs::create_directories(project / "inside");
    scene.host.projectFolder = project;
    scene.actions->exportStateBackup();
    scene.dialogs.choose(project / "inside");
    scene.settle();
    EXPECT_EQ(scene.host.errorMessage, StateMigration::kProtectedDestinationMessage);
    EXPECT_TRUE(testing::namesIn(project / "inside").empty());
    EXPECT_FALSE(scene.host.running);
}

struct ExternalExport {
    const char* name;
    DataMode mode;
    // A function instead of a value, so the expected text is made when the test body asks for it
    // and not when the cases are listed.
    std::function<std::optional<std::string>()> error;  // none: a package is written
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it, failures would show the parameter as raw bytes instead of the case name.
void PrintTo(const ExternalExport& c, std::ostream* out) { *out << c.name; }

class StateBackupExportActionOutside : public ::testing::TestWithParam<ExternalExport> {};

TEST_P(StateBackupExportActionOutside, HandsTheFolderToTheCatalogExportAndWritesNoStateBackup) {
    TransferActionScene scene(GetParam().mode);
    scene.actions->exportStateBackup();
    scene.dialogs.choose(scene.chosen);
    scene.settle();

    // Holds for all three modes: even when the catalog export fails, the action must not fall back
    // to writing a state backup.
    EXPECT_TRUE(testing::entriesStartingWith(scene.chosen, StateMigration::kBackupPrefix).empty());
    const auto packages = testing::entriesStartingWith(scene.chosen, CatalogTransfer::kPackagePrefix);
    if (const auto error = GetParam().error()) {
        EXPECT_EQ(scene.host.errorMessage, *error);
        EXPECT_TRUE(packages.empty());
        // On failure not even the "exporting" status may appear, whereas a successful export shows
        // two texts in order, first that it is exporting and then the finished package.
        EXPECT_TRUE(scene.host.activities.empty());
    } else {
        ASSERT_EQ(packages.size(), 1u);
        EXPECT_FALSE(scene.host.errorMessage);
        EXPECT_EQ(scene.host.activities,
                  (std::vector<std::string>{texts::kCatalogExporting, texts::catalogExported(packages[0])}));
    }
    EXPECT_FALSE(scene.host.running);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StateBackupExportActionOutside,
    ::testing::Values(ExternalExport{"selected", DataMode::selected, [] { return std::optional<std::string>(); }},
                      ExternalExport{"activationFailed", DataMode::activationFailed,
                                     [] { return std::optional<std::string>(StorageFailure::disconnected().message()); }},
                      ExternalExport{"switching", DataMode::switching,
                                     [] { return std::optional<std::string>(StorageFailure::interrupted().message()); }}),
    [](const ::testing::TestParamInfo<ExternalExport>& info) { return std::string(info.param.name); });

// ---- state backup import ------------------------------------------------------

struct ImportRefusal {
    // More than a label: the legacy import suite compares it with "opening" to decide whether a
    // project is just being opened. Renaming that case would change what it tests.
    const char* name;
    bool projectOpen;
    bool gateOpen;
};

void PrintTo(const ImportRefusal& c, std::ostream* out) { *out << c.name; }

class StateBackupImportActionRefusal : public ::testing::TestWithParam<ImportRefusal> {};

TEST_P(StateBackupImportActionRefusal, ShowsItsTextAndOpensNoPanel) {
    TransferActionScene scene;
    // Either condition is enough for the refusal, and both lead to the same text. The cases cover
    // an open project alone, a closed gate alone, and the two together.
    scene.host.projectOpen = GetParam().projectOpen;
    scene.host.gateOpen = GetParam().gateOpen;
    scene.actions->importStateBackup();
    EXPECT_EQ(scene.host.errorMessage, texts::kStateImportRefused);
    EXPECT_TRUE(scene.dialogs.panels.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StateBackupImportActionRefusal,
                         ::testing::Values(ImportRefusal{"projectOpen", true, true},
                                           ImportRefusal{"recordsMayNotMove", false, false},
                                           ImportRefusal{"both", true, false}),
                         [](const ::testing::TestParamInfo<ImportRefusal>& info) { return std::string(info.param.name); });

TEST(StateBackupImportAction, AsksToImportEveryVerifiedFileAndWritesNothingWhenCancelled) {
    TransferActionScene scene;
    OtherComputer other(2, testing::recentEntries("/photos/案件", 2));
    const fs::path backup = other.backupInto(scene.chosen);
    scene.actions->importStateBackup();
    ASSERT_EQ(scene.dialogs.panels.size(), 1u);
    EXPECT_EQ(scene.dialogs.panels[0], (LocationPanel{texts::kStateImportPanel, false, true, false}));
    scene.dialogs.choose(backup);
    scene.settle();

    ASSERT_EQ(scene.dialogs.alerts.size(), 1u);
    // Two records, the recent-projects list and the preferences.
    EXPECT_EQ(scene.dialogs.alerts[0], (ConfirmationAlert{"検証済みの記録 4件を取り込みますか？", texts::kStateImportText,
                                                          std::nullopt, "取り込む", "キャンセル"}));
    EXPECT_TRUE(scene.host.running) << "busy while the question stands";
    scene.dialogs.answer(false);
    scene.settle();
    // Cancelling has to lower the busy flag as well. It stays up from the check through the
    // question, so a cancel that left it raised would keep later transfers blocked.
    EXPECT_FALSE(scene.host.running);
    EXPECT_FALSE(scene.host.errorMessage);
    EXPECT_TRUE(scene.host.activities.empty());
    // The folder itself must be missing, not just empty: the check that precedes the question may
    // not prepare the destination.
    EXPECT_FALSE(fs::exists(scene.localProjects));
    // The backup carries this preference, so finding a value here would mean that something was
    // written without the confirmation.
    EXPECT_FALSE(scene.preferences.value("Selvarin.simpleInterface"));
}

TEST(StateBackupImportAction, ImportsAndShowsTheImportedRecentProjectsNewestFirst) {
    TransferActionScene scene;
    auto recent = testing::recentEntries("/photos/案件", 3);
    // Makes the first entry the newest. The entries are then expected as 0, 2, 1, which is neither
    // the order of the list nor its reverse, so only sorting by the time of opening gives this
    // result.
    recent[0].openedAt = platform::Date::fromSecondsSinceReferenceDate(7e8 + 10);
    OtherComputer other(2, recent);
    const fs::path backup = other.backupInto(scene.chosen);
    scene.actions->importStateBackup();
    scene.dialogs.choose(backup);
    scene.settle();
    scene.dialogs.answer(true);
    scene.settle();

    EXPECT_FALSE(scene.host.errorMessage);
    EXPECT_EQ(scene.host.activity, texts::kStateImported);
    expectRecordsIn(scene.localProjects, other.saved);
    ASSERT_EQ(scene.host.recents.size(), 3u);
    EXPECT_EQ(scene.host.recents[0].path, recent[0].path);
    EXPECT_EQ(scene.host.recents[1].path, recent[2].path);
    EXPECT_EQ(scene.host.recents[2].path, recent[1].path);
    EXPECT_EQ(scene.preferences.value("Selvarin.simpleInterface"), platform::PreferenceValue(true));
    EXPECT_FALSE(scene.host.running);
}

TEST(StateBackupImportAction, ShowsAnEmptyRecentListWhenTheListInPlaceCannotBeRead) {
    TransferActionScene scene;
    scene.host.recents = testing::recentEntries("/photos/古い", 2);
    // The backup made below has no recent-projects list, so the import leaves this damaged file as
    // the only source for the list shown afterwards. The import still succeeds, and the two old
    // entries on display give way to an empty list.
    writeFile(scene.folders.support / "Selvarin" / "RecentProjects.json", "{damaged");
    OtherComputer other(1, {});
    const fs::path backup = other.backupInto(scene.chosen);
    scene.actions->importStateBackup();
    scene.dialogs.choose(backup);
    scene.settle();
    scene.dialogs.answer(true);
    scene.settle();

    EXPECT_EQ(scene.host.activity, texts::kStateImported);
    EXPECT_TRUE(scene.host.recents.empty());
    // Counts the updates: the shown list is replaced once, not cleared first and then set again.
    EXPECT_EQ(scene.host.recentsSet, 1);
}

TEST(StateBackupImportAction, OfSevenConflictingRecordsReportsSevenAndListsTheFirstFiveWithoutAsking) {
    TransferActionScene scene;
    OtherComputer other(7, {});
    const fs::path backup = other.backupInto(scene.chosen);
    std::vector<std::string> paths;
    for (const auto& saved : other.saved) {
        // The message names conflicts by their path within the backup, hence the "Projects/"
        // prefix and not the location on this computer.
        paths.push_back("Projects/" + saved.id() + ".recovery.json");
        // The same file name with other contents is what makes a conflict.
        writeFile(scene.localProjects / (saved.id() + ".recovery.json"), "{\"other\":true}");
    }
    // The ids do not come in any known order, while the message lists its paths sorted. Without
    // the sort, the first five here would not be the five expected.
    std::sort(paths.begin(), paths.end());
    scene.actions->importStateBackup();
    scene.dialogs.choose(backup);
    scene.settle();

    EXPECT_TRUE(scene.dialogs.alerts.empty());
    // The whole text is compared, so paths[5] and paths[6] must be left out although the count
    // still says 7.
    EXPECT_EQ(scene.host.errorMessage, "競合 7件。現在の記録は上書きしません。\n" + paths[0] + "\n" + paths[1] + "\n" +
                                           paths[2] + "\n" + paths[3] + "\n" + paths[4]);
    for (const auto& saved : other.saved) {
        EXPECT_EQ(readFile(scene.localProjects / (saved.id() + ".recovery.json")), "{\"other\":true}");
    }
    EXPECT_FALSE(scene.host.running);
}

TEST(StateBackupImportAction, OfACatalogPackageStartsTheCatalogImport) {
    TransferActionScene scene;
    // The package is made with the catalog export itself, so this covers the import action telling
    // the two kinds of backup folder apart by what was chosen, with no separate menu action.
    const fs::path package = CatalogTransfer(platform::realFileSystem()).exportCatalog(scene.catalog.root, scene.chosen);
    scene.actions->importStateBackup();
    scene.dialogs.choose(package);
    scene.settle();

    ASSERT_EQ(scene.dialogs.alerts.size(), 1u);
    // The leading number comes from the catalog that the scene sets up, so it has to change along
    // with that fixture.
    EXPECT_EQ(scene.dialogs.alerts[0].message, "2" + std::string(texts::kCatalogRestoreQuestionSuffix));
    EXPECT_EQ(scene.host.activities, std::vector<std::string>{texts::kCatalogVerifying});
    // The test ends with the question unanswered. That is why the flag is still up and the
    // verifying text is the only status so far.
    EXPECT_TRUE(scene.host.running);
}

TEST(StateBackupImportAction, IsRefusedWhenAProjectWasOpenedWhileTheQuestionStood) {
    TransferActionScene scene;
    OtherComputer other(1, {});
    const fs::path backup = other.backupInto(scene.chosen);
    scene.actions->importStateBackup();
    scene.dialogs.choose(backup);
    scene.settle();
    // The condition was met when the action began and stops being met while the alert is open. The
    // action therefore has to check it again after the answer; the check before the panel is not
    // enough to protect an open project.
    scene.host.projectOpen = true;
    scene.dialogs.answer(true);
    scene.settle();

    EXPECT_EQ(scene.host.errorMessage, texts::kStateImportRefused);
    EXPECT_FALSE(fs::exists(scene.localProjects));
    // The late refusal is an ending like any other and has to lower the flag that was raised for
    // the check.
    EXPECT_FALSE(scene.host.running);
}

TEST(StateBackupImportAction, OfAFolderThatIsNoBackupSaysSoAndEndsWithTheReadersError) {
    TransferActionScene scene;
    scene.actions->importStateBackup();
    scene.dialogs.choose(scene.chosen);
    scene.settle();
    ASSERT_TRUE(scene.host.errorMessage);
    EXPECT_TRUE(scene.host.errorMessage->starts_with(std::string(texts::kNoStateBackupInFolder) + "\n"))
        << *scene.host.errorMessage;
    // The search starts behind the fixed first text, so a mention of the manifest there could not
    // satisfy it. Only the reader's own error after it counts.
    EXPECT_NE(scene.host.errorMessage->find("manifest.json", std::string(texts::kNoStateBackupInFolder).size()),
              std::string::npos)
        << "the read's own error follows";
    EXPECT_TRUE(scene.dialogs.alerts.empty());
    EXPECT_FALSE(scene.host.running);
}

// A chosen backup that does not pass its check is told for what it is, in
// Japanese, with the word that nothing was changed; nothing is written.
struct BadBackup {
    const char* name;
    std::function<void(const fs::path& backup)> spoil;
    // Just the part that differs from case to case; the test adds the line saying that nothing was
    // changed.
    std::string says;
};

void PrintTo(const BadBackup& c, std::ostream* out) { *out << c.name; }

class StateBackupImportActionBadBackup : public ::testing::TestWithParam<BadBackup> {};

TEST_P(StateBackupImportActionBadBackup, SaysWhatIsWrongAndThatNothingChanged) {
    TransferActionScene scene;
    OtherComputer other(2, {});
    const fs::path backup = other.backupInto(scene.chosen);
    // The backup is complete and valid up to here, so the single edit made by the case is the only
    // reason for the refusal.
    GetParam().spoil(backup);
    scene.actions->importStateBackup();
    scene.dialogs.choose(backup);
    scene.settle();
    ASSERT_TRUE(scene.host.errorMessage);
    EXPECT_EQ(*scene.host.errorMessage, GetParam().says + "\n" + BackupRefusals::kNothingChanged);
    for (const char* parserWords : {"exception", "parse_error", "JSON:"})
        EXPECT_EQ(scene.host.errorMessage->find(parserWords), std::string::npos) << "the parser's own words are shown";
    EXPECT_TRUE(scene.dialogs.alerts.empty());
    EXPECT_FALSE(fs::exists(scene.localProjects));
    EXPECT_FALSE(scene.host.running);
}

// The cases separate a manifest that cannot be parsed, reported as damaged, from one that is valid
// JSON but not a state backup's manifest, reported as foreign. Another version and a changed file
// each have a text of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateBackupImportActionBadBackup,
    ::testing::Values(
        BadBackup{"garbageManifest", [](const fs::path& b) { writeFile(b / "manifest.json", "\x01\x02 not json"); },
                  BackupRefusals::kDamagedStateBackup},
        BadBackup{"cutShortManifest",
                  [](const fs::path& b) {
                      // Half of a JSON object lacks its closing brace, so the parser fails even
                      // though the beginning looks right.
                      const std::string bytes = readFile(b / "manifest.json");
                      writeFile(b / "manifest.json", bytes.substr(0, bytes.size() / 2));
                  },
                  BackupRefusals::kDamagedStateBackup},
        BadBackup{"anotherProgramsManifest",
                  [](const fs::path& b) { writeFile(b / "manifest.json", "{\"name\":\"photos\",\"version\":\"3.1\"}"); },
                  BackupRefusals::kForeignStateBackup},
        BadBackup{"aListForAManifest", [](const fs::path& b) { writeFile(b / "manifest.json", "[1,2,3]"); },
                  BackupRefusals::kForeignStateBackup},
        BadBackup{"anotherVersion",
                  [](const fs::path& b) {
                      std::string bytes = readFile(b / "manifest.json");
                      // Relies on the manifest being written without a space after the colon and
                      // with a version that starts with 1. If that changes, the ASSERT reports it;
                      // without it, replace() would throw std::out_of_range for npos.
                      const auto at = bytes.find("\"schemaVersion\":1");
                      ASSERT_NE(at, std::string::npos);
                      bytes.replace(at, 16, "\"schemaVersion\":2");
                      writeFile(b / "manifest.json", bytes);
                  },
                  BackupRefusals::kOtherVersionStateBackup},
        BadBackup{"oneChangedByte",
                  [](const fs::path& b) {
                      const fs::path file = b / "preferences.json";
                      std::string bytes = readFile(file);
                      // Picks a letter that is sure to differ: an 'x' becomes 'y', and anything
                      // else becomes 'x'. The length stays the same and the manifest is untouched,
                      // so the difference shows in the digest and not in the file size.
                      bytes[1] = bytes[1] == 'x' ? 'y' : 'x';
                      writeFile(file, bytes);
                  },
                  std::string(BackupRefusals::kChangedStateBackup) + "\n" + StateMigration::kDigestMismatchMessage}),
    [](const ::testing::TestParamInfo<BadBackup>& info) { return std::string(info.param.name); });

// ---- legacy records import ----------------------------------------------------

// An older version's Projects folder holding record files.
struct LegacyFolder {
    fs::path root;
    std::vector<testing::SavedProject> saved;

    // `at` becomes the folder to choose in the panel, while `photos` only holds the projects that
    // the records belong to. Tests pass both ".../Ostrelle/Projects" and a plain "old", so the
    // import may not insist on a folder name.
    LegacyFolder(const fs::path& at, const fs::path& photos, std::size_t count) : root(at) {
        for (std::size_t i = 0; i < count; ++i) {
            saved.push_back(testing::savedProject(photos / ("旧案件" + std::to_string(i))));
            writeFile(root / (saved.back().id() + ".recovery.json"), saved.back().snapshotBytes());
        }
    }
};

class LegacyImportActionRefusal : public ::testing::TestWithParam<ImportRefusal> {};

TEST_P(LegacyImportActionRefusal, ShowsItsTextAndOpensNoPanel) {
    TransferActionScene scene;
    scene.host.projectOpen = GetParam().projectOpen;
    // ImportRefusal has no field for this state, so the case name switches it on. In the "opening"
    // case no project is open yet and the gate is open, which leaves this flag as the only reason
    // to refuse.
    scene.host.openingProject = std::string(GetParam().name) == "opening";
    scene.host.gateOpen = GetParam().gateOpen;
    scene.actions->importLegacyProjects();
    EXPECT_EQ(scene.host.errorMessage, texts::kLegacyImportRefused);
    EXPECT_TRUE(scene.dialogs.panels.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyImportActionRefusal,
                         ::testing::Values(ImportRefusal{"projectOpen", true, true}, ImportRefusal{"opening", false, true},
                                           ImportRefusal{"recordsMayNotMove", false, false}),
                         [](const ::testing::TestParamInfo<ImportRefusal>& info) { return std::string(info.param.name); });

TEST(LegacyImportAction, ImportsTheRecordsWithoutThePreferencesThroughABackupInTheDataRoot) {
    TransferActionScene scene;
    LegacyFolder legacy(scene.folders.temp / "old" / "Ostrelle" / "Projects", scene.photos, 2);
    // Gives this computer a preference that an ordinary backup would include. Without it, the
    // missing preferences.json checked below would prove nothing.
    scene.preferences.setValue("Selvarin.simpleInterface", true);
    scene.actions->importLegacyProjects();
    ASSERT_EQ(scene.dialogs.panels.size(), 1u);
    EXPECT_EQ(scene.dialogs.panels[0], (LocationPanel{texts::kLegacyImportPanel, false, true, false}));
    scene.dialogs.choose(legacy.root);
    scene.settle();

    ASSERT_EQ(scene.dialogs.alerts.size(), 1u);
    EXPECT_EQ(scene.dialogs.alerts[0], (ConfirmationAlert{"旧記録 2件を取り込みますか？", texts::kLegacyImportText,
                                                          std::nullopt, "取り込む", "キャンセル"}));
    scene.dialogs.answer(true);
    scene.settle();

    EXPECT_FALSE(scene.host.errorMessage);
    EXPECT_EQ(scene.host.activity, texts::kLegacyImported);
    expectRecordsIn(scene.localProjects, legacy.saved);
    // The records do not go straight into place: they are first put into a backup under
    // LegacyImport and imported from there. That backup stays after the import.
    const auto backups = testing::entriesStartingWith(scene.folders.support / "Selvarin" / "LegacyImport",
                                             StateMigration::kBackupPrefix);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_FALSE(fs::exists(backups[0] / "preferences.json"));
    EXPECT_FALSE(fs::exists(backups[0] / "RecentProjects.json"));
    EXPECT_FALSE(fs::exists(scene.folders.support / "Selvarin" / "ImportedPreferences"));
    // The older folder is only read.
    EXPECT_EQ(testing::namesIn(legacy.root).size(), 2u);
    EXPECT_FALSE(scene.host.running);
}

TEST(LegacyImportAction, ASecondImportAfterAPreferenceChangedIsNotRefused) {
    TransferActionScene scene;
    LegacyFolder legacy(scene.folders.temp / "old", scene.photos, 1);
    // Each round has another preference value, so a backup that included preferences would differ
    // from the one before it. The records are the same both times and already in place in the
    // second round, which must not count as a conflict.
    for (bool value : {true, false}) {
        scene.preferences.setValue("Selvarin.simpleInterface", value);
        scene.actions->importLegacyProjects();
        scene.dialogs.choose(legacy.root);
        scene.settle();
        // Stops before answer() when no question came up, and prints the error text, which tells
        // why the round was refused.
        ASSERT_TRUE(scene.dialogs.alertOpen()) << scene.host.errorMessage.value_or("");
        scene.dialogs.answer(true);
        scene.settle();
        EXPECT_FALSE(scene.host.errorMessage);
        EXPECT_EQ(scene.host.activity, texts::kLegacyImported);
    }
    EXPECT_EQ(testing::entriesStartingWith(scene.folders.support / "Selvarin" / "LegacyImport", StateMigration::kBackupPrefix).size(),
              2u);
}

TEST(LegacyImportAction, OfARecordThatDiffersFromTheOneInPlaceIsRefusedWithoutAsking) {
    TransferActionScene scene;
    LegacyFolder legacy(scene.folders.temp / "old", scene.photos, 1);
    // Uses the id of the legacy record with other contents. The one in place has to win, and since
    // there is nothing left to decide, no question is asked.
    writeFile(scene.localProjects / (legacy.saved[0].id() + ".recovery.json"), "{\"newer\":true}");
    scene.actions->importLegacyProjects();
    scene.dialogs.choose(legacy.root);
    scene.settle();
    EXPECT_EQ(scene.host.errorMessage, texts::kLegacyImportConflict);
    EXPECT_TRUE(scene.dialogs.alerts.empty());
    EXPECT_EQ(readFile(scene.localProjects / (legacy.saved[0].id() + ".recovery.json")), "{\"newer\":true}");
}

TEST(LegacyImportAction, CancelledKeepsItsBackupFolderAndImportsNothing) {
    TransferActionScene scene;
    LegacyFolder legacy(scene.folders.temp / "old", scene.photos, 1);
    scene.actions->importLegacyProjects();
    scene.dialogs.choose(legacy.root);
    scene.settle();
    scene.dialogs.answer(false);
    scene.settle();
    EXPECT_FALSE(scene.host.errorMessage);
    EXPECT_TRUE(scene.host.activities.empty());
    EXPECT_FALSE(fs::exists(scene.localProjects));
    // The backup is written before the question is asked, which is why one exists although the
    // answer was no. Cancelling only keeps the records from being imported.
    EXPECT_EQ(testing::entriesStartingWith(scene.folders.support / "Selvarin" / "LegacyImport", StateMigration::kBackupPrefix).size(),
              1u);
    EXPECT_FALSE(scene.host.running);
}

TEST(LegacyImportAction, IsRefusedBeforeAnythingIsWrittenWhileTheExternalFolderIsInUse) {
    TransferActionScene scene(DataMode::selected);
    LegacyFolder legacy(scene.folders.temp / "old", scene.photos, 1);
    // Both data folders are recorded before the action and compared afterwards, because a stray
    // backup could end up in either. The panel still opens in this mode; the refusal comes after
    // the choice.
    const auto external = testing::filesBelow(scene.folders.external);
    const auto internal = testing::filesBelow(scene.folders.support);
    scene.actions->importLegacyProjects();
    scene.dialogs.choose(legacy.root);
    scene.settle();

    EXPECT_EQ(scene.host.errorMessage, StateMigration::kExternalImportMessage);
    EXPECT_TRUE(scene.dialogs.alerts.empty());
    EXPECT_EQ(testing::filesBelow(scene.folders.external), external);
    EXPECT_EQ(testing::filesBelow(scene.folders.support), internal);
    EXPECT_FALSE(fs::exists(scene.folders.external / "Data" / "Selvarin" / "LegacyImport"));
    EXPECT_FALSE(fs::exists(scene.folders.support / "Selvarin" / "LegacyImport"));
}

// ---- legacy recent projects -------------------------------------------------

TEST(LegacyRecentsMerge, KeepsTheCurrentListAndAppendsNewPathsInFileOrder) {
    const auto a = testing::recentEntry("/a", 1, false);
    const auto b = testing::recentEntry("/b", 2, false);
    const auto c = testing::recentEntry("/c", 3, false);
    // Same path as `b` but 9 instead of 2. The expected result holds `b` itself, so the entry
    // already in the list is kept and not updated from the file.
    auto bAgain = testing::recentEntry("/b", 9, false);
    // A second entry for "/c". Imported entries are checked against the current list only, so with
    // just `a` in place both of them are added.
    const auto cTwice = testing::recentEntry("/c", 4, false);
    struct Case {
        const char* name;
        std::vector<RecentProjectEntry> current, imported, merged;
    };
    const Case cases[] = {
        {"nothingImported", {a, b}, {}, {a, b}},
        {"nothingCurrent", {}, {b, a}, {b, a}},
        {"knownPathSkippedEvenIfNewer", {a, b}, {bAgain, c}, {a, b, c}},
        {"importedNotComparedWithEachOther", {a}, {c, cTwice}, {a, c, cTwice}},
    };
    // This `c` hides the entry `c` from above, so inside the loop the name stands for the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StateTransferActions::mergedRecents(c.current, c.imported), c.merged);
    }
}

struct RecentsCase {
    const char* name;
    std::size_t current;  // entries shown now, "/now/0" …
    std::function<std::vector<RecentProjectEntry>()> file;
    std::optional<std::string> error;  // none: asks with `asked` and merges
    // The count shown in the question. In the case with nine current entries it is 12, not the 3
    // new ones, so it must not be read as the number of additions.
    std::size_t asked;
    std::size_t merged;
};

void PrintTo(const RecentsCase& c, std::ostream* out) { *out << c.name; }

// Builds a file whose first `known` entries have paths already shown, followed by `fresh` new
// ones. The known ones get a time of their own, so they can only be recognised by path. Compared
// as whole entries, withKnown(9, 3) would add all 12 to the nine shown and exceed the limit.
std::vector<RecentProjectEntry> withKnown(std::size_t known, std::size_t fresh) {
    auto entries = testing::recentEntries("/now/", known);
    for (auto& entry : entries) entry.openedAt = platform::Date::fromSecondsSinceReferenceDate(1);
    auto added = testing::recentEntries("/new/", fresh);
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

class LegacyRecentsAction : public ::testing::TestWithParam<RecentsCase> {};

TEST_P(LegacyRecentsAction, ChecksTheFileMergesAndAsks) {
    const RecentsCase& c = GetParam();
    TransferActionScene scene;
    scene.host.recents = testing::recentEntries("/now/", c.current);
    const fs::path file = scene.folders.temp / "old" / "RecentProjects.json";
    const auto entries = c.file();
    writeFile(file, StateMigration::encodeRecentList(entries));
    scene.actions->importLegacyRecents();
    ASSERT_EQ(scene.dialogs.panels.size(), 1u);
    EXPECT_EQ(scene.dialogs.panels[0], (LocationPanel{texts::kLegacyRecentsPanel, true, false, false}));
    scene.dialogs.choose(file);
    scene.settle();

    // The list in use on this computer. Nothing has created it before the action runs, so its mere
    // existence shows that the action wrote.
    const fs::path live = scene.folders.support / "Selvarin" / "RecentProjects.json";
    if (c.error) {
        EXPECT_EQ(scene.host.errorMessage, *c.error);
        EXPECT_TRUE(scene.dialogs.alerts.empty());
        EXPECT_FALSE(fs::exists(live));
        EXPECT_EQ(scene.host.recents.size(), c.current);
        EXPECT_FALSE(scene.host.running);
        return;
    }
    ASSERT_EQ(scene.dialogs.alerts.size(), 1u);
    EXPECT_EQ(scene.dialogs.alerts[0], (ConfirmationAlert{"最近の案件 " + std::to_string(c.asked) + "件を取り込みますか？",
                                                          "", std::nullopt, "取り込む", "キャンセル"}));
    scene.dialogs.answer(true);
    scene.settle();
    EXPECT_FALSE(scene.host.errorMessage);
    // Unlike the other three actions, a successful import here ends without a status text; the
    // changed list is the only sign.
    EXPECT_TRUE(scene.host.activities.empty());
    ASSERT_EQ(scene.host.recents.size(), c.merged);
    for (const auto& entry : scene.host.recents) EXPECT_FALSE(entry.grantID) << entry.path;
    // What is on disk has to be the encoding of exactly what is shown, so a difference in order or
    // a grant left in only one of the two would be noticed.
    EXPECT_EQ(readFile(live), RecentProjectRegistry::encode(scene.host.recents));
    EXPECT_FALSE(scene.host.running);
}

// The limit is twelve entries. A file with thirteen already fails its own check, even with nothing
// shown. withKnown(9, 3) adds three paths in both cases that use it: with ten shown that makes 13
// and is refused, with nine it makes exactly 12 and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyRecentsAction,
    ::testing::Values(
        RecentsCase{"thirteenEntriesFailTheRecordCheck", 0, [] { return testing::recentEntries("/new/", 13); },
                    AccessFailure::invalidPath().message(), 0, 0},
        RecentsCase{"aRelativePathIsRefused", 0,
                    [] {
                        auto entries = testing::recentEntries("/new/", 2);
                        // One bad path among two is enough to refuse the whole file; the valid
                        // entry is not imported on its own.
                        entries[1].path = "relative/案件";
                        return entries;
                    },
                    AccessFailure::invalidPath().message(), 0, 0},
        RecentsCase{"threeNewWithTenCurrentWouldExceedTwelve", 10, [] { return withKnown(9, 3); },
                    std::string(texts::kLegacyRecentsOverflow), 0, 0},
        RecentsCase{"threeNewWithNineCurrentMergeToTwelve", 9, [] { return withKnown(9, 3); }, std::nullopt, 12, 12},
        RecentsCase{"aGrantIsAcceptedAndDropped", 0,
                    [] {
                        auto entries = testing::recentEntries("/new/", 2);
                        // Only the first entry has a grant. The file is still accepted, and the
                        // test body then checks that no entry in the merged list has one.
                        entries[0].grantID = platform::Uuid::random();
                        return entries;
                    },
                    std::nullopt, 2, 2}),
    [](const ::testing::TestParamInfo<RecentsCase>& info) { return std::string(info.param.name); });

TEST(LegacyRecentsActionFlow, CancelledWritesNothingAndARunningTransferRefusesIt) {
    TransferActionScene scene;
    const fs::path file = scene.folders.temp / "old.json";
    writeFile(file, StateMigration::encodeRecentList(testing::recentEntries("/new/", 2)));
    scene.actions->importLegacyRecents();
    scene.dialogs.choose(file);
    scene.settle();
    scene.dialogs.answer(false);
    scene.settle();
    EXPECT_FALSE(fs::exists(scene.folders.support / "Selvarin" / "RecentProjects.json"));
    EXPECT_TRUE(scene.host.recents.empty());
    EXPECT_FALSE(scene.host.errorMessage);

    // Set by hand to stand for another transfer under way. The single panel counted below is the
    // one from the cancelled import above, so this second call is refused before it opens another.
    scene.host.running = true;
    scene.actions->importLegacyRecents();
    EXPECT_EQ(scene.host.errorMessage, texts::kLegacyRecentsBusy);
    EXPECT_EQ(scene.dialogs.panels.size(), 1u);
}

TEST(LegacyRecentsActionFlow, MergesWithTheListAsItIsWhenConfirmed) {
    TransferActionScene scene;
    const fs::path file = scene.folders.temp / "old.json";
    writeFile(file, StateMigration::encodeRecentList(testing::recentEntries("/new/", 3)));
    // At the time of the question 8 + 3 = 11 entries fit, so the import gets as far as asking.
    scene.host.recents = testing::recentEntries("/now/", 8);
    scene.actions->importLegacyRecents();
    scene.dialogs.choose(file);
    scene.settle();
    // A project opened meanwhile stays at the front; the merge would now exceed twelve.
    auto grown = testing::recentEntries("/opened/", 2);
    // Now there are ten entries, and 10 + 3 = 13 is over the limit. Only a merge worked out anew
    // after the answer notices this; one kept from before the question would overwrite the list
    // and lose the two projects just opened.
    grown.insert(grown.end(), scene.host.recents.begin(), scene.host.recents.end());
    scene.host.recents = grown;
    scene.dialogs.answer(true);
    scene.settle();
    EXPECT_EQ(scene.host.errorMessage, texts::kLegacyRecentsOverflow);
    // A refusal at this late point has to leave both the shown list and the disk as they were,
    // with no part of the merge applied.
    EXPECT_EQ(scene.host.recents, grown);
    EXPECT_FALSE(fs::exists(scene.folders.support / "Selvarin" / "RecentProjects.json"));
}

}  // namespace
}  // namespace selvarin
