// The window's own menu ends the application as closing the window does:
// through the quit check.
#include "ui/AppWindowRig.h"

#include "ui/shell/MainMenus.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

TEST(QuitMenuWindow, TheFileMenusQuitAsksTheApplicationToQuit) {
    AppWindowRig rig;
    rig.closeSheets();
    QAction* quit = rig.window().menus().action("file.quit");
    ASSERT_NE(quit, nullptr) << "there is no Quit menu item";
    EXPECT_EQ(quit->text(), QStringLiteral("Selvarinを終了"));
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(quit->isEnabled());
    QSignalSpy asked(&rig.window(), &ui::MainWindow::quitRequested);
    quit->trigger();
    rig.pump();
    EXPECT_EQ(asked.count(), 1);
}

}  // namespace
}  // namespace selvarin::testing
