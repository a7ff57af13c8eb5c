// The loupe's three places in the real application, offscreen over two
// virtual displays: the docked strip, the floating lenses over the
// comparison grid and the loupe window on the other display, switched with
// the toolbar's and the header's controls and the keys, the loupe moved in
// each; a display unplugged under the loupe window brings the loupe back to
// the dock; after a close and reopen the arrangement and the lens placement
// are where they were. Screenshots of the floating arrangement with 4 and 12
// photos, its filmstrip and the second-display window, light and dark.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "store/display/LoupeDisplayController.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "ui/loupe/LoupeGridView.h"
#include "ui/OffscreenScreens.h"
#include "ui/SmallShoot.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "ui/comparison/WorkspaceAdjustmentPanel.h"
#include "ui/comparison/WorkspaceToolbar.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/FilmstripStrip.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/loupe/FloatingLoupeOverlay.h"
#include "ui/loupe/FloatingTileWidget.h"
#include "ui/canvas/ImageDrawing.h"
#include "workspace/shell/ShellSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace selvarin::testing {
namespace {

class LoupeRig : public AppWindowRig {
public:
    explicit LoupeRig(const fs::path& home) : AppWindowRig(home) {
        app.session().setSimpleInterface(false);
        window().resize(1500, 940);
        window().move(40, 30);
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
    }

    LoupeDestination destination() { return store().core().workflow().destination; }
    QWidget* page() { return root().findChild<QStackedWidget*>("root.mainArea")->currentWidget(); }
    ui::WorkspaceView* workspace() { return root().workspace(); }
    ui::FloatingComparisonView* floating() { return root().floatingComparison(); }
    QWidget* output() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "loupe.output" && w->isVisible()) return w;
        return nullptr;
    }
    // Every tile of the floating page shows its photo and its lens the full image.
    bool floatingDrawn() {
        if (page() != floating() || floating()->tiles().empty()) return false;
        (void)window().grab();
        for (std::size_t i = 0; i < floating()->tiles().size(); ++i) {
            ui::FloatingLensCanvas* canvas = floating()->canvas(i);
            if (!canvas->lens().photoPlan().image || !canvas->hasFull()) return false;
        }
        return true;
    }
    bool dockDrawn() {
        if (page() != workspace()) return false;
        (void)window().grab();
        for (ui::PhotoTileWidget* tile : workspace()->grid()->tiles()) {
            const auto& plan = tile->canvas()->drawnPlan();
            if (!plan || plan->image == CanvasImage::none) return false;
        }
        return !workspace()->grid()->tiles().empty();
    }

    void mouse(QWidget* to, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    void key(QWidget* to, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &release);
        pump();
    }
    // The header's loupe destination menu, filled as when it opens.
    QAction* destinationItem(const QString& startsWith) {
        auto* button = workspace()->findChild<QToolButton*>("workspace.loupeDestination");
        if (!button || !button->menu()) return nullptr;
        Q_EMIT button->menu()->aboutToShow();
        for (QAction* action : button->menu()->actions())
            if (action->text().startsWith(startsWith)) return action;
        return nullptr;
    }
    // Hovers the middle of the first docked tile's photo: every loupe follows that spot.
    void hoverDockedTile(double fx, double fy) {
        ui::PhotoCanvasWidget* canvas = workspace()->grid()->tiles().at(0)->canvas();
        const Rect photo = canvas->drawnPlan()->photoRect;
        mouse(canvas, QEvent::MouseMove, QPointF(photo.x + photo.width * fx, canvas->height() - (photo.y + photo.height * fy)),
              Qt::NoButton, Qt::NoButton);
    }
    // Every loupe of the docked grid drew an image, wherever the grid stands now.
    bool loupesDrawn() {
        QWidget* shown = workspace()->loupes()->window();
        (void)shown->grab();
        const auto& cells = workspace()->loupes()->cells();
        for (const auto& cell : cells) {
            const auto& plan = cell.canvas->drawnPlan();
            if (!plan || plan->image == CanvasImage::none) return false;
        }
        return !cells.empty();
    }
};

// The application with a main display and a smaller one beside it.
struct TwoDisplays {
    TempFolder home;
    TempFolder photos;
    LoupeRig rig{home.path()};
    OffscreenScreens screens;
    bool ready() {
        return screens.set({{"主画面", QRect(0, 0, 1600, 1000)}, {"外部", QRect(1600, 0, 1280, 800)}});
    }
};

// The menu of `button`, filled as when it opens, shown under it for a screenshot.
QMenu* openMenu(LoupeRig& rig, QToolButton* button) {
    if (!button || !button->menu()) return nullptr;
    QMenu* menu = button->menu();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    rig.pump();
    return menu;
}

QAction* itemOf(QMenu* menu, const QString& startsWith) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(startsWith)) return action;
    return nullptr;
}

// The top-left corner of the lens of `canvas` in the page.
QPointF lensCorner(const ui::FloatingLensCanvas* canvas) {
    const Rect lens = canvas->lens().lensRect();
    return QPointF(canvas->frameInOverlay().left() + lens.x, canvas->frameInOverlay().top() + canvas->height() - lens.maxY());
}

// Drags the floating formation by its first lens's move handle by (dx, dy) window points.
void dragFormation(LoupeRig& rig, double dx, double dy) {
    ui::FloatingLoupeOverlay* overlay = rig.floating()->overlay();
    ui::FloatingLensCanvas* canvas = rig.floating()->canvas(0);
    const auto plan = canvas->lens().lensPlan();
    ASSERT_TRUE(plan);
    const QPointF handle = ui::flipped(plan->moveHandle, canvas->height()).translated(canvas->frameInOverlay().topLeft()).center();
    rig.mouse(overlay, QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        rig.mouse(overlay, QEvent::MouseMove, handle + QPointF(dx * step / 4, dy * step / 4), Qt::NoButton, Qt::LeftButton);
    rig.mouse(overlay, QEvent::MouseButtonRelease, handle + QPointF(dx, dy), Qt::LeftButton, Qt::NoButton);
    rig.pump();
}

TEST(FloatingLoupeWindow, TheLoupeMovesBetweenItsThreePlacesAndComesBackWhereItWas) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeBurst(photos.path(), 6);
    NormalizedPoint placed;
    double magnification = 0;
    QPointF placedLens;
    {
        LoupeRig rig(home.path());
        // The application's own Qt application is up now; it gets a second display.
        OffscreenScreens screens;
        ASSERT_TRUE(screens.available()) << "the offscreen platform gives more displays at run time";
        ASSERT_TRUE(screens.set({{"主画面", QRect(0, 0, 1600, 1000)}, {"外部", QRect(1600, 0, 1920, 1080)}}));
        ASSERT_NO_FATAL_FAILURE(rig.open(shoot));
        rig.window().activateWindow();
        ASSERT_TRUE(rig.settle([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        ASSERT_EQ(rig.destination(), LoupeDestination::docked);
        ASSERT_TRUE(rig.settle([&] { return rig.dockDrawn(); }));

        // Docked: the pointer over a tile moves every loupe; Space steps the magnification.
        rig.hoverDockedTile(0.25, 0.6);
        ASSERT_TRUE(rig.settle([&] { return rig.store().loupe().liveLoupe().point().has_value(); }));
        EXPECT_NEAR(rig.store().loupe().liveLoupe().point()->x, 0.25, 0.02);
        const double before = rig.store().core().displaySettings().magnification;
        rig.key(rig.workspace()->grid()->tiles().at(0)->canvas(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        ASSERT_TRUE(rig.settle([&] { return rig.store().core().displaySettings().magnification != before; }));

        // Floating: the destination control's compatible floating entry.
        ASSERT_TRUE(rig.store().viewEdits().updateWorkflow(
            [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; }));
        ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(); })) << "the floating page draws every photo and lens";
        EXPECT_EQ(rig.floating()->tiles().size(), 6u);
        const NormalizedPoint start = rig.store().core().displaySettings().loupePlacement;
        const std::size_t pictures = rig.floating()->overlay()->picturesDrawn();
        std::size_t shown = 0;  // the lenses of the tiles in view (the grid scrolls the others)
        for (std::size_t i = 0; i < rig.floating()->tiles().size(); ++i) shown += rig.floating()->canvas(i)->lens().lensPlan() ? 1 : 0;
        EXPECT_GE(shown, 2u);
        EXPECT_GE(pictures, shown) << "each lens shown is drawn into its picture once";
        ASSERT_NO_FATAL_FAILURE(dragFormation(rig, -220, 90));
        (void)rig.window().grab();
        // Four moves and the release: a lens is drawn anew only when its controls change sides near the edge.
        EXPECT_LE(rig.floating()->overlay()->picturesDrawn(), pictures + rig.floating()->tiles().size())
            << "a moving formation copies the lenses' pictures instead of drawing them each frame";
        ASSERT_TRUE(rig.settle([&] { return !(rig.store().core().displaySettings().loupePlacement == start); }));
        placed = rig.store().core().displaySettings().loupePlacement;
        EXPECT_LT(placed.x, start.x) << "dragged to the left";
        EXPECT_LT(placed.y, start.y) << "and down (the placement's y grows upwards)";
        EXPECT_FALSE(rig.store().loupe().liveLoupe().placement()) << "the commit clears the live placement";

        // Back to the dock with the toolbar's button, then onto the other display with the header's menu.
        QAbstractButton* dock = rig.floating()->toolbar()->button(QStringLiteral("写真を覆わないドック"));
        ASSERT_NE(dock, nullptr);
        dock->click();
        ASSERT_TRUE(rig.settle([&] { return rig.dockDrawn(); }));
        QAction* other = rig.destinationItem(QStringLiteral("別ディスプレイ 1："));
        ASSERT_NE(other, nullptr) << "the other display is offered";
        other->trigger();
        ASSERT_TRUE(rig.settle([&] { return rig.output() != nullptr; }));
        EXPECT_EQ(rig.destination(), LoupeDestination::secondaryDisplay);
        QWidget* output = rig.output();
        EXPECT_EQ(output->screen()->name(), QStringLiteral("外部"));
        EXPECT_EQ(output->geometry(), output->screen()->availableGeometry());
        EXPECT_EQ(rig.workspace()->loupes()->window(), output) << "the loupe grid moved onto the other display";
        // The pointer over a tile in the main window moves the loupes on the other display.
        rig.hoverDockedTile(0.7, 0.3);
        ASSERT_TRUE(rig.settle([&] {
            const auto p = rig.store().loupe().liveLoupe().point();
            return p && std::abs(p->x - 0.7) < 0.02;
        }));
        ASSERT_FALSE(rig.workspace()->loupes()->cells().empty());

        // The header's dock entry closes the window and brings the grid home.
        QAction* docked = rig.destinationItem(QStringLiteral("この画面の虫眼鏡ドック"));
        ASSERT_NE(docked, nullptr);
        docked->trigger();
        ASSERT_TRUE(rig.settle([&] { return rig.output() == nullptr; }));
        EXPECT_EQ(rig.destination(), LoupeDestination::docked);
        EXPECT_EQ(rig.workspace()->loupes()->window(), &rig.window());

        // On the other display again, then the display is unplugged: the loupe falls back to the dock.
        rig.destinationItem(QStringLiteral("別ディスプレイ 1："))->trigger();
        ASSERT_TRUE(rig.settle([&] { return rig.output() != nullptr; }));
        ASSERT_TRUE(screens.set({{"主画面", QRect(0, 0, 1600, 1000)}}));
        ASSERT_TRUE(rig.settle([&] { return rig.destination() == LoupeDestination::docked; }));
        EXPECT_EQ(rig.output(), nullptr);
        EXPECT_EQ(rig.store().core().save().activity, LoupeDisplayController::kDisplaysChanged);
        EXPECT_EQ(rig.workspace()->loupes()->window(), &rig.window());
        EXPECT_EQ(rig.destinationItem(QStringLiteral("別ディスプレイ 1：")), nullptr) << "no other display is offered";

        // Floating again, where it was left; then home to the dock before the window closes.
        ASSERT_TRUE(rig.store().viewEdits().updateWorkflow(
            [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; }));
        ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(); }));
        EXPECT_EQ(rig.store().core().displaySettings().loupePlacement, placed);
        placedLens = lensCorner(rig.floating()->canvas(0));
        rig.floating()->toolbar()->button(QStringLiteral("写真を覆わないドック"))->click();
        ASSERT_TRUE(rig.settle([&] { return rig.dockDrawn(); }));
        magnification = rig.store().core().displaySettings().magnification;
        rig.store().core().flushBeforeTermination();
    }
    {
        LoupeRig rig(home.path());
        ASSERT_NO_FATAL_FAILURE(rig.open(shoot));
        EXPECT_EQ(rig.destination(), LoupeDestination::docked) << "the arrangement comes back";
        ASSERT_TRUE(rig.settle([&] { return rig.dockDrawn(); }));
        EXPECT_EQ(rig.store().core().displaySettings().magnification, magnification) << "with its magnification";
        EXPECT_NEAR(rig.store().core().displaySettings().loupePlacement.x, placed.x, 1e-9) << "and the lenses' place";
        EXPECT_NEAR(rig.store().core().displaySettings().loupePlacement.y, placed.y, 1e-9);
        // Floating once more: the first lens stands where it stood.
        ASSERT_TRUE(rig.store().viewEdits().updateWorkflow(
            [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; }));
        ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(); }));
        const QPointF lens = lensCorner(rig.floating()->canvas(0));
        // (within a few points: the reopened page's status lines may take another height)
        EXPECT_NEAR(lens.x(), placedLens.x(), 4) << "the formation stands where it was dragged to";
        EXPECT_NEAR(lens.y(), placedLens.y(), 4);
    }
}

// Where a widget of the floating page stands in the page (and so in its overlay, which covers the page).
QRect inPage(LoupeRig& rig, const QWidget* w) { return QRect(w->mapTo(rig.floating(), QPoint(0, 0)), w->size()); }

// What the lenses cover leaves every tile's header (all above its photo) and the whole toolbar free.
void expectHeadersAndToolbarUncovered(LoupeRig& rig, const std::string& what) {
    SCOPED_TRACE(what);
    ui::FloatingComparisonView* page = rig.floating();
    const QRegion lenses = page->overlay()->lensRegion();
    EXPECT_FALSE(lenses.isEmpty()) << "the lenses are on screen";
    for (std::size_t i = 0; i < page->tiles().size(); ++i) {
        const QRect tile = inPage(rig, page->tiles()[i]);
        const QRect photo = inPage(rig, page->canvas(i));
        const QRect header(tile.left(), tile.top(), tile.width(), photo.top() - tile.top());
        EXPECT_FALSE(lenses.intersects(header)) << "tile " << i << "'s header";
    }
    ui::WorkspaceToolbar* toolbar = page->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(lenses.intersects(inPage(rig, toolbar))) << "the toolbar";
    EXPECT_FALSE(lenses.intersects(inPage(rig, toolbar->button(QStringLiteral("虫眼鏡を戻す")))));
}

TEST(FloatingLoupeWindow, TheLensesStandBesideTheirPhotosClearOfEveryHeaderAndTheToolbar) {
    TempFolder home;
    TempFolder photos;
    LoupeRig rig(home.path());
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 6)));
    ASSERT_TRUE(rig.store().viewEdits().updateWorkflow(
        [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; }));
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        const std::string mode = appearance == SelvarinAppearance::light ? "light" : "dark";
        rig.app.session().setAppearanceMode(appearance);
        for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
            rig.store().viewEdits().setComparisonCount(static_cast<std::int64_t>(count));
            ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn() && rig.floating()->tiles().size() == count; }));
            rig.store().loupe().setDirectLoupeHover({0.4, 0.55});
            ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(); }));
            auto* grid = rig.floating()->findChild<QScrollArea*>("floating.grid");
            ASSERT_NE(grid, nullptr);
            for (std::size_t i = 0; i < count; ++i) {
                const ui::FloatingLensCanvas* canvas = rig.floating()->canvas(i);
                EXPECT_TRUE(canvas->lens().atHome());
                // A tile the grid cannot hold shows its lens once it is scrolled into view.
                grid->ensureWidgetVisible(rig.floating()->tiles()[i], 0, 0);
                ASSERT_TRUE(rig.settle([&] { return canvas->lens().lensPlan().has_value(); }))
                    << "photo " << i << "'s lens is shown";
                // Its lens with all it draws stands in its own photo's view, beside the photo.
                const Rect covered = FloatingLoupeLens::footprint(canvas->lens().lensRect());
                EXPECT_TRUE((Rect{0, 0, double(canvas->width()), double(canvas->height()) - FloatingLoupeLens::kBadgeRoom})
                                .contains(covered))
                    << i << ": in its view, below the decision badge";
            }
            expectHeadersAndToolbarUncovered(rig, std::to_string(count) + " photos");
            rig.screenshot("floating-lenses-" + std::to_string(count) + "-photos-" + mode);
            grid->verticalScrollBar()->setValue(0);
            rig.pump();
        }
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
    QAbstractButton* reset = rig.floating()->toolbar()->button(QStringLiteral("虫眼鏡を戻す"));
    EXPECT_FALSE(reset->isEnabled()) << "the lenses stand at their first place";

    // Dragged far up, the formation stops below the toolbar, over the tiles.
    ASSERT_NO_FATAL_FAILURE(dragFormation(rig, -250, -700));
    ASSERT_TRUE(rig.settle([&] { return !(rig.store().core().displaySettings().loupePlacement == kDefaultLoupePlacement); }));
    ASSERT_TRUE(rig.settle([&] { return reset->isEnabled(); }));
    EXPECT_FALSE(rig.floating()->canvas(0)->lens().atHome());
    const QRegion dragged = rig.floating()->overlay()->lensRegion();
    EXPECT_FALSE(dragged.intersects(inPage(rig, rig.floating()->toolbar()))) << "the toolbar stays free";
    EXPECT_GE(dragged.boundingRect().top(), rig.floating()->tilesArea().top()) << "it stops at the tiles' top";
    rig.screenshot("floating-lenses-dragged-light");

    // 虫眼鏡を戻す brings each lens back beside its photo.
    reset->click();
    ASSERT_TRUE(rig.settle([&] {
        for (std::size_t i = 0; i < rig.floating()->tiles().size(); ++i)
            if (!rig.floating()->canvas(i)->lens().atHome()) return false;
        return !reset->isEnabled();
    }));
    EXPECT_EQ(rig.store().core().displaySettings().loupePlacement, kDefaultLoupePlacement);
    expectHeadersAndToolbarUncovered(rig, "after the reset");
    rig.screenshot("floating-lenses-reset-light");
}

TEST(FloatingLoupeWindow, Screenshots) {
    TwoDisplays two;
    ASSERT_TRUE(two.ready());
    LoupeRig& rig = two.rig;
    TempFolder& photos = two.photos;
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 12)));
    ASSERT_TRUE(rig.store().viewEdits().updateWorkflow(
        [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; }));
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        const std::string mode = appearance == SelvarinAppearance::light ? "light" : "dark";
        rig.app.session().setAppearanceMode(appearance);
        rig.store().viewEdits().setComparisonCount(4);
        ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn() && rig.floating()->tiles().size() == 4; }));
        rig.store().loupe().setDirectLoupeHover({0.4, 0.55});
        ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(); }));
        rig.screenshot("floating-4-photos-" + mode);
        rig.save(rig.floating()->filmstrip()->grab().toImage(), "floating-filmstrip-" + mode);
        EXPECT_GT(rig.floating()->filmstripStrip()->thumbnails(), 0u);
        // Twelve photos side by side, as when every shot of the group is chosen.
        std::vector<platform::Uuid> all;
        for (const auto& a : rig.store().core().project()->assets) all.push_back(a.id);
        rig.store().core().setSelectedAssetIDs(all);
        ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn() && rig.floating()->tiles().size() == 12; }));
        rig.screenshot("floating-12-photos-" + mode);
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
    rig.store().viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::docked; });
    rig.store().viewEdits().setComparisonCount(4);
    ASSERT_TRUE(rig.settle([&] { return rig.dockDrawn(); }));
    rig.destinationItem(QStringLiteral("別ディスプレイ 1："))->trigger();
    ASSERT_TRUE(rig.settle([&] { return rig.output() != nullptr; }));
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.store().loupe().setDirectLoupeHover({0.5, 0.5});
        ASSERT_TRUE(rig.settle([&] { return rig.loupesDrawn(); }));
        const std::string mode = appearance == SelvarinAppearance::light ? "light" : "dark";
        rig.save(rig.output()->grab().toImage(), "second-display-loupe-" + mode);
        rig.screenshot("second-display-main-window-" + mode);
    }
    rig.destinationItem(QStringLiteral("この画面の虫眼鏡ドック"))->trigger();
    rig.pump();
}

TEST(FloatingLoupeWindow, TheHeaderMenuAndTheSimplePanelOfferTheFloatingArrangementAndTheDisplays) {
    TwoDisplays two;
    ASSERT_TRUE(two.ready());
    LoupeRig& rig = two.rig;
    OffscreenScreens& screens = two.screens;
    TempFolder& photos = two.photos;
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 4)));
    ASSERT_TRUE(rig.settle([&] { return rig.dockDrawn(); }));

    // The detailed header's menu: the dock, the display, then the floating arrangement.
    auto* button = rig.workspace()->findChild<QToolButton*>("workspace.loupeDestination");
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        QMenu* menu = openMenu(rig, button);
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        for (QAction* a : menu->actions()) titles << (a->isSeparator() ? QStringLiteral("—") : a->text());
        EXPECT_EQ(titles, (QStringList{QStringLiteral("この画面の虫眼鏡ドック"), QStringLiteral("—"),
                                        QStringLiteral("別ディスプレイ 1：外部"), QStringLiteral("—"),
                                        QStringLiteral("旧フローティング表示（互換）")}));
        const std::string mode = appearance == SelvarinAppearance::light ? "light" : "dark";
        rig.save(menu->grab().toImage(), "header-destination-menu-" + mode);
        menu->hide();
        rig.pump();
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
    itemOf(openMenu(rig, button), QStringLiteral("旧フローティング表示（互換）"))->trigger();
    ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(); })) << "the header's entry shows the floating page";
    EXPECT_EQ(rig.destination(), LoupeDestination::legacyFloating);
    rig.floating()->toolbar()->button(QStringLiteral("写真を覆わないドック"))->click();
    ASSERT_TRUE(rig.settle([&] { return rig.dockDrawn(); }));

    // The simple interface's photo display panel lists the same display and sends the loupe there.
    rig.app.session().setSimpleInterface(true);
    rig.pump();
    ui::SimpleWorkspaceHeader* header = rig.root().simpleHeader();
    ASSERT_NE(header, nullptr);
    auto* open = header->findChild<QPushButton*>("simpleHeader.display");
    ASSERT_NE(open, nullptr);
    open->click();
    rig.pump();
    ui::WorkspaceAdjustmentPanel* panel = header->displayPanel();
    ASSERT_TRUE(panel->isVisible());
    auto* control = panel->findChild<QToolButton*>("photoDisplay.destination");
    ASSERT_NE(control, nullptr);
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        QMenu* menu = openMenu(rig, control);
        ASSERT_NE(menu, nullptr);
        QAction* display = itemOf(menu, QStringLiteral("別ディスプレイ 1："));
        ASSERT_NE(display, nullptr) << "the other display is offered in the simple interface too";
        EXPECT_EQ(display->text(), QStringLiteral("別ディスプレイ 1：外部"));
        EXPECT_TRUE(display->isEnabled());
        const std::string mode = appearance == SelvarinAppearance::light ? "light" : "dark";
        rig.screenshot("simple-display-panel-" + mode);
        rig.save(menu->grab().toImage(), "simple-display-panel-destinations-" + mode);
        menu->hide();
        rig.pump();
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
    itemOf(openMenu(rig, control), QStringLiteral("別ディスプレイ 1："))->trigger();
    ASSERT_TRUE(rig.settle([&] { return rig.output() != nullptr; }));
    EXPECT_EQ(rig.destination(), LoupeDestination::secondaryDisplay);
    EXPECT_EQ(control->text(), QStringLiteral("別ディスプレイに表示中"));

    // One display left: the loupe comes home and the panel says why none is offered.
    ASSERT_TRUE(screens.set({{"主画面", QRect(0, 0, 1600, 1000)}}));
    ASSERT_TRUE(rig.settle([&] { return rig.destination() == LoupeDestination::docked; }));
    QMenu* menu = openMenu(rig, control);
    EXPECT_EQ(itemOf(menu, QStringLiteral("別ディスプレイ 1：")), nullptr);
    QAction* reason = itemOf(menu, QStringLiteral("別ディスプレイを接続すると、ここから選べます"));
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->isEnabled());
    rig.save(menu->grab().toImage(), "simple-display-panel-one-screen-light");
    menu->hide();
    rig.pump();
}

}  // namespace
}  // namespace selvarin::testing
