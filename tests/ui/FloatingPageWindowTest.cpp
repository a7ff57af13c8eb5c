// The floating-loupe comparison page in the real window, offscreen: its tiles
// decide as the docked tiles do (keep and reject staged for Enter, hold and
// unreviewed saved at once) and carry the docked tiles' photo menu, face
// menu, decision and "表示中" badges and photo information overlay; the
// simple interface's selection bar stands under the page; the toolbar holds
// every control of the page (the header row with its menus, the shape and
// eye-target pickers, the decision-mode checkbox); and a lens for a photo
// beyond the docked page's slots shows a file replaced on disk anew; a
// secondary click opens the photo's context menu; the toolbar's header row
// wraps whole; the lenses start large enough and the grid scrolls the tiles
// it cannot hold. Screenshots of each, light and dark.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "ui/SmallShoot.h"
#include "ui/comparison/FlowRow.h"
#include "ui/comparison/PhotoDecisionButtons.h"
#include "ui/comparison/StatusBarView.h"
#include "ui/comparison/WorkspaceToolbar.h"
#include "ui/canvas/ImageDrawing.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/loupe/FloatingTileWidget.h"
#include "ui/loupe/FloatingLoupeOverlay.h"
#include "ui/simple/SimpleSelectionBar.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "workspace/shell/ShellSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace selvarin::testing {
namespace {

class FloatingRig : public AppWindowRig {
public:
    FloatingRig() {
        app.session().setSimpleInterface(false);
        window().resize(1500, 940);
        pump();
        for (int i = 0; i < 3; ++i) closeSheets();
    }

    ui::FloatingComparisonView* floating() { return root().floatingComparison(); }
    QWidget* page() { return root().findChild<QStackedWidget*>("root.mainArea")->currentWidget(); }
    ui::FloatingTileWidget* tile(std::size_t i) { return floating()->tiles().at(i); }

    // `count` tiles are up and every one shows its photo and its lens the full image.
    bool drawn(std::size_t count) {
        if (page() != floating() || floating()->tiles().size() != count) return false;
        (void)window().grab();
        for (std::size_t i = 0; i < count; ++i) {
            ui::FloatingLensCanvas* canvas = floating()->canvas(i);
            if (!canvas->lens().photoPlan().image || !canvas->hasFull()) return false;
        }
        return true;
    }
    // Opens `shoot` and shows it in the floating arrangement, `count` photos compared (none: as it opens).
    void floatOver(const fs::path& shoot, std::size_t tiles, std::optional<std::int64_t> count = std::nullopt) {
        ASSERT_NO_FATAL_FAILURE(openForReview(shoot));
        if (count) store().viewEdits().setComparisonCount(*count);
        ASSERT_TRUE(store().viewEdits().updateWorkflow(
            [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; }));
        ASSERT_TRUE(settle([&] { return drawn(tiles); })) << "the floating page draws every photo and lens";
    }
    ReviewState review(const platform::Uuid& id) {
        for (const AssetRecord& a : store().core().project()->assets)
            if (a.id == id) return a.review;
        ADD_FAILURE() << "no such photo";
        return ReviewState::unreviewed;
    }
    // The titles of `menu` as it opens (a divider reads "—").
    static QStringList titles(QMenu* menu) {
        Q_EMIT menu->aboutToShow();
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return out;
    }
    static QAction* item(QMenu* menu, const QString& title) {
        Q_EMIT menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text() == title) return a;
        return nullptr;
    }
    // Shows `menu` under `button` for a screenshot; the caller hides it.
    void popUp(QToolButton* button) {
        button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        pump();
    }
};

std::string modeName(SelvarinAppearance appearance) {
    return appearance == SelvarinAppearance::light ? "light" : "dark";
}

TEST(FloatingPageWindow, TilesDecideAsTheDockedTilesDoAndCarryTheirMenusBadgesAndOverlay) {
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), 3), 3));
    const platform::Uuid first = rig.tile(0)->plan().assetID;
    const platform::Uuid second = rig.tile(1)->plan().assetID;
    const platform::Uuid third = rig.tile(2)->plan().assetID;

    // Hold (and unreviewed) save at once and make the photo the judgment target: "表示中" moves to it.
    ASSERT_EQ(rig.tile(1)->stateButtons().size(), 2u);
    EXPECT_EQ(rig.tile(1)->stateButtons()[0]->toolTip(), QStringLiteral("保留"));
    rig.tile(1)->stateButtons()[0]->click();
    ASSERT_TRUE(rig.settle([&] { return rig.review(second) == ReviewState::hold; }));
    EXPECT_EQ(rig.store().core().view().viewActiveAssetID, second);
    ASSERT_TRUE(rig.settle([&] {
        return rig.tile(1)->canvas()->badges().shown && !rig.tile(0)->canvas()->badges().shown &&
               rig.tile(1)->canvas()->badges().word == QStringLiteral("保留");
    })) << "the held photo carries its badge and the judgment target's";

    // The photo's command menu, as on a docked tile; "比較から外す" takes it out of the comparison.
    QMenu* menu = rig.tile(2)->photoMenuButton()->menu();
    EXPECT_EQ(FloatingRig::titles(menu), (QStringList{QStringLiteral("この位置を確認済みにする"), QStringLiteral("比較から外す"),
                                                      QStringLiteral("別グループへ分割")}));
    FloatingRig::item(menu, QStringLiteral("比較から外す"))->trigger();
    ASSERT_TRUE(rig.settle([&] {
        const auto& extension = rig.store().core().open().extensionRecord;
        return extension && std::count(extension->excludedComparisonAssetIDs.begin(),
                                       extension->excludedComparisonAssetIDs.end(), third) == 1;
    }));
    rig.pump();
    ASSERT_FALSE(rig.floating()->tiles().empty());

    // Keep and reject stage for Enter: nothing is saved, the badge says so, the same button unstages.
    ui::FloatingTileWidget* tile = rig.tile(0);
    ASSERT_EQ(tile->plan().assetID, first);
    ASSERT_EQ(tile->decisionButtons()->buttons().size(), 2u);
    QPushButton* keep = tile->decisionButtons()->buttons()[0];
    EXPECT_EQ(keep->objectName(), QString::fromStdString("photo." + first.text() + ".keep"));
    keep->click();
    ASSERT_TRUE(rig.settle([&] { return rig.store().staged().pendingExplicitDecision(first) == ReviewState::keep; }));
    EXPECT_EQ(rig.review(first), ReviewState::unreviewed) << "a staged keep waits for Enter";
    ASSERT_TRUE(rig.settle([&] { return rig.tile(0)->canvas()->badges().word == QStringLiteral("採用・未確定"); }));
    rig.tile(0)->decisionButtons()->buttons()[0]->click();
    ASSERT_TRUE(rig.settle([&] { return !rig.store().staged().pendingExplicitDecision(first); }));
    rig.tile(0)->decisionButtons()->buttons()[1]->click();
    ASSERT_TRUE(rig.settle([&] { return rig.store().staged().pendingExplicitDecision(first) == ReviewState::reject; }));
    EXPECT_EQ(rig.review(first), ReviewState::unreviewed);

    // The photo information overlay, as the information menu steps it on.
    EXPECT_FALSE(rig.tile(0)->canvas()->infoOverlay()) << "off at first";
    rig.store().display().cyclePhotoInfoOverlay();
    ASSERT_TRUE(rig.settle([&] {
        const auto& overlay = rig.tile(0)->canvas()->infoOverlay();
        return overlay && overlay->lines == std::vector<std::string>{"1"};
    })) << "the number of the first tile";

    // Face mode: the photo's face menu.
    rig.store().faceMode().setFaceMode(true);
    ASSERT_TRUE(rig.settle([&] { return rig.tile(0)->faceMenuButton()->isVisible(); }));
    const QStringList faces = FloatingRig::titles(rig.tile(0)->faceMenuButton()->menu());
    EXPECT_TRUE(faces.contains(QStringLiteral("位置推定に戻す")));
    EXPECT_TRUE(faces.contains(QStringLiteral("自動を止めて手動位置合わせ")));
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        ASSERT_TRUE(rig.settle([&] { return rig.drawn(rig.floating()->tiles().size()); }));
        rig.screenshot("floating-tiles-face-mode-" + modeName(appearance));
    }
    rig.store().faceMode().setFaceMode(false);
    ASSERT_TRUE(rig.settle([&] { return !rig.tile(0)->faceMenuButton()->isVisible(); }));
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        ASSERT_TRUE(rig.settle([&] { return rig.drawn(rig.floating()->tiles().size()); }));
        rig.screenshot("floating-tiles-" + modeName(appearance));
        rig.popUp(rig.tile(1)->photoMenuButton());
        rig.save(rig.tile(1)->photoMenuButton()->menu()->grab().toImage(), "floating-tile-photo-menu-" + modeName(appearance));
        rig.tile(1)->photoMenuButton()->menu()->hide();
        rig.pump();
    }
}

TEST(FloatingPageWindow, TheSimpleInterfaceShowsItsSelectionBarUnderThePage) {
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), 3), 3));
    EXPECT_FALSE(rig.root().selectionBar()->isVisible()) << "the detailed interface has its toolbar";
    rig.app.session().setSimpleInterface(true);
    ASSERT_TRUE(rig.settle([&] { return rig.page() == rig.floating() && rig.root().selectionBar()->isVisible(); }));
    EXPECT_FALSE(rig.floating()->toolbar()->isVisible());
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        ASSERT_TRUE(rig.settle([&] { return rig.drawn(3); }));
        rig.screenshot("floating-simple-selection-bar-" + modeName(appearance));
    }
}

TEST(FloatingPageWindow, TheToolbarHoldsEveryControlOfThePage) {
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), 6), 4, 4));
    ui::WorkspaceToolbar* toolbar = rig.floating()->toolbar();
    ASSERT_NE(toolbar, nullptr);

    // The header row: the group, its counts, the pages, the candidates.
    EXPECT_EQ(toolbar->title()->text().toStdString(), rig.store().core().selectedGroup()->title);
    EXPECT_EQ(toolbar->counts()->text(), QStringLiteral("4 / 6 ショット · 採用 0 · 不採用 0 · 残り 6"));
    for (const char* title : {"一覧ボード", "前の候補へ", "次の候補へ", "シンプル表示に戻す", "設定", "選別初期化"})
        EXPECT_NE(toolbar->button(QString::fromUtf8(title)), nullptr) << title;
    EXPECT_EQ(toolbar->button(QStringLiteral("設定"))->toolTip(), QStringLiteral("選別・表示・書き出し・仕上げ・保存の設定"));
    QAbstractButton* finish = toolbar->findChild<QPushButton*>("toolbar.finish");
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->text(), QStringLiteral("残り2枚を確認")) << "two photos of the group are not shown yet";
    EXPECT_EQ(finish->toolTip(), QStringLiteral("未表示の写真が残っています。表示中だけを処理して次の候補ページを開きます。"));
    EXPECT_EQ(toolbar->findChild<QPushButton*>("toolbar.refreshLoupe")->text(), QStringLiteral("虫眼鏡を再描画"));
    EXPECT_EQ(toolbar->focusButton()->toolTip(), QStringLiteral("集中モード（Tab）：余計なパネルを隠して比較する"));
    EXPECT_NE(toolbar->findChild<QToolButton*>("workspace.keyboardGuide"), nullptr);
    EXPECT_EQ(toolbar->photoInfo()->text(), QStringLiteral("情報：非表示"));
    EXPECT_EQ(FloatingRig::titles(toolbar->photoInfo()->menu()).first(), QStringLiteral("I：次の情報を表示（現在：非表示）"));
    EXPECT_EQ(FloatingRig::titles(toolbar->loupeDestination()->menu()).first(), QStringLiteral("この画面の虫眼鏡ドック"));

    // The count menu: 1枚 … 8枚 and 自動, the count in force ticked; 自動 is chosen from it.
    EXPECT_EQ(toolbar->comparisonCount()->text(), QStringLiteral("比較：4枚"));
    QMenu* counts = toolbar->comparisonCount()->menu();
    QStringList expected;
    for (int n = 1; n <= 8; ++n) expected << QStringLiteral("%1枚").arg(n);
    expected << QStringLiteral("自動");
    EXPECT_EQ(FloatingRig::titles(counts), expected);
    for (QAction* a : counts->actions()) EXPECT_EQ(!a->icon().isNull(), a->text() == QStringLiteral("4枚")) << a->text().toStdString();
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        ASSERT_TRUE(rig.settle([&] { return rig.drawn(4); }));
        rig.screenshot("floating-toolbar-" + modeName(appearance));
        // The toolbar alone: the page's lenses stand over part of it in the window.
        rig.save(toolbar->grab().toImage(), "floating-toolbar-rows-" + modeName(appearance));
        rig.popUp(toolbar->comparisonCount());
        rig.save(counts->grab().toImage(), "floating-toolbar-count-menu-" + modeName(appearance));
        counts->hide();
        rig.pump();
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
    FloatingRig::item(counts, QStringLiteral("自動"))->trigger();
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().workflow().comparisonPolicy == 0; }));
    ASSERT_TRUE(rig.settle([&] { return toolbar->comparisonCount()->text() == QStringLiteral("比較：自動"); }));

    // The presentation picker: 拡大 in force; 全体 shows whole photos in the docked arrangement.
    ASSERT_EQ(toolbar->presentation()->count(), 2);
    EXPECT_EQ(toolbar->presentation()->segment(0)->text(), QStringLiteral("拡大"));
    EXPECT_EQ(toolbar->presentation()->segment(1)->text(), QStringLiteral("全体"));
    EXPECT_EQ(toolbar->presentation()->chosen(), 0);

    // The loupe row's shape picker and the decision row's checkbox write the store.
    QComboBox* shape = toolbar->shapePicker();
    ASSERT_EQ(shape->count(), 2);
    EXPECT_EQ(shape->itemText(0), QStringLiteral("○ 円"));
    EXPECT_EQ(shape->itemText(1), QStringLiteral("□ 正方形"));
    Q_EMIT shape->activated(1);
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().displaySettings().loupeShape == LoupeShape::square; }));
    auto* explicitMode = toolbar->findChild<QCheckBox*>(QStringLiteral("選んでEnterで確定"));
    ASSERT_NE(explicitMode, nullptr);
    EXPECT_EQ(explicitMode->toolTip(),
              QStringLiteral("OFF：数字キーでその写真を採用して次へ。ON：数字またはCtrl+Shift+クリックで選び、Enterで確定します。0は全不採用です。"));
    explicitMode->click();
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().view().viewExplicitBatchMode; }));

    // Face mode: the eye target beside the person stepper.
    rig.store().faceMode().setFaceMode(true);
    ASSERT_TRUE(rig.settle([&] { return toolbar->eyeTargetPicker()->isVisible(); }));
    QComboBox* eyes = toolbar->eyeTargetPicker();
    ASSERT_EQ(eyes->count(), 4);
    EXPECT_EQ(eyes->currentText(), QStringLiteral("両目"));
    EXPECT_EQ(eyes->itemText(2), QStringLiteral("画面左の目"));
    Q_EMIT eyes->activated(2);
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().displaySettings().eyeTarget == EyeTarget::imageLeft; }));
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        ASSERT_TRUE(rig.settle([&] { return rig.page() == rig.floating() && !rig.floating()->tiles().empty(); }));
        rig.screenshot("floating-toolbar-face-mode-" + modeName(appearance));
        rig.save(toolbar->grab().toImage(), "floating-toolbar-rows-face-mode-" + modeName(appearance));
    }
    rig.store().faceMode().setFaceMode(false);

    // 全体 leaves the floating page for whole photos.
    toolbar->presentation()->segment(1)->click();
    ASSERT_TRUE(rig.settle([&] {
        return rig.store().core().workflow().comparisonPresentation == ComparisonPresentation::wholeFrames;
    }));
    ASSERT_TRUE(rig.settle([&] { return rig.page() != rig.floating(); }));
}

TEST(FloatingPageWindow, ALensBeyondTheDockedPageShowsAFileReplacedOnDisk) {
    FloatingRig rig;
    const fs::path shoot = writeBurst(rig.photos.path(), 3);
    ASSERT_NO_FATAL_FAILURE(rig.openForReview(shoot));
    rig.store().viewEdits().setComparisonCount(2);
    ASSERT_TRUE(rig.store().viewEdits().updateWorkflow(
        [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; }));
    ASSERT_TRUE(rig.settle([&] { return rig.drawn(2); }));
    // Every photo chosen: one more than the docked page presents.
    std::vector<platform::Uuid> all;
    for (const AssetRecord& a : rig.store().core().project()->assets) all.push_back(a.id);
    rig.store().core().setSelectedAssetIDs(all);
    ASSERT_TRUE(rig.settle([&] { return rig.drawn(3); }));
    std::size_t beyond = 3;
    const auto& slots = rig.store().core().presentation().presentation.slots;
    for (std::size_t i = 0; i < 3; ++i) {
        const platform::Uuid id = rig.tile(i)->plan().assetID;
        if (std::none_of(slots.begin(), slots.end(), [&](const PresentationSlot& s) { return s.assetID == id; })) beyond = i;
    }
    ASSERT_LT(beyond, 3u) << "one tile shows a photo the docked page does not present";
    ui::FloatingLensCanvas* canvas = rig.floating()->canvas(beyond);
    ASSERT_EQ(canvas->lensSource()->width(), 1200);

    // The photo's file is replaced by a portrait frame of another size.
    const platform::Uuid id = rig.tile(beyond)->plan().assetID;
    fs::path file;
    for (const AssetRecord& a : rig.store().core().project()->assets)
        if (a.id == id) file = shoot / a.currentRelativePath;
    fixtures::PhotoFixtureOptions replacement;
    replacement.width = 600;
    replacement.height = 900;
    replacement.pattern = fixtures::FixturePattern::photographic;
    replacement.seed = 40;
    replacement.dateTimeOriginal = "2024:07:01 09:00:00";
    fixtures::writeJpegFixture(file, replacement);
    // The next change of the page (the photo made the judgment target) shows the new picture.
    rig.store().navigation().setActiveAsset(id);
    ASSERT_TRUE(rig.settle([&] {
        (void)rig.window().grab();
        const SharedImage full = rig.floating()->canvas(beyond)->lensSource();
        return full && full->width() == 600 && full->height() == 900;
    })) << "the lens shows the file as it is now";
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        ASSERT_TRUE(rig.settle([&] { return rig.drawn(3); }));
        rig.screenshot("floating-replaced-file-" + modeName(appearance));
    }
}

// The tiles stay from page to page and show the new page's photos: after a
// number key moves on to a shorter page and an undo comes back, every tile,
// its lens and its controls stand for the photo of its place, and a tile's
// button decides that photo, not the one it showed before.
TEST(FloatingPageWindow, TilesKeptAcrossPagesStandForTheNewPagesPhotos) {
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), 5), 5));
    rig.store().viewEdits().setComparisonCount(3);
    ASSERT_TRUE(rig.settle([&] { return rig.drawn(3); })) << "a page of three";
    const auto standsForThePage = [&](std::size_t count) {
        const std::vector<platform::Uuid>& page = rig.store().core().view().selectedAssetIDs;
        if (!rig.drawn(count) || page.size() != count) return false;
        if (rig.floating()->overlay()->controls().size() != count) return false;
        for (std::size_t i = 0; i < count; ++i) {
            if (rig.tile(i)->plan().assetID != page[i] || rig.tile(i)->assetID() != page[i]) return false;
            if (rig.floating()->canvas(i)->assetID() != page[i]) return false;
            if (rig.floating()->overlay()->controls()[i].canvas != rig.floating()->canvas(i)) return false;
        }
        return true;
    };
    ASSERT_TRUE(rig.settle([&] { return standsForThePage(3); }));
    const std::vector<platform::Uuid> firstPage = rig.store().core().view().selectedAssetIDs;
    const std::vector<ui::FloatingTileWidget*> firstTiles = rig.floating()->tiles();

    rig.press(Qt::Key_1, QStringLiteral("1"));
    ASSERT_TRUE(rig.settle([&] { return rig.review(firstPage[0]) == ReviewState::keep; }));
    ASSERT_TRUE(rig.settle([&] { return standsForThePage(2); })) << "the last page holds the other two photos";
    const std::vector<platform::Uuid> secondPage = rig.store().core().view().selectedAssetIDs;
    for (const platform::Uuid& id : secondPage)
        EXPECT_EQ(std::find(firstPage.begin(), firstPage.end(), id), firstPage.end()) << "a photo of the first page";
    EXPECT_EQ(rig.tile(0), firstTiles[0]) << "the first tile was built again";
    EXPECT_EQ(rig.tile(1), firstTiles[1]);
    for (const AssetRecord& a : rig.store().core().project()->assets)
        if (a.id == secondPage[0]) EXPECT_EQ(rig.tile(0)->plan().name, a.originalName) << "the name of the photo before";
    rig.screenshot("floating-page-kept-tiles-second-page");

    // Hold on the kept first tile holds the photo it shows now.
    rig.tile(0)->stateButtons()[0]->click();
    ASSERT_TRUE(rig.settle([&] { return rig.review(secondPage[0]) == ReviewState::hold; }));
    EXPECT_EQ(rig.review(firstPage[0]), ReviewState::keep) << "the button decided the photo the tile showed before";

    rig.press(Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
    ASSERT_TRUE(rig.settle([&] { return rig.review(secondPage[0]) == ReviewState::unreviewed; }));
    rig.press(Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
    ASSERT_TRUE(rig.settle([&] { return rig.review(firstPage[0]) == ReviewState::unreviewed; }));
    ASSERT_TRUE(rig.settle([&] { return standsForThePage(3); })) << "the undo shows the first page again, whole";
    EXPECT_EQ(rig.store().core().view().selectedAssetIDs, firstPage);
    EXPECT_EQ(rig.tile(2), firstTiles[2]) << "the tile put aside was not taken again";
    rig.screenshot("floating-page-kept-tiles-first-page-again");
}

// Whether the canvas's picture is its source scaled to its size: sampled while
// it stands in for the smooth scale, then smoothly.
bool floatingPictureIsItsSource(const ui::FloatingLensCanvas::Picture& picture) {
    const SharedImage source = picture.source.lock();
    if (!source || picture.image.isNull()) return false;
    const QImage expected =
        ui::wrap(*source)
            .scaled(picture.pixels, Qt::IgnoreAspectRatio,
                    picture.interim ? Qt::FastTransformation : Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    return picture.image.convertToFormat(QImage::Format_RGB32) == expected;
}

// A kept tile's canvas draws the photo it now shows from that photo's own
// image: at once (a sampled picture while the smooth one is made on a
// worker), then the smooth one; never the picture of the photo before.
TEST(FloatingPageWindow, AKeptTileDrawsItsNewPhotosOwnPicture) {
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), 4), 4));
    rig.store().viewEdits().setComparisonCount(2);
    ASSERT_TRUE(rig.settle([&] { return rig.drawn(2); })) << "a page of two";
    const auto drawnSmooth = [&] {
        for (std::size_t i = 0; i < 2; ++i) {
            (void)rig.floating()->canvas(i)->grab();
            const ui::FloatingLensCanvas::Picture& picture = rig.floating()->canvas(i)->picture();
            if (picture.interim || !floatingPictureIsItsSource(picture)) return false;
        }
        return true;
    };
    ASSERT_TRUE(rig.settle(drawnSmooth));
    const std::vector<platform::Uuid> firstPage = rig.store().core().view().selectedAssetIDs;
    const std::vector<ui::FloatingTileWidget*> firstTiles = rig.floating()->tiles();
    std::vector<SharedImage> before;
    for (std::size_t i = 0; i < 2; ++i) before.push_back(rig.floating()->canvas(i)->picture().source.lock());

    rig.press(Qt::Key_1, QStringLiteral("1"));
    ASSERT_TRUE(rig.settle([&] {
        const auto& page = rig.store().core().view().selectedAssetIDs;
        return page.size() == 2 && page != firstPage && rig.floating()->tiles().size() == 2 &&
               rig.tile(0)->plan().assetID == page[0] && rig.tile(1)->plan().assetID == page[1] &&
               rig.floating()->canvas(0)->lens().photoPlan().image && rig.floating()->canvas(1)->lens().photoPlan().image;
    })) << "the next page's photos are on the kept tiles";
    ASSERT_EQ(rig.floating()->tiles(), firstTiles) << "the tiles were built again";
    // From the first paint of the new photo on, the picture drawn is made from the new photo's image.
    for (std::size_t i = 0; i < 2; ++i) {
        (void)rig.floating()->canvas(i)->grab();
        const ui::FloatingLensCanvas::Picture& picture = rig.floating()->canvas(i)->picture();
        const SharedImage source = picture.source.lock();
        ASSERT_TRUE(source) << "tile " << i << " drew no picture";
        EXPECT_NE(source, before[i]) << "tile " << i << " drew the picture of the photo it showed before";
        EXPECT_TRUE(floatingPictureIsItsSource(picture)) << "tile " << i << " drew another picture than its image's";
    }
    ASSERT_TRUE(rig.settle(drawnSmooth)) << "each kept tile comes to draw its new photo smoothly scaled";
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(rig.floating()->canvas(i)->picture().source.lock(), before[i]) << "tile " << i;
    rig.screenshot("floating-page-kept-tiles-new-pictures");
}

}  // namespace
}  // namespace selvarin::testing

namespace selvarin::testing {
namespace {

// The width a control needs: its set minimum, else its minimum size hint,
// and never less than its one line of text.
int neededWidth(QWidget* w) {
    int need = w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width();
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
        need = std::max(need, label->fontMetrics().horizontalAdvance(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        need = std::max(need, button->fontMetrics().horizontalAdvance(button->text()));
    return need;
}

// The toolbar's rows hold every control whole: each shown button, label,
// picker and slider as wide as it needs, inside its parent and the toolbar,
// none over another; the page strip's count read whole and its page buttons
// no slivers.
void expectRowsWhole(ui::WorkspaceToolbar& toolbar, const std::string& when) {
    ASSERT_NE(toolbar.findChild<ui::FlowRow*>("toolbar.header"), nullptr);
    std::vector<QWidget*> controls;
    for (QWidget* w : toolbar.findChildren<QWidget*>()) {
        QFrame* popover = toolbar.alignmentPopover();
        if (!w->isVisibleTo(&toolbar) || (popover && popover->isAncestorOf(w))) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QSlider*>(w))
            controls.push_back(w);
    }
    ASSERT_FALSE(controls.empty());
    const auto name = [](QWidget* w) {
        const QString text = qobject_cast<QLabel*>(w)           ? qobject_cast<QLabel*>(w)->text()
                             : qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                                 : QString();
        return (w->objectName() + QStringLiteral(" 「") + text + QStringLiteral("」")).toStdString();
    };
    const auto inToolbar = [&](QWidget* w) { return QRect(w->mapTo(&toolbar, QPoint(0, 0)), w->size()); };
    EXPECT_TRUE(toolbar.window()->rect().contains(QRect(toolbar.mapTo(toolbar.window(), QPoint(0, 0)), toolbar.size())))
        << "the toolbar runs past the window " << when;
    for (QWidget* w : controls) {
        EXPECT_GE(w->width(), neededWidth(w)) << name(w) << " is squeezed " << when;
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << name(w) << " is cut by its row " << when;
        EXPECT_TRUE(toolbar.rect().contains(inToolbar(w))) << name(w) << " runs past the toolbar " << when;
    }
    // Of two controls neither holding the other, neither lies over the other.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            EXPECT_FALSE(inToolbar(a).intersects(inToolbar(b))) << name(a) << " lies over " << name(b) << " " << when;
        }
    auto* pages = toolbar.findChild<QWidget*>("workspace.pages");
    ASSERT_NE(pages, nullptr);
    if (pages->isHidden()) return;
    for (QPushButton* page : pages->findChildren<QPushButton*>())
        EXPECT_GE(page->width(), 30) << page->objectName().toStdString() << " is a sliver " << when;
}

// A shot, how many photos a page compares, and the page strip's text then.
struct HeaderCase {
    const char* name;
    int photos;
    int perPage;
    const char* pageText;
    friend void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }
};

class FloatingPageHeader : public ::testing::TestWithParam<HeaderCase> {};

// A change of the comparison count rebuilds the page strip: its text reads
// whole, and at every width the window takes, the narrowest too, the
// toolbar's rows wrap their items onto further lines, none squeezed or cut.
TEST_P(FloatingPageHeader, TheRowsWrapTheirItemsWholeAtEveryWidth) {
    const HeaderCase& c = GetParam();
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), c.photos), 2, 2));
    rig.store().viewEdits().setComparisonCount(c.perPage);
    ASSERT_TRUE(rig.settle([&] { return rig.drawn(static_cast<std::size_t>(c.perPage)); }));
    ui::WorkspaceToolbar* toolbar = rig.floating()->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->findChild<QLabel*>("workspace.pages.text")->text(), QString::fromUtf8(c.pageText));
    ASSERT_NO_FATAL_FAILURE(expectRowsWhole(*toolbar, "after the count changed"));
    const std::string shot = std::string("floating-header-rows-") + c.name;
    rig.save(toolbar->grab().toImage(), shot);

    const int narrowest = std::max(rig.window().minimumSizeHint().width(), rig.window().minimumWidth());
    for (int width = 1500; width >= narrowest; width -= 60) {
        rig.window().resize(width, 940);
        rig.pump();
        ASSERT_NO_FATAL_FAILURE(expectRowsWhole(*toolbar, "at " + std::to_string(width) + " wide"));
    }
    rig.window().resize(narrowest, 940);
    rig.pump();
    ASSERT_NO_FATAL_FAILURE(expectRowsWhole(*toolbar, "at the narrowest"));
    rig.save(toolbar->grab().toImage(), shot + "-narrowest");
}

INSTANTIATE_TEST_SUITE_P(
    FloatingPageWindow, FloatingPageHeader,
    ::testing::Values(HeaderCase{"SixPhotosFourPerPage", 6, 4, "総6枚・全2ページ・現在1/2"},
                      HeaderCase{"TwelvePhotosFourPerPage", 12, 4, "総12枚・全3ページ・現在1/3"},
                      HeaderCase{"TwentyPhotosTwoPerPage", 20, 2, "総20枚・全10ページ・現在1/10"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// Whether a lens's two handle discs take at most a tenth of the lens.
bool handlesTakeATenth(const FloatingLensPlan& plan) {
    const double handles = 2 * (plan.moveHandle.width / 2) * (plan.moveHandle.height / 2);
    const double lens = (plan.lens.width / 2) * (plan.lens.height / 2);
    return handles <= lens / 10;
}

// At 1,500 × 940 the lenses of four and of twelve photos start beside their
// photos at a size their handles take no more than a tenth of; the tiles
// the grid cannot hold are scrolled into view, each whole.
TEST(FloatingPageWindow, LensesStartLargeEnoughAndEveryTileScrollsIntoView) {
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), 12), 4, 4));
    auto* grid = rig.floating()->findChild<QScrollArea*>("floating.grid");
    const auto everyTileScrollsIntoView = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            ui::FloatingTileWidget* tile = rig.tile(i);
            grid->ensureWidgetVisible(tile, 0, 0);
            rig.pump();
            const QRect inView(tile->mapTo(grid->viewport(), QPoint(0, 0)), tile->size());
            EXPECT_TRUE(grid->viewport()->rect().contains(inView)) << "tile " << i << " cannot be seen whole";
        }
        grid->verticalScrollBar()->setValue(0);
        rig.pump();
    };
    const auto lensesStartLargeEnough = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const FloatingLoupeLens& lens = rig.floating()->canvas(i)->lens();
            const auto plan = lens.lensPlan();
            if (!plan) continue;  // a tile scrolled out of view shows no lens
            EXPECT_TRUE(lens.atHome()) << "tile " << i;
            EXPECT_TRUE(handlesTakeATenth(*plan)) << "tile " << i << ": a lens of " << plan->lens.width;
        }
    };
    ASSERT_NO_FATAL_FAILURE(lensesStartLargeEnough(4));
    ASSERT_NE(grid, nullptr) << "the grid does not scroll";
    ASSERT_NO_FATAL_FAILURE(everyTileScrollsIntoView(4));
    ASSERT_TRUE(rig.floating()->canvas(0)->lens().lensPlan()) << "the first lens stands in view";
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        ASSERT_TRUE(rig.settle([&] { return rig.drawn(4); }));
        rig.screenshot("floating-four-photos-" + modeName(appearance));
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);

    // Twelve photos: four rows of three, scrolled.
    std::vector<platform::Uuid> all;
    for (const AssetRecord& a : rig.store().core().project()->assets) all.push_back(a.id);
    rig.store().core().setSelectedAssetIDs(all);
    ASSERT_TRUE(rig.settle([&] { return rig.drawn(12); }));
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible()) << "twelve tiles fit the grid without a scroll bar";
    ASSERT_NO_FATAL_FAILURE(lensesStartLargeEnough(12));
    ASSERT_NO_FATAL_FAILURE(everyTileScrollsIntoView(12));
    rig.screenshot("floating-twelve-photos");
    grid->ensureWidgetVisible(rig.tile(11), 0, 0);
    rig.pump();
    ASSERT_TRUE(rig.settle([&] { return rig.drawn(12) && rig.floating()->canvas(11)->lens().lensPlan(); }))
        << "the last tile's lens shows once it is scrolled into view";
    ASSERT_NO_FATAL_FAILURE(lensesStartLargeEnough(12));
    rig.screenshot("floating-twelve-photos-scrolled");
}

// What a secondary click opened: the menu's name and titles, a submenu's
// items after its title and " › ".
struct OpenedMenu {
    QString name;
    QStringList titles;
};

void listItems(QMenu* menu, const QString& prefix, QStringList& titles) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        titles << prefix + a->text();
        if (a->menu()) listItems(a->menu(), prefix + a->text() + QStringLiteral(" › "), titles);
    }
}

QAction* findItem(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions()) {
        if (a->text() == title) return a;
        if (a->menu())
            if (QAction* inner = findItem(a->menu(), title)) return inner;
    }
    return nullptr;
}

// A secondary click on `widget` at `at` as the window system delivers it;
// the menu it opens is photographed as `shot`, `choose` (when given) run in
// it, and closed.
OpenedMenu rightClick(FloatingRig& rig, QWidget* widget, QPoint at, const QString& choose, const std::string& shot) {
    OpenedMenu opened;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        watch.stop();
        opened.name = menu->objectName();
        listItems(menu, QString(), opened.titles);
        rig.save(menu->grab().toImage(), shot);
        QAction* chosen = choose.isEmpty() ? nullptr : findItem(menu, choose);
        if (chosen) chosen->trigger();
        menu->close();
    });
    watch.start();
    QWindow* window = rig.window().windowHandle();
    const QPoint inWindow = widget->mapTo(&rig.window(), at);
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, inWindow);
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, inWindow);
    rig.pump();
    watch.stop();
    return opened;
}

// The floating tiles offer the docked tiles' menus: a secondary click on the
// photo or on its lens opens the photo's context menu (the display rotation,
// the photo's own items, the faces in face mode; the four decisions in the
// simple interface), and the photo's command menu is a button in the tile's
// header bar.
TEST(FloatingPageWindow, ASecondaryClickOpensThePhotosMenuAndItsButtonStandsInTheHeader) {
    FloatingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(writeBurst(rig.photos.path(), 3), 3));
    ui::FloatingTileWidget* tile = rig.tile(1);
    const platform::Uuid second = tile->plan().assetID;

    // The command menu's button, in the header bar above the photo.
    QToolButton* button = tile->photoMenuButton();
    ASSERT_TRUE(button->isVisible());
    auto* bar = tile->findChild<QWidget*>("floating.tile.info");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isAncestorOf(button)) << "the photo menu's button is not in the tile's header";
    EXPECT_EQ(FloatingRig::titles(button->menu()), (QStringList{QStringLiteral("この位置を確認済みにする"),
                                                                QStringLiteral("比較から外す"),
                                                                QStringLiteral("別グループへ分割")}));

    // A secondary click on the photo: its menu, and nothing else (the photo is not clicked); a turn chosen in
    // it turns the photo.
    const std::optional<platform::Uuid> active = rig.store().core().view().viewActiveAssetID;
    ui::FloatingLensCanvas* canvas = tile->canvas();
    const Rect image = *canvas->lens().photoPlan().image;
    const QPoint onPhoto(static_cast<int>(image.x + image.width / 2),
                         static_cast<int>(canvas->height() - (image.y + image.height / 2)));
    const OpenedMenu menu = rightClick(rig, canvas, onPhoto, QStringLiteral("この写真を右へ90°"), "floating-tile-context-menu");
    EXPECT_EQ(menu.name, QStringLiteral("floating.tile.menu"));
    for (const char* title : {"表示を回転（元写真は未変更）", "表示を回転（元写真は未変更） › この写真を右へ90°",
                              "表示を回転（元写真は未変更） › 表示中の写真をすべて左へ90°", "この位置を確認済みにする",
                              "比較から外す", "別グループへ分割"})
        EXPECT_TRUE(menu.titles.contains(QString::fromUtf8(title))) << title << " in " << menu.titles.join(" | ").toStdString();
    EXPECT_FALSE(menu.titles.contains(QStringLiteral("採用"))) << "the detailed interface decides with the tile's buttons";
    ASSERT_TRUE(rig.settle([&] { return rig.store().display().displayRotationSteps(second) == 1; }))
        << "the turn chosen in the menu";
    EXPECT_EQ(rig.store().core().view().viewActiveAssetID, active) << "the secondary click also clicked the photo";

    // On the lens (the third tile's, in the grid's second row, scrolled into view): the menu of the lens's photo.
    ui::FloatingLensCanvas* third = rig.tile(2)->canvas();
    rig.floating()->findChild<QScrollArea*>("floating.grid")->ensureWidgetVisible(rig.tile(2), 0, 0);
    ASSERT_TRUE(rig.settle([&] { return third->lens().lensPlan().has_value(); })) << "the third lens shows";
    const FloatingLensPlan lens = *third->lens().lensPlan();
    const QPoint onLens(static_cast<int>(lens.lens.x + lens.lens.width / 2),
                        static_cast<int>(third->height() - (lens.lens.y + lens.lens.height / 2)));
    const OpenedMenu lensMenu = rightClick(rig, third, onLens, QStringLiteral("この写真の表示回転を戻す"), "floating-lens-context-menu");
    EXPECT_EQ(lensMenu.name, QStringLiteral("floating.tile.menu"));
    EXPECT_TRUE(lensMenu.titles.contains(QStringLiteral("別グループへ分割")));

    // Face mode: the faces in a submenu too.
    rig.store().faceMode().setFaceMode(true);
    ASSERT_TRUE(rig.settle([&] { return rig.tile(1)->faceMenuButton()->isVisible(); }));
    const OpenedMenu faces = rightClick(rig, rig.tile(1)->canvas(), onPhoto, QString(), "floating-tile-context-menu-face-mode");
    const QString faceTitle = QString::fromStdString(rig.store().faceMode().faceCaption(second));
    EXPECT_TRUE(faces.titles.contains(faceTitle + QStringLiteral(" › 位置推定に戻す")))
        << faces.titles.join(" | ").toStdString();
    rig.store().faceMode().setFaceMode(false);
    ASSERT_TRUE(rig.settle([&] { return !rig.tile(1)->faceMenuButton()->isVisible(); }));

    // The simple interface: the four decisions first; 保留 holds the photo.
    rig.app.session().setSimpleInterface(true);
    ASSERT_TRUE(rig.settle([&] { return rig.page() == rig.floating() && !rig.tile(1)->stateButtons()[0]->isVisible(); }));
    EXPECT_FALSE(rig.tile(1)->photoMenuButton()->isVisible()) << "the simple interface has no photo items";
    const OpenedMenu simple = rightClick(rig, rig.tile(1)->canvas(), onPhoto, QStringLiteral("保留"), "floating-tile-context-menu-simple");
    ASSERT_GE(simple.titles.size(), 4);
    EXPECT_EQ(simple.titles.mid(0, 4), (QStringList{QStringLiteral("採用"), QStringLiteral("不採用"), QStringLiteral("保留"),
                                                    QStringLiteral("未判定")}));
    ASSERT_TRUE(rig.settle([&] { return rig.review(second) == ReviewState::hold; })) << "保留 chosen in the menu";
}

}  // namespace
}  // namespace selvarin::testing

namespace selvarin::testing {
namespace {

// "採用 %kept / 全 %all ショット" counted over every file of the project.
QString countedShots(const ProjectRecord& project) {
    std::set<platform::Uuid> all, kept;
    for (const AssetRecord& a : project.assets) {
        all.insert(a.shotID);
        if (a.review == ReviewState::keep) kept.insert(a.shotID);
    }
    return QString::fromStdString("採用 " + std::to_string(kept.size()) + " / 全 " + std::to_string(all.size()) +
                                  " ショット");
}

// Whether `id`'s shot holds a RAW and a JPEG, found by a walk over every file.
bool pairedByWalk(const ProjectRecord& project, const platform::Uuid& id) {
    const auto file = std::find_if(project.assets.begin(), project.assets.end(),
                                   [&](const AssetRecord& a) { return a.id == id; });
    if (file == project.assets.end()) return false;
    bool raw = false, jpeg = false;
    for (const AssetRecord& a : project.assets)
        if (a.shotID == file->shotID) {
            raw = raw || isRawFile(a);
            jpeg = jpeg || isJpegFile(a);
        }
    return raw && jpeg && (isRawFile(*file) || isJpegFile(*file));
}

// After each step of a chain (a number key's decision and page move, an undo,
// a hold on a tile, a move to another page, a RAW+JPEG pair taken apart so
// that a file stands in a shot of its own, a photo split into a group of its
// own, twice), the floating page shows
// what the project holds then: the status bar's shot counts, each tile's
// photo and its photo menu's pair item, the sidebar list's chosen groups and
// the toolbar's rows whole.
TEST(FloatingPageWindow, WhatThePageShowsFollowsEveryStep) {
    FloatingRig rig;
    const fs::path shoot = writeBurst(rig.photos.path(), 4, 2);
    ASSERT_NO_FATAL_FAILURE(rig.floatOver(shoot, 2, 2));
    {
        const ProjectRecord& project = *rig.store().core().project();
        ASSERT_EQ(std::count_if(project.assets.begin(), project.assets.end(),
                                [&](const AssetRecord& a) { return isRawFile(a) && pairedByWalk(project, a.id); }),
                  2)
            << "the shoot opens with two RAW+JPEG pairs";
    }
    auto* counts = rig.root().statusBar()->findChild<QLabel*>("statusBar.counts");
    ASSERT_NE(counts, nullptr);
    const auto pairItem = [](ui::FloatingTileWidget* tile) {
        return FloatingRig::item(tile->photoMenuButton()->menu(), QStringLiteral("RAW/JPEGの統合を解除")) != nullptr;
    };
    // The sidebar's group list selects the groups the store's selection holds, each item by its group.
    const auto listSelectsTheStoresGroups = [&] {
        auto* list = rig.root().findChild<QListWidget*>("sidebar.groups");
        if (!list) return false;
        std::set<platform::Uuid> listed;
        for (QListWidgetItem* item : list->selectedItems())
            if (const auto id = platform::Uuid::parse(item->data(Qt::UserRole).toString().toStdString())) listed.insert(*id);
        return listed == rig.store().navigation().state().sidebarSelectedGroupIDs;
    };
    // The page shows the project as it is now.
    const auto showsTheProject = [&] {
        if (!listSelectsTheStoresGroups()) return false;
        const ProjectRecord& project = *rig.store().core().project();
        const std::vector<platform::Uuid>& page = rig.store().core().view().selectedAssetIDs;
        if (!rig.drawn(page.size()) || counts->text() != countedShots(project)) return false;
        for (std::size_t i = 0; i < page.size(); ++i) {
            ui::FloatingTileWidget* tile = rig.tile(i);
            if (tile->plan().assetID != page[i] || pairItem(tile) != pairedByWalk(project, page[i])) return false;
            const auto file = std::find_if(project.assets.begin(), project.assets.end(),
                                           [&](const AssetRecord& a) { return a.id == page[i]; });
            if (file == project.assets.end() || tile->plan().name != file->originalName ||
                tile->plan().decision != file->review)
                return false;
        }
        return true;
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"key-1", [&] { rig.press(Qt::Key_1, QStringLiteral("1")); }},
        {"undo", [&] { rig.press(Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier); }},
        {"hold", [&] { rig.tile(1)->stateButtons()[0]->click(); }},
        {"next-page", [&] { rig.press(Qt::Key_Right, QString()); }},
        {"previous-page", [&] { rig.press(Qt::Key_Left, QString()); }},
        {"unpair",
         [&] {
             for (std::size_t i = 0; i < rig.floating()->tiles().size(); ++i)
                 if (pairItem(rig.tile(i))) {
                     FloatingRig::item(rig.tile(i)->photoMenuButton()->menu(), QStringLiteral("RAW/JPEGの統合を解除"))
                         ->trigger();
                     return;
                 }
             ADD_FAILURE() << "no tile of a pair on the page";
         }},
        {"key-2", [&] { rig.press(Qt::Key_2, QStringLiteral("2")); }},
        {"split",
         [&] { FloatingRig::item(rig.tile(0)->photoMenuButton()->menu(), QStringLiteral("別グループへ分割"))->trigger(); }},
        {"undo-split", [&] { rig.press(Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier); }},
        {"split-again",
         [&] { FloatingRig::item(rig.tile(0)->photoMenuButton()->menu(), QStringLiteral("別グループへ分割"))->trigger(); }},
        {"undo-split-again", [&] { rig.press(Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier); }},
    };
    ASSERT_TRUE(rig.settle(showsTheProject)) << "as it opens";
    for (const Step& step : steps) {
        const std::int64_t revision = rig.store().core().project()->revision;
        const std::vector<platform::Uuid> page = rig.store().core().view().selectedAssetIDs;
        step.run();
        if (::testing::Test::HasFailure()) return;  // the step found nothing to do
        const std::set<platform::Uuid> selection = rig.store().navigation().state().sidebarSelectedGroupIDs;
        ASSERT_TRUE(rig.settle([&] {
            return rig.store().core().project()->revision != revision ||
                   rig.store().core().view().selectedAssetIDs != page ||
                   rig.store().navigation().state().sidebarSelectedGroupIDs != selection;
        })) << step.name << " changed nothing";
        EXPECT_TRUE(rig.settle(showsTheProject)) << "after " << step.name << ": counts 「"
                                                 << counts->text().toStdString() << "」, expected 「"
                                                 << countedShots(*rig.store().core().project()).toStdString() << "」";
        ASSERT_NO_FATAL_FAILURE(expectRowsWhole(*rig.floating()->toolbar(), std::string("after ") + step.name));
        rig.screenshot(std::string("floating-page-step-") + step.name);
    }
}

}  // namespace
}  // namespace selvarin::testing
