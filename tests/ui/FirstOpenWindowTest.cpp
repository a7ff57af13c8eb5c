// The first open of a large shoot, as a first launch makes it: the default
// (simple) interface, a folder never opened before, no previews prepared.
// The window is grabbed at its first paint after the open, once the open has
// ended, and once the page's previews are drawn. Screenshots go to
// $SELVARIN_SCREENSHOT_DIR, else a folder of the test's own.
#include "ui/AppWindowRig.h"

#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/board/OverviewBoardView.h"
#include "ui/board/OverviewGridView.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using selvarin::ui::PhotoCanvasWidget;

// A card dump of `groups` bursts of `perGroup` frames, a second apart within
// a burst and ten minutes between bursts, small photograph-like JPEGs.
fs::path writeLargeShoot(const fs::path& parent, int groups, int perGroup) {
    const fs::path folder = parent / "結婚式";
    fs::create_directories(folder);
    int number = 1000;
    for (int g = 0; g < groups; ++g) {
        for (int f = 0; f < perGroup; ++f) {
            const int minutes = g * 10;
            char time[64];
            std::snprintf(time, sizeof time, "2024:05:18 %02d:%02d:%02d", 9 + minutes / 60, minutes % 60, f);
            auto photo = selvarin::testing::shootPhoto(time, "000");
            photo.pattern = selvarin::fixtures::FixturePattern::photographic;
            photo.width = 1200;
            photo.height = 800;
            photo.embeddedPreview = false;
            photo.seed = static_cast<std::uint32_t>(g + 1);
            photo.frame = f;
            selvarin::fixtures::writeJpegFixture(folder / ("DSC0" + std::to_string(number++) + ".JPG"), photo);
        }
    }
    return folder;
}

std::vector<PhotoCanvasWidget*> shownTiles(QWidget& window) {
    std::vector<PhotoCanvasWidget*> tiles;
    // The canvases are plain widgets without meta objects: found by name.
    for (QWidget* widget : window.findChildren<QWidget*>("photoCanvas.tile"))
        if (auto* canvas = dynamic_cast<PhotoCanvasWidget*>(widget);
            canvas && canvas->isVisible() && canvas->width() > 40 && canvas->height() > 40)
            tiles.push_back(canvas);
    return tiles;
}

bool everyTileDrawsItsPhoto(QWidget& window) {
    const auto tiles = shownTiles(window);
    if (tiles.empty()) return false;
    for (PhotoCanvasWidget* tile : tiles) {
        const auto& plan = tile->drawnPlan();
        if (!plan || plan->image == selvarin::CanvasImage::none) return false;
    }
    return true;
}

// The start board is up over the open's snapshot, its rows all there; with
// `photos`, every tile in view also holds its thumbnail.
bool boardShowsItsPhotos(selvarin::testing::AppWindowRig& rig, bool photos) {
    selvarin::ui::OverviewBoardView* view = rig.root().overviewBoard();
    const auto* project = rig.store().core().project() ? &*rig.store().core().project() : nullptr;
    if (!view || !view->isVisible() || !project || view->model().showsLoading()) return false;
    const auto& rows = view->model().board().visibleRows();
    if (rows.size() != project->assets.size()) return false;
    if (!photos) return true;
    const auto [first, last] = view->grid()->layout().visible(view->grid()->verticalScrollBar()->value(),
                                                              view->grid()->viewport()->height());
    if (first >= last) return false;
    for (std::size_t i = first; i < last && i < rows.size(); ++i) {
        const auto* loader = view->grid()->loader(rows[i].entry.assetID);
        if (!loader || !loader->image(loader->request())) return false;
    }
    return true;
}

// A tile's own drawing is a bare fill when every pixel has the same colour:
// neither a photo nor a placeholder that says what is coming.
bool bareFill(const QImage& tile) {
    const QRgb first = tile.pixel(0, 0);
    for (int y = 0; y < tile.height(); y += 2)
        for (int x = 0; x < tile.width(); x += 2)
            if (tile.pixel(x, y) != first) return false;
    return true;
}

}  // namespace

struct InterfaceCase {
    const char* name;
    bool simple;
};

void PrintTo(const InterfaceCase& c, std::ostream* os) { *os << c.name; }

class FirstOpenWindow : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(FirstOpenWindow, TheFirstPaintShowsPlaceholdersUnderAWholeHeaderAndPhotosFollowTheirPreviews) {
    const InterfaceCase& variant = GetParam();
    const std::string shot = std::string("first-open-") + variant.name + "-";
    selvarin::testing::AppWindowRig rig;
    ASSERT_TRUE(rig.app.session().state().simpleInterface) << "the simple interface is a first launch's";
    if (!variant.simple) rig.app.session().setSimpleInterface(false);
    const fs::path shoot = writeLargeShoot(rig.photos.path(), 40, 5);
    rig.closeSheets();
    rig.window().resize(1280, 800);
    rig.pump();

    rig.store().opening().openChosenFolder(shoot);
    // The first paint after the open has a project: grab it at once.
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().project().has_value(); }));
    rig.closeSheets();
    if (variant.simple) {
        // The simple interface's first open starts on the overview board:
        // its tiles come from the open's snapshot, never an empty one, and
        // the tiles in view show their photos as their previews come.
        ASSERT_TRUE(rig.store().opening().state().showingStartBoard);
        ASSERT_TRUE(rig.settle([&] { return boardShowsItsPhotos(rig, false); }));
        rig.screenshot(shot + "board-first");
        EXPECT_TRUE(rig.settle([&] { return boardShowsItsPhotos(rig, true); }));
        rig.screenshot(shot + "board-photos");
    }
    if (rig.store().opening().state().showingStartBoard) rig.store().opening().setShowingStartBoard(false);
    QApplication::processEvents();
    rig.screenshot(shot + "first-paint");
    const QImage firstPaint = rig.window().grab().toImage();

    // The header is laid out whole: its height holds its contents.
    QWidget* header = variant.simple ? static_cast<QWidget*>(rig.root().simpleHeader())
                                     : rig.window().findChild<QWidget*>("workspace.header");
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->isVisible());
    EXPECT_GE(header->height(), header->minimumSizeHint().height()) << "the header is cut off";
    for (QLabel* label : header->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            EXPECT_GE(label->height(), label->fontMetrics().height()) << label->objectName().toStdString();

    // Each tile shown is either its photo or a placeholder, never a bare fill.
    for (PhotoCanvasWidget* tile : shownTiles(rig.window())) {
        const QPoint at = tile->mapTo(&rig.window(), QPoint(0, 0));
        const QImage own = firstPaint.copy(QRect(at, tile->size()));
        EXPECT_FALSE(bareFill(own)) << "a tile at " << at.x() << "," << at.y() << " is a bare fill";
    }

    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().openRequest().isOpeningProject; }));
    rig.closeSheets();
    if (rig.store().opening().state().showingStartBoard) {
        rig.store().opening().setShowingStartBoard(false);
        rig.pump();
    }
    rig.screenshot(shot + "after-open");

    // Photos appear as their small previews come.
    EXPECT_TRUE(rig.settle([&] { return everyTileDrawsItsPhoto(rig.window()); }));
    rig.screenshot(shot + "previews-ready");

    // The next group's tiles are painted before their draw plans are made
    // (the plans follow on the event loop): each shows a placeholder then,
    // not a bare fill.
    rig.store().navigation().moveGroup(+1);
    const auto fresh = shownTiles(rig.window());
    ASSERT_FALSE(fresh.empty());
    for (PhotoCanvasWidget* tile : fresh) {
        const QImage own = tile->grab().toImage();
        EXPECT_FALSE(bareFill(own)) << "a tile of the next group is a bare fill before its plan";
    }
    rig.save(fresh.front()->grab().toImage(), shot + "next-group-tile-before-plan");
    EXPECT_TRUE(rig.settle([&] { return everyTileDrawsItsPhoto(rig.window()); }));
    rig.screenshot(shot + "next-group");
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, FirstOpenWindow,
                         ::testing::Values(InterfaceCase{"simple", true}, InterfaceCase{"detailed", false}),
                         [](const ::testing::TestParamInfo<InterfaceCase>& info) { return std::string(info.param.name); });
