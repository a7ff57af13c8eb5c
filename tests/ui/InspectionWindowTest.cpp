// The inspection mode in the real application, offscreen, over a shoot of
// single shots: the check started from the sidebar's session button, a page
// decided with a number key and with the strips under the photos, the kept
// shot looked at original size through the progress line's jump, the page
// confirmed with Enter and the sidebar's progress moving on; a decision on
// the next page, a quit in the middle of it and a new start that comes back
// to that page with the decision kept. Screenshots of pages of 2, 4, 6 and 8
// shots, the batch sidebar, its progress panel and the simple interface's
// controls, light and dark ($SELVARIN_SCREENSHOT_DIR, else a folder of the
// test's own).
#include "ui/AppWindowRig.h"

#include "faces/store/FaceReview.h"
#include "store/AppStore.h"
#include "store/inspection/InspectionReview.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "support/TempFolder.h"
#include "ui/comparison/DetailedSidebar.h"
#include "ui/simple/FriendlySidebarView.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/faces/FaceReviewSheet.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/inspection/InspectionBatchSidebarView.h"
#include "ui/inspection/InspectionPageThumbnail.h"
#include "workspace/comparison/LoupeDestinationMenu.h"
#include "workspace/inspection/InspectionPositionMenu.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using selvarin::ReviewState;
using selvarin::platform::Uuid;
using selvarin::testing::TempFolder;
namespace ui = selvarin::ui;

// `count` photos a minute apart: each one a single shot of its own group.
fs::path writeSingles(const fs::path& parent, int count) {
    const fs::path folder = parent / "単独";
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024:06:15 %02d:%02d:00", 10 + i / 60, i % 60);
        auto options = selvarin::testing::shootPhoto(time, "000");
        options.width = 900;
        options.height = 600;
        options.pattern = selvarin::fixtures::FixturePattern::photographic;
        options.seed = 3 + i;
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 3000 + i);
        selvarin::fixtures::writeJpegFixture(folder / name, options);
    }
    return folder;
}

// Three near-identical photos a second apart, an hour after the singles: one comparison group.
void writeBurstBeside(const fs::path& folder) {
    for (int i = 0; i < 3; ++i) {
        auto options = selvarin::testing::shootPhoto("2024:06:15 12:00:0" + std::to_string(i), "000");
        options.width = 480;
        options.height = 320;
        options.pattern = selvarin::fixtures::FixturePattern::photographic;
        options.seed = 99;
        options.frame = i;
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 4000 + i);
        selvarin::fixtures::writeJpegFixture(folder / name, options);
    }
}

class InspectionRig : public selvarin::testing::AppWindowRig {
public:
    explicit InspectionRig(const fs::path& home, bool simple = false) : AppWindowRig(home) {
        app.session().setSimpleInterface(simple);
        pump();
        for (int i = 0; i < 3; ++i) closeSheets();
    }

    ui::WorkspaceView* workspace() { return root().workspace(); }
    ui::InspectionBatchSidebarView* sidebar() {
        return app.session().state().simpleInterface ? root().findChild<ui::FriendlySidebarView*>()->inspectionView()
                                                     : root().findChild<ui::DetailedSidebar*>()->inspectionView();
    }
    std::optional<selvarin::InspectionBatch> page() { return store().inspection().inspectionBatch(); }
    ReviewState stateOf(const Uuid& shot) {
        const auto* catalog = store().core().reviewCatalog();
        const auto found = catalog->effectiveStates.find(shot);
        return found == catalog->effectiveStates.end() ? ReviewState::unreviewed : found->second;
    }
    // Every tile of the page drew its photo, and the sidebar's cells are there.
    bool pageDrawn() {
        (void)app.window().grab();
        const auto& slots = store().core().presentation().presentation.slots;
        const auto& tiles = workspace()->grid()->tiles();
        if (slots.empty() || tiles.size() != slots.size()) return false;
        for (ui::PhotoTileWidget* tile : tiles) {
            const auto& plan = tile->canvas()->drawnPlan();
            if (!plan || plan->image == selvarin::CanvasImage::none) return false;
        }
        return true;
    }
    QPushButton* stripButton(const char* decision, const Uuid& shot) {
        return workspace()->findChild<QPushButton*>(
            QString::fromStdString(std::string("inspection.photo.") + decision + "." + shot.text()));
    }
    QString panelLine(const char* name) {
        auto* label = sidebar()->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    void key(int key, const QString& text) {
        QWidget* to = workspace()->grid()->tiles().front()->canvas();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &release);
        pump();
    }
    // The pointer over the middle of the tile at `position` (moved, or pressed with `keys`).
    void pointer(std::size_t position, std::optional<Qt::KeyboardModifiers> keys) {
        QWidget* canvas = workspace()->grid()->tiles().at(position)->canvas();
        const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
        const QPointF global = canvas->mapToGlobal(at);
        if (!keys) {
            QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
        } else {
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, *keys);
            QApplication::sendEvent(canvas, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, *keys);
            QApplication::sendEvent(canvas, &release);
        }
        pump();
    }
    std::set<Uuid> picked() { return store().inspection().state().inspectionSelectedShotIDs; }
    void settledScreenshot(const std::string& name) {
        // The split is placed again once the area's size has settled.
        pump();
        (void)settle([&] { return !workspace()->splitSettling() && pageDrawn(); });
        screenshot(name);
    }
};

TEST(InspectionWindow, APageDecidedWithKeysAndClicksIsConfirmedAndAQuitMidPageComesBack) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeSingles(photos.path(), 13);
    Uuid pageTwoFirst;
    std::optional<Uuid> pageTwo;
    {
        InspectionRig rig(home.path());
        rig.openForReview(shoot);
        ASSERT_FALSE(rig.store().core().workflow().singletonReview);

        // The sidebar's single-shot session opens the check on its first page.
        auto* session = rig.root().findChild<QPushButton*>("sidebar.singleSession");
        ASSERT_NE(session, nullptr);
        session->click();
        ASSERT_TRUE(rig.settle([&] { return rig.store().core().workflow().singletonReview && rig.page(); }));
        ASSERT_TRUE(rig.settle([&] { return rig.pageDrawn(); })) << "the page's photos were never drawn";
        const std::vector<Uuid> shots = rig.page()->shotIDs;
        ASSERT_EQ(shots.size(), 6u);
        ASSERT_NE(rig.sidebar(), nullptr);
        ASSERT_TRUE(rig.sidebar()->isVisible());
        EXPECT_EQ(rig.sidebar()->batchList()->count(), 3);
        EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.completed"), QStringLiteral("確認完了 0 / 3バッチ"));
        EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.remaining"), QStringLiteral("残り 13枚・3バッチ"));
        ASSERT_EQ(rig.sidebar()->pageCells().size(), 6u);

        // Each tile's "位置" menu names where the shot's own loupe stands.
        auto* position = rig.workspace()->grid()->tiles().front()->findChild<QToolButton*>("photoTile.position");
        ASSERT_NE(position, nullptr);
        EXPECT_TRUE(position->isVisible());
        Q_EMIT position->menu()->aboutToShow();
        ASSERT_FALSE(position->menu()->actions().isEmpty());
        EXPECT_EQ(position->menu()->actions().front()->text(),
                  QString::fromStdString(selvarin::InspectionPositionMenu::of(rig.store().core(), shots[0]).current));

        // The number key rejects the first shot (a first digit rejects).
        rig.key(Qt::Key_1, QStringLiteral("1"));
        ASSERT_TRUE(rig.settle([&] { return rig.stateOf(shots[0]) == ReviewState::reject; }))
            << rig.store().commands().lastWorkflowKeyboardOutcome();
        // The strips: the second shot rejected, the third kept.
        ASSERT_NE(rig.stripButton("reject", shots[1]), nullptr);
        rig.stripButton("reject", shots[1])->click();
        rig.pump();
        EXPECT_EQ(rig.stateOf(shots[1]), ReviewState::reject);
        rig.stripButton("keep", shots[2])->click();
        rig.pump();
        EXPECT_EQ(rig.stateOf(shots[2]), ReviewState::keep);
        EXPECT_TRUE(rig.stripButton("keep", shots[2])->property("chosen").toBool());
        EXPECT_FALSE(rig.stripButton("reject", shots[2])->property("chosen").toBool());

        // A click on a page cell of the sidebar gives that shot the loupe and decides nothing.
        ui::InspectionPageThumbnail* fifth = rig.sidebar()->pageCells()[4];
        fifth->click();
        rig.pump();
        EXPECT_EQ(rig.store().inspection().state().inspectionLoupeShotID, shots[4]);
        EXPECT_EQ(rig.stateOf(shots[4]), ReviewState::unreviewed);
        EXPECT_TRUE(rig.sidebar()->pageCells()[4]->cell().current);

        // The progress line's jump shows exactly while the kept shot waits for
        // its check at original size, and takes the loupe to it.
        auto* jump = rig.workspace()->findChild<QPushButton*>("inspection.nextOriginalCheck");
        ASSERT_NE(jump, nullptr);
        rig.pump();
        const bool waiting = !rig.store().inspection().inspectionPageProgress().uninspectedRetains.empty();
        EXPECT_EQ(jump->isVisible(), waiting);
        if (waiting) {
            jump->click();
            rig.pump();
            EXPECT_EQ(rig.store().inspection().state().inspectionLoupeShotID, shots[2]);
        }
        ASSERT_TRUE(rig.settle([&] { return rig.store().inspection().inspectionPageProgress().uninspectedRetains.empty(); }))
            << "the kept shot was never drawn at original size";
        rig.pump();
        EXPECT_FALSE(jump->isVisible());

        // Enter confirms the page: the rest is rejected and the next page shows.
        const Uuid first = rig.page()->id;
        rig.key(Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(rig.settle([&] { return rig.page() && rig.page()->id != first; }))
            << rig.store().core().save().activity;
        for (const std::size_t i : {3u, 4u, 5u}) EXPECT_EQ(rig.stateOf(shots[i]), ReviewState::reject) << i;
        EXPECT_EQ(rig.stateOf(shots[2]), ReviewState::keep);
        rig.pump();
        EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.completed"), QStringLiteral("確認完了 1 / 3バッチ"));
        EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.remaining"), QStringLiteral("残り 7枚・2バッチ"));
        EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.position"), QStringLiteral("2 / 3"));
        auto* firstRow = rig.sidebar()->batchList()->findChild<QWidget*>(
            QString::fromStdString("sidebar.inspection.batch." + first.text()));
        ASSERT_NE(firstRow, nullptr);
        EXPECT_NE(firstRow->findChild<QLabel*>("sidebar.inspection.batch.confirmed"), nullptr);

        // One decision on the second page, then quit in the middle of it.
        ASSERT_TRUE(rig.settle([&] { return rig.pageDrawn(); }));
        pageTwo = rig.page()->id;
        pageTwoFirst = rig.page()->shotIDs.front();
        rig.stripButton("reject", pageTwoFirst)->click();
        rig.pump();
        ASSERT_EQ(rig.stateOf(pageTwoFirst), ReviewState::reject);
        ASSERT_TRUE(rig.app.quit());
        rig.pump();
    }
    {
        InspectionRig rig(home.path());
        rig.waitForLaunch();
        ASSERT_TRUE(rig.settle([&] { return rig.store().core().project().has_value() && rig.page(); }))
            << "the check did not come back";
        rig.closeSheets();
        EXPECT_TRUE(rig.store().core().workflow().singletonReview);
        EXPECT_EQ(rig.page()->id, *pageTwo);
        EXPECT_EQ(rig.stateOf(pageTwoFirst), ReviewState::reject);
        ASSERT_TRUE(rig.settle([&] { return rig.workspace() && rig.pageDrawn(); }));
        EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.completed"), QStringLiteral("確認完了 1 / 3バッチ"));
        EXPECT_TRUE(rig.stripButton("reject", pageTwoFirst)->property("chosen").toBool());
    }
}

TEST(InspectionWindow, ThePointerMovesTheLoupePicksShotsAndRejectsThemAndKeepOnlyTakesThePick) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeSingles(photos.path(), 13);
    InspectionRig rig(home.path());
    rig.openForReview(shoot);
    rig.store().inspection().startInspection(true, std::nullopt);
    ASSERT_TRUE(rig.settle([&] { return rig.pageDrawn(); }));
    const std::vector<Uuid> shots = rig.page()->shotIDs;
    ASSERT_EQ(shots.size(), 6u);
    ASSERT_EQ(rig.workspace()->grid()->tiles().size(), 6u);
    const auto tileShot = [&](std::size_t i) { return rig.workspace()->grid()->tiles().at(i)->tile().slot.shotID; };
    for (std::size_t i = 0; i < shots.size(); ++i) ASSERT_EQ(tileShot(i), shots[i]) << "tiles in page order";

    // Hovering gives the shot under the pointer the loupe, and decides nothing.
    rig.pointer(3, std::nullopt);
    EXPECT_EQ(rig.store().inspection().state().inspectionLoupeShotID, shots[3]);
    rig.pointer(1, std::nullopt);
    EXPECT_EQ(rig.store().inspection().state().inspectionLoupeShotID, shots[1]);
    for (const auto& shot : shots) EXPECT_EQ(rig.stateOf(shot), ReviewState::unreviewed);

    // A plain click rejects the shot, a second one keeps it.
    rig.pointer(5, Qt::NoModifier);
    EXPECT_EQ(rig.stateOf(shots[5]), ReviewState::reject);
    EXPECT_TRUE(rig.stripButton("reject", shots[5])->property("chosen").toBool());
    rig.pointer(5, Qt::NoModifier);
    EXPECT_EQ(rig.stateOf(shots[5]), ReviewState::keep);

    // Meta picks one shot, Shift extends from it, Ctrl adds one more.
    rig.pointer(0, Qt::MetaModifier);
    EXPECT_EQ(rig.picked(), std::set<Uuid>{shots[0]});
    rig.pointer(2, Qt::ShiftModifier);
    EXPECT_EQ(rig.picked(), (std::set<Uuid>{shots[0], shots[1], shots[2]}));
    rig.pointer(4, Qt::ControlModifier);
    EXPECT_EQ(rig.picked(), (std::set<Uuid>{shots[0], shots[1], shots[2], shots[4]}));
    EXPECT_EQ(rig.store().inspection().state().inspectionLoupeShotID, shots[4]);
    for (const std::size_t i : {0u, 1u, 2u, 3u, 4u}) EXPECT_EQ(rig.stateOf(shots[i]), ReviewState::unreviewed) << i;
    rig.settledScreenshot("inspection-pointer-picked-light");

    // The simple interface's "選択だけ採用" keeps the pick and rejects the rest of the page.
    rig.app.session().setSimpleInterface(true);
    rig.pump();
    auto* operations = rig.root().findChild<QToolButton*>("simpleSelectionBar.operations");
    ASSERT_NE(operations, nullptr);
    ASSERT_NE(operations->menu(), nullptr);
    Q_EMIT operations->menu()->aboutToShow();
    QAction* keepOnly = nullptr;
    for (QAction* action : operations->menu()->actions())
        if (action->text().startsWith(QStringLiteral("選択した写真だけ採用"))) keepOnly = action;
    ASSERT_NE(keepOnly, nullptr);
    ASSERT_TRUE(keepOnly->isEnabled());
    keepOnly->trigger();
    rig.pump();
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_EQ(rig.stateOf(shots[i]), i == 3 || i == 5 ? ReviewState::reject : ReviewState::keep) << i;
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::dark);
    rig.pump();
    rig.settledScreenshot("inspection-pointer-keep-only-dark");
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    rig.app.session().setSimpleInterface(false);
    rig.pump();
}

TEST(InspectionWindow, Screenshots) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeSingles(photos.path(), 20);
    InspectionRig rig(home.path());
    rig.openForReview(shoot);
    rig.store().inspection().startInspection(true, std::nullopt);
    ASSERT_TRUE(rig.settle([&] { return rig.pageDrawn(); }));
    const auto shots = rig.page()->shotIDs;
    rig.store().inspection().reviewInspectionPhoto(shots[0], ReviewState::keep);
    rig.store().inspection().reviewInspectionPhoto(shots[1], ReviewState::reject);
    rig.store().inspection().reviewInspectionPhoto(shots[3], ReviewState::hold);
    for (const auto mode : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
        const std::string tone = mode == selvarin::SelvarinAppearance::dark ? "dark" : "light";
        rig.app.session().setAppearanceMode(mode);
        rig.app.session().setSimpleInterface(false);
        rig.pump();
        for (const std::int64_t size : {2, 4, 6, 8}) {
            rig.store().inspection().resizeInspectionBatch(size);
            ASSERT_TRUE(rig.settle([&] {
                return rig.page() && rig.page()->shotIDs.size() == static_cast<std::size_t>(size) && rig.pageDrawn();
            }));
            EXPECT_EQ(rig.workspace()->grid()->tiles().size(), static_cast<std::size_t>(size));
            rig.settledScreenshot("inspection-page-" + std::to_string(size) + "-" + tone);
        }
        rig.store().inspection().resizeInspectionBatch(6);
        ASSERT_TRUE(rig.settle([&] { return rig.page()->shotIDs.size() == 6u && rig.pageDrawn(); }));
        rig.settledScreenshot("inspection-detailed-" + tone);
        // The sidebar's cells show the page's previews from the shared resources.
        ASSERT_TRUE(rig.settle([&] {
            for (auto* cell : rig.sidebar()->pageCells())
                if (!cell->preview()) return false;
            return !rig.sidebar()->pageCells().empty();
        })) << "the page cells never got their previews";
        rig.save(rig.sidebar()->grab().toImage(), "inspection-sidebar-" + tone);
        rig.save(rig.sidebar()->findChild<QWidget*>("sidebar.inspection.progress")->grab().toImage(),
                 "inspection-progress-panel-" + tone);
        rig.app.session().setSimpleInterface(true);
        rig.pump();
        rig.settledScreenshot("inspection-simple-" + tone);
        rig.save(rig.sidebar()->grab().toImage(), "inspection-simple-sidebar-" + tone);
        auto* row = rig.root().findChild<QWidget*>("simpleSelectionBar.inspection");
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible()) << "the simple interface's inspection row";
        rig.save(row->grab().toImage(), "inspection-simple-controls-" + tone);
        // The widgets of the inspection room have no meta-object of their own: found by name.
        auto* strip = rig.workspace()->grid()->tiles().front()->findChild<QWidget*>("inspection.photo");
        ASSERT_NE(strip, nullptr);
        rig.save(strip->grab().toImage(), "inspection-photo-buttons-" + tone);
    }
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    rig.app.session().setSimpleInterface(false);
    rig.pump();
}

// Confirmed pages through what a photographer does between two checks: the
// comparison of similar photos, a face analysis of the shoot and the floating
// arrangement each leave the session's confirmed pages as they were (the
// session is kept while the comparison shows); choosing "1枚ずつ確認" again
// starts a new session, whose pages are all unconfirmed, and the status line
// says how many confirmed pages the new session no longer counts.
TEST(InspectionWindow, ConfirmedPagesOutliveTheComparisonAFaceAnalysisAndTheFloatingPageAndANewSessionSaysSo) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeSingles(photos.path(), 13);
    writeBurstBeside(shoot);
    InspectionRig rig(home.path());
    rig.openForReview(shoot);
    ASSERT_FALSE(rig.store().core().reviewCatalog()->comparisonGroups.empty()) << "the burst is a comparison group";
    const auto confirmedPages = [&rig] {
        const auto& session = rig.store().core().workflow().inspectionSession;
        if (!session) return -1;
        return static_cast<int>(std::count_if(session->batches.begin(), session->batches.end(),
                                              [](const selvarin::InspectionBatch& b) { return b.completed; }));
    };
    const auto activity = [&rig] {
        return rig.root().findChild<QLabel*>("statusBar.activity")->text().toStdString();
    };

    auto* single = rig.root().findChild<QPushButton*>("sidebar.singleSession");
    ASSERT_NE(single, nullptr);
    single->click();
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().workflow().singletonReview && rig.pageDrawn(); }));
    // Two pages rejected whole with the zero key and confirmed with Enter.
    for (int page = 0; page < 2; ++page) {
        const Uuid shown = rig.page()->id;
        rig.key(Qt::Key_0, QStringLiteral("0"));
        rig.key(Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(rig.settle([&] { return rig.page() && rig.page()->id != shown && rig.pageDrawn(); }))
            << rig.store().core().save().activity;
    }
    ASSERT_EQ(confirmedPages(), 2);
    EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.completed"), QStringLiteral("確認完了 2 / 3バッチ"));

    // The comparison of similar photos keeps the session with its confirmed pages.
    auto* duplicate = rig.root().findChild<QPushButton*>("sidebar.duplicateSession");
    ASSERT_NE(duplicate, nullptr);
    duplicate->click();
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().workflow().singletonReview; }));
    EXPECT_EQ(confirmedPages(), 2) << "after the comparison";

    // A face analysis of the shoot, from its sheet, run to its end.
    selvarin::FaceReview& faces = rig.store().faceReview();
    faces.openFaceReview();
    const auto faceSheet = [&rig] { return qobject_cast<ui::FaceReviewSheet*>(rig.root().presentedSheet()); };
    ASSERT_TRUE(rig.settle([&] { return faceSheet() != nullptr && faces.state().report != nullptr; }));
    const auto generation = faces.state().lastCompletedGeneration;
    auto* analyze = faceSheet()->findChild<QPushButton*>("faceReview.analyze");
    ASSERT_NE(analyze, nullptr);
    analyze->click();
    ASSERT_TRUE(rig.settle([&] { return !faces.state().busy && faces.state().lastCompletedGeneration != generation; }));
    faceSheet()->findChild<QPushButton*>("faceReview.close")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    EXPECT_EQ(confirmedPages(), 2) << "after the face analysis";

    // The floating arrangement, from the header's loupe menu.
    auto* destination = rig.root().findChild<QToolButton*>("workspace.loupeDestination");
    ASSERT_NE(destination, nullptr);
    Q_EMIT destination->menu()->aboutToShow();
    auto* floating = destination->menu()->findChild<QAction*>(selvarin::LoupeDestinationMenu::kLegacy);
    ASSERT_NE(floating, nullptr);
    floating->trigger();
    ASSERT_TRUE(rig.settle([&] {
        return rig.store().core().workflow().destination == selvarin::LoupeDestination::legacyFloating &&
               rig.root().floatingComparison() && rig.root().floatingComparison()->isVisible();
    }));
    EXPECT_EQ(confirmedPages(), 2) << "after the floating arrangement";
    rig.screenshot("inspection-kept-session-floating");

    // "1枚ずつ確認" again: a new session, every page unconfirmed, and the status line says so.
    single = rig.root().findChild<QPushButton*>("sidebar.singleSession");
    ASSERT_NE(single, nullptr);
    ASSERT_TRUE(single->isVisible());
    single->click();
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().workflow().singletonReview && rig.pageDrawn(); }));
    EXPECT_EQ(confirmedPages(), 0);
    EXPECT_EQ(rig.panelLine("sidebar.inspection.progress.completed"), QStringLiteral("確認完了 0 / 3バッチ"));
    EXPECT_EQ(activity(), selvarin::InspectionReview::sessionReplacedText(2));
    EXPECT_NE(activity().find("2バッチ"), std::string::npos) << activity();
    rig.settledScreenshot("inspection-new-session-told");
    // A session started over one with nothing confirmed says what started, as before.
    duplicate = rig.root().findChild<QPushButton*>("sidebar.duplicateSession");
    duplicate->click();
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().workflow().singletonReview; }));
    rig.root().findChild<QPushButton*>("sidebar.singleSession")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().workflow().singletonReview; }));
    EXPECT_EQ(activity(), selvarin::InspectionReview::kSingleShotStartedText);
}

}  // namespace
