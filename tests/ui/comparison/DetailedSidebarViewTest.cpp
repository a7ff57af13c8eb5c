// The detailed sidebar's group list as a real widget, offscreen, over a store
// with 400 groups: every group has its list item, but only the rows in view
// are drawn, scrolling draws the rows it brings into view, and rows far out
// of view let their drawing go.
#include "ui/comparison/DetailedSidebar.h"

#include "store/StoreTestRig.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/navigation/ReviewNavigation.h"
#include "support/ProjectEdits.h"
#include "support/Screenshot.h"
#include "support/IdleKeepCopyControls.h"
#include "support/QtTestApplication.h"
#include "workspace/comparison/DetailedSidebarModel.h"
#include "workspace/shell/ShellSession.h"

#include <QLabel>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace selvarin::ui {
namespace {

// Each test gets a store of its own and one shown sidebar over it. The tests act on the store or
// the scroll bar, call pump, and then read the list's item widgets.
class SidebarGroupList : public testing::QtTest {
protected:
    static constexpr int kGroups = 400;

    void SetUp() override {
        QtTest::SetUp();
        // The second argument counts files, not groups: 400 * 4 = 1600 files, which the tests then
        // find as 400 rows of four files each.
        rig.open(rig.makeProject("長い一覧", kGroups * 4));
        rig.loop.runUntilIdle();
        sidebar = std::make_unique<DetailedSidebar>(model, rig.store.navigation(), rig.store.images(), rig.loop, [] {});
        // A fixed size decides how many rows are in view. The fresh sidebars made in the last test
        // take the same 300 by 900, so that both draw much the same rows.
        sidebar->resize(300, 900);
        sidebar->show();
        pump();
    }
    void TearDown() override {
        // The sidebar goes while the application, the store and the model it was built on still
        // stand.
        sidebar.reset();
        QtTest::TearDown();
    }
    // Qt's events and the rig's loop feed each other: a scroll or refresh may queue work on the
    // loop, and that work may post new Qt events. Hence Qt first, then the loop until idle, then
    // Qt again.
    void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        rig.loop.runUntilIdle();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // An item without an item widget counts as not drawn, so this number can be far below
    // list()->count(), which stays at one item per group.
    int drawnRows() {
        int drawn = 0;
        for (int index = 0; index < list()->count(); ++index)
            if (list()->itemWidget(list()->item(index))) ++drawn;
        return drawn;
    }
    QListWidget* list() { return sidebar->groupList(); }

    // The order of these members matters: session is built from rig, and model from rig, session
    // and output. Destruction runs the other way, so what is used outlives its user.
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
    // The bound is a tenth of the 400 groups, loose enough for differing row heights yet failing
    // if the list draws everything at once.
    EXPECT_LT(shownFirst, 40) << "a screenful of rows, not all of them";
    // The first row is drawn with its group's counts.
    QWidget* first = list()->itemWidget(list()->item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>("sidebar.row.counts")->text(), QStringLiteral("採用 0 · 不採用 0 · 残り 4"));

    // Jumps straight to the end, so the rows between are never scrolled through at leisure; the
    // next test does that.
    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
    pump();
    QWidget* last = list()->itemWidget(list()->item(kGroups - 1));
    ASSERT_NE(last, nullptr) << "the scroll drew the rows it brought into view";
    EXPECT_EQ(last->findChild<QLabel*>("sidebar.row.title")->text(),
              QString::fromStdString(rig.store.core().project()->groups.back().title));
    // Rows of the first screen may still be drawn beside those of the last. With 20 rows at first
    // the limit is 50, far from 400.
    EXPECT_LT(drawnRows(), 2 * shownFirst + 10);
}

TEST_F(SidebarGroupList, RowsScrolledFarAwayLetTheirDrawingGoAndAreDrawnAgainOnTheWayBack) {
    // A QPointer turns null when its widget is destroyed, so the test can later tell a row merely
    // taken off the list from one really freed.
    const QPointer<QWidget> firstDrawn = list()->itemWidget(list()->item(0));
    ASSERT_TRUE(firstDrawn);
    // A screen at a time to the bottom, as a photographer passing every group.
    QScrollBar* bar = list()->verticalScrollBar();
    // setValue clamps to the maximum, which ends the loop on the last step. Pumping at each stop
    // lets that screen's rows be drawn before the next move; otherwise there would be little to
    // let go of.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        pump();
    }
    EXPECT_NE(list()->itemWidget(list()->item(kGroups - 1)), nullptr);
    EXPECT_EQ(list()->itemWidget(list()->item(0)), nullptr) << "the first row, far above, is still drawn";
    // processEvents, which pump relies on, does not deliver deleteLater's events, so they are sent
    // here by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the running event loop does
    EXPECT_FALSE(firstDrawn) << "the first row's widgets are still alive";
    EXPECT_LT(drawnRows(), kGroups / 2) << "every row passed is kept drawn";

    bar->setValue(0);
    pump();
    QWidget* first = list()->itemWidget(list()->item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>("sidebar.row.counts")->text(), QStringLiteral("採用 0 · 不採用 0 · 残り 4"));
}

TEST_F(SidebarGroupList, ADecisionChangesItsRowsCountsAndTheTotalsOnlyKeepingTheListAndTheRows) {
    // Taken before the decision, so that afterwards a list or row made anew shows up as a null or
    // different pointer.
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
    EXPECT_EQ(row, decidedRow.data()) << "the decided row was drawn again for new counts only";
    EXPECT_EQ(row->findChild<QLabel*>("sidebar.row.counts")->text(), QStringLiteral("採用 1 · 不採用 0 · 残り 3"));
    // The content is held in a named local because expected refers into it and is read by the
    // checks below.
    const SidebarContent content = model.content();
    const SidebarProjectBlock& expected = *content.project;
    EXPECT_EQ(sidebar->findChild<QLabel*>("sidebar.counts")->text(), QString::fromStdString(expected.countsLine));
    EXPECT_EQ(sidebar->findChild<QLabel*>("sidebar.ratio")->text(), QString::fromStdString(expected.ratio));
    EXPECT_EQ(sidebar->findChild<QProgressBar*>("sidebar.progress")->value(), expected.done);
}


// What a drawn row shows: its texts, the done mark's picture, the current
// mark and the item's ground.
struct DrawnRow {
    QString title, counts, total;
    // An image rather than a pixmap, since QImage compares by its pixels and QPixmap has no such
    // comparison; the defaulted operator== needs it.
    QImage state;
    bool mark = false;
    bool ground = false;
    friend bool operator==(const DrawnRow&, const DrawnRow&) = default;
    // GoogleTest finds this by its name and prints rows with it when they differ. The state
    // picture is left out, so two rows that differ only there print the same text.
    friend void PrintTo(const DrawnRow& row, std::ostream* os) {
        *os << row.title.toStdString() << " " << row.counts.toStdString() << " " << row.total.toStdString()
            << (row.mark ? " 表示中" : "") << (row.ground ? " ground" : "");
    }
};

// Gives nothing for a row that is not drawn, which the caller must tell apart from a drawn row
// with empty texts.
std::optional<DrawnRow> drawnRow(QListWidget& list, int index) {
    QWidget* widget = list.itemWidget(list.item(index));
    if (!widget) return std::nullopt;
    DrawnRow row;
    row.title = widget->findChild<QLabel*>("sidebar.row.title")->text();
    row.counts = widget->findChild<QLabel*>("sidebar.row.counts")->text();
    row.total = widget->findChild<QLabel*>("sidebar.row.total")->text();
    row.state = widget->findChild<QLabel*>("sidebar.row.state")->pixmap().toImage();
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->text() == QString::fromUtf8(DetailedSidebarModel::kCurrentMark)) row.mark = true;
    // Tells only whether the item has a background set, not which colour it is.
    row.ground = list.item(index)->data(Qt::BackgroundRole).isValid();
    return row;
}

// A sidebar kept across decisions, undos, the current group's moves, the
// filter and edits of the files shows in every row drawn in it what a sidebar
// drawn afresh shows there: the rows it changed in place and those it drew again.
TEST_F(SidebarGroupList, AKeptSidebarShowsWhatAFreshOneShowsAfterEachStep) {
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(rig.store.core().project()->projectRootPath));
    ReviewDecisions& decisions = rig.store.decisions();
    const auto ids = [this](std::initializer_list<std::size_t> files) { return testing::fileIDs(rig.store.core(), files); };
    // The assertion returns from this lambda only; a failed edit marks the test as failed, but the
    // steps after it still run.
    const auto edit = [this](const std::function<void(ProjectRecord&)>& change) {
        ASSERT_TRUE(testing::commitProjectEdit(rig.store.core(), change));
    };
    // The steps build on each other and their order counts. The two undos take back the hold on
    // file 5 and then the keep of files 4 to 7, leaving just the keep of file 0.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"a photo kept", [&] { decisions.setReview(ReviewState::keep, ids({0})); }},
        {"a whole group kept", [&] { decisions.setReview(ReviewState::keep, ids({4, 5, 6, 7})); }},
        {"a photo held", [&] { decisions.setReview(ReviewState::hold, ids({5})); }},
        {"the hold undone", [&] { decisions.undoReview(); }},
        {"the group's decision undone", [&] { decisions.undoReview(); }},
        {"the next group", [&] { rig.store.navigation().moveGroup(1); }},
        {"a file moved to another group", [&] { edit([](ProjectRecord& p) { testing::moveFileToGroup(p, 9, 2, 0); }); }},
        {"a RAW of a new shot added", [&] {
             edit([](ProjectRecord& p) { testing::addRawOfNewShot(p, 12, 3, "DSC0003.ARW"); });
         }},
        {"a file renamed so that it comes first in its group", [&] {
             edit([](ProjectRecord& p) { p.assets[15].originalName = "A0015.ARW"; });
         }},
        {"only the pending groups", [&] { rig.store.navigation().setOnlyPendingGroups(true); }},
        {"a pending group decided while filtered", [&] { decisions.setReview(ReviewState::reject, ids({16, 17, 18, 19})); }},
        {"the filter off", [&] { rig.store.navigation().setOnlyPendingGroups(false); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        rig.loop.runUntilIdle();
        sidebar->refresh();
        pump();
        // The fresh model reads the same store, session and output, so a difference between the
        // rows can come only from what the kept sidebar carried over.
        DetailedSidebarModel freshModel{rig.store.core(), rig.store.opening(), rig.store.navigation(),
                                        rig.store.decisions(), rig.store.groups(), session, output,
                                        rig.store.inspection()};
        DetailedSidebar fresh(freshModel, rig.store.navigation(), rig.store.images(), rig.loop, [] {});
        fresh.resize(300, 900);
        fresh.show();
        pump();
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(list()->count(), fresh.groupList()->count());
        int compared = 0;
        for (int i = 0; i < list()->count(); ++i) {
            const auto kept = drawnRow(*list(), i);
            const auto made = drawnRow(*fresh.groupList(), i);
            // The two sidebars may have different rows drawn, as the kept one has a history of
            // scrolling and steps; only rows drawn in both can be compared.
            if (!kept || !made) continue;
            EXPECT_EQ(*kept, *made) << "row " << i;
            ++compared;
        }
        // Keeps the step from passing with nothing compared: at least four rows must have been
        // drawn in both.
        EXPECT_GT(compared, 3);
    }
    std::optional<testing::TempFolder> scratch;
    testing::saveScreenshot(sidebar->grab().toImage(), "detailed-sidebar-after-steps", scratch);
}

}  // namespace
}  // namespace selvarin::ui
