// The detailed sidebar's group list as a real widget, offscreen, over a store
// with 400 groups: every group has its list item, but only the rows in view
// are drawn, scrolling draws the rows it brings into view, and rows far out
// of view let their drawing go.
#include "ui/comparison/DetailedSidebar.h"

#include "store/StoreTestRig.h"
#include "support/IdleKeepCopyControls.h"
#include "support/QtTestApplication.h"
#include "workspace/comparison/DetailedSidebarModel.h"
#include "workspace/shell/ShellSession.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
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
        rig.open(rig.makeProject("長い一覧", kGroups * 4));
        rig.loop.runUntilIdle();
        sidebar = std::make_unique<DetailedSidebar>(model, rig.store.navigation(), rig.store.images(), rig.loop, [] {});
        sidebar->resize(300, 900);
        sidebar->show();
        pump();
    }
    void TearDown() override {
        sidebar.reset();
        QtTest::TearDown();
    }
    void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        rig.loop.runUntilIdle();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    int drawnRows() {
        int drawn = 0;
        for (int index = 0; index < list()->count(); ++index)
            if (list()->itemWidget(list()->item(index))) ++drawn;
        return drawn;
    }
    QListWidget* list() { return sidebar->groupList(); }

    testing::StoreRig rig;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(), nullptr, rig.loop};
    testing::IdleKeepCopyControls output;
    DetailedSidebarModel model{rig.store.core(), rig.store.opening(), rig.store.navigation(), rig.store.decisions(),
                               rig.store.groups(), session, output, rig.store.inspection()};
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

    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
    pump();
    QWidget* last = list()->itemWidget(list()->item(kGroups - 1));
    ASSERT_NE(last, nullptr) << "the scroll drew the rows it brought into view";
    EXPECT_EQ(last->findChild<QLabel*>("sidebar.row.title")->text(),
              QString::fromStdString(rig.store.core().project()->groups.back().title));
    EXPECT_LT(drawnRows(), 2 * shownFirst + 10);
}

TEST_F(SidebarGroupList, RowsScrolledFarAwayLetTheirDrawingGoAndAreDrawnAgainOnTheWayBack) {
    const QPointer<QWidget> firstDrawn = list()->itemWidget(list()->item(0));
    ASSERT_TRUE(firstDrawn);
    // A screen at a time to the bottom, as a photographer passing every group.
    QScrollBar* bar = list()->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        pump();
    }
    EXPECT_NE(list()->itemWidget(list()->item(kGroups - 1)), nullptr);
    EXPECT_EQ(list()->itemWidget(list()->item(0)), nullptr) << "the first row, far above, is still drawn";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the running event loop does
    EXPECT_FALSE(firstDrawn) << "the first row's widgets are still alive";
    EXPECT_LT(drawnRows(), kGroups / 2) << "every row passed is kept drawn";

    bar->setValue(0);
    pump();
    QWidget* first = list()->itemWidget(list()->item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>("sidebar.row.counts")->text(), QStringLiteral("採用 0 · 不採用 0 · 残り 4"));
}

TEST_F(SidebarGroupList, ADecisionRedrawsItsRowAndTheCountsOnlyKeepingTheListAndTheOtherRows) {
    const QPointer<QListWidget> shownList = list();
    const QPointer<QWidget> otherRow = list()->itemWidget(list()->item(1));
    const QPointer<QWidget> decidedRow = list()->itemWidget(list()->item(0));
    ASSERT_TRUE(shownList && otherRow && decidedRow);
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    sidebar->refresh();
    pump();
    EXPECT_EQ(list(), shownList.data()) << "the list was made again";
    EXPECT_TRUE(otherRow) << "an unchanged row was drawn again";
    QWidget* row = list()->itemWidget(list()->item(0));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row, decidedRow.data()) << "the decided row keeps its old counts";
    EXPECT_EQ(row->findChild<QLabel*>("sidebar.row.counts")->text(), QStringLiteral("採用 1 · 不採用 0 · 残り 3"));
    const SidebarContent content = model.content();
    const SidebarProjectBlock& expected = *content.project;
    EXPECT_EQ(sidebar->findChild<QLabel*>("sidebar.counts")->text(), QString::fromStdString(expected.countsLine));
    EXPECT_EQ(sidebar->findChild<QLabel*>("sidebar.ratio")->text(), QString::fromStdString(expected.ratio));
    EXPECT_EQ(sidebar->findChild<QProgressBar*>("sidebar.progress")->value(), expected.done);
}

}  // namespace
}  // namespace selvarin::ui
