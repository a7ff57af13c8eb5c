// The photo canvases in the real window: the loading wheel turns over a tile
// whose preview is on its way (for good, here: its file was overwritten with
// bytes that are not a photo's), and is gone from a tile whose photo came; a touchpad pinch on a loupe zooms it live and commits,
// as its tooltip says, and a pinch on a tile zooms nothing. Screenshots of
// the page with the wheel, light and dark.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "store/display/DisplaySettings.h"
#include "support/PhotoFixtures.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/comparison/PhotoTileWidget.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/loupe/LoupeGridView.h"
#include "ui/widgets/BusySpinner.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace selvarin::testing {
namespace {

class CanvasRig : public AppWindowRig {
public:
    CanvasRig() {
        app.session().setSimpleInterface(false);
        window().resize(1400, 900);
        pump();
        for (int i = 0; i < 3; ++i) closeSheets();
    }
    void open(const fs::path& folder) {
        const platform::Uuid before = store().core().openRequest().scanRequest;
        store().opening().openChosenFolder(folder);
        ASSERT_TRUE(settle([&] {
            return store().core().openRequest().scanRequest != before && store().core().project().has_value() &&
                   !store().core().openRequest().isOpeningProject;
        }));
        for (int i = 0; i < 3; ++i) closeSheets();
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        pump();
        ASSERT_NE(workspace(), nullptr);
        ASSERT_EQ(root().findChild<QStackedWidget*>("root.mainArea")->currentWidget(), workspace());
    }
    ui::WorkspaceView* workspace() { return root().workspace(); }
    // The tile canvas showing the photo named `file`; null while it is not on the page.
    ui::PhotoCanvasWidget* tileOf(const std::string& file) {
        for (ui::PhotoTileWidget* tile : workspace()->grid()->tiles())
            if (nameOf(tile->tile().slot.assetID) == file) return tile->canvas();
        return nullptr;
    }
    ui::PhotoCanvasWidget* loupeOf(const std::string& file) {
        for (const auto& cell : workspace()->loupes()->cells())
            if (cell.canvas->slot() && nameOf(cell.canvas->slot()->assetID) == file) return cell.canvas;
        return nullptr;
    }
    std::string nameOf(const platform::Uuid& id) {
        for (const auto& a : store().core().project()->assets)
            if (a.id == id) return fs::path(a.currentRelativePath).filename().string();
        return {};
    }
    static bool wheelShown(const ui::PhotoCanvasWidget* canvas) { return canvas->spinner()->isVisible(); }
};

// A shoot of two exposures a tenth of a second apart.
fs::path writeShoot(const fs::path& parent) {
    const fs::path folder = parent / "撮影";
    fs::create_directories(folder);
    for (int i = 0; i < 2; ++i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 1200;
        options.height = 800;
        options.pattern = fixtures::FixturePattern::photographic;
        options.frame = i;
        options.dateTimeOriginal = "2024:07:01 09:00:00";
        options.subSecTimeOriginal = std::to_string(100 + i * 10);
        fixtures::writeJpegFixture(folder / ("IMG010" + std::to_string(i) + ".JPG"), options);
    }
    return folder;
}

TEST(PhotoCanvasWindow, TheLoadingWheelTurnsWhileAPhotoIsOnItsWayAndGoesWhenItCame) {
    CanvasRig rig;
    const fs::path shoot = writeShoot(rig.photos.path());
    ASSERT_NO_FATAL_FAILURE(rig.open(shoot));
    ASSERT_TRUE(rig.settle([&] { return rig.tileOf("IMG0100.JPG") && rig.tileOf("IMG0101.JPG"); }))
        << "both photos stand on the first page";
    ui::PhotoCanvasWidget* good = rig.tileOf("IMG0100.JPG");
    ui::PhotoCanvasWidget* waiting = rig.tileOf("IMG0101.JPG");
    // The photos that came: their wheels go.
    for (ui::PhotoCanvasWidget* tile : {good, waiting})
        ASSERT_TRUE(rig.settle([&] { return tile->resource() && tile->resource()->preview() && !CanvasRig::wheelShown(tile); }));
    EXPECT_FALSE(good->spinner()->turning());

    // The second file now holds bytes that are not a photo's, and the tile
    // takes it anew: its preview never comes, and the wheel turns.
    {
        std::vector<char> garbage(40000);
        for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 37) % 251);
        std::ofstream(shoot / "IMG0101.JPG", std::ios::binary | std::ios::trunc)
            .write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    PresentationSlot changed = *waiting->slot();
    changed.fingerprint += "-overwritten";
    waiting->configure(changed);
    ASSERT_TRUE(CanvasRig::wheelShown(waiting)) << "the wheel shows as soon as the photo is taken anew";
    EXPECT_TRUE(waiting->spinner()->turning());
    const int step = waiting->spinner()->step();
    ASSERT_TRUE(rig.settle([&] { return waiting->spinner()->step() != step; })) << "the wheel turns";
    ASSERT_TRUE(CanvasRig::wheelShown(waiting));
    const QRect wheel = waiting->spinner()->geometry();
    EXPECT_EQ(wheel.size(), QSize(20, 20));
    EXPECT_NEAR(wheel.center().x(), waiting->width() / 2.0, 1.5);
    EXPECT_LT(wheel.bottom(), waiting->height() / 2) << "above the middle, over its label";
    EXPECT_FALSE(CanvasRig::wheelShown(good));

    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        const std::string mode = appearance == SelvarinAppearance::light ? "light" : "dark";
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        // The page drew itself anew; the tile takes the overwritten file again.
        changed.fingerprint += "-again";
        waiting->configure(changed);
        const int at = waiting->spinner()->step();
        ASSERT_TRUE(rig.settle([&] { return waiting->spinner()->step() != at; }));
        ASSERT_TRUE(CanvasRig::wheelShown(waiting));
        rig.save(waiting->grab().toImage(), "canvas-loading-wheel-tile-" + mode);
        rig.save(rig.window().grab().toImage(), "canvas-loading-wheel-" + mode);
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
}

// A touchpad pinch of `step` (0.5: half as large again) over `canvas`.
void pinch(QWidget* canvas, double step) {
    const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              canvas->mapToGlobal(at), step, QPointF());
    QApplication::sendEvent(canvas, &event);
}

TEST(PhotoCanvasWindow, APinchOnALoupeZoomsItLiveAndCommitsAndOnATileZoomsNothing) {
    CanvasRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.open(writeShoot(rig.photos.path())));
    ASSERT_TRUE(rig.settle([&] { return rig.loupeOf("IMG0100.JPG") && rig.tileOf("IMG0100.JPG"); }));
    ui::PhotoCanvasWidget* loupe = rig.loupeOf("IMG0100.JPG");
    ASSERT_TRUE(rig.settle([&] { return loupe->drawnPlan().has_value(); }));
    EXPECT_NE(loupe->toolTip().indexOf(QStringLiteral("ピンチ")), -1) << "the tooltip promises the pinch";
    const double before = rig.store().core().displaySettings().magnification;

    // On a tile: nothing zooms.
    pinch(rig.tileOf("IMG0100.JPG"), 0.5);
    rig.pump();
    EXPECT_FALSE(rig.store().loupe().liveLoupe().magnification().has_value());

    // On the loupe: two steps, shown live, then committed once the pinch rests.
    pinch(loupe, 0.5);
    ASSERT_TRUE(rig.store().loupe().liveLoupe().magnification().has_value()) << "the pinch is shown at once";
    EXPECT_NEAR(*rig.store().loupe().liveLoupe().magnification(), before * 1.5, 1e-9);
    pinch(loupe, 0.2);
    EXPECT_NEAR(*rig.store().loupe().liveLoupe().magnification(), before * 1.5 * 1.2, 1e-9);
    EXPECT_TRUE(loupe->gestures().zoomPending());
    ASSERT_TRUE(rig.settle([&] { return !loupe->gestures().zoomPending(); }));
    EXPECT_NEAR(rig.store().core().displaySettings().magnification, before * 1.5 * 1.2, 1e-9)
        << "the last step's value is committed";
    EXPECT_FALSE(rig.store().loupe().liveLoupe().magnification().has_value());
    // A pinch closing all the way zooms nothing.
    pinch(loupe, -1.0);
    EXPECT_FALSE(loupe->gestures().zoomPending());
}

}  // namespace
}  // namespace selvarin::testing
