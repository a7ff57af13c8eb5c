// A wedding's size in the real application, offscreen: 2,000 shots (RAW+JPEG
// pairs from one body, JPEGs from another, bursts and single shots, a few
// damaged files) opened and culled by keys and pointer as a photographer
// does: groups decided by number keys and a letter key, the single shots'
// check stepped, decided and confirmed with Enter, the floating page decided
// by its number key and a click, and the board scrolled by the wheel to the
// photo the floating page kept and its thumbnail opened. After each step the
// window shows what the store holds: the group or page shown, the decision
// badges, the counts, the board's tiles and the lightbox of the kept photo.
// Screenshots of each ($SELVARIN_SCREENSHOT_DIR, else a folder of the test's own).
#include "ui/AppWindowRig.h"

#include "SampleShoot.h"
#include "store/AppStore.h"
#include "ui/board/OverviewBoardView.h"
#include "ui/board/OverviewGridView.h"
#include "ui/board/OverviewLightboxView.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/DetailedSidebar.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/comparison/PhotoTileWidget.h"
#include "ui/comparison/StatusBarView.h"
#include "ui/comparison/WorkspaceToolbar.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/inspection/InspectionBatchSidebarView.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/loupe/FloatingTileWidget.h"
#include "ui/shell/RootView.h"
#include "workspace/shell/ShellSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace selvarin::testing {
namespace {

constexpr int kWeddingShots = 2000;

// The wedding's files in a folder of their own, removed with it: small frames
// (the count is what this test is about), every fourth scene a single shot.
struct WeddingFiles {
    TempFolder folder;
    fs::path shoot = folder.path() / "wedding";
    bench::SampleShootResult files;

    WeddingFiles() {
        bench::SampleShootOptions options;
        options.shots = kWeddingShots;
        options.width = 360;
        options.height = 240;
        options.rawPixels = true;  // small frames: the RAW files' sensor data is small too, and gives their originals
        options.threads = 4;
        options.singleSceneEvery = 4;
        files = bench::makeSampleShoot(shoot, options);
    }
};

class WeddingRig : public AppWindowRig {
public:
    // Only a hang reaches it: every step waits for what it needs.
    bool settle(const std::function<bool()>& done) { return AppWindowRig::settle(done, 4 * 60 * 1000); }

    WeddingRig() {
        app.session().setSimpleInterface(false);
        window().resize(1500, 940);
        pump();
        for (int i = 0; i < 3; ++i) closeSheets();
    }

    // The names of the files written damaged, which show a status in place of a photo.
    std::set<std::string> damaged;

    ui::WorkspaceView* workspace() { return root().workspace(); }
    ui::FloatingComparisonView* floating() { return root().floatingComparison(); }
    QWidget* mainArea() { return root().findChild<QStackedWidget*>("root.mainArea")->currentWidget(); }
    ui::OverviewBoardView* board() { return root().overviewBoard(); }


    ReviewState shotState(const platform::Uuid& shot) {
        const auto* catalog = store().core().reviewCatalog();
        const auto found = catalog->effectiveStates.find(shot);
        return found == catalog->effectiveStates.end() ? ReviewState::unreviewed : found->second;
    }
    const AssetRecord& asset(const platform::Uuid& id) {
        for (const AssetRecord& a : store().core().project()->assets)
            if (a.id == id) return a;
        ADD_FAILURE() << "no such photo";
        return store().core().project()->assets.front();
    }
    std::size_t count(ReviewState state) {
        std::size_t n = 0;
        for (const AssetRecord& a : store().core().project()->assets) n += a.review == state ? 1 : 0;
        return n;
    }

    // The docked page: every tile is one of the page presented now and drew
    // its photo (a damaged file: its status); dockedDrawn() is true when
    // notDrawn() says why nothing is missing.
    bool dockedDrawn() { return notDrawn().empty(); }
    std::string notDrawn() {
        if (!workspace()) return "no workspace";
        if (mainArea() == floating()) return "the floating page is up";
        (void)window().grab();
        const auto& slots = store().core().presentation().presentation.slots;
        const auto& tiles = workspace()->grid()->tiles();
        if (slots.empty() || tiles.size() != slots.size())
            return std::to_string(tiles.size()) + " tiles for " + std::to_string(slots.size()) + " slots";
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i]->canvas()->slot() != slots[i]) return "tile " + std::to_string(i) + " shows another slot";
            const auto& plan = tiles[i]->canvas()->drawnPlan();
            const bool damagedFile = damaged.count(asset(slots[i].assetID).originalName) > 0;
            if (!plan || (plan->image == CanvasImage::none && !(damagedFile && !plan->status.empty())))
                return "tile " + std::to_string(i) + " has no photo drawn";
        }
        return {};
    }
    std::vector<platform::Uuid> dockedAssets() {
        std::vector<platform::Uuid> out;
        for (ui::PhotoTileWidget* tile : workspace()->grid()->tiles()) out.push_back(tile->tile().slot.assetID);
        return out;
    }
    // The floating page shows `page` and every tile drew its photo and its lens.
    bool floatingDrawn(const std::vector<platform::Uuid>& page) {
        if (mainArea() != floating() || floating()->tiles().size() != page.size()) return false;
        (void)window().grab();
        for (std::size_t i = 0; i < page.size(); ++i) {
            if (floating()->tiles()[i]->plan().assetID != page[i]) return false;
            ui::FloatingLensCanvas* canvas = floating()->canvas(i);
            if (!canvas->lens().photoPlan().image || !canvas->hasFull()) return false;
        }
        return true;
    }
    // The board is up over `rows` photos, and every tile in view shows what it can.
    bool boardDrawn(std::size_t rows) {
        ui::OverviewBoardView* view = board();
        if (!view || view->madeForIntake() || view->model().showsLoading() ||
            view->model().board().visibleRows().size() != rows)
            return false;
        const auto& visible = view->model().board().visibleRows();
        const auto [first, last] =
            view->grid()->layout().visible(view->grid()->verticalScrollBar()->value(), view->grid()->viewport()->height());
        if (first >= last) return false;
        for (std::size_t i = first; i < last; ++i) {
            // Its thumbnail, or the word that a damaged file has none.
            const auto* loader = view->grid()->loader(visible[i].entry.assetID);
            if (!loader || (!loader->image(loader->request()) && loader->message() != OverviewImageLoader::kNoPreview))
                return false;
        }
        return true;
    }
    // The detailed sidebar's row of `group` as drawn (its title, counts line
    // and whether it carries the "表示中" mark); none while it has no drawn row.
    struct SidebarRow {
        QString title, counts;
        bool current = false;
    };
    std::optional<SidebarRow> sidebarRow(const platform::Uuid& group) {
        auto* list = root().findChild<QListWidget*>("sidebar.groups");
        if (!list) return std::nullopt;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            if (item->data(Qt::UserRole).toString().toStdString() != group.text()) continue;
            QWidget* row = list->itemWidget(item);
            if (!row) return std::nullopt;
            SidebarRow out;
            out.title = row->findChild<QLabel*>("sidebar.row.title")->text();
            out.counts = row->findChild<QLabel*>("sidebar.row.counts")->text();
            for (QLabel* label : row->findChildren<QLabel*>())
                out.current = out.current || (label->property("accent").toBool() && label->text() == QStringLiteral("表示中"));
            return out;
        }
        return std::nullopt;
    }
    QString sidebarLine(const char* name) {
        auto* label = root().findChild<ui::DetailedSidebar*>()->inspectionView()->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    QPushButton* stripButton(const char* decision, const platform::Uuid& shot) {
        return workspace()->findChild<QPushButton*>(
            QString::fromStdString(std::string("inspection.photo.") + decision + "." + shot.text()));
    }
    // The toolbar's loupe destination menu item `title`, triggered.
    void chooseDestination(ui::WorkspaceToolbar* toolbar, const char* title) {
        QMenu* menu = toolbar->loupeDestination()->menu();
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(title)) {
                action->trigger();
                pump();
                return;
            }
        ADD_FAILURE() << "no destination " << title;
    }
};

TEST(WeddingWindow, AWeddingIsCulledByKeysAndPointerThroughGroupsTheCheckTheBoardAndTheFloatingPage) {
    const WeddingFiles wedding;
    WeddingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openForReview(wedding.shoot));
    rig.window().activateWindow();
    const auto& assets = rig.store().core().project()->assets;
    for (const fs::path& file : wedding.files.unreadable) rig.damaged.insert(file.filename().string());
    EXPECT_EQ(assets.size(), wedding.files.jpegs.size() + wedding.files.raws.size() + wedding.files.unreadable.size())
        << "every file of the card is a photo of the project";
    std::map<platform::Uuid, std::set<std::string>> extensions;
    for (const AssetRecord& a : assets) extensions[a.shotID].insert(fs::path(a.originalName).extension().string());
    const std::size_t pairs = static_cast<std::size_t>(std::count_if(
        extensions.begin(), extensions.end(), [](const auto& shot) { return shot.second.size() == 2; }));
    EXPECT_EQ(pairs, wedding.files.raws.size()) << "each readable RAW is one shot with its JPEG";
    ASSERT_GT(pairs, 1000u);
    const std::size_t shots = extensions.size();
    ASSERT_TRUE(rig.settle([&] { return rig.dockedDrawn(); })) << "the first group's photos were never drawn";
    auto* statusCounts = rig.root().statusBar()->findChild<QLabel*>("statusBar.counts");
    ASSERT_NE(statusCounts, nullptr);
    EXPECT_EQ(statusCounts->text().toStdString(), QStringLiteral("採用 0 / 全 %1 ショット").arg(shots).toStdString());
    rig.screenshot("wedding-opened");

    // Three groups decided by the number key: the photo keeps, the rest of
    // the page is rejected and the next group's page is shown, its sidebar
    // row marked and the decided group's row counting the decisions.
    std::vector<platform::Uuid> keptByKey;
    for (int round = 0; round < 3; ++round) {
        const GroupRecord group = *rig.store().core().selectedGroup();
        ASSERT_TRUE(rig.settle([&] {
            const auto row = rig.sidebarRow(group.id);
            return row && row->current;
        })) << "round " << round << ": the shown group's row is never marked";
        EXPECT_EQ(rig.sidebarRow(group.id)->title.toStdString(), group.title);
        const std::vector<platform::Uuid> page = rig.dockedAssets();
        EXPECT_EQ(page, rig.store().core().view().selectedAssetIDs);
        for (const platform::Uuid& id : page)
            EXPECT_NE(std::find(group.assetIDs.begin(), group.assetIDs.end(), id), group.assetIDs.end())
                << "a tile of another group";
        ASSERT_GE(page.size(), 2u) << "a burst's page";
        std::set<platform::Uuid> groupShots;
        for (const platform::Uuid& id : group.assetIDs) groupShots.insert(rig.asset(id).shotID);
        const platform::Uuid kept = page[0];
        const platform::Uuid keptShot = rig.asset(kept).shotID;
        keptByKey.push_back(kept);
        rig.press(Qt::Key_1, QStringLiteral("1"));
        ASSERT_TRUE(rig.settle([&] { return rig.shotState(keptShot) == ReviewState::keep; }))
            << rig.store().commands().lastWorkflowKeyboardOutcome();
        for (std::size_t i = 1; i < page.size(); ++i)
            EXPECT_EQ(rig.shotState(rig.asset(page[i]).shotID), ReviewState::reject) << "round " << round << " photo " << i;
        ASSERT_TRUE(rig.settle([&] {
            return rig.store().core().selectedGroup()->id != group.id && rig.dockedDrawn();
        })) << "the next group was never shown";
        const QString counts = QStringLiteral("採用 1 · 不採用 %1 · 残り %2").arg(page.size() - 1).arg(groupShots.size() - page.size());
        ASSERT_TRUE(rig.settle([&] {
            const auto row = rig.sidebarRow(group.id);
            const auto next = rig.sidebarRow(rig.store().core().selectedGroup()->id);
            return row && !row->current && row->counts == counts && next && next->current;
        })) << "round " << round << ": the sidebar never showed the decisions and the next group";
        EXPECT_EQ(statusCounts->text().toStdString(),
                  QStringLiteral("採用 %1 / 全 %2 ショット").arg(round + 1).arg(shots).toStdString());
    }
    // A letter key decides the photo with the loupe; its tile wears the badge.
    const platform::Uuid active = *rig.store().core().activeAssetID();
    rig.press(Qt::Key_X, QStringLiteral("x"));
    ASSERT_TRUE(rig.settle([&] { return rig.shotState(rig.asset(active).shotID) == ReviewState::reject; }));
    ASSERT_TRUE(rig.settle([&] {
        for (ui::PhotoTileWidget* tile : rig.workspace()->grid()->tiles())
            if (tile->tile().slot.assetID == active) return tile->tile().badgeWord == "不採用";
        return false;
    })) << "the rejected photo's tile shows its badge";
    rig.screenshot("wedding-groups-decided");

    // The single shots' check from the sidebar: a step, a key, a click, Enter.
    const std::size_t singles = rig.store().inspection().inspectionReviewableShots().size();
    ASSERT_GT(singles, 50u) << "a wedding has single shots between its bursts";
    auto* session = rig.root().findChild<QPushButton*>("sidebar.singleSession");
    ASSERT_NE(session, nullptr);
    session->click();
    ASSERT_TRUE(rig.settle([&] {
        return rig.store().core().workflow().singletonReview && rig.store().inspection().inspectionBatch() &&
               rig.dockedDrawn();
    })) << "the check's first page was never drawn: " << rig.notDrawn();
    const InspectionBatch first = *rig.store().inspection().inspectionBatch();
    const std::size_t pages = rig.store().core().workflow().inspectionSession->batches.size();
    ASSERT_GE(first.shotIDs.size(), 4u);
    for (std::size_t i = 0; i < first.shotIDs.size(); ++i)
        EXPECT_EQ(rig.workspace()->grid()->tiles().at(i)->tile().slot.shotID, first.shotIDs[i]) << "tiles in page order";
    EXPECT_EQ(rig.sidebarLine("sidebar.inspection.progress.completed"), QStringLiteral("確認完了 0 / %1バッチ").arg(pages));
    EXPECT_EQ(rig.sidebarLine("sidebar.inspection.progress.remaining"),
              QStringLiteral("残り %1枚・%2バッチ").arg(singles).arg(pages));
    rig.press(Qt::Key_Right, QString());
    EXPECT_EQ(rig.store().inspection().state().inspectionLoupeShotID, first.shotIDs[1]) << "→ steps the loupe";
    rig.press(Qt::Key_2, QStringLiteral("2"));
    ASSERT_TRUE(rig.settle([&] { return rig.shotState(first.shotIDs[1]) == ReviewState::reject; }))
        << rig.store().commands().lastWorkflowKeyboardOutcome();
    EXPECT_TRUE(rig.stripButton("reject", first.shotIDs[1])->property("chosen").toBool());
    // A click on the strip rejects one more shot.
    const platform::Uuid clicked = first.shotIDs[2];
    ASSERT_NE(rig.stripButton("reject", clicked), nullptr);
    rig.stripButton("reject", clicked)->click();
    rig.pump();
    EXPECT_EQ(rig.shotState(clicked), ReviewState::reject);
    EXPECT_TRUE(rig.stripButton("reject", clicked)->property("chosen").toBool());
    EXPECT_FALSE(rig.stripButton("keep", clicked)->property("chosen").toBool());
    for (std::size_t i = 3; i < first.shotIDs.size(); ++i)
        EXPECT_EQ(rig.shotState(first.shotIDs[i]), ReviewState::unreviewed) << "undecided before Enter: " << i;
    rig.screenshot("wedding-check-page-decided");
    rig.press(Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(rig.settle([&] {
        const auto page = rig.store().inspection().inspectionBatch();
        return page && page->id != first.id && rig.dockedDrawn();
    })) << rig.store().core().save().activity;
    for (std::size_t i = 0; i < first.shotIDs.size(); ++i)
        EXPECT_EQ(rig.shotState(first.shotIDs[i]), ReviewState::reject) << "Enter rejects the rest: " << i;
    EXPECT_EQ(rig.sidebarLine("sidebar.inspection.progress.completed"), QStringLiteral("確認完了 1 / %1バッチ").arg(pages));
    EXPECT_EQ(rig.sidebarLine("sidebar.inspection.progress.remaining"),
              QStringLiteral("残り %1枚・%2バッチ").arg(singles - first.shotIDs.size()).arg(pages - 1));
    EXPECT_EQ(rig.sidebarLine("sidebar.inspection.progress.position"), QStringLiteral("2 / %1").arg(pages));
    rig.screenshot("wedding-check-next-page");
    // The sidebar's other session takes the window back to the bursts.
    auto* duplicates = rig.root().findChild<QPushButton*>("sidebar.duplicateSession");
    ASSERT_NE(duplicates, nullptr);
    duplicates->click();
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().workflow().singletonReview && rig.dockedDrawn(); }));
    ASSERT_GT(rig.store().core().selectedGroup()->assetIDs.size(), 1u) << "a burst is shown";

    // The floating page over an undecided burst half-way through the
    // wedding: its number key keeps the photo, rejects the rest and shows the
    // next page; a click holds a photo there.
    const auto groups = rig.store().navigation().filteredGroups();
    const auto burst = std::find_if(groups.begin() + static_cast<std::ptrdiff_t>(groups.size() / 2), groups.end(), [&](const GroupRecord& g) {
        if (g.assetIDs.size() < 4) return false;
        return std::all_of(g.assetIDs.begin(), g.assetIDs.end(), [&](const platform::Uuid& id) {
            return rig.asset(id).review == ReviewState::unreviewed && !rig.damaged.count(rig.asset(id).originalName);
        });
    });
    ASSERT_NE(burst, groups.end());
    rig.store().navigation().select(burst->id);
    ASSERT_TRUE(rig.settle([&] { return rig.dockedDrawn(); }));
    rig.chooseDestination(rig.workspace()->toolbar(), "旧フローティング表示（互換）");
    std::vector<platform::Uuid> page = rig.store().core().view().selectedAssetIDs;
    ASSERT_GE(page.size(), 2u);
    ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(page); })) << "the floating page never drew its photos";
    ui::WorkspaceToolbar* floatingToolbar = rig.floating()->toolbar();
    ASSERT_NE(floatingToolbar, nullptr);
    EXPECT_EQ(floatingToolbar->title()->text().toStdString(), burst->title);
    std::set<platform::Uuid> burstShots;
    for (const platform::Uuid& id : burst->assetIDs) burstShots.insert(rig.asset(id).shotID);
    EXPECT_EQ(floatingToolbar->counts()->text(), QStringLiteral("%1 / %2 ショット · 採用 0 · 不採用 0 · 残り %2")
                                                      .arg(page.size())
                                                      .arg(burstShots.size()));
    rig.screenshot("wedding-floating-page");
    const std::size_t keptBefore = rig.count(ReviewState::keep);
    rig.press(Qt::Key_2, QStringLiteral("2"));
    ASSERT_TRUE(rig.settle([&] { return rig.asset(page[1]).review == ReviewState::keep; }))
        << rig.store().commands().lastWorkflowKeyboardOutcome();
    for (std::size_t i = 0; i < page.size(); ++i)
        if (i != 1) EXPECT_EQ(rig.shotState(rig.asset(page[i]).shotID), ReviewState::reject) << "photo " << i;
    EXPECT_GT(rig.count(ReviewState::keep), keptBefore);
    const std::vector<platform::Uuid> next = rig.store().core().view().selectedAssetIDs;
    ASSERT_NE(next, page) << "the key moved on to the next page";
    ASSERT_TRUE(rig.settle([&] { return rig.floatingDrawn(next); })) << "the next page was never drawn";
    EXPECT_EQ(floatingToolbar->title()->text().toStdString(), rig.store().core().selectedGroup()->title);
    ui::FloatingTileWidget* tile = rig.floating()->tiles().front();
    ASSERT_FALSE(tile->stateButtons().empty());
    EXPECT_EQ(tile->stateButtons()[0]->toolTip(), QStringLiteral("保留"));
    tile->stateButtons()[0]->click();
    ASSERT_TRUE(rig.settle([&] { return rig.asset(next[0]).review == ReviewState::hold; }));
    const platform::Uuid floatingKept = page[1];
    const platform::Uuid held = next[0];
    ASSERT_TRUE(rig.settle([&] {
        return rig.floatingDrawn(next) && rig.floating()->tiles().front()->canvas()->badges().word == QStringLiteral("保留");
    })) << "the held photo's tile shows its badge";
    rig.screenshot("wedding-floating-page-decided");
    rig.chooseDestination(rig.floating()->toolbar(), "この画面の虫眼鏡ドック");
    ASSERT_TRUE(rig.settle([&] { return rig.dockedDrawn(); }));

    // The board: its counts per file, scrolled by the wheel to the photo the
    // floating page kept, whose tile says so; its thumbnail opens the lightbox.
    QAbstractButton* boardButton = nullptr;
    for (QAbstractButton* button : rig.workspace()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == QStringLiteral("一覧ボード")) boardButton = button;
    ASSERT_NE(boardButton, nullptr) << "the workspace shows the board's button";
    boardButton->click();
    ASSERT_TRUE(rig.settle([&] { return rig.boardDrawn(assets.size()); })) << "the board's tiles were never drawn";
    ui::OverviewBoardView* board = rig.board();
    // Per file; a held photo is still to decide.
    const std::size_t kept = rig.count(ReviewState::keep), rejected = rig.count(ReviewState::reject);
    EXPECT_EQ(board->findChild<QLabel*>("overview.counts")->text().toStdString(),
              QStringLiteral("全 %1 ファイル · 採用 %2 · 不採用 %3 · 残り %4")
                  .arg(assets.size())
                  .arg(kept)
                  .arg(rejected)
                  .arg(assets.size() - kept - rejected)
                  .toStdString());
    const auto& rows = board->model().board().visibleRows();
    const auto rowOf = [&](const platform::Uuid& shot) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].entry.shotID == shot) return i;
        return rows.size();
    };
    // The JPEG of a shot: its lightbox shows the whole picture.
    const auto jpegRowOf = [&](const platform::Uuid& shot) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].entry.shotID == shot && fs::path(rows[i].entry.originalName).extension() == ".JPG") return i;
        return rows.size();
    };
    const std::size_t keptRow = rowOf(rig.asset(keptByKey[0]).shotID);
    const std::size_t checkedRow = rowOf(first.shotIDs[1]);
    const std::size_t targetRow = jpegRowOf(rig.asset(floatingKept).shotID);
    const std::size_t heldRow = rowOf(rig.asset(held).shotID);
    ASSERT_LT(keptRow, rows.size());
    ASSERT_LT(checkedRow, rows.size());
    ASSERT_LT(targetRow, rows.size());
    ASSERT_LT(heldRow, rows.size());
    EXPECT_EQ(board->model().tile(rows[keptRow]).status, "採用");
    EXPECT_EQ(board->model().tile(rows[checkedRow]).status, "不採用");
    EXPECT_EQ(board->model().tile(rows[targetRow]).status, "採用");
    EXPECT_EQ(board->model().tile(rows[heldRow]).status, "保留");
    rig.screenshot("wedding-board");
    ui::OverviewGridView* grid = board->grid();
    const auto inView = [&](std::size_t row) {
        const auto [from, to] = grid->layout().visible(grid->verticalScrollBar()->value(), grid->viewport()->height());
        return row >= from && row < to && grid->tileRect(row).bottom() < grid->viewport()->height();
    };
    ASSERT_FALSE(inView(targetRow)) << "the floating page's photo lies further down the board";
    const QPoint over = grid->viewport()->rect().center();
    for (int step = 0; !inView(targetRow) && step < 2000; ++step) {
        QWheelEvent wheel(QPointF(over), grid->viewport()->mapToGlobal(QPointF(over)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        rig.pump();
    }
    ASSERT_TRUE(inView(targetRow)) << "the wheel never brought the shot into view";
    ASSERT_TRUE(rig.settle([&] { return rig.boardDrawn(assets.size()); })) << "the tiles scrolled to were never drawn";
    grid->viewport()->repaint();
    EXPECT_LE(grid->paintedRange().first, targetRow);
    EXPECT_GT(grid->paintedRange().second, targetRow);
    EXPECT_NE(grid->shownImage(targetRow), nullptr) << "the decided photo's tile shows its thumbnail";
    rig.screenshot("wedding-board-scrolled");
    const QPoint photo = grid->thumbnailRect(targetRow).center();
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(photo), grid->viewport()->mapToGlobal(QPointF(photo)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &click);
    ASSERT_TRUE(rig.settle([&] { return board->lightbox() && board->lightbox()->loader().deliveredFull(); }));
    EXPECT_EQ(board->model().board().state().lightbox->assetID, rows[targetRow].entry.assetID);
    EXPECT_EQ(board->lightbox()->findChild<QLabel*>("overview.lightbox.title")->text().toStdString(),
              rows[targetRow].entry.originalName);
    EXPECT_TRUE(board->lightbox()->findChild<QLabel*>("overview.lightbox.subtitle")->text().contains(QStringLiteral(" ・ 採用 ・ ")));
    rig.screenshot("wedding-board-lightbox");
    rig.press(Qt::Key_Escape, QString());
    ASSERT_TRUE(rig.settle([&] { return !board->lightbox(); }));
    board->findChild<QPushButton*>("overview.close")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.board() == nullptr && rig.dockedDrawn(); }));
}

}  // namespace
}  // namespace selvarin::testing
