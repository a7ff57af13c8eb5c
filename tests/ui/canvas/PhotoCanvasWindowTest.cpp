// The photo canvases in the real window: the loading wheel turns over a tile
// whose preview is on its way (for good, here: its file was overwritten with
// bytes that are not a photo's), and is gone from a tile whose photo came; a touchpad pinch on a loupe zooms it live and commits,
// as its tooltip says, and a pinch on a tile zooms nothing; the photo
// display panel's loupe note names the wheel, which zooms a loupe here, and
// the pinch only where a touchpad is there to make one. Screenshots of the
// page with the wheel, light and dark, and of the note.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "store/display/DisplaySettings.h"
#include "support/PhotoFixtures.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/comparison/PhotoTileWidget.h"
#include "ui/comparison/WorkspaceAdjustmentPanel.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/loupe/LoupeGridView.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "ui/widgets/BusySpinner.h"
#include "workspace/comparison/WorkspaceAdjustmentPanelModel.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QInputDevice>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QStackedWidget>
#include <QWheelEvent>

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
        openForReview(folder);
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
    // Until the wheel has stepped on; a page drawn anew meanwhile gives the
    // tile its presented slot back, which it is given again.
    const auto turned = [&] {
        const int step = waiting->spinner()->step();
        return rig.settle([&] {
            if (waiting->slot()->fingerprint != changed.fingerprint) waiting->configure(changed);
            return CanvasRig::wheelShown(waiting) && waiting->spinner()->step() != step;
        });
    };
    ASSERT_TRUE(turned()) << "the wheel turns";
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
        ASSERT_TRUE(turned());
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

// The loupe note says what zooms a loupe on this computer: the wheel, which
// does; the pinch only with a touchpad the window system reports, which the
// offscreen platform (like a virtual X server) has none of.
TEST(PhotoCanvasWindow, TheLoupeNoteNamesTheWheelAndThePinchOnlyWhereATouchpadMakesOne) {
    CanvasRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.open(writeShoot(rig.photos.path())));
    ASSERT_TRUE(rig.settle([&] { return rig.loupeOf("IMG0100.JPG") && rig.loupeOf("IMG0100.JPG")->drawnPlan(); }));

    // The wheel over a loupe zooms it.
    ui::PhotoCanvasWidget* loupe = rig.loupeOf("IMG0100.JPG");
    const double before = rig.store().core().displaySettings().magnification;
    const QPointF at(loupe->width() / 2.0, loupe->height() / 2.0);
    QWheelEvent wheel(at, loupe->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(loupe, &wheel);
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().displaySettings().magnification > before; }))
        << "the wheel zooms the loupe";

    // No touchpad here: the note names the wheel and no pinch.
    ASSERT_FALSE(ui::PhotoCanvasWidget::pinchReaches(QInputDevice::devices()));
    rig.app.session().setSimpleInterface(true);
    rig.pump();
    ui::SimpleWorkspaceHeader* header = rig.root().simpleHeader();
    ASSERT_NE(header, nullptr);
    header->findChild<QPushButton*>("simpleHeader.display")->click();
    rig.pump();
    ui::WorkspaceAdjustmentPanel* panel = header->displayPanel();
    ASSERT_TRUE(panel->isVisible());
    // The loupe section's note, by its opening words.
    QLabel* note = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("倍率・位置固定は虫眼鏡の下でも変更できます。"))) note = label;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString(), WorkspaceAdjustmentPanelModel::kLoupeNote);
    EXPECT_FALSE(note->text().contains(QStringLiteral("ピンチ"))) << "a pinch nothing here can make";
    EXPECT_TRUE(note->text().contains(QStringLiteral("ホイール")));
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        rig.save(panel->grab().toImage(),
                 appearance == SelvarinAppearance::light ? "display-panel-loupe-note-light" : "display-panel-loupe-note-dark");
    }

    // With a touchpad the pinch is named as well.
    const QPointingDevice touchpad(QStringLiteral("タッチパッド"), 4242, QInputDevice::DeviceType::TouchPad,
                                   QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
    EXPECT_TRUE(ui::PhotoCanvasWidget::pinchReaches({QPointingDevice::primaryPointingDevice(), &touchpad}));
    EXPECT_NE(std::string(WorkspaceAdjustmentPanelModel::loupeNote(true)).find("タッチパッドのピンチ"), std::string::npos);
}

}  // namespace
}  // namespace selvarin::testing
