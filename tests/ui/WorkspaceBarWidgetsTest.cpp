// The loupe control bar, the photo information overlay and the comparison
// toolbar as real widgets, offscreen, over a real store: clicking their
// controls changes the store, and screenshots of each for a person to look
// at ($SELVARIN_SCREENSHOT_DIR, else a folder of the test's own).
#include "ui/loupe/LoupeControlBar.h"
#include "ui/canvas/PhotoInfoOverlayPainter.h"
#include "ui/comparison/WorkspaceToolbar.h"

#include "app/SelvarinApp.h"
#include "model/MetadataReader.h"
#include "support/SourceTree.h"
#include "support/TempFolder.h"
#include "workspace/loupe/LoupeStoreFixture.h"
#include "workspace/loupe/LoupeZoomCycleSetting.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace selvarin::testing {
namespace {

// Builds each widget on models over the store that the loupe fixture sets up, places it in a bare
// host window and drives it through its own controls. A test acts on a button, menu action or
// slider, calls pump() so that queued Qt events and the rig's loop both run, and then reads the
// store, the widget or both. The bar and toolbar fixtures add the models their widget refers to,
// while the overlay test paints straight onto images. The host owns the held widget, so teardown
// destroys the host first, while the QApplication and the models are still alive.
class WidgetFixture : public LoupeStoreFixture {
public:
    void SetUp() override {
        application = std::make_unique<QApplication>(argc, argv);
        app::applyJapaneseFont(*application);
        LoupeStoreFixture::SetUp();
    }
    // Widgets must be destroyed before the QApplication, so the host goes first. The display cache
    // is reached through static calls and would otherwise carry the overlay test's entry into a
    // later test of the same process.
    void TearDown() override {
        host.reset();
        MetadataReader::clearDisplayCache();
        application.reset();
    }

    fs::path folder() {
        // A variable that is set but empty counts as unset.
        if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
            fs::create_directories(dir);
            return dir;
        }
        // Made on the first save without the variable, then reused, so one test's pictures land
        // together. Names must differ within a test, or a later picture replaces an earlier one.
        if (!scratch) scratch.emplace();
        return scratch->path();
    }
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line.
    void save(const QImage& image, const std::string& name) {
        ASSERT_FALSE(image.isNull());
        const fs::path file = folder() / (name + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        std::cout << "screenshot: " << file << "\n";
    }
    // Clicks and layout changes are handled in the first rounds, store work waiting on the rig's
    // loop runs next, and the last rounds deliver the Qt events that this work queued in turn.
    // Checking a widget before the last step could show its old state.
    void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        rig.loop.runUntilIdle();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // A window of `width` holding `widget`.
    void hold(QWidget* widget, int width) {
        // Replacing the host deletes the window held before together with its child widget, so
        // pointers to that widget are dead after a second call.
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        widget->setParent(host.get());
        layout->addWidget(widget);
        // With no margins the widget gets the full width asked for, and the stretch takes up spare
        // height, so the widget isn't pulled taller.
        layout->addStretch(1);
        host->resize(width, widget->sizeHint().height());
        host->show();
        pump();
    }
    // Sends the double-click event alone, at the widget's centre, without the press and release of
    // a real one. A slider therefore isn't moved by a press first, and a changed value comes from
    // its double-click handling.
    static void doubleClick(QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // QApplication keeps a reference to argc and uses argv for its whole life, so both are members
    // instead of locals of SetUp. The name is a writable array because argv holds non-const
    // pointers.
    int argc = 1;
    char name[16] = "selvarin_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    // Declared after the application, so implicit destruction also removes the widgets first.
    std::unique_ptr<QWidget> host;
    std::optional<TempFolder> scratch;
    FakeWorkspaceSeams fakes;
};

// --- The loupe control bar ----------------------------------------------------------------

class BarWidget : public WidgetFixture {
public:
    // The bar takes the model by reference and the cycle setting by pointer, so both exist before
    // it. At 620 wide the bar has room for all its parts, as the narrow bar test confirms at its
    // end.
    void SetUp() override {
        WidgetFixture::SetUp();
        model = std::make_unique<LoupeControlBarModel>(rig.store.core(), rig.store.commands(), rig.store.display(),
                                                       rig.store.loupe(), controls, ops, fakes);
        cycle = std::make_unique<LoupeZoomCycleSetting>(rig.store.display());
        bar = new ui::LoupeControlBar(rig.store.core(), rig.store.core(), rig.store.loupe(), *model, cycle.get(),
                                      fakes);
        hold(bar, 620);
    }
    // The base teardown deletes the bar with its host; only then may the cycle setting and the
    // model it points to go.
    void TearDown() override {
        WidgetFixture::TearDown();
        cycle.reset();
        model.reset();
    }

    std::unique_ptr<LoupeControlBarModel> model;
    std::unique_ptr<LoupeZoomCycleSetting> cycle;
    // Owned by the host through Qt's parent link; never delete it here.
    ui::LoupeControlBar* bar = nullptr;
};

// The presets stand for 1, 2 and 4 times, so index 2 stores 4. A low magnification matches none of
// them: at 0.25 no preset is lit and the low zoom menu shows "25%" in place of its general title.
TEST_F(BarWidget, PresetsMenuAndLockChangeTheStoreAndTheHighlightFollows) {
    EXPECT_TRUE(bar->presetButton(0)->property("highlighted").toBool());
    save(bar->grab().toImage(), "loupe-control-bar");

    bar->presetButton(2)->click();
    pump();
    EXPECT_EQ(storedMagnification(), 4);
    EXPECT_TRUE(bar->presetButton(2)->property("highlighted").toBool());
    EXPECT_FALSE(bar->presetButton(0)->property("highlighted").toBool());
    EXPECT_EQ(bar->lowZoomMenu()->text(), "低倍率");

    // Triggers the action without opening the menu. The items run 10%, 25%, 50%, so index 1 stores
    // 0.25.
    bar->lowZoomMenu()->menu()->actions().at(1)->trigger();
    pump();
    EXPECT_EQ(storedMagnification(), 0.25);
    EXPECT_EQ(bar->lowZoomMenu()->text(), "25%");
    EXPECT_FALSE(bar->presetButton(0)->property("highlighted").toBool());
    save(bar->grab().toImage(), "loupe-control-bar-low-zoom");

    // The hover sets only the live point. Locking must copy it into the stored settings, which is
    // why the same 0.6, 0.4 is expected there afterwards.
    rig.store.loupe().setDirectLoupeHover({0.6, 0.4});
    bar->lockButton()->click();
    pump();
    EXPECT_TRUE(rig.store.core().displaySettings().loupeLocked);
    EXPECT_EQ(rig.store.core().displaySettings().loupePoint, (NormalizedPoint{0.6, 0.4}));
    EXPECT_EQ(bar->lockButton()->accessibleName(), "位置の固定を解除");
    EXPECT_LE(bar->lockButton()->width(), 125);
    save(bar->grab().toImage(), "loupe-control-bar-locked");
}

// However narrow the bar, each preset keeps its whole text inside the bar:
// the lock's title and the menus give way first.
TEST_F(BarWidget, ANarrowBarGivesWayWithoutCuttingAPreset) {
    for (const int width : {620, 330, 280, 240, 215}) {
        host->resize(width, host->height());
        pump();
        // A layout minimum wider than the request would keep the bar wider, and the checks below
        // would then pass without testing this width.
        ASSERT_EQ(bar->width(), width);
        for (std::size_t i = 0; i < 3; ++i) {
            QToolButton* preset = bar->presetButton(i);
            const int text = preset->fontMetrics().horizontalAdvance(preset->text());
            const int left = preset->mapTo(bar, QPoint(0, 0)).x();
            // The padding is asked of the bar at each width because it shrinks when the bar is
            // tight; it counts once on each side of the text.
            EXPECT_GE(preset->width(), text + 2 * static_cast<int>(bar->presetPadding()))
                << width << ": " << preset->text().toStdString();
            EXPECT_GE(left, 0) << width;
            EXPECT_LE(left + preset->width(), bar->width()) << width << ": " << preset->text().toStdString();
        }
        const QWidget* details = bar->detailsButton();
        EXPECT_LE(details->mapTo(bar, QPoint(0, 0)).x() + details->width(), bar->width()) << width;
        EXPECT_EQ(bar->lowZoomMenu()->isVisible(), bar->fit().lowZoom) << width;
    }
    EXPECT_TRUE(bar->fit().narrowPresets) << "the narrowest bar narrows the presets' padding";
    EXPECT_FALSE(bar->fit().lowZoom);
    save(bar->grab().toImage(), "loupe-control-bar-narrow");
    // Widening again shows that the fit is worked out from the current width and that dropped
    // parts come back.
    host->resize(620, host->height());
    pump();
    EXPECT_TRUE(bar->fit().lowZoom && bar->fit().cycle && !bar->fit().narrowPresets) << "a wide bar shows it all again";
}

// The preview lights the 2x preset while the stored value is still 1; finishing with the same
// owner id writes the 2.
TEST_F(BarWidget, ALivePinchShowsInTheBarBeforeItIsCommitted) {
    const platform::Uuid owner = platform::Uuid::random();
    ops.previewDockZoom(2.0, owner, context());
    pump();
    EXPECT_TRUE(bar->presetButton(1)->property("highlighted").toBool());
    EXPECT_EQ(storedMagnification(), 1);
    ops.finishDockZoom(owner, context());
    pump();
    EXPECT_EQ(storedMagnification(), 2);
    EXPECT_TRUE(bar->presetButton(1)->property("highlighted").toBool());
}

TEST_F(BarWidget, ThePopoverCommitsWideValuesResetsOnDoubleClickAndClosesBack) {
    bar->detailsButton()->click();
    pump();
    ASSERT_NE(bar->popover(), nullptr);
    EXPECT_TRUE(bar->popover()->isVisible());
    EXPECT_TRUE(model->detailsShown());
    ASSERT_NE(bar->popoverButton("中央に戻す"), nullptr);
    ASSERT_NE(bar->popoverButton("虫眼鏡を再描画"), nullptr);
    save(bar->popover()->grab().toImage(), "loupe-control-bar-popover");

    bar->popoverButton("50%")->click();
    pump();
    EXPECT_EQ(storedMagnification(), 0.5);
    EXPECT_EQ(bar->popoverSlider()->value(), 500);

    doubleClick(bar->popoverSlider());
    pump();
    EXPECT_EQ(storedMagnification(), 1);

    editDisplay([](LocalDisplayPreferences& p) { p.loupePoint = NormalizedPoint{0.2, 0.2}; });
    bar->popoverButton("中央に戻す")->click();
    pump();
    EXPECT_FALSE(rig.store.core().displaySettings().loupePoint);

    // Hides the popover directly, not through the details button, so the model has to learn of it
    // from the popover itself.
    bar->popover()->hide();
    pump();
    EXPECT_FALSE(model->detailsShown()) << "closing the popover clears the flag";
}

// The cycle starts as 0.25, 1, 2, 4. Turning on 10% puts 0.1 at the front, so the list stays in
// ascending order wherever a value is added from the menu.
TEST_F(BarWidget, TheCycleMenuTogglesAValueIntoTheSpaceCycle) {
    auto* button = bar->findChild<QToolButton*>("loupe.zoomCycle");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Space：25 → 100 → 200 → 400%。ここで切り替える倍率を選べます。位置固定はShift+Space");
    QAction* tenPercent = button->menu()->actions().at(1);
    ASSERT_EQ(tenPercent->text(), "10%");
    tenPercent->trigger();
    pump();
    EXPECT_EQ(cycle->zoomCycle(), (std::vector<double>{0.1, 0.25, 1, 2, 4}));
}

// --- The photo information overlay ----------------------------------------------------------

TEST_F(WidgetFixture, TheOverlayInEveryModeAndCornerOnASampleImage) {
    QImage photo(QString::fromStdString(testData("faces/astronaut.png").string()));
    ASSERT_FALSE(photo.isNull());
    photo = photo.convertToFormat(QImage::Format_RGB32).scaled(360, 360);
    editProject([](ProjectRecord& p) { p.assets.front().cameraModel = "ILCE-7M4"; });
    const AssetRecord& asset = rig.store.core().project()->assets.front();
    // Seeds the cache under the asset's full path, so the time, lens and exposure texts are known
    // without coming from a real file's metadata.
    MetadataReader::storeDisplayInfo((rig.store.core().open().activeContext->root() / asset.currentRelativePath).string(),
                                     {std::string("2024:06:15 10:00:01"), std::string("FE 24-70mm F2.8 GM II"),
                                      std::string("1/250s  f/2.8  ISO 100  50mm")});
    const QRectF tile(0, 0, photo.width(), photo.height());
    const std::vector<std::pair<PhotoInfoOverlayCorner, const char*>> corners{
        {PhotoInfoOverlayCorner::topLeft, "topLeft"}, {PhotoInfoOverlayCorner::topRight, "topRight"},
        {PhotoInfoOverlayCorner::bottomRight, "bottomRight"}, {PhotoInfoOverlayCorner::bottomLeft, "bottomLeft"}};
    const char* modes[] = {"off", "number", "exif", "camera"};
    // Pairs each mode with one corner, four pictures instead of sixteen: off top left, number top
    // right, exif bottom right, camera bottom left.
    for (int m = 0; m < 4; ++m) {
        const auto& [corner, cornerName] = corners[static_cast<std::size_t>(m)];
        rig.store.display().setPhotoInfoOverlayCorner(corner);
        const auto overlay = PhotoInfoOverlay::of(rig.store.core(), rig.store.display(),
                                                  rig.store.core().project()->assets.front(), 3);
        QImage canvas = photo.copy();
        {
            // The inner scope ends the painter before the canvas is compared, sampled or saved.
            QPainter painter(&canvas);
            if (overlay) ui::paintPhotoInfoOverlay(painter, tile, *overlay);
        }
        if (m == 0) {
            EXPECT_FALSE(overlay);
            EXPECT_EQ(canvas, photo) << "off draws nothing";
        } else {
            ASSERT_TRUE(overlay);
            const QRectF plate = ui::photoInfoOverlayRect(*overlay, tile, QFont(), &canvas);
            const QPoint inside = (plate.topLeft() + QPointF(2, plate.height() / 2)).toPoint();
            // The sample lies 2 pixels inside the plate's left edge at mid-height. A grey of 120
            // must fall below 62; the added 2 lets a spot that was already black pass.
            EXPECT_LT(qGray(canvas.pixel(inside)), qGray(photo.pixel(inside)) * 0.5 + 2) << modes[m] << " " << cornerName;
            EXPECT_GE(plate.left(), tile.left() + PhotoInfoOverlay::kOuterMargin - 0.5);
            EXPECT_LE(plate.right(), tile.right() - PhotoInfoOverlay::kOuterMargin + 0.5);
            const bool right = corner == PhotoInfoOverlayCorner::topRight || corner == PhotoInfoOverlayCorner::bottomRight;
            EXPECT_NEAR(right ? tile.right() - plate.right() : plate.left() - tile.left(), 9, 0.5);
        }
        save(canvas, std::string("photo-info-overlay-") + modes[m] + "-" + cornerName);
        // Steps off, number, exif, camera. It must come last in the round, so that the store's
        // mode matches modes[m] during the checks.
        rig.store.display().cyclePhotoInfoOverlay();
    }
}

// --- The toolbar -------------------------------------------------------------------------------

class ToolbarWidget : public WidgetFixture {
public:
    // Each object refers to the ones before it: layout, controls, model, toolbar. Teardown drops
    // the toolbar with its host and then the rest in reverse.
    void SetUp() override {
        WidgetFixture::SetUp();
        layout = std::make_unique<WorkspaceLayoutModel>(rig.store.core(), rig.store.navigation(), rig.store.viewEdits(),
                                                        rig.store.display(), rig.store.images(), fakes, rig.loop);
        workspaceControls = std::make_unique<WorkspaceControls>(
            WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), *layout, fakes.seams());
        model = std::make_unique<WorkspaceToolbarModel>(
            WorkspaceToolbarSlices::of(WorkspaceSlices::of(rig.store)), *workspaceControls, fakes.seams());
        toolbar = new ui::WorkspaceToolbar(rig.store.core(), *model);
        hold(toolbar, 1100);
    }
    void TearDown() override {
        WidgetFixture::TearDown();
        model.reset();
        workspaceControls.reset();
        layout.reset();
    }
    // A missing title fails the test by name, but the null pointer is still returned. Where a
    // button should be absent, ask the toolbar directly.
    QAbstractButton* button(const char* title) {
        QAbstractButton* b = toolbar->button(QString::fromUtf8(title));
        EXPECT_NE(b, nullptr) << title;
        return b;
    }

    std::unique_ptr<WorkspaceLayoutModel> layout;
    std::unique_ptr<WorkspaceControls> workspaceControls;
    std::unique_ptr<WorkspaceToolbarModel> model;
    ui::WorkspaceToolbar* toolbar = nullptr;
};

TEST_F(ToolbarWidget, TheLoupeRowsTogglesAndButtonsChangeTheStore) {
    save(toolbar->grab().toImage(), "workspace-toolbar");
    button("同期虫眼鏡")->click();
    pump();
    EXPECT_FALSE(rig.store.core().displaySettings().loupeEnabled);
    button("位置固定")->click();
    pump();
    EXPECT_TRUE(rig.store.core().displaySettings().loupeLocked);
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; });
    button("写真を覆わないドック")->click();
    pump();
    EXPECT_EQ(rig.store.core().workflow().destination, LoupeDestination::docked);
    EXPECT_FALSE(button("A/B比較")->isEnabled()) << slots().size() << " photos on the page";
    EXPECT_EQ(toolbar->button(QStringLiteral("一覧ボード")), nullptr) << "the docked header's own";
    // The whole header row (the floating page's) carries the board button.
    auto* whole = new ui::WorkspaceToolbar(rig.store.core(), *model, ui::WorkspaceToolbar::HeaderRow::whole);
    // This deletes the first toolbar, so neither the toolbar member nor button() may be used from
    // here on.
    hold(whole, 1100);
    QAbstractButton* board = whole->button(QStringLiteral("一覧ボード"));
    ASSERT_NE(board, nullptr);
    board->click();
    pump();
    EXPECT_TRUE(rig.store.navigation().state().showingOverviewBoard);
}

// 260.9 appears as "260", cut and not rounded. The typed 5000 is stored as 2000, the upper limit,
// while the field keeps what was typed. The name needs no apply button: the set and the picker
// follow the edit.
TEST_F(ToolbarWidget, ThePositionPopoverAppliesATypedSizeAndRenamesTheSet) {
    editDisplay([](LocalDisplayPreferences& p) { p.loupeSize = 260.9; });
    button("位置合わせ…")->click();
    pump();
    ASSERT_NE(toolbar->alignmentPopover(), nullptr);
    EXPECT_TRUE(toolbar->alignmentPopover()->isVisible());
    EXPECT_EQ(toolbar->sizeField()->text(), "260");
    EXPECT_EQ(toolbar->positionPicker()->count(), 1);
    EXPECT_EQ(toolbar->positionPicker()->currentText(), "位置 1");
    EXPECT_FALSE(button("位置を削除")->isEnabled());
    save(toolbar->alignmentPopover()->grab().toImage(), "workspace-toolbar-alignment");

    toolbar->sizeField()->selectAll();
    toolbar->sizeField()->insert("5000");
    button("適用")->click();
    pump();
    EXPECT_EQ(rig.store.core().displaySettings().loupeSize, 2000);
    EXPECT_EQ(toolbar->sizeField()->text(), "5000") << "the typed text stays";

    toolbar->positionName()->selectAll();
    toolbar->positionName()->insert("目元");
    pump();
    EXPECT_EQ(rig.store.navigation().activePositionSet()->name, "目元");
    EXPECT_EQ(toolbar->positionPicker()->currentText(), "目元");
}

TEST_F(ToolbarWidget, BatchAndPhotoSizeControls) {
    AppStoreTestAccess::setViewBatchMode(rig.store.core(), true);
    rig.store.staged().togglePendingKeep(0);
    pump();
    auto* commit = toolbar->findChild<QPushButton*>("toolbar.commitBatch");
    ASSERT_NE(commit, nullptr);
    EXPECT_TRUE(commit->isVisibleTo(toolbar));
    EXPECT_EQ(commit->text(), "1枚を確定して次へ ↵");
    save(toolbar->grab().toImage(), "workspace-toolbar-batch");

    doubleClick(toolbar->photoSizeSlider());
    editDisplay([](LocalDisplayPreferences& p) { p.photoScale = 0.7; });
    pump();
    doubleClick(toolbar->photoSizeSlider());
    pump();
    EXPECT_EQ(rig.store.core().displaySettings().photoScale, 1.0) << "a double-click commits the reset value";

    // Taken before the commit, which may turn the page and put another photo in the first slot.
    // The keep is only staged until then, so the review is looked up by this id.
    const platform::Uuid first = slots().front().assetID;
    commit->click();
    pump();
    for (const AssetRecord& a : rig.store.core().project()->assets)
        if (a.id == first) EXPECT_EQ(a.review, ReviewState::keep);
}

}  // namespace
}  // namespace selvarin::testing
