// A row of wrapping controls tells the layout it stands in of each change
// that layout takes from it, and of those alone: a wider item raises the
// least width the window may take, a narrower one lowers it again, more lines
// raise the row's height; a refresh that changed nothing leaves the layout
// above it as it was, so the window is not laid out again.
#include "ui/comparison/FlowRow.h"

#include "support/QtTestApplication.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace selvarin::ui {
namespace {

class FlowRowTest : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        row = new FlowRow(10, 6, 0, window.get());
        for (int i = 0; i < 3; ++i) labels.push_back(new QLabel(QStringLiteral("項目"), row));
        row->setItems({labels.begin(), labels.end()});
        layout->addWidget(row);
        layout->addStretch(1);
        window->resize(400, 300);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();  // before the application goes
        QtTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    int leastWidth() const { return window->minimumSizeHint().width(); }

    std::unique_ptr<QWidget> window;
    FlowRow* row = nullptr;
    std::vector<QWidget*> labels;
};

TEST_F(FlowRowTest, theHoldingLayoutFollowsTheRowsWidestItemAndItsLines) {
    // Wide enough that the long item still fits the row's one line: only the least width changes.
    window->resize(1400, 300);
    settle();
    const int before = leastWidth();
    const int oneLine = row->height();
    auto* item = static_cast<QLabel*>(labels[1]);
    item->setText(QStringLiteral("とても長い見出しの項目がここに一つ入ります"));
    row->relayout();
    settle();
    EXPECT_EQ(row->height(), oneLine) << "the long item fits the line";
    EXPECT_GT(leastWidth(), before) << "the window may still be narrower than the row's widest item";
    EXPECT_GE(leastWidth(), item->sizeHint().width());

    item->setText(QStringLiteral("項目"));
    row->relayout();
    settle();
    EXPECT_EQ(leastWidth(), before) << "the narrower item left the least width where it was";

    // At 200 wide the long item takes a line of its own: the row grows, and shrinks again.
    window->resize(200, 300);
    settle();
    const int narrowLines = row->height();
    item->setText(QStringLiteral("とても長い見出しの項目がここに一つ入ります"));
    row->relayout();
    settle();
    EXPECT_GT(row->height(), narrowLines);
    for (QWidget* label : labels) EXPECT_TRUE(row->rect().contains(label->geometry()));
    item->setText(QStringLiteral("項目"));
    row->relayout();
    settle();
    EXPECT_EQ(row->height(), narrowLines);
}

TEST_F(FlowRowTest, aRefreshThatChangedNothingLeavesTheLayoutAboveAsItWas) {
    // The window's layout is valid once settled; a row placed again with the
    // same items asks nothing of it.
    settle();
    ASSERT_TRUE(window->layout()->isEnabled());
    const QRect rowPlace = row->geometry();
    window->layout()->activate();
    row->relayout();
    // A layout invalidated since it was activated would be activated again by
    // the next event round: its geometry request is still pending.
    EXPECT_FALSE(window->layout()->activate()) << "the row's relayout invalidated the window's layout";
    EXPECT_EQ(row->geometry(), rowPlace);
}

}  // namespace
}  // namespace selvarin::ui
