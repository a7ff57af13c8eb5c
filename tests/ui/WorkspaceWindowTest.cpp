// The review screen of the real application, offscreen, over shoots made
// here: pages turned by the page strip, decisions by keys and by the tile
// buttons, the loupe moved with the pointer and locked, an undo, and a close
// and reopen after which every decision is read back from the records on disk
// and the page and loupe point are where they were. Screenshots of the
// workspace for a person to look at ($SELVARIN_SCREENSHOT_DIR, else a folder
// of the test's own).
#include "store/facemode/FaceMode.h"
#include "ui/AppWindowRig.h"

#include "faces/FacePhotos.h"
#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "support/ScreenLightness.h"
#include "support/TempFolder.h"
#include "ui/loupe/LoupeControlBar.h"
#include "ui/loupe/LoupeGridView.h"
#include "ui/shell/MainMenus.h"
#include "ui/shell/MainWindow.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/widgets/ThemedSymbol.h"
#include "ui/canvas/WorkspaceCanvases.h"
#include "ui/comparison/KeyboardGuideView.h"
#include "ui/comparison/WorkspaceHeader.h"
#include "ui/comparison/WorkspaceToolbar.h"
#include "ui/comparison/WorkspaceView.h"
#include "workspace/loupe/DockLoupeLayout.h"
#include "workspace/loupe/LoupeControlBarModel.h"
#include "workspace/shell/ShellSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QPushButton>
#include <QRegion>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using selvarin::AppStore;
using selvarin::ReviewState;
using selvarin::testing::TempFolder;
namespace ui = selvarin::ui;

// How long a test waits for the faces of a page of portraits.
constexpr qint64 kFaceDetectionLimitMs = 180000;

// A burst of `count` exposures a tenth of a second apart: one comparison group.
fs::path writeBurst(const fs::path& parent, int count) {
    const fs::path folder = parent / ("連写_" + std::to_string(count));
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        selvarin::fixtures::PhotoFixtureOptions options;
        options.width = 900;
        options.height = 600;
        options.pattern = selvarin::fixtures::FixturePattern::photographic;
        options.seed = 7;
        options.frame = i;
        options.dateTimeOriginal = "2024:06:15 10:00:0" + std::to_string(i / 10);
        char subsec[8];
        std::snprintf(subsec, sizeof subsec, "%03d", (i % 10) * 100);
        options.subSecTimeOriginal = subsec;
        options.model = "ILCE-7M3";
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 2000 + i);
        selvarin::fixtures::writeJpegFixture(folder / name, options);
    }
    return folder;
}

// Three exposures of the astronaut's portrait a tenth of a second apart (by
// their EXIF times): one comparison group of faces.
fs::path writePortraits(const fs::path& parent) {
    const fs::path folder = parent / "肖像";
    fs::create_directories(folder);
    const selvarin::imaging::Image& portrait = selvarin::testing::astronaut();
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(portrait.width() * portrait.height() * 3));
    for (int y = 0; y < portrait.height(); ++y) {
        const std::uint8_t* row = portrait.data() + static_cast<std::size_t>(y) * portrait.stride();
        for (int x = 0; x < portrait.width(); ++x) rgb.insert(rgb.end(), row + x * 4, row + x * 4 + 3);
    }
    auto bytes = selvarin::fixtures::encodePlainJpeg(rgb, portrait.width(), portrait.height(), 92);
    const auto start = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) {
        // The EXIF block of a fixture shot a tenth of a second after the last, put before the portrait's pixels.
        selvarin::fixtures::PhotoFixtureOptions options;
        options.width = portrait.width();
        options.height = portrait.height();
        options.embeddedPreview = false;
        options.dateTimeOriginal = "2024:06:15 10:00:00";
        options.subSecTimeOriginal = std::to_string(100 + i * 100);
        options.model = "ILCE-7M3";
        const auto exif = selvarin::fixtures::jpegFixtureBytes(options);
        std::vector<std::uint8_t> shot(bytes.begin(), bytes.begin() + 2);
        for (std::size_t at = 2; at + 4 <= exif.size() && exif[at] == 0xFF;) {
            const std::size_t length = (std::size_t{exif[at + 2]} << 8) | exif[at + 3];
            if (exif[at + 1] == 0xE1) shot.insert(shot.end(), exif.begin() + static_cast<std::ptrdiff_t>(at),
                                                  exif.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
            if (exif[at + 1] == 0xDA) break;
            at += 2 + length;
        }
        shot.insert(shot.end(), bytes.begin() + 2, bytes.end());
        const fs::path file = folder / ("IMG_" + std::to_string(100 + i) + ".JPG");
        selvarin::fixtures::writeFileBytes(file, shot);
        fs::last_write_time(file, start + std::chrono::milliseconds(100 * i));
    }
    return folder;
}

// The application over the home folder `home`, in the detailed interface,
// with the workspace's own waits: every photo of the page drawn.
class WorkspaceWindowRig : public selvarin::testing::AppWindowRig {
public:
    explicit WorkspaceWindowRig(const fs::path& home) : AppWindowRig(home) {
        // The detailed interface; the simple one, a fresh computer's, has a window test of its own.
        app.session().setSimpleInterface(false);
        pump();
        for (int i = 0; i < 3; ++i) closeSheets();
    }

    // Opens `folder` and waits until the workspace shows its first page with every photo drawn.
    void open(const fs::path& folder) {
        // The folder may be open already (reopened at launch): wait for this open's own end.
        const selvarin::platform::Uuid before = store().core().openRequest().scanRequest;
        store().opening().openChosenFolder(folder);
        ASSERT_TRUE(settle([&] {
            return store().core().openRequest().scanRequest != before && store().core().project().has_value() &&
                   !store().core().openRequest().isOpeningProject;
        }));
        for (int i = 0; i < 3; ++i) closeSheets();
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        pump();
        ASSERT_NE(workspace(), nullptr);
        auto* mainArea = app.window().root().findChild<QStackedWidget*>("root.mainArea");
        ASSERT_EQ(mainArea->currentWidget(), workspace());
        ASSERT_TRUE(settle([&] { return allDrawn(); })) << "the photos of the page were never drawn";
    }

    // Every tile and loupe of the page drew an image (not only a text).
    bool allDrawn() {
        (void)app.window().grab();  // paints every canvas once
        const auto& slots = store().core().presentation().presentation.slots;
        const auto& tiles = workspace()->grid()->tiles();
        if (slots.empty() || tiles.size() != slots.size()) return false;
        for (ui::PhotoTileWidget* tile : tiles) {
            const auto& plan = tile->canvas()->drawnPlan();
            if (!plan || plan->image == selvarin::CanvasImage::none) return false;
        }
        for (const auto& cell : workspace()->loupes()->cells()) {
            const auto& plan = cell.canvas->drawnPlan();
            if (!plan || plan->image == selvarin::CanvasImage::none) return false;
        }
        return true;
    }

    ui::WorkspaceView* workspace() { return app.window().root().workspace(); }
    std::vector<selvarin::platform::Uuid> shownAssets() {
        std::vector<selvarin::platform::Uuid> ids;
        for (const auto& slot : store().core().presentation().presentation.slots) ids.push_back(slot.assetID);
        return ids;
    }
    ReviewState review(const selvarin::platform::Uuid& id) {
        for (const auto& a : store().core().project()->assets)
            if (a.id == id) return a.review;
        return ReviewState::unreviewed;
    }
    ui::PhotoTileWidget* tile(std::size_t index) { return workspace()->grid()->tiles().at(index); }
    // The tile showing `id`, wherever the page puts it (a reference photo stands first).
    ui::PhotoTileWidget* tileOf(const selvarin::platform::Uuid& id) {
        for (ui::PhotoTileWidget* t : workspace()->grid()->tiles())
            if (t->tile().slot.assetID == id) return t;
        return nullptr;
    }

    void key(QWidget* to, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &release);
        pump();
    }
    void mouse(QWidget* to, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    void click(QWidget* to, const QPointF& at) {
        mouse(to, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(to, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        pump();
    }

    void screenshot(const std::string& name) {
        // The split is placed again once the area's size has settled.
        pump();
        (void)settle([&] { return !workspace()->splitSettling() && allDrawn(); });
        AppWindowRig::screenshot(name);
    }
};

}  // namespace

TEST(WorkspaceWindow, DecisionsPagesAndTheLoupeSurviveACloseAndReopen) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeBurst(photos.path(), 10);
    std::map<selvarin::platform::Uuid, ReviewState> decided;
    std::vector<selvarin::platform::Uuid> lastPage;
    std::vector<selvarin::platform::Uuid> first;
    selvarin::NormalizedPoint lockedAt;
    {
        WorkspaceWindowRig rig(home.path());
        ASSERT_NO_FATAL_FAILURE(rig.open(shoot));
        ASSERT_EQ(rig.store().core().project()->groups.size(), 1u) << "the burst is one comparison group";
        ASSERT_EQ(rig.shownAssets().size(), 8u);
        ASSERT_EQ(rig.workspace()->grid()->tiles().size(), 8u);
        ASSERT_EQ(rig.workspace()->loupes()->cells().size(), 8u);
        // Nothing changed: a pass of the canvas model repaints nothing.
        rig.workspace()->canvases().pass();
        EXPECT_EQ(rig.workspace()->canvases().pass(), 0u);
        // Every loupe looks at the same spot; the tiles draw the outline of it.
        for (ui::PhotoTileWidget* tile : rig.workspace()->grid()->tiles())
            EXPECT_TRUE(tile->canvas()->drawnPlan()->outline.has_value());

        // Turn to the second page and back with the page strip. The loupes of
        // the photos that left go to the photos that came (their cells are
        // kept, made again only for more photos than before), each showing its
        // own photo and number.
        first = rig.shownAssets();
        const auto loupeFrames = [&rig] {
            std::set<QWidget*> frames;
            for (const auto& cell : rig.workspace()->loupes()->cells()) frames.insert(cell.frame);
            return frames;
        };
        const auto loupesShowThePage = [&rig] {
            const auto& slots = rig.store().core().presentation().presentation.slots;
            const auto& cells = rig.workspace()->loupes()->cells();
            if (cells.size() != slots.size()) return false;
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (cells[i].slot.assetID != slots[i].assetID ||
                    cells[i].number->text() != QString::number(static_cast<long long>(slots[i].number)) ||
                    !cells[i].canvas->slot() || cells[i].canvas->slot()->assetID != slots[i].assetID)
                    return false;
            return true;
        };
        const std::set<QWidget*> firstFrames = loupeFrames();
        auto* two = rig.workspace()->findChild<QPushButton*>("workspace.page.2");
        ASSERT_NE(two, nullptr);
        two->click();
        ASSERT_TRUE(rig.settle([&] { return rig.shownAssets().size() == 2 && rig.allDrawn() && loupesShowThePage(); }));
        EXPECT_EQ(rig.workspace()->grid()->tiles().size(), 2u);
        const std::set<QWidget*> secondFrames = loupeFrames();
        EXPECT_TRUE(std::includes(firstFrames.begin(), firstFrames.end(), secondFrames.begin(), secondFrames.end()))
            << "the second page's loupes are cells of the first page's";
        auto* one = rig.workspace()->findChild<QPushButton*>("workspace.page.1");
        ASSERT_NE(one, nullptr);
        one->click();
        ASSERT_TRUE(rig.settle([&] { return rig.shownAssets() == first && rig.allDrawn() && loupesShowThePage(); }));
        const std::set<QWidget*> againFrames = loupeFrames();
        EXPECT_TRUE(std::includes(againFrames.begin(), againFrames.end(), secondFrames.begin(), secondFrames.end()))
            << "the two loupes shown are kept for the first page";

        // A click on the second tile makes it active; the keep key decides it.
        ui::PhotoCanvasWidget* second = rig.tile(1)->canvas();
        rig.click(second, QPointF(second->width() / 2.0, second->height() / 2.0));
        EXPECT_EQ(rig.store().core().activeAssetID(), first[1]);
        rig.key(second, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
        ASSERT_TRUE(rig.settle([&] { return rig.review(first[1]) == ReviewState::keep; }))
            << rig.store().commands().lastWorkflowKeyboardOutcome();
        decided[first[1]] = ReviewState::keep;

        // The reject button of the fourth tile, committed as a decision of its own.
        ui::PhotoTileWidget* fourth = rig.tile(3);
        auto* reject = fourth->findChild<QPushButton*>(
            QString::fromStdString("photo." + first[3].text() + ".reject"));
        ASSERT_NE(reject, nullptr);
        reject->click();
        rig.pump();
        if (rig.review(first[3]) != ReviewState::reject) {
            // A staged choice is saved with Enter, as the key guide says.
            rig.key(fourth->canvas(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        }
        ASSERT_TRUE(rig.settle([&] { return rig.review(first[3]) == ReviewState::reject; }));
        decided[first[3]] = ReviewState::reject;
        // A decision may move on to the next page: come back to the first one.
        if (rig.shownAssets() != first) {
            rig.workspace()->findChild<QPushButton*>("workspace.page.1")->click();
            ASSERT_TRUE(rig.settle([&] { return rig.shownAssets() == first && rig.allDrawn(); }));
        }

        // The hold button of the sixth tile, then undone: it is as it was before.
        const ReviewState sixth = rig.review(first[5]);
        ASSERT_NE(sixth, ReviewState::hold);
        auto* hold = rig.tile(5)->findChild<QPushButton*>("photoTile.hold");
        ASSERT_NE(hold, nullptr);
        hold->click();
        ASSERT_TRUE(rig.settle([&] { return rig.review(first[5]) == ReviewState::hold; }));
        // The menu's undo (Ctrl+Z).
        QAction* undo = rig.app.window().menus().action("edit.undo");
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->isEnabled());
        undo->trigger();
        ASSERT_TRUE(rig.settle([&] { return rig.review(first[5]) == sixth; }));
        EXPECT_EQ(rig.review(first[1]), ReviewState::keep);
        EXPECT_EQ(rig.review(first[3]), ReviewState::reject);

        // The pointer over the first photo moves every loupe to that spot.
        ui::PhotoCanvasWidget* canvas = rig.tile(0)->canvas();
        const selvarin::Rect photo = canvas->drawnPlan()->photoRect;
        const QPointF at(photo.x + photo.width * 0.25, canvas->height() - (photo.y + photo.height * 0.7));
        rig.mouse(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        ASSERT_TRUE(rig.settle([&] { return rig.store().loupe().liveLoupe().point().has_value(); }));
        const selvarin::NormalizedPoint hovered = *rig.store().loupe().liveLoupe().point();
        EXPECT_NEAR(hovered.x, 0.25, 0.01);
        EXPECT_NEAR(hovered.y, 0.7, 0.01);
        // A move of the loupe repaints of each tile only the outline's old and new place.
        {
            (void)rig.app.window().grab();
            ui::PhotoCanvasWidget* tileCanvas = rig.tile(2)->canvas();
            const selvarin::Rect before = *tileCanvas->drawnPlan()->outline;
            rig.store().loupe().setDirectLoupeHover({hovered.x + 0.1, hovered.y - 0.1});
            EXPECT_EQ(rig.workspace()->canvases().pass(), 16u) << "every tile and loupe follows the point";
            EXPECT_EQ(rig.workspace()->canvases().outlineRepaints(), 8u) << "the tiles repaint their outline only";
            const std::optional<QRegion> damage = tileCanvas->outlineDamage();
            ASSERT_TRUE(damage.has_value());
            const selvarin::Rect after = *rig.workspace()->canvases().model().entry(tileCanvas->key())->plan.outline;
            const auto centre = [&](const selvarin::Rect& r) {
                return QPoint(static_cast<int>(r.x + r.width / 2), static_cast<int>(tileCanvas->height() - r.y - r.height / 2));
            };
            const auto corner = [&](const selvarin::Rect& r) {
                return QPoint(static_cast<int>(r.x), static_cast<int>(tileCanvas->height() - r.y - r.height));
            };
            EXPECT_TRUE(damage->contains(corner(before)) && damage->contains(corner(after)));
            const QRect box = damage->boundingRect();
            EXPECT_LT(box.width() * box.height(), tileCanvas->width() * tileCanvas->height() / 2)
                << "the rest of the photo is left as it is";
            (void)centre;
            // The repaint itself comes with the window's next update, which
            // the platform may hold back for a moment; a preview that lands
            // meanwhile may move the outline again, so the tile is compared
            // with what the model asks for by then.
            const auto wanted = [&] {
                return *rig.workspace()->canvases().model().entry(tileCanvas->key())->plan.outline;
            };
            EXPECT_TRUE(rig.settle([&] { return *tileCanvas->drawnPlan()->outline == wanted(); }))
                << "the tile draws the outline where the model puts it";
            EXPECT_NE(*tileCanvas->drawnPlan()->outline, before) << "the outline left its old place";
            rig.store().loupe().setDirectLoupeHover(hovered);
            rig.pump();
        }
        // Dragging a loupe moves the spot the other way: the photo follows the pointer.
        ui::PhotoCanvasWidget* loupe = rig.workspace()->loupes()->cells().at(0).canvas;
        const QPointF from(loupe->width() / 2.0, loupe->height() / 2.0);
        rig.mouse(loupe, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        rig.mouse(loupe, QEvent::MouseMove, from + QPointF(30, 0), Qt::NoButton, Qt::LeftButton);
        rig.mouse(loupe, QEvent::MouseButtonRelease, from + QPointF(30, 0), Qt::LeftButton, Qt::NoButton);
        rig.pump();
        const selvarin::NormalizedPoint dragged = *rig.store().loupe().liveLoupe().point();
        EXPECT_LT(dragged.x, hovered.x);
        EXPECT_NEAR(dragged.y, hovered.y, 1e-6);
        // The loupes redraw around the new spot.
        (void)rig.app.window().grab();
        EXPECT_NEAR(rig.workspace()->canvases().model().entry({first[0], true})->input.displayPoint.x, dragged.x, 1e-6);
        // Shift+Space locks the loupe where it is.
        rig.key(canvas, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
        ASSERT_TRUE(rig.store().core().displaySettings().loupeLocked);
        ASSERT_TRUE(rig.store().core().displaySettings().loupePoint.has_value());
        lockedAt = *rig.store().core().displaySettings().loupePoint;
        EXPECT_NEAR(lockedAt.x, dragged.x, 1e-9);

        // End on the second page.
        rig.workspace()->findChild<QPushButton*>("workspace.page.2")->click();
        ASSERT_TRUE(rig.settle([&] { return rig.shownAssets().size() == 2; }));
        lastPage = rig.shownAssets();
        for (const auto& a : rig.store().core().project()->assets) decided[a.id] = a.review;
        ASSERT_TRUE(rig.app.quit());
        rig.pump();
    }
    {
        WorkspaceWindowRig rig(home.path());
        ASSERT_NO_FATAL_FAILURE(rig.open(shoot));
        // Every decision of the first session, read back from the records on disk.
        ASSERT_EQ(rig.store().core().project()->assets.size(), decided.size());
        for (const auto& [id, state] : decided) EXPECT_EQ(rig.review(id), state);
        EXPECT_EQ(rig.review(first[1]), ReviewState::keep);
        EXPECT_EQ(rig.review(first[3]), ReviewState::reject);
        EXPECT_NE(rig.review(first[5]), ReviewState::hold);
        EXPECT_EQ(rig.shownAssets(), lastPage) << "the page comes back";
        EXPECT_TRUE(rig.store().core().displaySettings().loupeLocked);
        ASSERT_TRUE(rig.store().core().displaySettings().loupePoint.has_value());
        EXPECT_NEAR(rig.store().core().displaySettings().loupePoint->x, lockedAt.x, 1e-9);
        EXPECT_NEAR(rig.store().core().displaySettings().loupePoint->y, lockedAt.y, 1e-9);
        const auto* entry = rig.workspace()->canvases().model().entry({lastPage[0], true});
        ASSERT_NE(entry, nullptr);
        EXPECT_NEAR(entry->input.displayPoint.x, lockedAt.x, 1e-6) << "the loupes look where they were locked";
    }
}

namespace {

// How far the symbol of `control` stands out from what it is drawn on, as
// the window shows it: over the middle of the symbol of `size` pixels in the
// middle of the control, the largest L* distance from the control's median
// (the tile behind it: the symbols are drawn on flat controls). The
// control's own picture is saved as `name`, four times enlarged.
double symbolContrast(WorkspaceWindowRig& rig, QWidget* control, int size, const std::string& name) {
    const QRect onWindow(control->mapTo(&rig.window(), QPoint(0, 0)), control->size());
    const QImage shown = rig.window().grab(onWindow).toImage();
    rig.save(shown.scaled(shown.size() * 4), name);
    const std::vector<double> all = selvarin::testing::lightnesses(shown, shown.rect());
    // The middle of the symbol, clear of the menu arrow a tool button draws in its corner.
    const int side = size * 2 / 3;
    const QRect symbol((shown.width() - side) / 2, (shown.height() - side) / 2, side, side);
    return selvarin::testing::widestFrom(selvarin::testing::lightnesses(shown, symbol),
                                         selvarin::testing::medianOf(all));
}

}  // namespace

// The photo menu's "…" and the lock of the single-shot check on a tile stand
// out from the tile in both brightness modes, the menu's also on a tile made
// before the switch.
TEST(WorkspaceWindow, TheTilesMenuAndLockSymbolsStandOutInBothBrightnessModes) {
    TempFolder home;
    TempFolder photos;
    WorkspaceWindowRig rig(home.path());
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 4)));
    const auto mode = [&](selvarin::SelvarinAppearance appearance) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        ASSERT_EQ(rig.window().drawsDark(), appearance == selvarin::SelvarinAppearance::dark);
    };
    // Text stands some 75 to 90 apart from the background in either mode; a
    // symbol left in the other mode's colour, some 10.
    constexpr double kLegible = 40;

    // The comparison: the photo menu's "…", made in light drawing, then after
    // the switch to dark. The toolbar's photo size symbol draws the same way,
    // and the brightness symbol under the loupes in the light text of that
    // area, dark in both modes.
    auto* menu = rig.tile(0)->findChild<QToolButton*>("photoTile.photoMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    const auto symbolIn = [](QWidget* area, const char* name) -> ui::ThemedSymbolLabel* {
        for (auto* label : area->findChildren<ui::ThemedSymbolLabel*>())
            if (label->symbol() == QString::fromUtf8(name) && label->isVisible()) return label;
        return nullptr;
    };
    ui::ThemedSymbolLabel* photoSize = symbolIn(rig.workspace()->toolbar(), "photo");
    ASSERT_NE(photoSize, nullptr);
    ui::ThemedSymbolLabel* loupeSun = symbolIn(rig.workspace()->findChild<QWidget*>("workspace.loupeArea"), "sun.max");
    ASSERT_NE(loupeSun, nullptr);
    const auto others = [&](const std::string& drawing) {
        EXPECT_GT(symbolContrast(rig, photoSize, 16, "toolbar-photo-size-" + drawing), kLegible) << drawing;
        EXPECT_GT(symbolContrast(rig, loupeSun, 13, "loupe-brightness-" + drawing), kLegible) << drawing;
    };
    rig.screenshot("workspace-tile-symbols-light");
    EXPECT_GT(symbolContrast(rig, menu, 13, "tile-photo-menu-light"), kLegible) << "light";
    others("light");
    ASSERT_NO_FATAL_FAILURE(mode(selvarin::SelvarinAppearance::dark));
    rig.screenshot("workspace-tile-symbols-dark");
    EXPECT_GT(symbolContrast(rig, menu, 13, "tile-photo-menu-dark"), kLegible) << "dark, after the switch";
    others("dark");

    // The lock of the single-shot check, locked and open, on a tile of the
    // window given the check's tile (the check's run is not in this version,
    // so no page of it comes up by itself), in dark drawing and in light.
    const auto lockContrast = [&](const char* symbol, const std::string& name) {
        ui::PhotoTileWidget* tile = rig.tile(0);
        selvarin::PhotoTile checked = tile->tile();
        checked.inspectionControls = true;
        checked.stateButtons = false;
        checked.fastChoiceTitle.reset();
        checked.lockSymbol = symbol;
        tile->setTile(checked);
        rig.pump();
        auto* lock = tile->findChild<QPushButton*>("photoTile.lock");
        EXPECT_TRUE(lock && lock->isVisible() && tile->tile().lockSymbol == symbol) << name;
        if (!lock) return 0.0;
        rig.save(tile->grab().toImage(), "workspace-tile-" + name);
        return symbolContrast(rig, lock, 14, "tile-" + name);
    };
    for (const char* symbol : {"lock.fill", "lock.open"})
        EXPECT_GT(lockContrast(symbol, std::string(symbol) + "-dark"), kLegible) << symbol << " dark";
    ASSERT_NO_FATAL_FAILURE(mode(selvarin::SelvarinAppearance::light));
    for (const char* symbol : {"lock.fill", "lock.open"})
        EXPECT_GT(lockContrast(symbol, std::string(symbol) + "-light"), kLegible) << symbol << " light";
}

// The workspace with 2, 4, 8 and 12 photos in a group, the loupe beside and
// below the photos, in both brightness modes.
TEST(WorkspaceWindow, Screenshots) {
    TempFolder home;
    TempFolder photos;
    WorkspaceWindowRig rig(home.path());
    rig.app.window().resize(1680, 1050);
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 12)));
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    for (const int count : {2, 4, 8}) {
        rig.store().viewEdits().setComparisonCount(count);
        ASSERT_TRUE(rig.settle([&] { return rig.shownAssets().size() == static_cast<std::size_t>(count); }));
        rig.screenshot("workspace-" + std::to_string(count) + "-photos");
    }
    // Twelve photos: pages of eight while the loupe is on this screen.
    rig.store().viewEdits().setComparisonCount(0);
    ASSERT_TRUE(rig.settle([&] { return rig.shownAssets().size() == 8u; }));
    rig.screenshot("workspace-12-photo-group");
    ASSERT_TRUE(selvarin::DockLoupeLayout::update(rig.store().core(),
                                                  selvarin::DockLoupeLayout::side(selvarin::DockSide::right)));
    rig.pump();
    rig.screenshot("workspace-loupe-beside");
    ASSERT_TRUE(selvarin::DockLoupeLayout::update(rig.store().core(),
                                                  selvarin::DockLoupeLayout::side(selvarin::DockSide::bottom)));
    rig.pump();
    rig.screenshot("workspace-loupe-below");
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::dark);
    rig.pump();
    EXPECT_TRUE(rig.app.window().drawsDark());
    rig.screenshot("workspace-dark");
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    rig.pump();
    rig.screenshot("workspace-light");

    // The loupe control bar stands under the loupes; its presets set the magnification.
    ui::LoupeControlBar* bar = rig.workspace()->controlBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    bar->presetButton(1)->click();
    rig.pump();
    EXPECT_DOUBLE_EQ(rig.store().core().displaySettings().magnification, 2.0);
    EXPECT_TRUE(bar->presetButton(1)->property("highlighted").toBool());
    bar->presetButton(0)->click();
    rig.pump();
    EXPECT_DOUBLE_EQ(rig.store().core().displaySettings().magnification, 1.0);
    // The comparison toolbar stands above the header in the detailed interface.
    ASSERT_NE(rig.workspace()->toolbar(), nullptr);
    EXPECT_TRUE(rig.workspace()->toolbar()->isVisible());

    // The information overlay on every tile, and the number on every loupe.
    for (int i = 0; i < 4
         && rig.store().display().state().photoInfoOverlayMode != selvarin::PhotoInfoOverlayMode::number; ++i)
        rig.store().display().cyclePhotoInfoOverlay();
    rig.pump();
    ASSERT_EQ(rig.store().display().state().photoInfoOverlayMode, selvarin::PhotoInfoOverlayMode::number);
    for (std::size_t i = 0; i < rig.workspace()->grid()->tiles().size(); ++i) {
        const auto& overlay = rig.tile(i)->canvas()->overlay();
        ASSERT_TRUE(overlay.has_value()) << "tile " << i;
        EXPECT_EQ(overlay->lines, std::vector<std::string>{std::to_string(i + 1)});
        EXPECT_TRUE(overlay->numberStyle);
    }
    ASSERT_FALSE(rig.workspace()->loupes()->cells().empty());
    EXPECT_TRUE(rig.workspace()->loupes()->cells().front().canvas->overlay().has_value());
    rig.screenshot("workspace-overlay-number");
    rig.store().display().cyclePhotoInfoOverlay();
    rig.pump();
    ASSERT_EQ(rig.store().display().state().photoInfoOverlayMode, selvarin::PhotoInfoOverlayMode::exif);
    ASSERT_TRUE(rig.tile(0)->canvas()->overlay().has_value());
    EXPECT_FALSE(rig.tile(0)->canvas()->overlay()->numberStyle);
    EXPECT_FALSE(rig.workspace()->loupes()->cells().front().canvas->overlay().has_value())
        << "the loupes carry the number only";
    rig.screenshot("workspace-overlay-exif");
    while (rig.store().display().state().photoInfoOverlayMode != selvarin::PhotoInfoOverlayMode::off)
        rig.store().display().cyclePhotoInfoOverlay();
    rig.pump();
    EXPECT_FALSE(rig.tile(0)->canvas()->overlay().has_value());

    // The keyboard guide, as its menu shows it.
    auto* guide = rig.app.window().findChild<ui::KeyboardGuideView*>("workspace.keyboardGuide.view");
    ASSERT_NE(guide, nullptr);
    guide->refresh();
    guide->adjustSize();
    rig.save(guide->grab().toImage(), "keyboard-guide");
    const auto labels = guide->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("番号の写真を即採用して次へ"); }));
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("Ctrl+Z / Ctrl+Shift+Z"); }));
    // Every key and description is shown whole, inside the guide.
    for (QLabel* label : labels) {
        if (label->wordWrap() || label->isHidden()) continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_LE(label->mapTo(guide, QPoint(label->width(), 0)).x(), guide->width()) << label->text().toStdString();
    }
    EXPECT_GE(guide->width(), ui::KeyboardGuideView::kMinimumWidth);

    // The session ran out of pages: the panel takes the main area.
    rig.store().navigation().setComparisonFinished(true);
    rig.pump();
    auto* panel = rig.workspace()->findChild<QWidget*>("workspace.endOfSession");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(rig.workspace()->findChild<QLabel*>("workspace.endOfSession.counts")->text(),
              QStringLiteral("未判定・保留 12 ／ 単独の未確認 0"));
    EXPECT_EQ(rig.workspace()->findChild<QPushButton*>("workspace.endOfSession.next")->text(),
              QStringLiteral("未完了の重複候補へ（12枚）"));
    rig.screenshot("workspace-end-of-session");
    rig.workspace()->findChild<QPushButton*>("workspace.endOfSession.next")->click();
    rig.pump();
    EXPECT_FALSE(rig.store().navigation().state().comparisonFinished);
    EXPECT_FALSE(panel->isVisible());
}

namespace {

// Turns face mode on from the toolbar and waits until the detector found one
// face in each of the `photos` shown.
void findOneFaceEach(WorkspaceWindowRig& rig, std::size_t photos) {
    QAbstractButton* face = rig.workspace()->toolbar()->button(QStringLiteral("顔・目元"));
    ASSERT_NE(face, nullptr);
    face->click();
    ASSERT_TRUE(rig.store().core().view().viewFaceMode);
    // The detector runs over full portraits one after another; under the
    // sanitizers, with the suite's other tests on every processor, that alone
    // can take well over the usual 20 s.
    ASSERT_TRUE(rig.settle(
        [&] {
            const auto& found = rig.store().faceMode().state().detectedFaces;
            return found.size() == photos &&
                   std::all_of(found.begin(), found.end(), [](const auto& e) { return e.second.size() == 1; });
        },
        kFaceDetectionLimitMs))
        << rig.store().faceMode().state().faceStatus;
    rig.pump();
}

}  // namespace

// In face mode each tile's header keeps its file name and all its buttons
// inside the tile at the window's first size: the long face caption gives
// way (shortened, whole in its tooltip) instead of pushing the rest out.
TEST(WorkspaceWindow, FaceModeKeepsEveryTileHeaderWhole) {
    TempFolder home;
    TempFolder photos;
    WorkspaceWindowRig rig(home.path());
    ASSERT_NO_FATAL_FAILURE(rig.open(writePortraits(photos.path())));
    ASSERT_EQ(rig.shownAssets().size(), 3u);
    ASSERT_NO_FATAL_FAILURE(findOneFaceEach(rig, 3));
    rig.screenshot("workspace-face-mode-tile-headers");
    const auto ids = rig.shownAssets();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ui::PhotoTileWidget* tile = rig.tile(i);
        SCOPED_TRACE("tile " + std::to_string(i));
        QToolButton* faces = tile->faceMenuButton();
        ASSERT_TRUE(faces->isVisible());
        const QString caption = QString::fromStdString(rig.store().faceMode().faceCaption(ids[i]));
        EXPECT_EQ(faces->text(), caption) << "the button keeps the whole caption";
        EXPECT_TRUE(faces->toolTip().contains(caption)) << "the whole caption is in its tooltip";
        auto* name = tile->findChild<QLabel*>("photoTile.name");
        ASSERT_NE(name, nullptr);
        EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance(name->text()))
            << "the file name " << name->text().toStdString() << " is cut to " << name->width() << " px";
        const int right = tile->contentsRect().right();
        for (QWidget* part : {static_cast<QWidget*>(faces), static_cast<QWidget*>(tile->referenceButton()),
                              static_cast<QWidget*>(tile->findChild<QPushButton*>("photoTile.fastChoice"))}) {
            ASSERT_NE(part, nullptr);
            if (!part->isVisible()) continue;
            EXPECT_LE(part->geometry().right(), right) << part->objectName().toStdString() << " leaves the tile";
            EXPECT_GE(part->width(), part->minimumSizeHint().width()) << part->objectName().toStdString();
        }
    }
}

// Face mode from the toolbar on a group of portraits: the faces are found,
// every tile carries its caption, eye point and face menu, the loupes look at
// the eyes, a click on an eye picks it, and an eye placed by hand is shown
// and cleared again. The tile's own menu items reach the store.
TEST(WorkspaceWindow, FaceModeFindsTheEyesAndTheTilesOfferTheirFaces) {
    TempFolder home;
    TempFolder photos;
    WorkspaceWindowRig rig(home.path());
    rig.app.window().resize(1680, 1050);
    ASSERT_NO_FATAL_FAILURE(rig.open(writePortraits(photos.path())));
    ASSERT_EQ(rig.shownAssets().size(), 3u) << "the portraits are one group";
    const auto before = rig.shownAssets();

    // The reference button of the second tile makes it the comparison's
    // reference, which the page then shows first.
    QPushButton* reference = rig.tile(1)->referenceButton();
    ASSERT_TRUE(reference->isVisible());
    EXPECT_EQ(reference->text(), QStringLiteral("固定"));
    reference->click();
    rig.pump();
    EXPECT_EQ(rig.store().core().view().viewReferenceAssetID, before[1]);
    ASSERT_NE(rig.tileOf(before[1]), nullptr);
    EXPECT_EQ(rig.tileOf(before[1])->referenceButton()->text(), QStringLiteral("固定中"));
    EXPECT_EQ(rig.tileOf(before[0])->referenceButton()->text(), QStringLiteral("固定"));
    rig.tileOf(before[1])->referenceButton()->click();  // pressed again it stays the reference
    rig.pump();
    EXPECT_EQ(rig.store().core().view().viewReferenceAssetID, before[1]);
    const auto ids = rig.shownAssets();
    // The photo menu stands in the tile's context menu too.
    {
        const std::unique_ptr<QMenu> menu = rig.tile(0)->contextMenu();
        QStringList titles;
        for (QAction* action : menu->actions()) titles << action->text();
        for (const char* title : {"この位置を確認済みにする", "比較から外す", "別グループへ分割"})
            EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title << " in " << titles.join(" | ").toStdString();
        EXPECT_TRUE(rig.tile(0)->photoMenuButton()->isVisible());
    }

    // Face mode from the toolbar.
    ASSERT_NO_FATAL_FAILURE(findOneFaceEach(rig, 3));
    for (std::size_t i = 0; i < 3; ++i) {
        ui::PhotoTileWidget* tile = rig.tile(i);
        const auto& marks = tile->canvas()->faceMarks();
        ASSERT_TRUE(marks.has_value()) << "tile " << i;
        EXPECT_EQ(marks->caption, rig.store().faceMode().faceCaption(ids[i]));
        ASSERT_TRUE(marks->eye.has_value());
        ASSERT_TRUE(marks->face.has_value());
        // The eyes are high in the portrait, inside the face's box.
        EXPECT_GT(marks->eye->y, 0.6);
        EXPECT_GT(marks->eye->y, marks->face->y);
        EXPECT_LT(marks->eye->y, marks->face->y + marks->face->height);
        EXPECT_TRUE(tile->faceMenuButton()->isVisible());
        EXPECT_EQ(tile->faceMenuButton()->text().toStdString(), rig.store().faceMode().faceCaption(ids[i]));
        // The loupe of the photo looks at the same eyes.
        const auto* loupe = rig.workspace()->canvases().model().entry({ids[i], true});
        ASSERT_NE(loupe, nullptr);
        EXPECT_NEAR(loupe->input.displayPoint.x, marks->eye->x, 0.02);
        EXPECT_NEAR(loupe->input.displayPoint.y, marks->eye->y, 0.02);
    }
    const auto& items = rig.tile(2)->actions().faceMenu->items;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().title, "この写真の顔1を確認");
    // The toolbar's face row tells what was found.
    EXPECT_NE(rig.store().faceMode().state().faceStatus, selvarin::FaceModeState::kOff);
    rig.screenshot("workspace-face-mode");

    // A click on the first photo's left eye picks that eye for every photo.
    const selvarin::DetectedFace found = rig.store().faceMode().state().detectedFaces.at(ids[0]).front();
    ASSERT_TRUE(found.imageLeftEye.has_value());
    ui::PhotoCanvasWidget* first = rig.tile(0)->canvas();
    const selvarin::Rect photo = first->drawnPlan()->photoRect;
    const auto onScreen = [&](const selvarin::NormalizedPoint& p) {
        return QPointF(photo.x + photo.width * p.x, first->height() - (photo.y + photo.height * p.y));
    };
    rig.click(first, onScreen(*found.imageLeftEye));
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().displaySettings().eyeTarget == selvarin::EyeTarget::imageLeft; }));

    // The face menu's items: an eye placed by hand on the third photo, then cleared.
    ui::PhotoTileWidget* third = rig.tile(2);
    const auto run = [&](const std::string& title) {
        for (const selvarin::TileAction& item : third->actions().faceMenu->items)
            if (item.title == title) {
                const std::unique_ptr<QMenu> context = third->contextMenu();
                for (QAction* action : context->findChild<QMenu*>("photoTile.menu.faces")->actions())
                    if (action->text().toStdString() == title) action->trigger();
                rig.pump();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(run("選択中の目を手動指定（各写真をクリック）"));
    ASSERT_TRUE(rig.store().navigation().state().anchorEditing);
    ui::PhotoCanvasWidget* canvas = third->canvas();
    const selvarin::Rect thirdPhoto = canvas->drawnPlan()->photoRect;
    rig.click(canvas, QPointF(thirdPhoto.x + thirdPhoto.width * 0.3, canvas->height() - (thirdPhoto.y + thirdPhoto.height * 0.4)));
    ASSERT_TRUE(rig.settle([&] { return rig.store().faceMode().manualEyePoint(ids[2]).has_value(); }));
    EXPECT_NEAR(rig.store().faceMode().manualEyePoint(ids[2])->x, 0.3, 0.01);
    EXPECT_NEAR(rig.store().faceMode().manualEyePoint(ids[2])->y, 0.4, 0.01);
    rig.pump();
    ASSERT_TRUE(rig.tile(2)->canvas()->faceMarks()->manual);
    EXPECT_NEAR(rig.tile(2)->canvas()->faceMarks()->eye->y, 0.4, 0.01);
    ASSERT_TRUE(run("手動指定を終了"));
    EXPECT_FALSE(rig.store().navigation().state().anchorEditing);
    rig.screenshot("workspace-face-mode-manual-eye");
    ASSERT_TRUE(run("この目の手動位置を解除"));
    ASSERT_TRUE(rig.settle([&] { return !rig.store().faceMode().manualEyePoint(ids[2]).has_value(); }));
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::dark);
    rig.pump();
    rig.screenshot("workspace-face-mode-dark");

    // Face mode off: no marks, no face menu.
    rig.workspace()->toolbar()->button(QStringLiteral("顔・目元"))->click();
    rig.pump();
    EXPECT_FALSE(rig.store().core().view().viewFaceMode);
    EXPECT_FALSE(rig.tile(0)->canvas()->faceMarks().has_value());
    EXPECT_FALSE(rig.tile(0)->faceMenuButton()->isVisible());
}

// The toolbar's loupe row: its own 100 %, 200 % and 400 % buttons and its
// low-magnification menu set the stored magnification, and every loupe, the
// loupe bar and the toolbar follow. The keyboard guide's last row switches
// the key hints of every button.
TEST(WorkspaceWindow, TheDockedPageShowsTheOverviewBoardButtonOnce) {
    TempFolder home;
    TempFolder photos;
    WorkspaceWindowRig rig(home.path());
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 4)));
    ASSERT_TRUE(rig.workspace()->toolbar()->isVisible());
    for (const auto appearance : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        // The toolbar's first row keeps the candidate buttons; the header carries the board button.
        std::vector<QAbstractButton*> boards;
        for (QAbstractButton* b : rig.workspace()->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("一覧ボード")) boards.push_back(b);
        ASSERT_EQ(boards.size(), 1u) << "one button for the one action";
        EXPECT_EQ(boards.front()->objectName(), QStringLiteral("workspace.overviewBoard"));
        EXPECT_EQ(rig.workspace()->toolbar()->button(QStringLiteral("一覧ボード")), nullptr);
        for (const char* title : {"前の候補へ", "次の候補へ"}) {
            QAbstractButton* b = rig.workspace()->toolbar()->button(QString::fromUtf8(title));
            ASSERT_NE(b, nullptr) << title;
            EXPECT_TRUE(b->isVisible()) << title;
        }
        const std::string mode = appearance == selvarin::SelvarinAppearance::light ? "light" : "dark";
        const QRect top = rig.workspace()->toolbar()->geometry().united(rig.workspace()->header()->geometry());
        rig.save(rig.workspace()->grab(top).toImage(), "docked-toolbar-and-header-" + mode);
    }
    for (QAbstractButton* b : rig.workspace()->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("一覧ボード")) {
            b->click();
            break;
        }
    rig.pump();
    EXPECT_TRUE(rig.store().navigation().state().showingOverviewBoard) << "the one button opens the board";
}

TEST(WorkspaceWindow, TheToolbarsMagnificationsAndTheKeyGuidesHintSwitch) {
    TempFolder home;
    TempFolder photos;
    WorkspaceWindowRig rig(home.path());
    rig.app.window().resize(1680, 1050);
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 4)));
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    rig.pump();
    ui::WorkspaceToolbar* toolbar = rig.workspace()->toolbar();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(toolbar->isVisible());
    const auto& buttons = toolbar->magnificationButtons();
    ASSERT_EQ(buttons.size(), 3u);
    const QStringList titles{QStringLiteral("100%"), QStringLiteral("200%"), QStringLiteral("400%")};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->text(), titles[static_cast<int>(i)]);
        EXPECT_TRUE(buttons[i]->isVisible());
        EXPECT_GE(buttons[i]->width(), buttons[i]->fontMetrics().horizontalAdvance(buttons[i]->text()))
            << "the text is shown whole";
        EXPECT_EQ(buttons[i]->toolTip(), QStringLiteral("原寸画素に対する倍率。連続変更は各虫眼鏡の直下で操作できます。"));
    }
    EXPECT_EQ(toolbar->button(QStringLiteral("200%")), buttons[1]);
    ASSERT_DOUBLE_EQ(rig.store().core().displaySettings().magnification, 1.0);
    EXPECT_TRUE(buttons[0]->property("current").toBool());

    // Every loupe of the page, its zoom label and drawn magnification.
    const auto loupesAt = [&](double magnification, const QString& label) {
        (void)rig.app.window().grab();
        bool all = !rig.workspace()->loupes()->cells().empty();
        for (const auto& cell : rig.workspace()->loupes()->cells()) {
            const auto* entry = rig.workspace()->canvases().model().entry({cell.slot.assetID, true});
            all = all && entry && std::abs(entry->input.magnification - magnification) < 1e-9 &&
                  cell.zoom->text() == label;
        }
        return all;
    };
    buttons[1]->click();
    rig.pump();
    EXPECT_DOUBLE_EQ(rig.store().core().displaySettings().magnification, 2.0);
    EXPECT_TRUE(buttons[1]->property("current").toBool());
    EXPECT_FALSE(buttons[0]->property("current").toBool());
    EXPECT_TRUE(rig.settle([&] { return loupesAt(2.0, QStringLiteral("200%")); })) << "the loupes follow";
    EXPECT_TRUE(rig.workspace()->controlBar()->presetButton(1)->property("highlighted").toBool());
    EXPECT_EQ(toolbar->lowZoomMenu()->text(), QStringLiteral("低倍率"));
    rig.save(toolbar->grab().toImage(), "toolbar-loupe-row");

    // The low-magnification menu, open, then its 25 % item.
    ui::LoupeLowZoomMenu* low = toolbar->lowZoomMenu();
    ASSERT_NE(low->menu(), nullptr);
    QStringList items;
    for (QAction* action : low->menu()->actions()) items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("10%で広く見る"), QStringLiteral("25%で広く見る"),
                                  QStringLiteral("50%で広く見る")}));
    EXPECT_EQ(low->toolTip(), QStringLiteral("10%・25%・50%へ切り替えて、より広い範囲を見ます"));
    EXPECT_EQ(low->accessibleName(), QStringLiteral("低倍率を選ぶ"));
    low->menu()->popup(low->mapToGlobal(QPoint(0, low->height())));
    ASSERT_TRUE(rig.settle([&] { return low->menu()->isVisible(); }));
    {
        // The toolbar with the open menu drawn where it stands below its button.
        const QImage bar = toolbar->grab().toImage();
        const QImage menu = low->menu()->grab().toImage();
        const QPoint at = toolbar->mapFromGlobal(low->menu()->pos());
        QImage sheet(std::max(bar.width(), at.x() + menu.width()), std::max(bar.height(), at.y() + menu.height()),
                     QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, bar);
        painter.drawImage(at, menu);
        painter.end();
        rig.save(sheet, "toolbar-low-zoom-menu-open");
    }
    low->menu()->actions().at(1)->trigger();
    low->menu()->hide();
    rig.pump();
    EXPECT_DOUBLE_EQ(rig.store().core().displaySettings().magnification, 0.25);
    EXPECT_TRUE(rig.settle([&] { return loupesAt(0.25, QStringLiteral("25%")); }));
    EXPECT_EQ(low->text(), QStringLiteral("25%"));
    EXPECT_EQ(rig.workspace()->controlBar()->lowZoomMenu()->text(), QStringLiteral("25%"));
    for (QToolButton* b : buttons) EXPECT_FALSE(b->property("current").toBool()) << b->text().toStdString();
    buttons[2]->click();
    rig.pump();
    EXPECT_DOUBLE_EQ(rig.store().core().displaySettings().magnification, 4.0);
    EXPECT_TRUE(rig.settle([&] { return loupesAt(4.0, QStringLiteral("400%")); }));
    EXPECT_EQ(low->text(), QStringLiteral("低倍率"));

    // The keyboard guide's key hint switch: off hides every button's key, on shows them again.
    auto* guide = rig.app.window().findChild<ui::KeyboardGuideView*>("workspace.keyboardGuide.view");
    ASSERT_NE(guide, nullptr);
    guide->refresh();
    guide->adjustSize();
    ASSERT_NE(guide->hintToggle(), nullptr);
    EXPECT_EQ(guide->hintToggle()->text(), QStringLiteral("ボタンのキーガイド"));
    EXPECT_EQ(guide->hintKey()->text(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_TRUE(guide->hintToggle()->isChecked());
    rig.save(guide->grab().toImage(), "keyboard-guide-hint-switch");
    QAbstractButton* sync = toolbar->button(QStringLiteral("同期虫眼鏡"));
    ASSERT_NE(sync, nullptr);
    auto* syncKey = sync->findChild<QLabel*>("keyHint");
    ASSERT_NE(syncKey, nullptr);
    EXPECT_FALSE(syncKey->isHidden());
    guide->hintToggle()->click();
    rig.pump();
    EXPECT_FALSE(rig.app.session().state().showsShortcutHints);
    EXPECT_TRUE(syncKey->isHidden()) << "the toolbar's key hints went with the switch";
    guide->refresh();
    EXPECT_FALSE(guide->hintToggle()->isChecked());
    rig.save(guide->grab().toImage(), "keyboard-guide-hints-off");
    guide->hintToggle()->click();
    rig.pump();
    EXPECT_TRUE(rig.app.session().state().showsShortcutHints);
    EXPECT_FALSE(syncKey->isHidden());
}

// In the focus view at the window's least size with the loupe column at its
// narrowest share, the loupe bar keeps every preset's text whole: it drops
// the lock's title and the menus first and never squeezes a preset below its text.
TEST(WorkspaceWindow, InTheFocusViewTheNarrowestLoupeColumnShowsEveryPresetWhole) {
    TempFolder home;
    TempFolder photos;
    WorkspaceWindowRig rig(home.path());
    rig.app.window().resize(1100, 740);
    ASSERT_NO_FATAL_FAILURE(rig.open(writeBurst(photos.path(), 4)));
    ASSERT_TRUE(selvarin::DockLoupeLayout::update(
        rig.store().core(), selvarin::DockLoupeLayout::fraction(selvarin::DockLoupeLayout::kMinimumFraction,
                                                         selvarin::DockSide::right)));
    rig.app.session().setFocusMode(true);
    rig.pump();
    ASSERT_TRUE(rig.store().commands().state().focusMode);
    rig.screenshot("focus-mode-narrow-loupe-column");

    ui::LoupeControlBar* bar = rig.workspace()->controlBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    QWidget* area = rig.workspace()->findChild<QWidget*>("workspace.loupeArea");
    ASSERT_NE(area, nullptr);
    std::cout << "loupe column " << area->width() << " wide, bar " << bar->width() << "\n";
    EXPECT_LT(area->width(), 320) << "the narrowest column is narrower than the whole bar";
    const auto inside = [&](QWidget* w) {
        const QPoint left = w->mapTo(bar, QPoint(0, 0));
        return w->isVisible() && left.x() >= 0 && left.x() + w->width() <= bar->width();
    };
    for (std::size_t i = 0; i < 3; ++i) {
        QToolButton* preset = bar->presetButton(i);
        const int text = preset->fontMetrics().horizontalAdvance(preset->text());
        EXPECT_TRUE(inside(preset)) << preset->text().toStdString() << " stands inside the bar";
        EXPECT_GE(preset->width(), text + 2 * static_cast<int>(selvarin::LoupeControlBarModel::kNarrowPresetPadding))
            << preset->text().toStdString() << " is not cut";
        EXPECT_EQ(preset->fontMetrics().elidedText(preset->text(), Qt::ElideRight, preset->contentsRect().width()),
                  preset->text());
    }
    EXPECT_TRUE(inside(bar->lockButton()));
    EXPECT_TRUE(inside(bar->detailsButton()));
    // The bar on the loupe area's own background.
    const auto barOnArea = [&] { return area->grab(QRect(bar->mapTo(area, QPoint(0, 0)), bar->size())).toImage(); };
    rig.save(barOnArea(), "focus-mode-narrow-loupe-bar");

    // A wide column shows the whole bar again.
    ASSERT_TRUE(selvarin::DockLoupeLayout::update(
        rig.store().core(), selvarin::DockLoupeLayout::fraction(selvarin::DockLoupeLayout::kMaximumFraction,
                                                         selvarin::DockSide::right)));
    rig.screenshot("focus-mode-wide-loupe-column");
    rig.save(barOnArea(), "focus-mode-wide-loupe-bar");
    EXPECT_TRUE(bar->fit().lowZoom);
    EXPECT_TRUE(inside(bar->lowZoomMenu()));
    for (std::size_t i = 0; i < 3; ++i) {
        QToolButton* preset = bar->presetButton(i);
        EXPECT_GE(preset->width(), preset->fontMetrics().horizontalAdvance(preset->text()) +
                                       2 * static_cast<int>(selvarin::LoupeControlBarModel::kPresetPadding));
    }
    rig.app.session().setFocusMode(false);
    rig.pump();
}
