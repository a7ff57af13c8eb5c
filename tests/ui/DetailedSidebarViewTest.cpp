// The detailed sidebar's group list as a real widget, offscreen, over a store
// with 400 groups: every group has its list item, but only the rows in view
// are drawn, and scrolling draws the rows it brings into view.
#include "ui/DetailedSidebar.h"

#include "store/StoreTestRig.h"
#include "support/QtTestApplication.h"
#include "workspace/DetailedSidebarModel.h"
#include "workspace/ShellSeams.h"
#include "workspace/ShellSession.h"
#include "workspace/StoreShellSeams.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace selvarin::ui {
namespace {

class SidebarGroupList : public testing::QtTest {
protected:
    static constexpr int kGroups = 400;

    void SetUp() override {
        QtTest::SetUp();
        // 1600 photos for 400 groups, which makes four photos per group; the counts text checked
        // in the test relies on that four.
        rig.open(rig.makeProject("長い一覧", kGroups * 4));
        rig.loop.runUntilIdle();
        sidebar = std::make_unique<DetailedSidebar>(model, rig.store.navigation(), rig.store.images(), rig.loop, [] {});
        // The fixed height bounds how many rows can be in view: 40 rows would fit into 900 pixels
        // only if each were at most 22.5 pixels high.
        sidebar->resize(300, 900);
        sidebar->show();
        pump();
    }
    void TearDown() override {
        // The sidebar refers to the model, the store and the loop, so it goes first, while they
        // and the Qt test environment still exist.
        sidebar.reset();
        QtTest::TearDown();
    }
    // Runs Qt's events, then the store's loop, then Qt's again, so that widget changes caused by
    // work in the store's loop are also processed.
    void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        rig.loop.runUntilIdle();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // An item without a widget set on it yields null from itemWidget, so this counts the rows
    // actually built, wherever they stand in the list.
    int drawnRows() {
        int drawn = 0;
        for (int index = 0; index < list()->count(); ++index)
            if (list()->itemWidget(list()->item(index))) ++drawn;
        return drawn;
    }
    QListWidget* list() { return sidebar->groupList(); }

    // Declaration order matters from here down: each member is built from references to earlier
    // ones, and destruction runs in reverse.
    testing::StoreRig rig;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.fileOperations(), nullptr, rig.loop};
    ShellOutputSeam output;
    StoreRecentProjects recents{rig.store.opening()};
    StoreSessionChoice sessions{rig.store.navigation(), rig.store.inspection()};
    DetailedSidebarModel model{rig.store.core(), rig.store.opening(), rig.store.navigation(), rig.store.decisions(),
                               rig.store.groups(), session, output, recents, sessions};
    std::unique_ptr<DetailedSidebar> sidebar;
};

TEST_F(SidebarGroupList, DrawsOnlyTheRowsInViewAndTheRowsAScrollBringsIn) {
    ASSERT_NE(list(), nullptr);
    ASSERT_EQ(list()->count(), kGroups);
    const int shownFirst = drawnRows();
    EXPECT_GT(shownFirst, 0);
    EXPECT_LT(shownFirst, 40) << "a screenful of rows, not all of them";
    // The first row is drawn with its group's counts.
    QWidget* first = list()->itemWidget(list()->item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>("sidebar.row.counts")->text(), QStringLiteral("採用 0 · 不採用 0 · 残り 4"));

    // Jumps straight to the end, so the rows between are never scrolled through one by one.
    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
    pump();
    QWidget* last = list()->itemWidget(list()->item(kGroups - 1));
    ASSERT_NE(last, nullptr) << "the scroll drew the rows it brought into view";
    // Comparing with the last group's title shows that the row belongs to its item, not merely
    // that some widget is there.
    EXPECT_EQ(last->findChild<QLabel*>("sidebar.row.title")->text(),
              QString::fromStdString(rig.store.core().project()->groups.back().title));
    // Leaves room for the first screenful, the last one and ten spare rows: with 25 rows at first
    // the limit is 60, far below 400.
    EXPECT_LT(drawnRows(), 2 * shownFirst + 10);
}

}  // namespace
}  // namespace selvarin::ui
