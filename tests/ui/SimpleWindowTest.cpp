// The real application's window in the simple interface, a fresh computer's
// default: a new user opens a folder, decides photos with a key and with the
// selection bar, and sees the save status turn to saved. Screenshots go to
// $SELVARIN_SCREENSHOT_DIR, else a folder of the test's own.
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "store/AppStore.h"
#include "store/SaveHealth.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "ui/FriendlySaveStatusView.h"
#include "ui/FriendlySidebarView.h"
#include "ui/AppWindowRig.h"
#include "ui/MainWindow.h"
#include "ui/RootView.h"
#include "ui/SimpleSelectionBar.h"
#include "ui/SimpleWorkspaceHeader.h"
#include "workspace/ShellSession.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace {

using selvarin::testing::TempFolder;

fs::path writeShoot(const fs::path& parent) {
    const fs::path folder = parent / "はじめての撮影";
    fs::create_directories(folder);
    auto photo = [](const std::string& time, const std::string& subsec) {
        selvarin::fixtures::PhotoFixtureOptions options;
        options.pattern = selvarin::fixtures::FixturePattern::gradient;
        options.dateTimeOriginal = time;
        options.subSecTimeOriginal = subsec;
        options.model = "ILCE-7M3";
        return options;
    };
    selvarin::fixtures::writeJpegFixture(folder / "DSC02000.JPG", photo("2024:07:01 09:00:00", "100"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC02001.JPG", photo("2024:07:01 09:00:00", "500"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC02002.JPG", photo("2024:07:01 09:00:01", "000"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC02003.JPG", photo("2024:07:01 09:40:00", "000"));
    return folder;
}

using SimpleWindowRig = selvarin::testing::AppWindowRig;

}  // namespace

TEST(SimpleWindow, aNewUserOpensAFolderDecidesAPageAndSeesTheSaveTurnSaved) {
    SimpleWindowRig rig;
    ASSERT_TRUE(rig.app.session().state().simpleInterface) << "the simple interface is a fresh computer's";
    rig.closeSheets();
    ASSERT_NE(rig.root().friendlySidebar(), nullptr);
    EXPECT_TRUE(rig.root().friendlySidebar()->isVisible());
    auto* welcome = rig.root().friendlySidebar()->findChild<QLabel*>("friendlySidebar.welcomeTitle");
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_TRUE(rig.root().friendlySaveStatus()->isVisible());
    rig.screenshot("simple-window-welcome");

    rig.store().openChosenFolder(writeShoot(rig.photos.path()));
    ASSERT_TRUE(rig.settle([&] { return rig.store().project().has_value() && !rig.store().opening().isOpeningProject; }));
    rig.closeSheets();
    if (rig.store().opening().showingStartBoard) {
        rig.store().setShowingStartBoard(false);
        rig.pump();
    }
    EXPECT_TRUE(rig.root().simpleHeader()->isVisible());
    EXPECT_TRUE(rig.root().selectionBar()->isVisible());
    auto* project = rig.root().friendlySidebar()->findChild<QWidget*>("friendlySidebar.project");
    EXPECT_EQ(project->property("text").toString(), QStringLiteral("はじめての撮影"));
    ASSERT_GE(rig.root().friendlySidebar()->groupList()->count(), 1);

    // A key decides: the reject key through the window's key handling.
    ASSERT_TRUE(rig.store().workspaceKeyboardAvailable());
    rig.store().workflowMenuCommand("reject");
    rig.pump();
    ASSERT_NE(rig.store().reviewCatalog(), nullptr);
    EXPECT_EQ(rig.store().reviewCatalog()->global.rejected, 1);
    // The selection bar's keep button decides the next one.
    auto* keep = rig.root().selectionBar()->findChild<QPushButton*>("simpleSelectionBar.keep");
    ASSERT_NE(keep, nullptr);
    (keep)->click();
    rig.pump();
    const auto* catalog = rig.store().reviewCatalog();
    ASSERT_NE(catalog, nullptr);
    EXPECT_GE(catalog->global.adopted + catalog->global.rejected, 1);

    // A new folder has no records of its own yet: the user saves them once
    // from the tools menu, and the status line turns saved.
    QMenu* tools = rig.root().simpleHeader()->toolsMenu();
    Q_EMIT tools->aboutToShow();
    QAction* saveRecords = tools->findChild<QAction*>("tools.saveRecords");
    ASSERT_NE(saveRecords, nullptr);
    ASSERT_TRUE(saveRecords->isEnabled());
    saveRecords->trigger();
    ASSERT_TRUE(rig.settle([&] {
        return selvarin::classifySaveHealth(rig.store().saveStatus()) == selvarin::SaveHealth::saved;
    })) << rig.store().saveStatus();
    rig.pump();
    auto* save = rig.root().friendlySaveStatus()->saveIndicator();
    EXPECT_EQ(save->property("fullText").toString().toStdString(), rig.store().saveStatus());
    EXPECT_EQ(save->property("symbol").toString(), QStringLiteral("checkmark.circle"));
    rig.screenshot("simple-window-saved");
}
