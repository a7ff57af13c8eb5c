// The window's own menu ends the application as closing the window does:
// through the quit check.
#include "ui/AppWindowRig.h"

#include "ui/shell/MainMenus.h"
#include "ui/shell/MainWindow.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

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

// The desktop's quit key reaches the menu's item, in either interface: the
// window holds no second shortcut on the same key, which Qt would take as
// ambiguous and then run neither.
TEST(QuitMenuWindow, CtrlQAsksTheApplicationToQuitFromEitherInterface) {
    AppWindowRig rig;
    rig.closeSheets();
    for (const bool simple : {true, false}) {
        rig.app.session().setSimpleInterface(simple);
        rig.pump();
        rig.window().activateWindow();
        QApplication::setActiveWindow(&rig.window());
        rig.pump();
        QSignalSpy asked(&rig.window(), &ui::MainWindow::quitRequested);
        QSignalSpy ran(rig.window().menus().action("file.quit"), &QAction::triggered);
        QTest::keyClick(&rig.window(), Qt::Key_Q, Qt::ControlModifier);
        rig.pump();
        EXPECT_EQ(asked.count(), 1) << (simple ? "simple" : "detailed");
        EXPECT_EQ(ran.count(), 1) << "the menu's item did not run";
        for (QShortcut* other : rig.window().findChildren<QShortcut*>()) {
            auto* owner = qobject_cast<QWidget*>(other->parent());
            if (!owner || owner->window() != &rig.window()) continue;  // a sheet's own key
            EXPECT_NE(other->key(), QKeySequence(QKeySequence::Quit)) << "a second quit key in the window";
        }
    }
}

}  // namespace
}  // namespace selvarin::testing
