// The real application's window, offscreen, over a fresh data folder: what it
// routes to before and after a folder is opened through the store, what its
// sidebar and status line show, and screenshots of the screens for a person
// to look at ($SELVARIN_SCREENSHOT_DIR, else a folder of the test's own).
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "storage/recovery/CatalogRecoveryOffer.h"
#include "store/AppStore.h"
#include "ui/sheets/CatalogRecoverySheet.h"
#include "ui/comparison/DetailedSidebar.h"
#include "ui/shell/MainMenus.h"
#include "ui/comparison/StatusBarView.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "support/TempFolder.h"
#include "ui/AppWindowRig.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootView.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace {

using selvarin::AppStore;
using selvarin::testing::TempFolder;

// A shoot of three exposures close together (a RAW+JPEG pair, a JPEG, a
// JPEG with a Japanese name) and one apart, with Japanese in the folder's name.
fs::path writeShoot(const fs::path& parent) {
    const fs::path folder = parent / "撮影_2024夏";
    fs::create_directories(folder);
    const auto photo = selvarin::testing::shootPhoto;
    selvarin::fixtures::writeArwFixture(folder / "DSC01000.ARW", photo("2024:06:15 10:00:00", "100"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC01000.JPG", photo("2024:06:15 10:00:00", "100"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC01001.JPG", photo("2024:06:15 10:00:00", "600"));
    selvarin::fixtures::writeJpegFixture(folder / "夕景01.JPG", photo("2024:06:15 10:00:01", "000"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC01003.JPG", photo("2024:06:15 10:30:00", "000"));
    return folder;
}

using WindowRig = selvarin::testing::AppWindowRig;

}  // namespace

TEST(MainWindowShell, StartsOnTheWelcomeScreenAndShowsTheWorkspaceOnceAFolderIsOpen) {
    WindowRig rig;
    // The detailed interface; the simple one, a fresh computer's, has a test of its own.
    rig.app.session().setSimpleInterface(false);
    rig.pump();
    EXPECT_EQ(rig.window().objectName(), "main");
    EXPECT_EQ(rig.window().windowTitle(), "Selvarin");
    EXPECT_GE(rig.root().minimumWidth(), 1100);
    EXPECT_GE(rig.root().minimumHeight(), 740);

    // A fresh computer: the getting-started guide opens once, over the welcome screen.
    ASSERT_NE(rig.root().presentedSheet(), nullptr);
    EXPECT_EQ(rig.root().presentedSheet()->objectName(), "sheet.gettingStarted");
    // The guide does not hold up quitting: its quit key asks the application.
    int quitRequests = 0;
    auto* quitKey = rig.root().presentedSheet()->findChild<QShortcut*>("quitShortcut");
    ASSERT_NE(quitKey, nullptr);
    EXPECT_EQ(quitKey->key(), QKeySequence(QKeySequence::Quit));
    const auto counting = QObject::connect(&rig.window(), &selvarin::ui::MainWindow::quitRequested,
                                           [&] { ++quitRequests; });
    Q_EMIT quitKey->activated();
    QObject::disconnect(counting);
    EXPECT_EQ(quitRequests, 1);
    rig.closeSheets();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);

    auto* mainArea = rig.root().findChild<QStackedWidget*>("root.mainArea");
    ASSERT_NE(mainArea, nullptr);
    EXPECT_EQ(mainArea->currentWidget()->objectName(), "welcome");
    auto* open = rig.root().findChild<QPushButton*>("welcome.openFolder");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("写真フォルダを開く…"));
    EXPECT_TRUE(open->isVisible());
    // The font in use holds the kana and kanji of the screen.
    EXPECT_EQ(QFontInfo(open->font()).family(), QStringLiteral("Noto Sans CJK JP"));
    const QFontMetrics metrics(open->font());
    for (const QChar character : open->text()) EXPECT_TRUE(metrics.inFont(character)) << int(character.unicode());
    rig.screenshot("welcome");

    rig.store().opening().openChosenFolder(writeShoot(rig.photos.path()));
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().project().has_value()
                                && !rig.store().core().openRequest().isOpeningProject; }));
    rig.closeSheets();
    EXPECT_EQ(mainArea->currentWidget()->objectName(), "workspaceLayout");
    EXPECT_EQ(rig.store().core().project()->originalProjectName, "撮影_2024夏");
    // An open ends on the intake board over the window; its close button leaves it.
    if (rig.store().opening().state().showingStartBoard) {
        ASSERT_TRUE(rig.settle([&] { return rig.root().overviewBoard() != nullptr; }));
        EXPECT_TRUE(rig.root().overviewBoard()->isVisible());
        rig.root().overviewBoard()->findChild<QPushButton*>("overview.close")->click();
        EXPECT_TRUE(rig.settle([&] { return rig.root().overviewBoard() == nullptr; }));
    }
    EXPECT_EQ(rig.root().overviewBoard(), nullptr);

    // The sidebar: the project, its progress and one row per compared group.
    selvarin::ui::DetailedSidebar* sidebar = rig.root().sidebar();
    ASSERT_NE(sidebar, nullptr);
    auto* title = sidebar->findChild<QLabel*>("sidebar.projectTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("撮影_2024夏"));
    auto* counts = sidebar->findChild<QLabel*>("sidebar.counts");
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->text(), QStringLiteral("全 5 ファイル ・ 採用 0 ・ 不採用 0 ・ 残り 5"));
    QListWidget* groups = sidebar->groupList();
    ASSERT_NE(groups, nullptr);
    const auto* catalog = rig.store().core().reviewCatalog();
    ASSERT_NE(catalog, nullptr);
    ASSERT_EQ(groups->count(), static_cast<int>(catalog->comparisonGroups.size()));
    ASSERT_GE(groups->count(), 1);
    const auto firstRow = groups->itemWidget(groups->item(0))->findChild<QLabel*>("sidebar.row.counts");
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(firstRow->text(), QStringLiteral("採用 0 · 不採用 0 · 残り 3"));
    EXPECT_TRUE(groups->item(0)->isSelected());  // the current group is the selection
    auto* single = sidebar->findChild<QPushButton*>("sidebar.singleSession");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->text(), QStringLiteral("1枚の写真選別セッション（%1）").arg(catalog->singleGroups.size()));

    // The status line: the save state and the shots, a RAW+JPEG pair counting once.
    selvarin::ui::StatusBarView* status = rig.root().statusBar();
    ASSERT_NE(status, nullptr);
    auto* shots = status->findChild<QLabel*>("statusBar.counts");
    ASSERT_NE(shots, nullptr);
    EXPECT_EQ(shots->text(), QStringLiteral("採用 0 / 全 4 ショット"));
    auto* save = status->findChild<QLabel*>("storage.status");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text().toStdString(), rig.store().core().saveStatus());
    // A folder opened for the first time restored nothing: its records were
    // written on this computer and wait for the folder's first save.
    EXPECT_TRUE(save->text().startsWith(QStringLiteral("ローカル保存済み／案件フォルダへの保存待ち"))) << save->text().toStdString();
    rig.screenshot("sidebar-with-project");
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::dark);
    rig.pump();
    rig.screenshot("sidebar-with-project-dark");
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    rig.pump();

    // The menus follow the store: the face review needs the open project.
    QAction* faces = rig.window().menus().action("view.faceReview");
    ASSERT_NE(faces, nullptr);
    EXPECT_TRUE(faces->isEnabled());

    // A menu token reaches the store's router, and Space's step through the
    // zoom cycle reaches the application's cycle: the magnification moves on.
    ASSERT_TRUE(rig.store().commands().workspaceKeyboardAvailable());
    const double before = rig.store().core().displaySettings().magnification;
    rig.store().commands().workflowMenuCommand("space");
    rig.pump();
    EXPECT_NE(rig.store().core().displaySettings().magnification, before);
}

TEST(MainMenuShell, aMenuItemIsDisabledOnTheWelcomeScreen) {
    WindowRig rig;
    rig.closeSheets();
    QAction* faces = rig.window().menus().action("view.faceReview");
    ASSERT_NE(faces, nullptr);
    EXPECT_FALSE(faces->isEnabled());
    QAction* pick = rig.window().menus().action("decision.pick");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->text(), QStringLiteral("採用（P / Z）"));
    EXPECT_EQ(rig.window().menus().action("edit.redo")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
}

// The recovery offer's sheet stays the same sheet through other store changes
// and closes when the offer is dropped.
TEST(MainWindowShell, TheRecoverySheetShowsItsOfferAndStaysUpWhileTheStoreChanges) {
    WindowRig rig;
    rig.closeSheets();
    selvarin::CatalogRecoveryOffer offer;
    offer.id = selvarin::platform::Uuid::random();
    offer.photo = rig.photos.path() / "撮影_2024夏";
    offer.proposal.source = rig.home.path() / "Data" / "snapshot-previous.json";
    offer.proposal.note = "リビジョン 12 のスナップショットに戻します（2024年6月15日の記録）。";
    rig.store().recovery().setCatalogRecoveryOffer(offer);
    rig.pump();
    QDialog* sheet = rig.root().presentedSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(qobject_cast<selvarin::ui::CatalogRecoverySheet*>(sheet), nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>("recovery.note")->text(), QString::fromStdString(offer.proposal.note));
    EXPECT_EQ(sheet->findChild<QLabel*>("recovery.photo")->text(),
              QString::fromStdString("写真：" + offer.photo.string()));
    EXPECT_EQ(sheet->width(), 680);
    rig.sheetScreenshot("recovery-sheet");

    // No cancel: Escape leaves the sheet and its offer up.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &escape);
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(rig.store().recovery().state().catalogRecoveryOffer);
    // The recovery command is on the sheet, disabled without an external data folder.
    auto* choose = sheet->findChild<QPushButton*>("recovery.choose");
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->text(), QStringLiteral("保存記録の復旧を確認…"));
    EXPECT_FALSE(choose->isEnabled());

    rig.store().core().setActivity("別の操作");
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::dark);
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), sheet);

    sheet->findChild<QPushButton*>("recovery.dismiss")->click();
    rig.pump();
    EXPECT_FALSE(rig.store().recovery().state().catalogRecoveryOffer);
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
}

TEST(MainWindowShell, BothBrightnessModesRecolourTheWindow) {
    WindowRig rig;
    rig.closeSheets();
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    rig.pump();
    EXPECT_FALSE(rig.window().drawsDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              selvarin::ui::colorOf(selvarin::themeHex(selvarin::SelvarinTheme::apricot,
                                                       selvarin::SelvarinColorRole::background, false)));
    rig.screenshot("welcome-light");

    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::dark);
    rig.pump();
    EXPECT_TRUE(rig.window().drawsDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              selvarin::ui::colorOf(selvarin::themeHex(selvarin::SelvarinTheme::apricot,
                                                       selvarin::SelvarinColorRole::background, true)));
    EXPECT_EQ(rig.app.session().appearanceCoordinator().lastMode, selvarin::SelvarinAppearance::dark);
    rig.screenshot("welcome-dark");
}

// A key with two modifiers is written one way wherever the window names it,
// the desktop's "Ctrl+Shift+": in the menus (which write their own keys), in
// the texts and the tool tips of both interfaces.
TEST(MainWindowShell, EveryKeyWithTwoModifiersIsWrittenCtrlShiftAsTheDesktopWritesIt) {
    WindowRig rig;
    rig.closeSheets();
    rig.openForReview(writeShoot(rig.photos.path()));
    QAction* mode = rig.window().menus().action("decision.mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Shift+B"));
    EXPECT_FALSE(mode->text().contains(QLatin1Char('\t'))) << "the menu writes a key of its own";
    for (const bool simple : {false, true}) {
        rig.app.session().setSimpleInterface(simple);
        rig.pump();
        std::vector<QString> texts;
        for (QAction* action : rig.window().findChildren<QAction*>()) {
            texts.push_back(action->text());
            texts.push_back(action->toolTip());
        }
        for (QWidget* widget : rig.window().findChildren<QWidget*>()) {
            texts.push_back(widget->toolTip());
            if (auto* label = qobject_cast<QLabel*>(widget)) texts.push_back(label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts.push_back(button->text());
        }
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains(QStringLiteral("Shift+Ctrl"))) << text.toStdString();
    }
    rig.app.session().setSimpleInterface(false);
    rig.pump();
    QMenu* decisions = rig.window().findChild<QMenu*>("menu.decision");
    ASSERT_NE(decisions, nullptr);
    for (const auto appearance : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        decisions->popup(rig.window().mapToGlobal(QPoint(120, 24)));
        ASSERT_TRUE(rig.settle([&] { return decisions->isVisible(); }));
        rig.save(decisions->grab().toImage(), appearance == selvarin::SelvarinAppearance::light
                                                  ? "menu-decisions-keys-light"
                                                  : "menu-decisions-keys-dark");
        decisions->hide();
        rig.pump();
    }
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
}
