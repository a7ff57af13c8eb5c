// The records menu of the real window, offscreen: a state backup exported
// through the menu item and its panel, then imported into a fresh home
// through the panel and the confirmation alert, whose texts and buttons the
// test reads and photographs; a folder that is no backup ends in the
// window's error alert, photographed too; the progress window is gone once
// the work has ended.
#include "ui/AppWindowRig.h"
#include "ui/PanelMessageChecks.h"

#include "storage/backup/BackupFixtures.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/StateBackup.h"
#include "storage/backup/TransferTexts.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/locations/AppServices.h"
#include "ui/shell/MainMenus.h"
#include "ui/sheets/RecordTransferDialogs.h"
#include "workspace/sheets/RecordTransferSheetModel.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

namespace fs = std::filesystem;
namespace texts = TransferTexts;

// Answers the transfer panel up now with the folder `item`.
void choose(AppWindowRig& rig, const fs::path& item) {
    // Callers may trigger an action and come straight here, because this pump lets the panel open
    // before it is looked up. A failed ASSERT below ends only this function, and the calling test
    // runs on to its own next wait.
    rig.pump();
    QFileDialog* panel = rig.app.transferDialogs().shownPanel();
    ASSERT_NE(panel, nullptr) << "no panel is up";
    // A folder is chosen by going into it, as a person would.
    ASSERT_TRUE(fs::is_directory(item));
    panel->setDirectory(QString::fromStdString(item.string()));
    rig.pump();
    // QFileDialog declares accept() protected, while QDialog has it public. The call through the
    // base class is virtual, so it still runs the file dialog's own accept with the folder set
    // above.
    static_cast<QDialog*>(panel)->accept();
    rig.pump();
}

// The activity line is how both tests recognise the outcome of a transfer, so they poll it inside
// settle instead of reading it once.
std::string activity(AppWindowRig& rig) { return rig.store().core().save().activity; }

// The shared check tests isVisible() and the laid-out geometry, so the panel must already be up
// and pumped when it is passed in. It leaves the session in light mode.
void expectWholeMessage(AppWindowRig& rig, QFileDialog& panel, const char* message, const std::string& name) {
    expectWholePanelMessage(rig, panel, message, name);
}

TEST(RecordTransferWindow, AStateBackupLeavesThroughTheMenuAndComesBackThroughTheConfirmation) {
    TempFolder chosen;
    SavedProject saved = savedProject(chosen.path() / "photos" / "案件A");
    fs::path backup;
    {
        // The first application lives only in this block and is gone before the second starts. The
        // backup folder, whose path is kept outside, is what carries the record from one to the
        // other.
        AppWindowRig first;
        first.waitForLaunch();
        first.closeSheets();
        const fs::path projects = AppStorageLocations::projects(first.app.services().storage());
        // The record is put straight into the storage folder, with no project opened. The same
        // file name is read back from the second home at the end of the import.
        writeFile(projects / (saved.id() + ".recovery.json"), saved.snapshotBytes());

        QAction* exportItem = first.window().menus().action("migration.export");
        ASSERT_NE(exportItem, nullptr);
        EXPECT_TRUE(exportItem->isEnabled());
        exportItem->trigger();
        // Unlike the calls that go directly to choose(), the next line reads shownPanel() itself,
        // so the events have to be run here first.
        first.pump();
        ASSERT_NE(first.app.transferDialogs().shownPanel(), nullptr);
        expectWholeMessage(first, *first.app.transferDialogs().shownPanel(), texts::kExportPanel, "export-panel");
        choose(first, chosen.path());
        // rfind with position 0 can match only at the very start, which makes this a prefix test:
        // the activity may go on after the fixed words.
        ASSERT_TRUE(first.settle([&] { return activity(first).rfind(texts::kExported, 0) == 0; }))
            << activity(first) << " / " << first.store().core().save().errorMessage.value_or("");
        // The photo folder's path lies under the same parent, so the entries are filtered by the
        // backup prefix before they are counted.
        const auto backups = entriesStartingWith(chosen.path(), StateMigration::kBackupPrefix);
        ASSERT_EQ(backups.size(), 1u) << activity(first);
        backup = backups[0];
        EXPECT_FALSE(first.store().core().isFileOperationRunning());
        auto* progress = first.window().findChild<QWidget*>("transferProgress");
        // The progress window is looked up as a child of the main window and must exist, so the
        // visibility check below means it was hidden, not that it was never made.
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(progress->isVisible()) << "the progress window stays up after the work";
        EXPECT_TRUE(exportItem->isEnabled());
    }

    AppWindowRig fresh;
    fresh.waitForLaunch();
    fresh.closeSheets();
    QAction* importItem = fresh.window().menus().action("migration.import");
    ASSERT_NE(importItem, nullptr);
    EXPECT_TRUE(importItem->isEnabled());
    importItem->trigger();
    choose(fresh, backup);
    ASSERT_TRUE(fresh.settle([&] { return fresh.app.transferDialogs().shownAlert() != nullptr; }))
        << fresh.store().core().save().errorMessage.value_or("");
    QDialog* alert = fresh.app.transferDialogs().shownAlert();
    // The alert has to be the active modal widget, which keeps input from the main window until
    // the question is answered.
    EXPECT_EQ(QApplication::activeModalWidget(), alert);
    EXPECT_FALSE(importItem->isEnabled()) << "the records menu waits while the question stands";
    auto* message = alert->findChild<QLabel*>("message");
    auto* informative = alert->findChild<QLabel*>("informative");
    auto* confirm = alert->findChild<QPushButton*>("confirm");
    auto* cancel = alert->findChild<QPushButton*>("cancel");
    // All four pointers are checked together because the lines below dereference each of them.
    ASSERT_TRUE(message && informative && confirm && cancel);
    EXPECT_EQ(message->text().toStdString(), texts::stateImportQuestion(2));  // the record and the preferences
    EXPECT_EQ(informative->text().toStdString(), texts::kStateImportText);
    EXPECT_EQ(confirm->text().toStdString(), texts::kImportButton);
    EXPECT_EQ(cancel->text().toStdString(), texts::kCancelButton);
    EXPECT_TRUE(confirm->isDefault());
    EXPECT_GT(confirm->x(), cancel->x()) << "the continuing button stands rightmost";
    // The details list appears in the catalogue restore's alert; this question has to do without
    // one.
    EXPECT_EQ(alert->findChild<QPlainTextEdit*>("details"), nullptr);
    fresh.save(alert->grab().toImage(), "record-transfer-import-confirmation");

    confirm->click();
    ASSERT_TRUE(fresh.settle([&] { return activity(fresh) == texts::kStateImported; }))
        << activity(fresh) << " / " << fresh.store().core().save().errorMessage.value_or("");
    const fs::path projects = AppStorageLocations::projects(fresh.app.services().storage());
    EXPECT_EQ(readFile(projects / (saved.id() + ".recovery.json")), saved.snapshotBytes());
    fresh.screenshot("record-transfer-imported");

    // A folder that holds no backup: the window's error alert says why.
    const fs::path empty = chosen.path() / "空のフォルダ";
    // The folder must exist before choose() runs, since that asserts a directory.
    fs::create_directories(empty);
    importItem->trigger();
    choose(fresh, empty);
    // The refusal is found by object name among the window's children, not through shownAlert(),
    // which holds the transfer's own questions.
    ASSERT_TRUE(fresh.settle([&] { return fresh.window().findChild<QMessageBox*>("alert.error") != nullptr; }));
    auto* error = fresh.window().findChild<QMessageBox*>("alert.error");
    EXPECT_EQ(error->text().toStdString(), fresh.store().core().save().errorMessage.value_or(""));
    // With no stored error, value_or gives an empty string and the comparison above would pass
    // against an empty box, so the text must also be non-empty.
    EXPECT_FALSE(error->text().isEmpty());
    fresh.save(error->grab().toImage(), "record-transfer-import-refused");
    EXPECT_FALSE(fresh.store().core().isFileOperationRunning());
    error->accept();
    fresh.pump();
}

TEST(RecordTransferWindow, ACatalogPackageIsRestoredThroughItsListAlertAndTheClosingQuestion) {
    TempFolder scratch;
    CatalogFolder catalog{scratch.path() / "external", scratch.path() / "photos"};
    catalog.addProject("結婚式");
    catalog.addProject("運動会");
    // The package is made by calling the exporter directly, without a window, so this test covers
    // only the restore.
    const fs::path package = CatalogTransfer(platform::realFileSystem()).exportCatalog(catalog.root, scratch.path());
    const fs::path parent = scratch.path() / "復元先";
    fs::create_directories(parent);

    AppWindowRig rig;
    rig.waitForLaunch();
    rig.closeSheets();
    // The import starts at the store with a known path, so no menu item or panel for picking the
    // package is involved; the only panel answered later asks for the destination.
    rig.store().transfer().importExternalCatalogBackup(package);
    ASSERT_TRUE(rig.settle([&] { return rig.app.transferDialogs().shownAlert() != nullptr; }))
        << rig.store().core().save().errorMessage.value_or("");
    QDialog* list = rig.app.transferDialogs().shownAlert();
    // The 2 stands for the two projects added to the catalogue above.
    EXPECT_EQ(list->findChild<QLabel*>("message")->text().toStdString(), texts::catalogRestoreQuestion(2));
    auto* details = list->findChild<QPlainTextEdit*>("details");
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isReadOnly());
    EXPECT_EQ(details->size(), QSize(TransferAlertContent::kScrollWidth, TransferAlertContent::kScrollHeight));
    EXPECT_TRUE(details->toPlainText().contains(QStringLiteral("結婚式")));
    EXPECT_EQ(list->findChild<QPushButton*>("confirm")->text().toStdString(), texts::kCatalogChooseButton);
    rig.save(list->grab().toImage(), "record-transfer-catalog-restore-list");
    list->findChild<QPushButton*>("confirm")->click();

    choose(rig, parent);
    // An alert that is merely present could still be the list just confirmed, so the wait is for a
    // different one. The old pointer is only compared here, never dereferenced.
    ASSERT_TRUE(rig.settle([&] {
        QDialog* shown = rig.app.transferDialogs().shownAlert();
        return shown && shown != list;
    })) << rig.store().core().save().errorMessage.value_or("");
    QDialog* question = rig.app.transferDialogs().shownAlert();
    // The restored folder is already on disk while the question stands, and its path goes into
    // both the question's text and the final activity.
    const auto restored = entriesStartingWith(parent, "Selvarin_Restored_");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(question->findChild<QLabel*>("message")->text().toStdString(), texts::kCatalogAdoptQuestion);
    EXPECT_EQ(question->findChild<QLabel*>("informative")->text().toStdString(), texts::catalogAdoptText(restored[0]));
    EXPECT_EQ(question->findChild<QPushButton*>("cancel")->text().toStdString(), texts::kCatalogLaterButton);
    rig.save(question->grab().toImage(), "record-transfer-catalog-restored");
    // Cancel carries the "later" label here: it ends the transfer with an activity naming the
    // restored folder, not with an error.
    question->findChild<QPushButton*>("cancel")->click();
    ASSERT_TRUE(rig.settle([&] { return activity(rig) == texts::catalogRestoredLater(restored[0]); })) << activity(rig);
    EXPECT_FALSE(rig.store().core().isFileOperationRunning());
}

}  // namespace
}  // namespace selvarin::testing
