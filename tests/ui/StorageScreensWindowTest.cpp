// The screens of the data folder switch, offscreen over the real store, in
// the light and the dark palette: the settings' group "データとキャッシュの
// 保存先" before and after a switch, the question a folder with other
// records raises (its "keep both" reaching the store), and the sheet of an
// offer to bring older records in (its accept starting the import).
// Screenshots of each.
#include "store/storage/SwitchStoreRig.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/storage/ExternalStorageSettingsView.h"
#include "ui/storage/StorageConflictSheet.h"
#include "ui/storage/StorageMigrationSheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

// Runs each screen test twice, the bool parameter choosing the dark palette when true. SetUp
// installs the theme and then builds a fresh store. A test puts one widget on that store, drives
// it through its buttons and calls pump() to let the work and the repaints finish before it checks
// texts or takes a picture. The store's dialogs are recorded rather than shown, so a test answers
// them itself through s->dialogs.
class StorageScreensWindow : public testing::QtTest, public ::testing::WithParamInterface<bool> {
protected:
    // Optional so that its life is set by hand: built in SetUp once the theme is in place, and
    // destroyed in TearDown before the base class's own.
    std::optional<testing::SwitchStore> s;
    // Made by the first screenshot that needs it and held as a member, so the pictures outlast the
    // call that wrote them.
    std::optional<testing::TempFolder> scratch;

    void SetUp() override {
        QtTest::SetUp();
        ui::ThemeColors colors;
        colors.dark = GetParam();
        // The theme, palette and style sheet are set before any test body creates a widget, so the
        // widgets are built under the palette being tested.
        ui::setCurrentTheme(colors);
        application().setPalette(colors.palette());
        application().setStyleSheet(colors.styleSheet());
        s.emplace();
    }
    void TearDown() override {
        s.reset();
        // The current theme outlives the fixture, so the default one is put back for whatever test
        // runs next.
        ui::setCurrentTheme(ui::ThemeColors{});
        QtTest::TearDown();
    }
    void pump() {
        // Store work can change widgets, and handling their events can start more store work;
        // repeating the pair lets such a chain run through.
        for (int i = 0; i < 3; ++i) {
            s->settle();
            QApplication::processEvents();
        }
    }
    std::string suffix() const { return GetParam() ? "-dark" : "-light"; }
    // Pumps first so the picture shows the settled state. A failed save ends only this helper,
    // since ASSERT returns from the function it stands in; the test is marked failed but goes on.
    void screenshot(QWidget& widget, const std::string& name) {
        pump();
        fs::path folder;
        // A variable that is set but empty counts as unset.
        if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
            folder = dir;
            fs::create_directories(folder);
        } else {
            if (!scratch) scratch.emplace();
            folder = scratch->path();
        }
        // The suffix keeps the two runs apart in a shared folder: "storage-conflict" becomes
        // storage-conflict-light.png and storage-conflict-dark.png.
        const fs::path path = folder / (name + suffix() + ".png");
        ASSERT_TRUE(widget.grab().toImage().save(QString::fromStdString(path.string()), "PNG"));
        std::cout << "screenshot: " << path << "\n";
    }
};

TEST_P(StorageScreensWindow, TheSettingsGroupShowsWhereRecordsLiveAndSwitchesFromItsButton) {
    QWidget window;
    window.setObjectName("main");
    auto* column = new QVBoxLayout(&window);
    auto* view =
        new ui::ExternalStorageSettingsView(s->core(), s->core(), s->rig.store.recovery(), s->slice(), &window);
    column->addWidget(view);
    column->addStretch(1);
    window.resize(620, 360);
    window.show();
    pump();

    auto* path = view->findChild<QLabel*>("settings.externalStorage.path");
    auto* status = view->findChild<QLabel*>("settings.externalStorage.status");
    auto* recovery = view->findChild<QPushButton*>("settings.externalStorage.recovery");
    auto* choose = view->findChild<QPushButton*>("settings.externalStorage.choose");
    auto* message = view->findChild<QLabel*>("settings.externalStorage.message");
    // findChild gives null for a name it does not find, so this must come before the first use of
    // the pointers.
    ASSERT_TRUE(path && status && recovery && choose && message);
    EXPECT_EQ(view->title(), QString::fromUtf8("データとキャッシュの保存先"));
    EXPECT_EQ(path->text().toStdString(), ExternalStorage::kLocalText);
    EXPECT_EQ(status->text().toStdString(), StorageSwitching::kLocalStatus);
    EXPECT_FALSE(recovery->isEnabled()) << "no external data folder is configured";
    EXPECT_TRUE(choose->isEnabled());
    EXPECT_FALSE(message->isVisibleTo(view));
    screenshot(window, "storage-settings-local");

    const fs::path chosen = s->emptyFolder("chosen");
    choose->click();
    ASSERT_EQ(s->dialogs.panels.size(), 1u);
    s->dialogs.choose(chosen);
    // pump() would carry the switch to its end here, and the disabled buttons checked below would
    // never be seen.
    s->rig.loop.runUntilIdle();  // the change is told, the switch has not run
    QApplication::processEvents();
    EXPECT_FALSE(choose->isEnabled()) << "disabled while the switch runs";
    EXPECT_FALSE(recovery->isEnabled());
    pump();
    EXPECT_EQ(path->text().toStdString(), chosen.string());
    EXPECT_EQ(status->text().toStdString(), StorageSwitching::kActiveStatus);
    EXPECT_TRUE(recovery->isEnabled());
    EXPECT_TRUE(message->isVisibleTo(view));
    EXPECT_EQ(message->text().toStdString(), StorageSwitching::kSwitched);
    screenshot(window, "storage-settings-external");
}

TEST_P(StorageScreensWindow, TheConflictSheetShowsBothSidesAndItsFirstButtonKeepsBoth) {
    s->openProject();
    const fs::path chosen = s->emptyFolder("chosen");
    // This file makes the chosen folder non-empty, and with a project open the switch then asks
    // its question instead of going straight on.
    testing::writeFile(chosen / "notes.txt", "mine");
    s->slice().setExternalStorage(chosen, false);
    pump();
    ASSERT_EQ(s->dialogs.questions.size(), 1u);
    // Starts false, so only a true passed to the sheet's callback can satisfy the check at the
    // end.
    bool answeredBoth = false;
    auto* sheet = new ui::StorageConflictSheet(s->dialogs.questions[0], [&](bool keepBoth) {
        answeredBoth = keepBoth;
        s->dialogs.answer(keepBoth);
    });
    // The sheet has no parent and deletes itself on closing, so the pointer is not used after the
    // button's click.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    pump();
    auto* informative = sheet->findChild<QLabel*>("conflict.informative");
    ASSERT_TRUE(informative);
    EXPECT_TRUE(informative->text().startsWith(QString::fromUtf8("【今の作業】\n案件")));
    screenshot(*sheet, "storage-conflict");
    sheet->findChild<QPushButton*>("conflict.keepBoth")->click();
    pump();
    EXPECT_TRUE(answeredBoth);
    // The store's root now sits directly inside the chosen folder, next to notes.txt.
    EXPECT_EQ(s->storage->root(false, 0).parent_path(), chosen);
}

TEST_P(StorageScreensWindow, TheMigrationSheetNamesTheProjectAndItsAcceptStartsTheImport) {
    const fs::path photos = s->folders.temp / "photos";
    ProjectRecord project = testing::projectWithPhotos(photos, {"a.jpg"});
    project.originalProjectName = "2024-05 運動会";
    StorageMigrationOffer offer{platform::Uuid::random(), project, ProjectExtensionRecord::bootstrap(project),
                                ProjectV12Record::bootstrap(project), photos, nullptr};
    // A local, so the sheet and its model are gone before TearDown destroys the store they work
    // on.
    ui::StorageMigrationSheet sheet(
        std::make_unique<StorageMigrationSheetModel>(s->rig.store.opening(), s->slice(), offer));
    sheet.show();
    pump();
    auto* name = sheet.findChild<QLabel*>("migration.project");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QString::fromUtf8("2024-05 運動会"));
    EXPECT_EQ(sheet.width(), 580);
    screenshot(sheet, "storage-migration");
    sheet.findChild<QPushButton*>("migration.accept")->click();
    // Checked without pumping: the click itself must mark the operation as running and set the
    // message, and the pump below then lets it end.
    EXPECT_TRUE(s->core().isFileOperationRunning());
    EXPECT_EQ(s->storageMessage(), StorageSwitching::kMigrating);
    pump();
    EXPECT_FALSE(s->core().isFileOperationRunning());
}

// The lambda names the runs, so a test's full name ends in /light or /dark instead of an index.
INSTANTIATE_TEST_SUITE_P(LightAndDark, StorageScreensWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace selvarin
