// The window's flags and its recent projects in the real application,
// offscreen: Tab switches to the focus arrangement and back, and a project
// opened, left by quitting and found again in the recent list of the welcome
// screen reopens from there and can be forgotten; the focus view's strip
// offers the review flow guide and the overview board. Screenshots of the focus arrangement with its strip (in
// both brightness modes and with the review flow guide open) and of the
// welcome screen with its recent projects.
#include "ui/AppWindowRig.h"

#include "platform/PreferenceStore.h"
#include "storage/locations/AppServices.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "support/ShootPhotos.h"
#include "ui/comparison/DetailedSidebar.h"
#include "ui/simple/FocusWorkspaceStrip.h"
#include "ui/shell/MainMenus.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using WindowRig = selvarin::testing::AppWindowRig;
using selvarin::testing::TempFolder;

fs::path writeShoot(const fs::path& parent, const std::string& name) {
    return selvarin::testing::writeThreePhotoShoot(parent, name, "2024:06:15 10:30:00");
}

// Waits until `folder` is the open project, then leaves the guide and the start board.
bool openedAt(WindowRig& rig, const fs::path& folder) {
    const bool opened = rig.settle([&] {
        return !rig.store().core().openRequest().isOpeningProject && rig.store().core().project() &&
               rig.store().core().project()->projectRootPath == folder.string();
    });
    rig.closeSheets();
    if (rig.store().opening().state().showingStartBoard) rig.store().opening().setShowingStartBoard(false);
    rig.pump();
    return opened;
}

// Opens a new shoot `name` in the simple interface or the detailed one; false when it never opened.
bool openShoot(WindowRig& rig, const std::string& name, bool simple) {
    rig.app.session().setSimpleInterface(simple);
    rig.closeSheets();
    const fs::path folder = writeShoot(rig.photos.path(), name);
    rig.store().opening().openChosenFolder(folder);
    return openedAt(rig, folder);
}

void pressTab(WindowRig& rig) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &rig.root();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(to, &release);
    rig.pump();
}

QPushButton* recentNamed(selvarin::ui::DetailedSidebar& sidebar, const QString& name) {
    for (auto* button : sidebar.findChildren<QPushButton*>())
        if (button->text() == name && button->isVisible()) return button;
    return nullptr;
}

QToolButton* forgetButton(selvarin::ui::DetailedSidebar& sidebar) {
    for (auto* button : sidebar.findChildren<QToolButton*>())
        if (button->toolTip() == QStringLiteral("この案件を履歴から外す") && button->isVisible()) return button;
    return nullptr;
}

}  // namespace

TEST(ShellStateWindow, TabSwitchesToTheFocusArrangementAndBack) {
    WindowRig rig;
    ASSERT_TRUE(openShoot(rig, "集中_撮影", false));

    auto* arrangement = rig.root().findChild<QStackedWidget*>("root.arrangement");
    ASSERT_NE(arrangement, nullptr);
    auto* split = rig.root().findChild<QWidget*>("root.split");
    auto* focus = rig.root().findChild<QWidget*>("focusWorkspace");
    auto* mainArea = rig.root().findChild<QStackedWidget*>("root.mainArea");
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(arrangement->currentWidget(), split);

    pressTab(rig);
    EXPECT_TRUE(rig.store().commands().state().focusMode);
    EXPECT_EQ(arrangement->currentWidget(), focus);
    EXPECT_EQ(mainArea->parentWidget(), focus) << "the review area moves into the focus view";
    EXPECT_FALSE(rig.root().sidebar()->isVisible());
    // The strip over the review area: the overview and the guide.
    selvarin::ui::FocusWorkspaceStrip* strip = rig.root().focusStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->overviewButton()->text(), QStringLiteral("採否一覧  Ctrl+Shift+A"));
    EXPECT_TRUE(strip->overviewButton()->isEnabled());
    EXPECT_EQ(strip->overviewButton()->toolTip(),
              QStringLiteral("全写真の採用・不採用・未確認を一覧で見る（Ctrl+Shift+A）。判定は変えません"));
    EXPECT_EQ(strip->guideButton()->text(), QStringLiteral("AI・進め方"));
    EXPECT_TRUE(strip->guideButton()->isEnabled());
    EXPECT_GT(strip->overviewButton()->mapTo(strip, QPoint(0, 0)).x(), strip->width() / 2) << "after the flexible space";
    rig.screenshot("focus-mode");

    // Entering the focus view leaves no control holding the keyboard, so Tab comes back.
    pressTab(rig);
    EXPECT_FALSE(rig.store().commands().state().focusMode);
    EXPECT_EQ(arrangement->currentWidget(), split);
    EXPECT_TRUE(rig.root().sidebar()->isVisible());

    // A sheet holds the key: Tab does nothing while the settings are up.
    rig.app.session().setShowingSettings(true);
    rig.pump();
    ASSERT_NE(rig.root().presentedSheet(), nullptr);
    EXPECT_TRUE(rig.store().commands().state().showingSettings);
    pressTab(rig);
    EXPECT_FALSE(rig.store().commands().state().focusMode);
    rig.closeSheets();
    EXPECT_FALSE(rig.store().commands().state().showingSettings);
    pressTab(rig);
    EXPECT_TRUE(rig.store().commands().state().focusMode);
}

TEST(ShellStateWindow, AProjectLeftByQuittingReopensFromTheRecentListAndCanBeForgotten) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeShoot(photos.path(), "運動会_2024");
    {
        WindowRig first(home.path());
        first.app.session().setSimpleInterface(false);
        first.closeSheets();
        first.store().opening().openChosenFolder(shoot);
        ASSERT_TRUE(openedAt(first, shoot));
        ASSERT_EQ(first.store().opening().state().recentProjects.size(), 1u);
        // A start-up target this version cannot read: the next launch does not
        // reopen the project by itself, so it is found in the recent list.
        const std::string unreadable = R"({"version":2})";
        first.app.preferences().setValue(
            "Selvarin.lastOpenedProject.v1",
            selvarin::platform::PreferenceValue(
                selvarin::platform::PreferenceValue::Data(unreadable.begin(), unreadable.end())));
        first.app.preferences().flush();
        ASSERT_TRUE(first.app.quit());
    }

    WindowRig rig(home.path());
    rig.app.session().setSimpleInterface(false);
    rig.closeSheets();
    ASSERT_FALSE(rig.store().core().project());
    EXPECT_EQ(rig.store().opening().state().startupRestorePhase, selvarin::StartupRestorePhase::blocked);
    auto* mainArea = rig.root().findChild<QStackedWidget*>("root.mainArea");
    ASSERT_EQ(mainArea->currentWidget()->objectName(), "welcome");
    selvarin::ui::DetailedSidebar& sidebar = *rig.root().sidebar();
    auto* recents = sidebar.findChild<QToolButton*>("sidebar.recents");
    ASSERT_NE(recents, nullptr);
    EXPECT_EQ(recents->text(), QStringLiteral("最近読み込んだ案件（1）"));
    recents->click();
    rig.pump();
    QPushButton* row = recentNamed(sidebar, QStringLiteral("運動会_2024"));
    ASSERT_NE(row, nullptr) << "the recent project's row";
    EXPECT_EQ(row->toolTip(), QString::fromStdString(shoot.string()));
    rig.screenshot("welcome-recent-projects");

    row->click();
    ASSERT_TRUE(openedAt(rig, shoot));
    EXPECT_EQ(mainArea->currentWidget()->objectName(), "workspaceLayout");
    EXPECT_EQ(rig.store().opening().state().recentProjectAlert, std::nullopt);
    ASSERT_EQ(rig.store().opening().state().recentProjects.size(), 1u);

    // Forgetting it empties the list on screen and in its file.
    auto* toggle = sidebar.findChild<QToolButton*>("sidebar.recents");
    ASSERT_NE(toggle, nullptr);
    if (!toggle->isChecked()) toggle->click();
    rig.pump();
    QToolButton* forget = forgetButton(sidebar);
    ASSERT_NE(forget, nullptr);
    forget->click();
    rig.pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rig.store().opening().state().recentProjects.empty());
    EXPECT_EQ(sidebar.findChild<QToolButton*>("sidebar.recents"), nullptr);
    const auto file = selvarin::RecentProjectRegistry::defaultURL(rig.app.services().storage());
    ASSERT_TRUE(file);
    EXPECT_TRUE(selvarin::RecentProjectRegistry::load(file, selvarin::platform::realFileSystem()).empty());
}

TEST(ShellStateWindow, AnUnreachableRecentProjectAsksWhatToDo) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeShoot(photos.path(), "旅行");
    {
        WindowRig first(home.path());
        first.closeSheets();
        first.store().opening().openChosenFolder(shoot);
        ASSERT_TRUE(openedAt(first, shoot));
        ASSERT_TRUE(first.app.quit());
    }
    fs::remove_all(shoot);  // the disk was disconnected

    WindowRig rig(home.path());
    rig.closeSheets();
    ASSERT_EQ(rig.store().opening().state().recentProjects.size(), 1u);
    rig.store().opening().openRecentProject(rig.store().opening().state().recentProjects.front());
    QMessageBox* box = nullptr;
    ASSERT_TRUE(rig.settle([&] { return (box = rig.window().findChild<QMessageBox*>("alert.recentProject")) != nullptr; }));
    EXPECT_EQ(box->text(), QStringLiteral("現在この案件の場所を確認できません"));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("接続またはアクセス権を確認してください。")));
    ASSERT_NE(box->findChild<QPushButton*>("alert.recentProject.retry"), nullptr);
    box->findChild<QPushButton*>("alert.recentProject.cancel")->click();
    rig.pump();
    EXPECT_EQ(rig.store().opening().state().recentProjectAlert, std::nullopt);
    EXPECT_FALSE(rig.store().core().project());
    EXPECT_EQ(rig.store().opening().state().recentProjects.size(), 1u);
}

TEST(ShellStateWindow, TheFocusStripOpensTheGuideAndTheOverviewInBothBrightnessModes) {
    WindowRig rig;
    ASSERT_TRUE(openShoot(rig, "集中_明るさ", false));
    rig.app.session().toggleFocusMode();
    rig.pump();
    ASSERT_TRUE(rig.store().commands().state().focusMode);
    selvarin::ui::FocusWorkspaceStrip* strip = rig.root().focusStrip();
    ASSERT_TRUE(strip->isVisible());

    // The overview button opens the review board over the window; the board's close leaves it.
    strip->overviewButton()->click();
    EXPECT_TRUE(rig.settle([&] { return rig.root().overviewBoard() != nullptr; }));
    EXPECT_TRUE(rig.store().navigation().state().showingOverviewBoard);
    rig.root().overviewBoard()->model().board().close();
    EXPECT_TRUE(rig.settle([&] { return rig.root().overviewBoard() == nullptr; }));

    for (const auto mode : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(mode);
        rig.pump();
        EXPECT_EQ(rig.window().drawsDark(), mode == selvarin::SelvarinAppearance::dark);
        EXPECT_TRUE(strip->overviewButton()->isEnabled());
        rig.screenshot(mode == selvarin::SelvarinAppearance::dark ? "focus-mode-dark" : "focus-mode-light");
    }

    // The guide button opens the review flow guide over the review area, and closes it.
    strip->guideButton()->click();
    rig.pump();
    EXPECT_TRUE(rig.store().commands().state().showingReviewGuide);
    auto* popover = rig.window().findChild<QWidget*>("focusWorkspace.reviewGuidePopover");
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_NE(popover->findChild<QWidget*>("workspace.reviewGuide.content"), nullptr);
    rig.screenshot("focus-mode-guide");
    strip->guideButton()->click();
    rig.pump();
    EXPECT_FALSE(rig.store().commands().state().showingReviewGuide);
    EXPECT_FALSE(popover->isVisible());

    // Left with the guide open, the focus view takes its pop-over with it.
    strip->guideButton()->click();
    rig.pump();
    ASSERT_TRUE(popover->isVisible());
    rig.app.session().toggleFocusMode();
    rig.pump();
    EXPECT_FALSE(rig.store().commands().state().focusMode);
    EXPECT_FALSE(popover->isVisible());
}

// The simple header's overview button and the view menu's Ctrl+Shift+A, like
// the focus strip's button, open the review board over the window; its
// "比較に戻る" closes it again.
TEST(ShellStateWindow, TheSimpleHeadersOverviewButtonAndItsKeyOpenTheBoard) {
    WindowRig rig;
    ASSERT_TRUE(openShoot(rig, "一覧_撮影", true));
    rig.app.session().setShowsShortcutHints(true);
    rig.pump();
    const auto boardShown = [&](const char* after) {
        EXPECT_TRUE(rig.settle([&] { return rig.root().overviewBoard() && rig.root().overviewBoard()->isVisible(); }))
            << after;
        EXPECT_TRUE(rig.store().navigation().state().showingOverviewBoard) << after;
    };
    const auto closeBoard = [&] {
        auto* close = rig.root().overviewBoard()->findChild<QPushButton*>("overview.close");
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QStringLiteral("比較に戻る"));
        close->click();
        EXPECT_TRUE(rig.settle([&] { return !rig.root().overviewBoard(); }));
        EXPECT_FALSE(rig.store().navigation().state().showingOverviewBoard);
    };

    selvarin::ui::SimpleWorkspaceHeader* header = rig.root().simpleHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->isVisible());
    auto* button = header->findChild<QPushButton*>("workspace.reviewOverview");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("採否一覧  Ctrl+Shift+A"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(),
              QStringLiteral("全写真の採用・不採用・未確認を一覧で見る（Ctrl+Shift+A）。判定は変えません"));
    button->click();
    boardShown("the header's button");
    closeBoard();

    // The view menu's item carries the key and is enabled with the buttons.
    QAction* item = rig.window().menus().action("view.overview");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    boardShown("the menu item");
    closeBoard();

    // Typed on the window, the key opens the board too; a neighbour's key, typed the same way, is taken.
    const auto type = [&](int key) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &rig.root();
        const Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier;
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(to, &release);
        rig.pump();
    };
    type(Qt::Key_A);
    boardShown("Ctrl+Shift+A");
    closeBoard();
    const bool hints = rig.app.session().state().showsShortcutHints;
    type(Qt::Key_K);
    EXPECT_NE(rig.app.session().state().showsShortcutHints, hints) << "Ctrl+Shift+K reaches the menu";
}
