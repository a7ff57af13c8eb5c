// The inspection batch sidebar offscreen over a real inspection store of 60
// single shots (ten pages of six) in a list that shows about four rows: only
// the rows in view (and two around them) have widgets and pictures, rows
// scrolled into view get theirs; a decision redraws only the row it changed
// (the other rows keep their widgets) and leaves the list where the user
// scrolled it; a page move to a row out of view takes the list to the new
// current row, a move to a row in view leaves the list where it is and keeps
// every row's widget (the old and the new current row change in place).
#include "ui/inspection/InspectionBatchSidebarView.h"

#include "store/AppStore.h"
#include "store/inspection/InspectionRig.h"
#include "support/QtTestApplication.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/inspection/InspectionBatchSidebarModel.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace selvarin::ui {
namespace {

class InspectionBatchSidebarViewTest : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        ThemeColors colors;
        setCurrentTheme(colors);
        r = std::make_unique<testing::InspectionRig>(60);
        ASSERT_TRUE(r->inspection().startInspection(true, std::nullopt));
        model = std::make_unique<InspectionBatchSidebarModel>(r->core(), r->store().navigation(), r->inspection(),
                                                              r->store().commands());
        view = std::make_unique<InspectionBatchSidebarView>(*model, r->store().images().imageCache(), r->rig.loop,
                                                            nullptr, true);
        view->resize(280, 520);
        view->show();
        pump();
        ASSERT_EQ(list()->count(), 10);
    }
    void TearDown() override {
        view.reset();
        model.reset();
        r.reset();
        QtTest::TearDown();
    }
    void pump() {
        r->rig.loop.runUntilIdle();
        QApplication::processEvents();
    }
    void refresh() {
        pump();
        view->refresh();
        QApplication::processEvents();
    }
    QListWidget* list() { return view->batchList(); }
    // The row widgets by their row, and the rows the list shows now.
    std::map<int, QWidget*> rowWidgets() {
        std::map<int, QWidget*> out;
        for (int i = 0; i < list()->count(); ++i)
            if (QWidget* widget = list()->itemWidget(list()->item(i))) out[i] = widget;
        return out;
    }
    std::pair<int, int> shownRows() {
        const QModelIndex top = list()->indexAt(QPoint(1, 0));
        const QModelIndex bottom = list()->indexAt(QPoint(1, list()->viewport()->height() - 1));
        return {top.isValid() ? top.row() : 0, bottom.isValid() ? bottom.row() : list()->count() - 1};
    }
    // The tag a row shows ("表示中" on the current row), empty when it shows none.
    QString shownTag(QWidget* row) {
        auto* label = row->findChild<QLabel*>("sidebar.inspection.batch.tag");
        return label && label->isVisibleTo(row) ? label->text() : QString();
    }
    QString stateLine(QWidget* row) {
        auto* label = row->findChild<QLabel*>("sidebar.inspection.batch.state");
        return label ? label->text() : QString();
    }

    std::unique_ptr<testing::InspectionRig> r;
    std::unique_ptr<InspectionBatchSidebarModel> model;
    std::unique_ptr<InspectionBatchSidebarView> view;
};

TEST_F(InspectionBatchSidebarViewTest, OnlyTheRowsInViewHaveWidgetsAndRowsScrolledInGetTheirs) {
    const auto [first, last] = shownRows();
    ASSERT_LT(last, list()->count() - 3) << "the list shows every row; the view is too tall for the test";
    for (const auto& [row, widget] : rowWidgets()) {
        EXPECT_GE(row, first - InspectionBatchSidebarView::kRowsAround) << row;
        EXPECT_LE(row, last + InspectionBatchSidebarView::kRowsAround) << row;
    }
    for (int row = first; row <= last; ++row) EXPECT_TRUE(rowWidgets().count(row)) << "row in view " << row;

    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const auto [bottomFirst, bottomLast] = shownRows();
    EXPECT_EQ(bottomLast, list()->count() - 1);
    const auto made = rowWidgets();
    for (int row = bottomFirst; row <= bottomLast; ++row) EXPECT_TRUE(made.count(row)) << "row scrolled in " << row;
    EXPECT_FALSE(made.count(0)) << "the first row scrolled out and let its widget go";
    ASSERT_NE(made.at(bottomLast)->findChild<QWidget*>("sidebar.inspection.batch.picture"), nullptr)
        << "a row in view has its picture";
}

TEST_F(InspectionBatchSidebarViewTest, ADecisionRedrawsOnlyItsRowAndKeepsTheScrollPosition) {
    const std::map<int, QWidget*> before = rowWidgets();
    ASSERT_TRUE(before.count(0));
    ASSERT_TRUE(before.count(1));
    const QString firstState = stateLine(before.at(0));
    list()->verticalScrollBar()->setValue(10);  // the user moved the list a little
    QApplication::processEvents();
    const int scrolled = list()->verticalScrollBar()->value();
    ASSERT_EQ(scrolled, 10);
    const std::map<int, QWidget*> kept = rowWidgets();

    r->inspection().toggleReject(0, false);  // the current page, row 0
    refresh();

    EXPECT_EQ(list()->verticalScrollBar()->value(), scrolled) << "the list jumped";
    const std::map<int, QWidget*> after = rowWidgets();
    EXPECT_EQ(after, kept) << "every row kept its widget";
    EXPECT_NE(stateLine(after.at(0)), firstState) << "the changed row shows its new state";
    EXPECT_EQ(stateLine(after.at(0)), QString::fromStdString(model->content().rows.at(0).state));
}

TEST_F(InspectionBatchSidebarViewTest, APageMoveTakesTheListToTheNewCurrentRow) {
    for (int i = 0; i < 8; ++i) r->inspection().moveInspectionPage(1);
    refresh();
    const auto [first, last] = shownRows();
    EXPECT_LE(first, 8);
    EXPECT_GE(last, 8);
    ASSERT_TRUE(rowWidgets().count(8));
    EXPECT_FALSE(shownTag(rowWidgets().at(8)).isEmpty()) << "the current row has its tag";
}

TEST_F(InspectionBatchSidebarViewTest, APageMoveToARowInViewKeepsTheListAndEveryRowWidget) {
    const auto [first, last] = shownRows();
    ASSERT_GE(last, 2) << "the view shows too few rows for the test";
    list()->verticalScrollBar()->setValue(6);  // the user moved the list a little; rows 0 to 2 stay whole
    QApplication::processEvents();
    const int scrolled = list()->verticalScrollBar()->value();
    ASSERT_EQ(scrolled, 6);
    const std::map<int, QWidget*> before = rowWidgets();
    ASSERT_TRUE(before.count(0) && before.count(1));
    ASSERT_FALSE(shownTag(before.at(0)).isEmpty());

    r->inspection().moveInspectionPage(1);
    refresh();

    EXPECT_EQ(list()->verticalScrollBar()->value(), scrolled) << "the list jumped though the new page's row was in view";
    const std::map<int, QWidget*> after = rowWidgets();
    EXPECT_EQ(after, before) << "every row kept its widget";
    EXPECT_TRUE(shownTag(after.at(0)).isEmpty()) << "the page left shows no tag";
    EXPECT_EQ(shownTag(after.at(1)), QString::fromStdString(model->content().rows.at(1).tag.value_or("")));
    EXPECT_FALSE(shownTag(after.at(1)).isEmpty()) << "the new current row shows its tag";
    EXPECT_EQ(after.at(1)->findChild<QLabel*>("sidebar.inspection.batch.title")->font().weight(), QFont::DemiBold);
    EXPECT_EQ(after.at(0)->findChild<QLabel*>("sidebar.inspection.batch.title")->font().weight(), QFont::Normal);
}

}  // namespace
}  // namespace selvarin::ui
