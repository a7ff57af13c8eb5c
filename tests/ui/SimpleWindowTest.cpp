// The real application's window in the simple interface, a fresh computer's
// default: a new user opens a folder, decides photos with a key and with the
// selection bar, and sees the save status turn to saved. Screenshots go to
// $SELVARIN_SCREENSHOT_DIR, else a folder of the test's own.
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "store/AppStore.h"
#include "store/core/SaveHealth.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "support/TempFolder.h"
#include "ui/simple/FriendlySaveStatusView.h"
#include "ui/simple/FriendlySidebarView.h"
#include "ui/AppWindowRig.h"
#include "ui/simple/DecisionModePicker.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootView.h"
#include "ui/simple/SimpleSelectionBar.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "ui/comparison/WorkspaceAdjustmentPanel.h"
#include "workspace/comparison/WorkspaceAdjustmentPanelModel.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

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
    const auto photo = selvarin::testing::shootPhoto;
    selvarin::fixtures::writeJpegFixture(folder / "DSC02000.JPG", photo("2024:07:01 09:00:00", "100"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC02001.JPG", photo("2024:07:01 09:00:00", "500"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC02002.JPG", photo("2024:07:01 09:00:01", "000"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC02003.JPG", photo("2024:07:01 09:40:00", "000"));
    return folder;
}

using SimpleWindowRig = selvarin::testing::AppWindowRig;

// Opens the shoot in the rig's window and waits until it can be reviewed.
void openShoot(SimpleWindowRig& rig) { rig.openForReview(writeShoot(rig.photos.path())); }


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

    rig.store().opening().openChosenFolder(writeShoot(rig.photos.path()));
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().project().has_value()
                                && !rig.store().core().openRequest().isOpeningProject; }));
    rig.closeSheets();
    if (rig.store().opening().state().showingStartBoard) {
        rig.store().opening().setShowingStartBoard(false);
        rig.pump();
    }
    EXPECT_TRUE(rig.root().simpleHeader()->isVisible());
    EXPECT_TRUE(rig.root().selectionBar()->isVisible());
    auto* project = rig.root().friendlySidebar()->findChild<QWidget*>("friendlySidebar.project");
    EXPECT_EQ(project->property("text").toString(), QStringLiteral("はじめての撮影"));
    ASSERT_GE(rig.root().friendlySidebar()->groupList()->count(), 1);

    // A key decides: the reject key through the window's key handling.
    ASSERT_TRUE(rig.store().commands().workspaceKeyboardAvailable());
    rig.store().commands().workflowMenuCommand("reject");
    rig.pump();
    ASSERT_NE(rig.store().core().reviewCatalog(), nullptr);
    EXPECT_EQ(rig.store().core().reviewCatalog()->global.rejected, 1);
    // The selection bar's keep button decides the next one.
    auto* keep = rig.root().selectionBar()->findChild<QPushButton*>("simpleSelectionBar.keep");
    ASSERT_NE(keep, nullptr);
    (keep)->click();
    rig.pump();
    const auto* catalog = rig.store().core().reviewCatalog();
    ASSERT_NE(catalog, nullptr);
    EXPECT_GE(catalog->global.adopted + catalog->global.rejected, 1);

    // A new folder has no records of its own yet: the user saves them once
    // from the tools menu, and the status line turns saved.
    QAction* saveRecords = rig.simpleToolsItem("tools.saveRecords");
    ASSERT_NE(saveRecords, nullptr);
    ASSERT_TRUE(saveRecords->isEnabled());
    saveRecords->trigger();
    ASSERT_TRUE(rig.settle([&] {
        return selvarin::classifySaveHealth(rig.store().core().saveStatus()) == selvarin::SaveHealth::saved;
    })) << rig.store().core().saveStatus();
    rig.pump();
    auto* save = rig.root().friendlySaveStatus()->saveIndicator();
    EXPECT_EQ(save->property("fullText").toString().toStdString(), rig.store().core().saveStatus());
    EXPECT_EQ(save->property("symbol").toString(), QStringLiteral("checkmark.circle"));
    rig.screenshot("simple-window-saved");
}

TEST(SimpleWindow, theUserSwitchesTheDecisionModeAndGivesRejectAKeyOfTheirOwn) {
    SimpleWindowRig rig;
    openShoot(rig);
    // The picker of the selection bar switches choose-then-Enter on and off.
    selvarin::ui::DecisionModePicker* picker = rig.root().selectionBar()->decisionModePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(rig.settle([&] { return picker->isVisible() && picker->segments()->isEnabled(); }));
    EXPECT_EQ(picker->segments()->chosen(), 0);
    picker->segments()->segment(1)->click();
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().view().viewExplicitBatchMode; }));
    EXPECT_EQ(picker->segments()->chosen(), 1);
    EXPECT_EQ(rig.root().selectionBar()->findChild<QPushButton*>("simpleSelectionBar.next")->property("keyHint").toString(),
              QStringLiteral("↵"));
    rig.screenshot("simple-window-choose-then-enter");
    picker->segments()->segment(0)->click();
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().view().viewExplicitBatchMode; }));
    EXPECT_EQ(picker->segments()->chosen(), 0);

    // The settings open from the tools menu; the user gives reject the key K.
    QAction* settings = rig.simpleToolsItem("tools.settings");
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() != nullptr; }));
    QDialog* sheet = rig.root().presentedSheet();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("sheet.settings"));
    auto* field = sheet->findChild<QLineEdit*>("settings.shortcut.reject.field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("X"));
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    QApplication::sendEvent(field, &k);
    EXPECT_EQ(rig.store().commands().cullingShortcuts().reject,
              std::vector<std::string>{"x"}) << "typing alone changes nothing";
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    rig.pump();
    ASSERT_EQ(rig.root().presentedSheet(), sheet) << "Return commits the row and leaves the sheet open";
    EXPECT_EQ(rig.store().commands().cullingShortcuts().reject, std::vector<std::string>{"k"});
    EXPECT_EQ(field->text(), QStringLiteral("K"));
    EXPECT_EQ(rig.store().core().save().activity, "不採用キーを K に変更しました");
    rig.sheetScreenshot("simple-window-settings-shortcuts");
    auto* close = sheet->findChild<QPushButton*>("settings.done");
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));

    // Back in the workspace the old key does nothing and the new one rejects.
    ASSERT_TRUE(rig.settle([&] { return rig.store().commands().workspaceKeyboardAvailable(); }));
    const auto rejected =
        [&] { return rig.store().core().reviewCatalog() ? rig.store().core().reviewCatalog()->global.rejected : -1; };
    ASSERT_EQ(rejected(), 0);
    rig.press(Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(rejected(), 0) << "X belongs to no decision now";
    rig.press(Qt::Key_K, QStringLiteral("k"));
    ASSERT_TRUE(rig.settle([&] { return rejected() == 1; })) << rig.store().commands().lastWorkflowKeyboardOutcome();
    auto* reject = rig.root().selectionBar()->findChild<QPushButton*>("simpleSelectionBar.reject");
    EXPECT_EQ(reject->property("keyHint").toString(), QStringLiteral("K"));
    rig.screenshot("simple-window-new-reject-key");
}

// The header's pop-overs close as pop-overs do: Escape closes one and goes no
// further (the choices staged on the page stay), a press elsewhere closes it,
// its own button still opens and closes it. The photo display panel opens
// beside the loupe it adjusts, not over it.
TEST(SimpleWindow, theHeadersPopoversCloseWithEscapeOrAPressElsewhereAndLeaveTheLoupeInSight) {
    SimpleWindowRig rig;
    rig.closeSheets();
    openShoot(rig);
    rig.app.session().setSimpleInterface(true);
    rig.pump();
    QApplication::setActiveWindow(&rig.window());
    rig.pump();
    selvarin::ui::SimpleWorkspaceHeader* header = rig.root().simpleHeader();
    ASSERT_NE(header, nullptr);
    auto* display = header->findChild<QPushButton*>("simpleHeader.display");
    auto* guide = header->findChild<QPushButton*>("workspace.reviewGuide");
    ASSERT_NE(display, nullptr);
    ASSERT_NE(guide, nullptr);
    QWidget* panel = rig.window().findChild<QWidget*>("simpleHeader.displayPanel");
    QWidget* guidePanel = rig.window().findChild<QWidget*>("simpleHeader.reviewGuide");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(guidePanel, nullptr);
    QWidget* loupe = rig.window().findChild<QWidget*>("workspace.loupeArea");
    ASSERT_NE(loupe, nullptr);
    ASSERT_TRUE(loupe->isVisible());

    rig.store().staged().changeExplicitDecisionMode(true, false);
    rig.store().staged().stageAllExplicit(selvarin::ReviewState::keep);
    rig.pump();
    ASSERT_TRUE(rig.store().core().hasExplicitDecisions());

    // Beside a loupe docked at the right of a large window, shorter above one
    // docked under the photos of a smaller one: never over it.
    for (const QSize size : {QSize(1500, 940), QSize(1280, 800)}) {
        rig.window().resize(size);
        rig.pump();
        display->click();
        rig.pump();
        ASSERT_TRUE(panel->isVisible());
        const QRect panelRect(panel->mapTo(&rig.window(), QPoint(0, 0)), panel->size());
        const QRect loupeRect(loupe->mapTo(&rig.window(), QPoint(0, 0)), loupe->size());
        EXPECT_FALSE(panelRect.intersects(loupeRect)) << "the panel covers the loupe it adjusts at " << size.width();
        EXPECT_EQ(header->displayPanel()->width(), 580);
        EXPECT_GE(header->displayPanel()->height(), selvarin::WorkspaceAdjustmentPanelModel::kLeastHeight);
        for (const auto appearance : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
            rig.app.session().setAppearanceMode(appearance);
            rig.pump();
            rig.screenshot("simple-display-panel-beside-loupe-" + std::to_string(size.width()) +
                           (appearance == selvarin::SelvarinAppearance::light ? "-light" : "-dark"));
        }
        rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
        rig.pump();
        ASSERT_TRUE(panel->isVisible());
        display->click();
        rig.pump();
        ASSERT_FALSE(panel->isVisible());
    }
    display->click();
    rig.pump();
    ASSERT_TRUE(panel->isVisible());

    QTest::keyClick(&rig.window(), Qt::Key_Escape);
    rig.pump();
    EXPECT_FALSE(panel->isVisible()) << "Escape leaves the panel up";
    EXPECT_TRUE(rig.store().core().hasExplicitDecisions()) << "Escape went on to the page behind the panel";

    // Its own button opens and closes it.
    display->click();
    rig.pump();
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(display, Qt::LeftButton);
    rig.pump();
    EXPECT_FALSE(panel->isVisible());

    // A press elsewhere in the window closes it, and the guide's too.
    display->click();
    rig.pump();
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(loupe, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    rig.pump();
    EXPECT_FALSE(panel->isVisible()) << "a press elsewhere leaves the panel up";

    guide->click();
    rig.pump();
    ASSERT_TRUE(guidePanel->isVisible());
    rig.screenshot("simple-review-guide-open");
    QTest::keyClick(&rig.window(), Qt::Key_Escape);
    rig.pump();
    EXPECT_FALSE(guidePanel->isVisible()) << "Escape leaves the guide up";
    EXPECT_TRUE(rig.store().core().hasExplicitDecisions());
    guide->click();
    rig.pump();
    ASSERT_TRUE(guidePanel->isVisible());
    QTest::mouseClick(loupe, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    rig.pump();
    EXPECT_FALSE(guidePanel->isVisible()) << "a press elsewhere leaves the guide up";

    // With nothing up, Escape is the page's: it drops the staged choices.
    QTest::keyClick(&rig.window(), Qt::Key_Escape);
    rig.pump();
    EXPECT_FALSE(rig.store().core().hasExplicitDecisions());
}
