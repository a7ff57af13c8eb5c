// The finish check's contact sheet as a real widget, offscreen, over a store
// with 300 kept photos: it keeps the height of all its rows but holds tiles
// only for the rows in view (and a row either side), so every kept photo is
// reached by scrolling while only a screenful of tiles ever exists.
#include "ui/shell/FinishCheckView.h"

#include "store/StoreTestRig.h"
#include "support/QtTestApplication.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace selvarin::ui {
namespace {

class FinishContactSheet : public testing::QtTest {
protected:
    static constexpr int kPhotos = 300;

    void SetUp() override {
        QtTest::SetUp();
        ProjectRecord project = rig.makeProject("仕上げ一覧", kPhotos);
        for (AssetRecord& asset : project.assets) asset.review = ReviewState::keep;
        rig.open(project);
        rig.store.navigation().setShowingFinishCheck(true);
        rig.loop.runUntilIdle();
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new FinishCheckView(rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.images(),
                                   rig.store.inspection(), draft, rig.loop, host.get());
        layout->addWidget(view);
        host->resize(1000, 720);
        host->show();
        pump();
    }
    void TearDown() override {
        host.reset();
        QtTest::TearDown();
    }
    void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        rig.loop.runUntilIdle();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    QScrollBar* scrollBar() { return view->findChild<QScrollArea*>("finishCheck.scroll")->verticalScrollBar(); }
    // The names on the tiles that exist now.
    std::set<std::string> tileNames() {
        std::set<std::string> names;
        for (auto* tile : view->findChildren<QPushButton*>("finishCheck.tile"))
            names.insert(tile->findChild<QLabel*>("finishCheck.tileName")->toolTip().toStdString());
        return names;
    }

    testing::StoreRig rig;
    std::string draft;
    std::unique_ptr<QWidget> host;
    FinishCheckView* view = nullptr;
};

TEST_F(FinishContactSheet, BuildsTilesOnlyForTheRowsInViewAndReachesEveryKeptPhotoByScrolling) {
    // The sheet lies under the 75 group rows: out of view, nothing is built.
    EXPECT_EQ(view->tilesBuilt(), 0u);
    auto* contact = view->findChild<QWidget*>("finishCheck.contact");
    ASSERT_NE(contact, nullptr);
    const int columns = (contact->width() + 8) / (150 + 8);
    ASSERT_GE(columns, 1);
    const int rows = (kPhotos + columns - 1) / columns;
    EXPECT_GT(contact->height(), (rows - 1) * 30) << "the sheet keeps the height of all its rows";

    // At the bottom: the last kept photo has its tile, the first has none.
    scrollBar()->setValue(scrollBar()->maximum());
    pump();
    const std::set<std::string> atBottom = tileNames();
    EXPECT_TRUE(atBottom.contains("DSC" + std::to_string(1000 + kPhotos - 1) + ".ARW"));
    EXPECT_FALSE(atBottom.contains("DSC1000.ARW"));
    const std::size_t screenful = view->tilesBuilt();
    EXPECT_GT(screenful, 0u);
    EXPECT_LT(screenful, static_cast<std::size_t>(kPhotos) / 3);
    EXPECT_EQ(view->findChildren<QPushButton*>("finishCheck.tile").size(), static_cast<qsizetype>(screenful));

    // Scrolled through from the top, every kept photo shows up once, and no
    // more than a screenful of tiles ever exists.
    std::set<std::string> seen;
    std::size_t most = 0;
    const int step = std::max(1, scrollBar()->pageStep() / 2);
    for (int value = 0;; value += step) {
        scrollBar()->setValue(std::min(value, scrollBar()->maximum()));
        pump();
        const std::set<std::string> names = tileNames();
        seen.insert(names.begin(), names.end());
        most = std::max(most, view->tilesBuilt());
        if (value >= scrollBar()->maximum()) break;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kPhotos));
    EXPECT_LE(most, screenful + static_cast<std::size_t>(2 * columns));

    // A tile still leads back to the comparison with its photo.
    auto tiles = view->findChildren<QPushButton*>("finishCheck.tile");
    ASSERT_FALSE(tiles.isEmpty());
    tiles.front()->click();
    pump();
    EXPECT_FALSE(rig.store.navigation().state().showingFinishCheck);
}

TEST_F(FinishContactSheet, AWiderViewPutsMoreTilesInARowAndKeepsThemInPlace) {
    scrollBar()->setValue(scrollBar()->maximum());
    pump();
    auto* contact = view->findChild<QWidget*>("finishCheck.contact");
    const int narrowHeight = contact->height();
    host->resize(1600, 720);
    pump();
    scrollBar()->setValue(scrollBar()->maximum());
    pump();
    EXPECT_LT(contact->height(), narrowHeight) << "more columns, fewer rows";
    // Every tile lies inside the sheet, none over another.
    const auto tiles = view->findChildren<QPushButton*>("finishCheck.tile");
    ASSERT_FALSE(tiles.isEmpty());
    for (auto* tile : tiles) {
        EXPECT_TRUE(contact->rect().contains(tile->geometry())) << tile->x() << "," << tile->y();
        for (auto* other : tiles)
            if (other != tile) EXPECT_FALSE(tile->geometry().intersects(other->geometry()));
    }
}

}  // namespace
}  // namespace selvarin::ui
