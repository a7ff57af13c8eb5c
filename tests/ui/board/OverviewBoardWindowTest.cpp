// The overview board in the real application, offscreen: a shoot opens on
// the intake board, whose button starts a session; the review board narrows
// by camera and date in the browse filter popover; a thumbnail opens the
// lightbox, which the arrow keys step and Esc closes. A second shoot of 2,000
// photos shows the review board's grid holding loaders only for the tiles in
// view, and a scroll drawing the tiles of its new position from the layout
// the board came up with. Screenshots of the intake board, the review board,
// the popover and the lightbox in both brightness modes, and of the large
// board. A shoot of flat colours scrolled screen by screen shows every tile
// its own photo once the pictures land, the rows ahead of the scroll loading
// before they come into view. Scrolled by the wheel at 16 ticks a second with
// the pictures' reading held back, the tiles in view show their photos from
// the thumbnails the files carry.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "ui/shell/RootView.h"
#include "ui/comparison/StatusBarView.h"
#include "ui/board/BrowseFilterButton.h"
#include "ui/board/OverviewBoardView.h"
#include "ui/board/OverviewGridView.h"
#include "ui/board/OverviewLightboxView.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using selvarin::testing::AppWindowRig;
using selvarin::ui::OverviewBoardView;

// Twelve photos: six from each of two bodies, over two days, in bursts of two.
fs::path writeShoot(const fs::path& parent) {
    const fs::path folder = parent / "一覧ボード_撮影";
    fs::create_directories(folder);
    for (int i = 0; i < 12; ++i) {
        selvarin::fixtures::PhotoFixtureOptions photo;
        photo.width = 480;
        photo.height = 320;
        photo.pattern = selvarin::fixtures::FixturePattern::photographic;
        photo.seed = static_cast<std::uint32_t>(1 + i / 2);
        photo.frame = i % 2;
        photo.model = i % 2 == 0 ? "ILCE-7M3" : "Z 9";
        photo.bodySerialNumber = i % 2 == 0 ? "4012345" : "7000001";
        const int day = i < 6 ? 15 : 16;
        const int minute = 10 + i;
        photo.dateTimeOriginal = "2024:06:" + std::to_string(day) + " 10:" + std::to_string(minute) + ":00";
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 100 + i);
        selvarin::fixtures::writeJpegFixture(folder / name, photo);
    }
    return folder;
}

OverviewBoardView* board(AppWindowRig& rig) { return rig.root().overviewBoard(); }

// The board is up with its snapshot adopted and every tile in view showing
// its thumbnail, and still so once the loop has run after it (settle() runs
// it once more when the condition holds, and the board may change then: the
// intake board gives way to the review board, a new snapshot comes).
bool boardSettled(AppWindowRig& rig, std::size_t rows) {
    const auto settled = [&] {
        OverviewBoardView* view = board(rig);
        if (!view || view->model().showsLoading() || view->model().board().visibleRows().size() != rows) return false;
        const auto& visible = view->model().board().visibleRows();
        const auto [first, last] = view->grid()->layout().visible(view->grid()->verticalScrollBar()->value(),
                                                                  view->grid()->viewport()->height());
        // A grid not laid out for its rows yet has no tile in view: not settled.
        if (rows > 0 && first >= last) return false;
        for (std::size_t i = first; i < last; ++i) {
            const auto* loader = view->grid()->loader(visible[i].entry.assetID);
            if (!loader || !loader->image(loader->request())) return false;
        }
        return true;
    };
    for (int round = 0; round < 50; ++round) {
        if (!rig.settle(settled)) return false;
        if (settled()) return true;
    }
    return false;
}

void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers);
    QApplication::sendEvent(to, &release);
}

void hover(selvarin::ui::OverviewGridView* grid, const QPoint& at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
}

void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

class OverviewBoardWindow : public ::testing::Test {
protected:
    AppWindowRig rig;
    void SetUp() override {
        rig.waitForLaunch();
        rig.window().activateWindow();
    }
    void bothModes(const std::string& name, const std::function<void(const std::string&)>& shoot) {
        for (const auto mode : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
            rig.app.session().setAppearanceMode(mode);
            rig.pump();
            shoot(name + (mode == selvarin::SelvarinAppearance::dark ? "-dark" : "-light"));
        }
        rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
        rig.pump();
    }
};

TEST_F(OverviewBoardWindow, aShootOpensOnTheIntakeBoardFiltersStepsTheLightboxAndStartsASession) {
    rig.store().opening().openChosenFolder(writeShoot(rig.photos.path()));
    ASSERT_TRUE(rig.settle([&] {
        return rig.store().core().project() && !rig.store().core().openRequest().isOpeningProject &&
               rig.store().opening().state().showingStartBoard;
    }));
    rig.closeSheets();
    ASSERT_TRUE(boardSettled(rig, 12));
    OverviewBoardView* intake = board(rig);
    EXPECT_EQ(intake->findChild<QLabel*>("overview.title")->text(), QStringLiteral("一覧ボード"));
    EXPECT_EQ(intake->findChild<QLabel*>("overview.subtitle")->text(),
              QStringLiteral("全 12 ファイルを読み込みました。下のボタンで選別を始めてください。"));
    EXPECT_EQ(intake->findChild<QComboBox*>("overview.aiFilter"), nullptr) << "no narrowing on the intake board";
    EXPECT_EQ(intake->browseButton(), nullptr);
    EXPECT_EQ(intake->findChild<QLabel*>("overview.counts")->text(), QStringLiteral("全 12 ファイル · 採用 0 · 不採用 0 · 残り 12"));
    bothModes("overview-intake", [&](const std::string& name) { rig.screenshot(name); });
    // The intake board's photos are no buttons: no zoom pointer over them.
    hover(intake->grid(), intake->grid()->thumbnailRect(0).center());
    EXPECT_EQ(intake->grid()->viewport()->cursor().shape(), Qt::ArrowCursor);

    // The duplicate session's button starts it (a compared group becomes current) and closes the board.
    auto* start = intake->findChild<QPushButton*>("overview.startDuplicate");
    ASSERT_NE(start, nullptr);
    start->click();
    ASSERT_TRUE(rig.settle([&] { return !board(rig); }));
    EXPECT_FALSE(rig.store().opening().state().showingStartBoard);
    EXPECT_TRUE(rig.store().core().view().selectedGroupID.has_value());

    // The review board, narrowed to one body and then to the first day.
    rig.store().navigation().setShowingOverviewBoard(true);
    ASSERT_TRUE(boardSettled(rig, 12));
    OverviewBoardView* review = board(rig);
    EXPECT_EQ(review->findChild<QLabel*>("overview.title")->text(), QStringLiteral("採否一覧"));
    auto* ai = review->findChild<QComboBox*>("overview.aiFilter");
    ASSERT_NE(ai, nullptr);
    // Every control of the board can be used: without a cull session "AI案：採用"
    // matches no photo, and the empty state's reset brings them all back.
    EXPECT_TRUE(ai->isEnabled());
    choose(ai, QStringLiteral("AI案：採用"));
    ASSERT_TRUE(boardSettled(rig, 0));
    EXPECT_TRUE(review->findChild<QWidget*>("overview.empty")->isVisible());
    bothModes("overview-session-ai-empty", [&](const std::string& name) { rig.screenshot(name); });
    review->findChild<QPushButton*>("overview.empty.reset")->click();
    ASSERT_TRUE(boardSettled(rig, 12));
    EXPECT_EQ(ai->currentText(), QStringLiteral("AI比較：すべて"));
    EXPECT_FALSE(review->findChild<QWidget*>("overview.empty")->isVisible());
    ASSERT_NE(review->browseButton(), nullptr);
    review->browseButton()->showPopover();
    rig.pump();
    selvarin::ui::BrowseFilterPopover* popover = review->browseButton()->popover();
    ASSERT_NE(popover, nullptr);
    choose(popover->findChild<QComboBox*>("browse.filters.camera"), QStringLiteral("Z 9"));
    ASSERT_TRUE(boardSettled(rig, 6));
    EXPECT_EQ(review->browseButton()->text(), QStringLiteral("絞り込み中・お気に入り"));
    popover->findChild<QCheckBox*>("browse.filters.through.toggle")->click();
    rig.pump();
    auto* through = popover->findChild<QDateTimeEdit*>("browse.filters.through");
    ASSERT_TRUE(through->isVisible());
    through->setDateTime(QDateTime(QDate(2024, 6, 15), QTime(23, 59), Qt::UTC));
    ASSERT_TRUE(boardSettled(rig, 3));
    EXPECT_EQ(popover->findChild<QLabel*>("browse.filters.count")->text(), QStringLiteral("3 / 12 ファイル"));
    // The chips count the whole project's photos ("すべて 12"); the subtitle
    // and the grid count the photos the filters leave, and the grid draws
    // every one of them.
    EXPECT_EQ(review->findChild<QPushButton*>("overview.review.all")->text(), QStringLiteral("すべて 12"));
    EXPECT_EQ(review->findChild<QLabel*>("overview.subtitle")->text(),
              QStringLiteral("すべて ・ 3ファイル　写真で拡大・写真以外の部分で候補へ戻ります"));
    review->grid()->viewport()->repaint();
    EXPECT_EQ(review->grid()->paintedRange(), (std::pair<std::size_t, std::size_t>(0, 3)));
    bothModes("overview-popover", [&](const std::string& name) {
        popover->refresh();
        rig.save(popover->grab().toImage(), name);
    });
    bothModes("overview-session", [&](const std::string& name) { rig.screenshot(name); });
    popover->close();
    rig.pump();

    // A click on the first thumbnail opens the lightbox; it loads the full image.
    selvarin::ui::OverviewGridView* grid = review->grid();
    const QPoint photo = grid->thumbnailRect(0).center();
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(photo), grid->viewport()->mapToGlobal(QPointF(photo)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &click);
    ASSERT_TRUE(rig.settle([&] {
        return review->lightbox() && review->lightbox()->loader().deliveredFull();
    }));
    const auto& rows = review->model().board().visibleRows();
    EXPECT_EQ(review->model().board().state().lightbox->assetID, rows[0].entry.assetID);
    EXPECT_EQ(review->lightbox()->findChild<QLabel*>("overview.lightbox.message")->text(), QStringLiteral("JPEG原寸"));
    EXPECT_FALSE(review->lightbox()->findChild<QPushButton*>("overview.lightbox.previous")->isEnabled());
    bothModes("overview-lightbox", [&](const std::string& name) { rig.screenshot(name); });

    // ← at the first photo stays; → steps; a modifier is never taken; Esc closes.
    key(Qt::Key_Left);
    rig.pump();
    EXPECT_EQ(review->model().board().state().lightbox->assetID, rows[0].entry.assetID);
    key(Qt::Key_Right);
    rig.pump();
    EXPECT_EQ(review->model().board().state().lightbox->assetID, rows[1].entry.assetID);
    key(Qt::Key_Right, Qt::ShiftModifier);
    rig.pump();
    EXPECT_EQ(review->model().board().state().lightbox->assetID, rows[1].entry.assetID);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    rig.pump();
    EXPECT_EQ(review->model().board().state().lightbox->assetID, rows[2].entry.assetID) << "no wrap-around";
    key(Qt::Key_Escape);
    ASSERT_TRUE(rig.settle([&] { return !review->lightbox(); }));
    EXPECT_TRUE(rig.store().navigation().state().showingOverviewBoard) << "Esc closed only the lightbox";
}

// `count` small photos in `name`, opened and shown on the review board.
void openLargeShoot(AppWindowRig& rig, const std::string& name, int count) {
    const fs::path folder = rig.photos.path() / name;
    fs::create_directories(folder);
    selvarin::fixtures::PhotoFixtureOptions photo;
    photo.width = 96;
    photo.height = 64;
    photo.embeddedPreview = false;
    for (int i = 0; i < count; ++i) {
        photo.colour = {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11), 160};
        photo.dateTimeOriginal = "2024:07:01 " + std::to_string(10 + i / 3600) + ":" +
                                 std::to_string(10 + (i / 60) % 50) + ":" + std::to_string(10 + i % 50);
        char file[32];
        std::snprintf(file, sizeof file, "IMG_%04d.JPG", i);
        selvarin::fixtures::writeJpegFixture(folder / file, photo);
    }
    rig.store().opening().openChosenFolder(folder);
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().project() && !rig.store().core().openRequest().isOpeningProject; },
                           120000));
    rig.closeSheets();
    rig.store().opening().setShowingStartBoard(false);
    rig.store().navigation().setShowingOverviewBoard(true);
    // The intake board gives way to the review board.
    ASSERT_TRUE(rig.settle([&] { return board(rig) && !board(rig)->madeForIntake(); }));
}

TEST_F(OverviewBoardWindow, aBoardOfTwoThousandPhotosHoldsLoadersOnlyForTheTilesInView) {
    openLargeShoot(rig, "大きな撮影", 2000);
    ASSERT_TRUE(boardSettled(rig, 2000));
    OverviewBoardView* view = board(rig);
    EXPECT_FALSE(view->madeForIntake()) << "after the intake the board opens as the review board";
    EXPECT_NE(view->findChild<QComboBox*>("overview.aiFilter"), nullptr);
    EXPECT_EQ(view->findChild<QPushButton*>("overview.startDuplicate"), nullptr);
    const std::size_t live = view->grid()->liveTileCount();
    EXPECT_GT(live, 0u);
    EXPECT_LT(live, 200u) << "tiles out of view hold no loader";
    // Each tile's picture follows the brightness mode.
    bothModes("overview-session-2000", [&](const std::string& name) { rig.screenshot(name); });
    view->grid()->verticalScrollBar()->setValue(view->grid()->verticalScrollBar()->maximum());
    ASSERT_TRUE(boardSettled(rig, 2000));
    EXPECT_LT(view->grid()->liveTileCount(), 200u);
    EXPECT_NE(view->grid()->loader(view->model().board().visibleRows().back().entry.assetID), nullptr);
    rig.screenshot("overview-session-2000-end");
}

// While the board covers the window the screen behind it waits; when the
// board goes, that screen shows what changed meanwhile.
TEST_F(OverviewBoardWindow, theScreenBehindTheBoardShowsWhatChangedWhileItWasUpOnceItCloses) {
    rig.app.session().setSimpleInterface(false);
    openLargeShoot(rig, "背後の画面", 8);
    ASSERT_TRUE(boardSettled(rig, 8));
    auto* shots = rig.root().statusBar()->findChild<QLabel*>("statusBar.counts");
    ASSERT_NE(shots, nullptr);
    EXPECT_EQ(shots->text(), QStringLiteral("採用 0 / 全 8 ショット"));

    const auto first = board(rig)->model().board().visibleRows().front().entry.assetID;
    rig.store().decisions().setReview(selvarin::ReviewState::keep, {first});
    rig.pump();
    ASSERT_NE(board(rig), nullptr) << "a decision leaves the board up";
    EXPECT_EQ(board(rig)->findChild<QPushButton*>("overview.review.keep")->text(), QStringLiteral("採用 1"))
        << "the board itself follows at once";

    board(rig)->findChild<QPushButton*>("overview.close")->click();
    ASSERT_TRUE(rig.settle([&] { return board(rig) == nullptr; }));
    EXPECT_EQ(shots->text(), QStringLiteral("採用 1 / 全 8 ショット"));
}

// A scroll step draws the tiles the new position shows, with their images,
// from the layout made when the board came up: the layout is made again only
// for a new tile size, and the loaders follow the range in view, those of
// the tiles scrolled away going and those still in range staying as they are.
TEST_F(OverviewBoardWindow, aScrollDrawsTheTilesInViewWithoutMakingTheLayoutAgain) {
    openLargeShoot(rig, "スクロール", 600);
    ASSERT_TRUE(boardSettled(rig, 600));
    OverviewBoardView* view = board(rig);
    selvarin::ui::OverviewGridView* grid = view->grid();
    QScrollBar* bar = grid->verticalScrollBar();
    const auto& rows = view->model().board().visibleRows();
    ASSERT_GT(bar->maximum(), 3 * grid->viewport()->height()) << "the board scrolls several screens";
    const std::size_t layouts = grid->layoutsMade();
    const auto firstID = rows.front().entry.assetID;
    const auto* firstLoader = grid->loader(firstID);
    ASSERT_NE(firstLoader, nullptr);

    // A step smaller than a row keeps the range and every loader.
    bar->setValue(bar->value() + 3);
    grid->viewport()->repaint();
    EXPECT_EQ(grid->loader(firstID), firstLoader) << "a tile still in range keeps its loader";

    // Wheel steps move what is drawn and paint only the band they uncover:
    // what the window shows then is what a whole new drawing shows.
    {
        grid->viewport()->repaint();
        for (int step = 0; step < 7; ++step) {
            bar->setValue(bar->value() + 120);
            rig.pump();
        }
        ASSERT_TRUE(boardSettled(rig, 600));
        const QRect area(grid->viewport()->mapTo(&rig.window(), QPoint(0, 0)), grid->viewport()->size());
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(rig.window().winId()).toImage().copy(area);
        const QImage drawn = rig.window().grab().toImage().copy(area);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32))
            << "the scrolled view equals a whole drawing of it";
        bar->setValue(0);
        ASSERT_TRUE(boardSettled(rig, 600));
    }
    const selvarin::imaging::SharedImage firstPicture = grid->shownImage(0);
    ASSERT_NE(firstPicture, nullptr);

    // Screen by screen to the end: each paint draws exactly the tiles in view.
    for (int value = 0; value < bar->maximum(); value += grid->viewport()->height() / 2) {
        bar->setValue(value);
        grid->viewport()->repaint();
        const auto inView = grid->layout().visible(bar->value(), grid->viewport()->height());
        EXPECT_EQ(grid->paintedRange(), inView) << "at " << value;
        for (std::size_t i = inView.first; i < inView.second; ++i)
            EXPECT_NE(grid->loader(rows[i].entry.assetID), nullptr) << "tile " << i << " at " << value;
    }
    bar->setValue(bar->maximum());
    ASSERT_TRUE(boardSettled(rig, 600)) << "the tiles at the end show their images";
    EXPECT_EQ(grid->loader(firstID), nullptr) << "the first tile, scrolled away, dropped its loader";
    // Back at the top, the first tile shows the placeholder while its new load
    // is under way (its file may have changed meanwhile); that load hands back
    // the picture the tile showed before, the file being as it was.
    bar->setValue(0);
    grid->viewport()->repaint();
    ASSERT_NE(grid->loader(firstID), nullptr);
    EXPECT_EQ(grid->loader(firstID)->image(grid->loader(firstID)->request()), nullptr) << "its load has not delivered";
    EXPECT_EQ(grid->shownImage(0), nullptr) << "nothing but its own load's picture";
    ASSERT_TRUE(boardSettled(rig, 600));
    EXPECT_EQ(grid->shownImage(0), firstPicture) << "the picture shown before, taken again";
    bar->setValue(bar->maximum());
    ASSERT_TRUE(boardSettled(rig, 600));
    EXPECT_LT(grid->liveTileCount(), 200u);
    EXPECT_EQ(grid->layoutsMade(), layouts) << "scrolling made no new layout";
    rig.screenshot("overview-session-scrolled-end");

    // A new tile size makes a new layout, and the tiles in view load again.
    rig.store().navigation().setOverviewThumbnailSize(220);
    rig.pump();
    EXPECT_GT(grid->layoutsMade(), layouts);
    ASSERT_TRUE(boardSettled(rig, 600));
}

}  // namespace

namespace {

// The twelve photos on the review board, every tile drawn.
OverviewBoardView* reviewBoard(AppWindowRig& rig) {
    rig.openForReview(writeShoot(rig.photos.path()));
    rig.store().navigation().setShowingOverviewBoard(true);
    if (!boardSettled(rig, 12)) return nullptr;
    return board(rig);
}

// The frames of the control flow's items, as laid out now.
std::vector<QRect> flowItems(OverviewBoardView* view) {
    auto* flow = view->findChild<QWidget*>("overview.controlFlow");
    std::vector<QRect> frames;
    for (QWidget* item : flow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (item->isVisible()) frames.push_back(item->geometry());
    return frames;
}

// The window is never narrower than 1,100 points, where the controls still
// take one row; the board's content is drawn here again in a window of its
// own at 1,500 and at 640 points, the width of a larger text setting's room.
TEST_F(OverviewBoardWindow, theControlRowWrapsOnANarrowWindowAndThePhotoShowsTheZoomPointer) {
    rig.window().resize(1500, 900);
    OverviewBoardView* view = reviewBoard(rig);
    ASSERT_NE(view, nullptr);
    {
        selvarin::OverviewImageQueues queues(1);
        OverviewBoardView own(rig.store().board(), rig.store().navigation(), rig.store().core(), rig.store().browse(),
                              selvarin::OverviewImageLoader::cacheServices(rig.store().images().imageCache(), queues,
                                                                           rig.store().core().mainQueue()));
        own.resize(1500, 900);
        own.show();
        rig.pump();
        auto* flow = own.findChild<QWidget*>("overview.controlFlow");
        ASSERT_NE(flow, nullptr);
        const std::vector<QRect> wide = flowItems(&own);
        ASSERT_EQ(wide.size(), 4u) << "the scope, the browse filter, the order and the size";
        for (const QRect& item : wide) EXPECT_EQ(item.top(), wide.front().top()) << "one row on a wide window";
        const int wideHeight = flow->height();

        own.resize(640, 900);
        ASSERT_TRUE(rig.settle([&] { return flow->height() > wideHeight; })) << "the flow takes a further row";
        const std::vector<QRect> narrow = flowItems(&own);
        ASSERT_EQ(narrow.size(), 4u);
        int rows = 1;
        for (std::size_t i = 1; i < narrow.size(); ++i)
            if (narrow[i].top() > narrow[i - 1].top()) ++rows;
        EXPECT_GE(rows, 2);
        for (const QRect& item : narrow) EXPECT_LE(item.right(), flow->width()) << "every control inside the window";
        EXPECT_TRUE(own.findChild<QComboBox*>(selvarin::OverviewBoardModel::kSortIdentifier)->isVisible());
        EXPECT_TRUE(own.findChild<QWidget*>("overview.size")->isVisible());
        bothModes("overview-session-narrow", [&](const std::string& name) {
            own.refresh();
            rig.save(own.grab().toImage(), name);
        });
    }

    // Over a photo the pointer is the magnifier, its hot spot at the lens's
    // centre; over the tile's labels it is the arrow again.
    selvarin::ui::OverviewGridView* grid = view->grid();
    hover(grid, grid->thumbnailRect(0).center());
    const QCursor over = grid->viewport()->cursor();
    EXPECT_EQ(over.shape(), Qt::BitmapCursor);
    EXPECT_EQ(over.hotSpot(), QPoint(9, 10));
    EXPECT_EQ(over.pixmap().deviceIndependentSize().toSize(), QSize(26, 26));
    const QImage drawn = over.pixmap().toImage();
    const qreal ratio = over.pixmap().devicePixelRatio();
    EXPECT_EQ(drawn.pixelColor(QPoint(9, 3) * ratio).lightness(), 255) << "the lens's white rim";
    EXPECT_EQ(drawn.pixelColor(QPoint(9, 10) * ratio).lightness(), 255) << "the plus sign at the hot spot";
    EXPECT_EQ(drawn.pixelColor(QPoint(24, 3) * ratio).alpha(), 0) << "clear beside the lens";
    rig.save(over.pixmap().toImage().scaled(208, 208), "overview-zoom-cursor");
    const QRect tile = grid->tileRect(0);
    hover(grid, QPoint(tile.center().x(), tile.bottom() - 12));
    EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// The lightbox's progress mark turns while there is no image (a photo that
// cannot be read keeps it turning), and stops once a photo is shown.
TEST_F(OverviewBoardWindow, theLightboxSpinnerTurnsWhileThereIsNoPhotoAndStopsOnceOneIsShown) {
    OverviewBoardView* view = reviewBoard(rig);
    ASSERT_NE(view, nullptr);
    const auto& rows = view->model().board().visibleRows();
    const auto root = view->model().board().rootFolder();
    ASSERT_TRUE(root);
    {
        // The first photo's file is damaged after its tile was drawn.
        std::ofstream damaged(*root / rows[0].entry.currentRelativePath, std::ios::binary | std::ios::trunc);
        damaged << "not a photo";
    }
    view->model().inspect(rows[0]);
    rig.pump();
    selvarin::ui::OverviewLightboxView* lightbox = view->lightbox();
    ASSERT_NE(lightbox, nullptr);
    auto* message = lightbox->findChild<QLabel*>("overview.lightbox.message");
    ASSERT_TRUE(rig.settle([&] { return message->text() == QStringLiteral("写真を表示できません"); }));
    EXPECT_TRUE(lightbox->spinnerTurning());
    const int step = lightbox->spinnerStep();
    ASSERT_TRUE(rig.settle([&] { return lightbox->spinnerStep() != step; })) << "the mark turns";
    bothModes("overview-lightbox-loading", [&](const std::string& name) { rig.screenshot(name); });

    key(Qt::Key_Right);
    ASSERT_TRUE(rig.settle([&] { return lightbox->loader().deliveredFull(); }));
    EXPECT_EQ(view->model().board().state().lightbox->assetID, rows[1].entry.assetID);
    EXPECT_FALSE(lightbox->spinnerTurning()) << "the photo is shown: the mark stops";
    key(Qt::Key_Left);
    rig.pump();
    EXPECT_TRUE(lightbox->spinnerTurning()) << "back on the photo without an image";
}

}  // namespace

// --- The board scrolled over a shoot whose every photo is a flat colour of
// its own: at each position, once the tiles' pictures land, every tile in
// view draws its thumbnail (no placeholder), and the colour drawn is its own
// photo's; the rows ahead of the scroll hold their loads before they come
// into view; a photo rewritten while scrolled away shows its new picture when
// it comes back. Screenshots of a scrolled board.
namespace {

using selvarin::ui::OverviewGridView;

constexpr int kScrollShootPhotos = 240;

// Photo `i`'s colour: 6 × 8 × 5 colours at least 30 apart in one channel.
std::array<std::uint8_t, 3> scrollShootColour(int i) {
    return {static_cast<std::uint8_t>(10 + (i % 6) * 45), static_cast<std::uint8_t>(10 + ((i / 6) % 8) * 30),
            static_cast<std::uint8_t>(10 + (i / 48) * 50)};
}

void writeScrollShootPhoto(const fs::path& file, int index, std::array<std::uint8_t, 3> colour) {
    selvarin::fixtures::PhotoFixtureOptions photo;
    photo.width = 480;
    photo.height = 320;
    photo.pattern = selvarin::fixtures::FixturePattern::solid;
    photo.colour = colour;
    photo.embeddedPreview = false;  // the photo itself is read small
    char time[32];
    std::snprintf(time, sizeof time, "2024:07:01 %02d:%02d:%02d", 10 + index / 3600, (index / 60) % 60, index % 60);
    photo.dateTimeOriginal = time;
    selvarin::fixtures::writeJpegFixture(file, photo);
}

std::string scrollShootName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "COL_%04d.JPG", i);
    return name;
}

// The photo index a row's file name carries.
int scrollShootIndex(const std::string& name) { return std::atoi(name.c_str() + 4); }

class OverviewBoardScrollWindow : public ::testing::Test {
protected:
    AppWindowRig rig;
    fs::path folder;

    void SetUp() override {
        rig.waitForLaunch();
        rig.window().activateWindow();
        folder = rig.photos.path() / "色見本";
        fs::create_directories(folder);
        for (int i = 0; i < kScrollShootPhotos; ++i)
            writeScrollShootPhoto(folder / scrollShootName(i), i, scrollShootColour(i));
        rig.store().opening().openChosenFolder(folder);
        ASSERT_TRUE(rig.settle(
            [&] { return rig.store().core().project() && !rig.store().core().openRequest().isOpeningProject; }, 120000));
        rig.closeSheets();
        rig.store().opening().setShowingStartBoard(false);
        rig.store().navigation().setShowingOverviewBoard(true);
        ASSERT_TRUE(rig.settle([&] {
            return board() && !board()->madeForIntake() && !board()->model().showsLoading() &&
                   board()->model().board().visibleRows().size() == static_cast<std::size_t>(kScrollShootPhotos);
        }));
    }
    OverviewBoardView* board() { return rig.root().overviewBoard(); }
    OverviewGridView* grid() { return board()->grid(); }
    std::pair<std::size_t, std::size_t> inView() {
        return grid()->layout().visible(grid()->verticalScrollBar()->value(), grid()->viewport()->height());
    }
    // Every tile in view has its own load's picture.
    bool picturesLanded() {
        const auto& rows = board()->model().board().visibleRows();
        const auto [first, last] = inView();
        if (first >= last) return false;
        for (std::size_t i = first; i < last; ++i) {
            const auto* loader = grid()->loader(rows[i].entry.assetID);
            if (!loader || !loader->image(loader->request())) return false;
        }
        return true;
    }
    // The colour drawn at the middle of tile `i`'s thumbnail, in a fresh drawing of the grid.
    QColor drawnColour(const QImage& drawn, std::size_t i) { return drawn.pixelColor(grid()->thumbnailRect(i).center()); }
};

bool scrollShootNear(const QColor& drawn, std::array<std::uint8_t, 3> photo) {
    return std::abs(drawn.red() - photo[0]) <= 12 && std::abs(drawn.green() - photo[1]) <= 12 &&
           std::abs(drawn.blue() - photo[2]) <= 12;
}

TEST_F(OverviewBoardScrollWindow, aScrollShowsEveryTileInViewItsOwnPhotoOnceThePicturesLand) {
    QScrollBar* bar = grid()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2 * grid()->viewport()->height()) << "the board scrolls several screens";
    const auto& rows = board()->model().board().visibleRows();
    for (int value = 0, step = 0;; value = std::min(bar->maximum(), value + grid()->viewport()->height() / 2), ++step) {
        bar->setValue(value);
        ASSERT_TRUE(rig.settle([&] { return picturesLanded(); })) << "at " << value;
        grid()->viewport()->repaint();
        const auto [first, last] = inView();
        EXPECT_EQ(grid()->paintedRange(), inView());
        const QImage drawn = grid()->viewport()->grab().toImage();
        const QSize box = grid()->pictureBox();
        for (std::size_t i = first; i < last; ++i) {
            const selvarin::imaging::SharedImage shown = grid()->shownImage(i);
            EXPECT_NE(shown, nullptr) << "tile " << i << " drawn as a placeholder at " << value;
            if (shown)
                EXPECT_TRUE((shown->width() == box.width() && shown->height() <= box.height()) ||
                            (shown->height() == box.height() && shown->width() <= box.width()))
                    << "tile " << i << " has a " << shown->width() << " x " << shown->height()
                    << " picture, not one made for its " << box.width() << " x " << box.height() << " box";
            // A tile cut by the view's edge shows its colour on the next screen.
            if (!drawn.rect().contains(grid()->thumbnailRect(i).center())) continue;
            const int photo = scrollShootIndex(rows[i].entry.originalName);
            const QColor colour = drawnColour(drawn, i);
            EXPECT_TRUE(scrollShootNear(colour, scrollShootColour(photo)))
                << "tile " << i << " (" << rows[i].entry.originalName << ") drew " << colour.name().toStdString();
        }
        if (step == 2) rig.screenshot("overview-scroll-colours-scrolled");
        if (value == bar->maximum()) break;
    }
    rig.screenshot("overview-scroll-colours-end");
}

// Scrolling down, the rows under the view load before they come into view;
// scrolling up, the rows over it, and those far under it go.
TEST_F(OverviewBoardScrollWindow, theRowsAheadOfTheScrollLoadBeforeTheyComeIntoView) {
    QScrollBar* bar = grid()->verticalScrollBar();
    const auto& rows = board()->model().board().visibleRows();
    const std::size_t columns = grid()->layout().columns;
    ASSERT_GT(columns, 0u);
    const auto rowAhead = [&](std::size_t from, long rowsAway) {
        const long index = static_cast<long>(from) + rowsAway * static_cast<long>(columns);
        return index >= 0 && index < static_cast<long>(rows.size()) ? grid()->loader(rows[static_cast<std::size_t>(index)].entry.assetID)
                                                                     : nullptr;
    };
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(rig.settle([&] { return picturesLanded(); }));
    auto [first, last] = inView();
    // Down: the third row past the one under the view has its load.
    EXPECT_NE(rowAhead(last - 1, 1 + OverviewGridView::kRowsAhead), nullptr);
    EXPECT_EQ(rowAhead(first, -(2 + OverviewGridView::kRowsAhead)), nullptr) << "nothing far behind the scroll";
    bar->setValue(bar->value() - 40);
    ASSERT_TRUE(rig.settle([&] { return picturesLanded(); }));
    std::tie(first, last) = inView();
    EXPECT_NE(rowAhead(first, -(1 + OverviewGridView::kRowsAhead)), nullptr) << "up: the rows over the view load";
    EXPECT_EQ(rowAhead(last - 1, 2 + OverviewGridView::kRowsAhead), nullptr) << "the rows far under it went";
    // Every load ahead lands too: then the tiles come into view with their pictures.
    ASSERT_TRUE(rig.settle([&] {
        for (long away = -(1 + OverviewGridView::kRowsAhead); away < 0; ++away)
            for (std::size_t column = 0; column < columns; ++column) {
                const auto* ahead = rowAhead(first + column, away);
                if (!ahead || !ahead->image(ahead->request())) return false;
            }
        return true;
    }));
    bar->setValue(std::max(0, bar->value() - 2 * static_cast<int>(grid()->layout().cellHeight)));
    grid()->viewport()->repaint();
    std::tie(first, last) = inView();
    for (std::size_t i = first; i < last; ++i)
        EXPECT_NE(grid()->shownImage(i), nullptr) << "tile " << i << " came into view as a placeholder";
}

TEST_F(OverviewBoardScrollWindow, aPhotoRewrittenWhileScrolledAwayShowsItsNewPictureWhenItComesBack) {
    QScrollBar* bar = grid()->verticalScrollBar();
    const auto& rows = board()->model().board().visibleRows();
    ASSERT_TRUE(rig.settle([&] { return picturesLanded(); }));
    const auto id = rows[0].entry.assetID;
    const int photo = scrollShootIndex(rows[0].entry.originalName);
    const std::array<std::uint8_t, 3> repainted = {250, 250, 20};
    ASSERT_FALSE(scrollShootNear(QColor(scrollShootColour(photo)[0], scrollShootColour(photo)[1], scrollShootColour(photo)[2]),
                            repainted));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(rig.settle([&] { return picturesLanded(); }));
    ASSERT_EQ(grid()->loader(id), nullptr) << "the first tile, scrolled away, dropped its load";
    writeScrollShootPhoto(folder / rows[0].entry.originalName, photo, repainted);

    // The first frame back, before the tile's new load has landed, shows the
    // placeholder, never the picture of the photo as it was.
    bar->setValue(0);
    grid()->viewport()->repaint();
    const QColor firstFrame = drawnColour(grid()->viewport()->grab().toImage(), 0);
    EXPECT_FALSE(scrollShootNear(firstFrame, scrollShootColour(photo)))
        << "the first frame back drew the photo as it was before: " << firstFrame.name().toStdString();
    EXPECT_EQ(grid()->shownImage(0), nullptr);
    rig.save(rig.window().grab().toImage(), "overview-scroll-rewritten-photo-first-frame");  // before any landing
    ASSERT_TRUE(rig.settle([&] { return picturesLanded(); }));
    grid()->viewport()->repaint();
    EXPECT_TRUE(scrollShootNear(drawnColour(grid()->viewport()->grab().toImage(), 0), repainted))
        << "the tile drew the photo as it was before";
    const auto* loader = grid()->loader(id);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(grid()->shownImage(0), loader->image(loader->request()));
    rig.screenshot("overview-scroll-rewritten-photo");
}

}  // namespace

// --- The board scrolled by the wheel at 16 ticks a second while every
// reading of a photo's picture is held back (as a camera's 24-megapixel
// files keep the readers busy): after each tick, the tiles in view show their
// photos from the thumbnails the files carry, read from the files' heads
// beside the held readers; once the readers go on, each tile shows its own
// picture. Screenshots during the scroll.
namespace {

// Holds every photo the image cache reads until it opens; it opens on every way out of the test.
struct HeldPictureReads {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

selvarin::app::SelvarinAppParts heldReads(const std::shared_ptr<HeldPictureReads>& held) {
    selvarin::app::SelvarinAppParts parts;
    parts.willDecodePhoto = [held](const fs::path&) { held->wait(); };
    return parts;
}

constexpr int kWheelShootPhotos = 360;

class OverviewBoardWheelWindow : public ::testing::Test {
protected:
    std::shared_ptr<HeldPictureReads> held = std::make_shared<HeldPictureReads>();
    AppWindowRig rig{heldReads(held)};
    struct Opener {
        std::shared_ptr<HeldPictureReads> held;
        ~Opener() { held->release(); }
    } opener{held};

    void SetUp() override {
        rig.waitForLaunch();
        rig.window().activateWindow();
        const fs::path folder = rig.photos.path() / "披露宴";
        fs::create_directories(folder);
        for (int i = 0; i < kWheelShootPhotos; ++i) {
            selvarin::fixtures::PhotoFixtureOptions photo;  // with the camera's 160-pixel thumbnail
            photo.width = 480;
            photo.height = 320;
            photo.pattern = selvarin::fixtures::FixturePattern::photographic;
            photo.seed = static_cast<std::uint32_t>(1 + i / 5);
            photo.frame = i % 5;
            char time[32];
            std::snprintf(time, sizeof time, "2024:06:15 %02d:%02d:%02d", 10 + i / 3600, (i / 60) % 60, i % 60);
            photo.dateTimeOriginal = time;
            char name[32];
            std::snprintf(name, sizeof name, "DSC%05d.JPG", 1000 + i);
            selvarin::fixtures::writeJpegFixture(folder / name, photo);
        }
        rig.openForReview(folder);
        rig.store().navigation().setShowingOverviewBoard(true);
        ASSERT_TRUE(rig.settle([&] {
            return board() && !board()->madeForIntake() && !board()->model().showsLoading() &&
                   board()->model().board().visibleRows().size() == static_cast<std::size_t>(kWheelShootPhotos);
        }));
    }
    OverviewBoardView* board() { return rig.root().overviewBoard(); }
    OverviewGridView* grid() { return board()->grid(); }
    std::pair<std::size_t, std::size_t> inView() {
        return grid()->layout().visible(grid()->verticalScrollBar()->value(), grid()->viewport()->height());
    }
    // Every tile in view shows a photo; `ownPictures`: its own picture, not a first look.
    bool tilesShowPhotos(bool ownPictures) {
        const auto [first, last] = inView();
        if (first >= last) return false;
        const auto& rows = board()->model().board().visibleRows();
        for (std::size_t i = first; i < last; ++i) {
            if (!grid()->shownImage(i)) return false;
            const auto* loader = grid()->loader(rows[i].entry.assetID);
            if (ownPictures && (!loader || loader->showsFirstLook())) return false;
        }
        return true;
    }
    void wheelTick() {
        const QPointF at(grid()->viewport()->width() / 2.0, grid()->viewport()->height() / 2.0);
        QWheelEvent wheel(at, grid()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid()->viewport(), &wheel);
    }
};

TEST_F(OverviewBoardWheelWindow, tilesShowTheirPhotosDuringAFastWheelScrollWhileThePicturesAreStillRead) {
    QScrollBar* bar = grid()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 20 * 120) << "the board scrolls for the ticks below";
    // The ticks come from a timer at 16 a second; each goes once the one before has shown its tiles.
    QTimer beat;
    int beats = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    beat.start(1000 / 16);
    const int ticks = 20;
    int value = bar->value();
    for (int tick = 0, lastBeat = beats; tick < ticks; ++tick) {
        ASSERT_TRUE(rig.settle([&] { return beats > lastBeat; }));
        lastBeat = beats;
        wheelTick();
        ASSERT_GT(bar->value(), value) << "tick " << tick << " scrolled";
        value = bar->value();
        // Waits on the tiles' landings (a hang guard: the pictures themselves are held back).
        ASSERT_TRUE(rig.settle([&] { return tilesShowPhotos(false); }, 60000))
            << "tick " << tick << ": tiles in view drawn as placeholders during the scroll";
        grid()->viewport()->repaint();
        const auto [first, last] = inView();
        for (std::size_t i = first; i < last; ++i)
            EXPECT_NE(grid()->shownImage(i), nullptr) << "tick " << tick << ", tile " << i;
        if (tick == 2 || tick == 10 || tick == ticks - 1)
            rig.screenshot("overview-wheel-scroll-tick-" + std::to_string(tick));
    }
    beat.stop();
    // The readers go on: every tile in view shows its own picture, made for its box.
    held->release();
    ASSERT_TRUE(rig.settle([&] { return tilesShowPhotos(true); }));
    const QSize box = grid()->pictureBox();
    const auto [first, last] = inView();
    for (std::size_t i = first; i < last; ++i) {
        const selvarin::imaging::SharedImage shown = grid()->shownImage(i);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->width() == box.width() || shown->height() == box.height()) << "tile " << i;
    }
    rig.screenshot("overview-wheel-scroll-settled");
}

}  // namespace
