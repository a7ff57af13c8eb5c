// The overview board's AI panels in the real application, offscreen: once the
// agent link holds a grouping repair plan, a visual cull session and the
// agent's inspections of the open shoot, the review board shows the plan's
// progress, the session's progress and the summary of what the agent looked
// at, and a tile's inspection badge opens its list of looks. The grouping
// assistance page over the same store refuses the copy while a reason applies
// and puts the request on the clipboard once it does not. Screenshots of the
// board with its panels, the badge's list and the assistance page, in both
// brightness modes.
#include "ui/AppWindowRig.h"

#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/store/AgentLink.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"
#include "store/AppStore.h"
#include "store/navigation/ReviewNavigation.h"
#include "support/PhotoFixtures.h"
#include "ui/shell/RootView.h"
#include "ui/agent/GroupingAssistanceView.h"
#include "ui/agent/GroupingProgressView.h"
#include "ui/agent/VisualInspectionBadgePopover.h"
#include "ui/agent/VisualInspectionSummaryView.h"
#include "ui/board/OverviewBoardView.h"
#include "ui/board/OverviewGridView.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using selvarin::testing::AppWindowRig;
using selvarin::ui::OverviewBoardView;
using namespace selvarin;

// Writes DSC00200.JPG to DSC00205.JPG and returns their folder. The seed comes from i / 3, so
// photos 0 to 2 share seed 1 with frames 0, 1, 2, and photos 3 to 5 share seed 2: two runs of
// three related frames.
fs::path writeSixPhotoShoot(const fs::path& parent) {
    const fs::path folder = parent / "AI確認_撮影";
    fs::create_directories(folder);
    for (int i = 0; i < 6; ++i) {
        fixtures::PhotoFixtureOptions photo;
        photo.width = 480;
        photo.height = 320;
        photo.pattern = fixtures::FixturePattern::photographic;
        photo.seed = static_cast<std::uint32_t>(1 + i / 3);
        photo.frame = i % 3;
        // The loop index is the last digit of the minute, giving 10:10:00 to 10:15:00, one minute
        // apart. This form holds a single digit only, so a shoot of more than ten photos would
        // need another way to build the time.
        photo.dateTimeOriginal = "2024:06:15 10:1" + std::to_string(i) + ":00";
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 200 + i);
        fixtures::writeJpegFixture(folder / name, photo);
    }
    return folder;
}

// Null while no board is up, so the first wait of a test has to check it before anything uses the
// result.
OverviewBoardView* shownBoard(AppWindowRig& rig) { return rig.root().overviewBoard(); }

// Text of the named label below `within`. If there is no such label, the result is a marker
// carrying the name, so a comparison fails with a readable message instead of reading through a
// null pointer.
QString text(QWidget* within, const char* name) {
    auto* label = within->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
}

class OverviewBoardAIPanelsWindow : public ::testing::Test {
protected:
    AppWindowRig rig;
    void SetUp() override {
        rig.waitForLaunch();
        rig.window().activateWindow();
    }
    AgentLink& agent() { return *rig.store().agentLink(); }
    // Dereferences the open project without a check: call it only after a shoot has been opened.
    // The same holds for handTheAgentsWorkOver(), which starts from it.
    const ProjectRecord& project() { return *rig.store().core().project(); }
    // Runs `shoot` once per brightness mode with "-light" or "-dark" added to the name, pumping
    // first so the mode change has been processed. It ends in light mode, so the steps after it
    // run in the same mode as those before.
    void bothModes(const std::string& name, const std::function<void(const std::string&)>& shoot) {
        for (const auto mode : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
            rig.app.session().setAppearanceMode(mode);
            rig.pump();
            shoot(name + (mode == SelvarinAppearance::dark ? "-dark" : "-light"));
        }
        rig.app.session().setAppearanceMode(SelvarinAppearance::light);
        rig.pump();
    }

    // What the agent has done on the open shoot: a repair plan half through
    // its overview, a cull session with the first group judged and one photo
    // it could not get, and its looks at the first two shots.
    void handTheAgentsWorkOver() {
        const ProjectRecord& open = project();
        GroupingRepairPlan plan;
        plan.id = platform::Uuid::random();
        // Plan, session and inspection entries all take the open project's ID or revision, tying
        // them to this shoot as it stands now.
        plan.projectID = open.projectID;
        plan.revision = open.revision;
        VisualCullSession session;
        session.id = platform::Uuid::random();
        session.projectID = open.projectID;
        session.revision = open.revision;
        session.picksPerGroup = 1;
        session.inspectionMode = VisualCullInspectionMode::targetedDetails;
        std::int64_t index = 0;
        // Makes one shot per photo, with that photo as its only asset and its representative. The
        // index is raised before use, so shots count from 1 to 6, and the plan and the session
        // receive identical lists.
        for (const AssetRecord& asset : open.assets) {
            VisualSelection::Shot shot;
            shot.index = ++index;
            shot.groupID = asset.groupID;
            shot.shotID = asset.shotID;
            shot.assetIDs = {asset.id};
            shot.representativeID = asset.id;
            plan.shots.push_back(shot);
            session.shots.push_back(shot);
        }
        GroupingOverviewRecord page;
        // Three of the six shots seen in the overview: this is the 3 in the "全体 3/6枚" both tests
        // expect.
        page.count = 3;
        page.input.inspectBoundaries = {2};
        plan.overview.push_back(page);
        // Pairs each shot with the one before it, so six shots give five pairs. The expected text
        // still reads "詳細 0/1組": its total is not the length of this list.
        for (std::size_t i = 1; i < plan.shots.size(); ++i)
            plan.pairs.push_back({platform::Uuid::random(), plan.shots[i - 1].shotID, plan.shots[i].shotID});
        agent().setGroupingRepairPlan(plan);

        // Only the group of the first shot is judged, which is why the board is expected to report
        // one group done. The list of shots must not be empty here.
        VisualCullGroup first{session.shots.front().groupID, {}};
        std::int64_t rank = 0;
        // Values in a braced list are evaluated left to right, so `rank == 0` is tested before
        // `++rank`. The first shot of the group becomes "keep" with rank 1, the next "reject" with
        // rank 2, and so on: one keep, matching picksPerGroup.
        for (const auto& shot : session.shots)
            if (shot.groupID == first.groupID)
                first.choices.push_back({shot.shotID, rank == 0 ? "keep" : "reject", ++rank, "ピントが最も良い", {}, {}});
        session.groups.push_back(first);
        session.failures[session.shots.back().shotID] = "取得できませんでした";
        agent().setVisualCullSession(session);

        VisualInspectionEntry detail;
        detail.id = platform::Uuid::random();
        detail.shotID = open.assets[0].shotID;
        detail.revision = open.revision;
        detail.level = "detail";
        // The fractions are deliberate test input: the badge's list is expected to show 120,80, so
        // 120.7 is cut down and not rounded to 121.
        detail.region = VisualRegion{120.7, 80.2, 512, 384};
        detail.sourceQuality = "JPEG原寸";
        detail.note = "目元にピントが来ている";
        detail.judgment = "keep";
        // Copied from `detail`, so it keeps the same shot, revision and judgment. The copy needs
        // an ID of its own, and the region and source quality are cleared because they belong to
        // the enlarged look.
        VisualInspectionEntry sheet = detail;
        sheet.id = platform::Uuid::random();
        sheet.level = "contact";
        sheet.region.reset();
        sheet.sourceQuality.reset();
        sheet.note = "一覧で表情を比較";
        // Copied from `sheet` after its region was cleared, so it has none either. It moves to the
        // second photo's shot and to the revision before the current one, an older record among
        // the current ones.
        VisualInspectionEntry doubt = sheet;
        doubt.id = platform::Uuid::random();
        doubt.shotID = open.assets[1].shotID;
        doubt.level = "individual";
        doubt.judgment = "uncertain";
        doubt.revision = open.revision - 1;
        doubt.note = "目を閉じているかもしれない";
        agent().setVisualInspection(open.projectID, {detail, sheet, doubt},
                                    "採否とは別の確認履歴です。拡大確認は記録された部分だけが対象です");
        agent().renewOverviewEvidenceGeneration();
        rig.pump();
    }
};

TEST_F(OverviewBoardAIPanelsWindow, theReviewBoardShowsTheAgentsProgressAndLooks) {
    rig.openForReview(writeSixPhotoShoot(rig.photos.path()));
    rig.store().navigation().setShowingOverviewBoard(true);
    // The board reads what the agent has looked at each time it is shown.
    ASSERT_TRUE(rig.settle([&] {
        // Waits for the board and for the loading message to go, so the board's own read is over
        // before the test puts its entries into the same state.
        return shownBoard(rig) && agent().state().visualInspectionMessage != AgentLinkTexts::kInspectionLoading;
    }));
    OverviewBoardView* view = shownBoard(rig);
    ASSERT_NE(view->cullProgress(), nullptr);
    EXPECT_FALSE(view->groupingProgress()->isVisible()) << "no plan yet";

    handTheAgentsWorkOver();
    ASSERT_TRUE(rig.settle([&] {
        // The row count is checked before row 0 is read, since the list may still be empty while
        // the board takes up the new state.
        return !view->model().showsLoading() && view->model().board().visibleRows().size() == 6 &&
               !view->model().board().visibleRows()[0].inspections.empty();
    }));
    EXPECT_TRUE(view->groupingProgress()->isVisible());
    EXPECT_EQ(text(view, "overview.grouping.counts"), QStringLiteral("全体 3/6枚 ・ 詳細 0/1組 ・ 要確認 0組"));
    // How the app split the six photos into groups is not fixed here, so the expected numbers are
    // counted from the project. Were they split three and three, the text would be "AI比較 3/6枚 ・
    // 1/2グループ".
    std::set<platform::Uuid> groups;
    std::size_t firstGroup = 0;
    for (const AssetRecord& asset : project().assets) {
        groups.insert(asset.groupID);
        firstGroup += asset.groupID == project().assets.front().groupID ? 1 : 0;
    }
    EXPECT_EQ(text(view, "overview.visualCull.counts"),
              QStringLiteral("AI比較 %1/6枚 ・ 1/%2グループ").arg(firstGroup).arg(groups.size()));
    auto* summary = view->findChild<QToolButton*>("overview.visualInspection.disclosure");
    ASSERT_NE(summary, nullptr);
    // Three entries over two shots: the first shot counts under both 一覧 and 拡大部分, the second under
    // 個別.
    EXPECT_EQ(summary->text(), QStringLiteral("AIの確認履歴：一覧 1 ・ 個別 1 ・ 拡大部分 1 ショット"));
    EXPECT_FALSE(view->inspectionSummary()->expanded()) << "the summary starts collapsed";
    summary->click();
    rig.pump();
    EXPECT_TRUE(view->inspectionSummary()->expanded());
    EXPECT_EQ(text(view, "overview.visualInspection.message"),
              QStringLiteral("採否とは別の確認履歴です。拡大確認は記録された部分だけが対象です"));
    bothModes("overview-ai-panels", [&](const std::string& name) { rig.screenshot(name); });

    // The first tile's badge opens the list of the agent's looks at that shot.
    selvarin::ui::OverviewGridView* grid = view->grid();
    // Clicks the first tile's badge with a press and a release sent straight to the viewport, then
    // returns the list found below the grid, or null if none opened.
    const auto clickBadge = [&] {
        QRectF badge = grid->badgeRect(0);
        // Moves the badge's rectangle from the grid's content into viewport coordinates: with the
        // bar at 200, a top of 500 becomes 300.
        badge.translate(0, -grid->verticalScrollBar()->value());
        const QPointF at = badge.topLeft() + QPointF(8, badge.height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &release);
        rig.pump();
        return grid->findChild<selvarin::ui::VisualInspectionBadgePopover*>();
    };
    auto* popover = clickBadge();
    ASSERT_NE(popover, nullptr) << "the badge opens its list";
    const QList<QLabel*> labels = popover->findChildren<QLabel*>();
    const auto has = [&](const QString& wanted) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->text() == wanted; });
    };
    EXPECT_TRUE(has(QStringLiteral("AIが拡大部分を確認")));
    EXPECT_TRUE(has(QStringLiteral("JPEG原寸部分：左上120,80／512×384画素")));
    EXPECT_TRUE(has(QStringLiteral("目元にピントが来ている")));
    // Holds because the first shot's entries carry the project's current revision.
    EXPECT_TRUE(has(QStringLiteral("現在と同じ世代の記録")));
    EXPECT_FALSE(view->model().board().showsLightbox()) << "the badge does not open the lightbox";
    popover->close();
    rig.pump();
    bothModes("overview-ai-badge", [&](const std::string& name) {
        // The list is opened anew in each mode and closed again before the next. A failed ASSERT
        // here leaves only the lambda, not the test.
        auto* shown = clickBadge();
        ASSERT_NE(shown, nullptr);
        rig.save(shown->grab().toImage(), name);
        shown->close();
        rig.pump();
    });
}

TEST_F(OverviewBoardAIPanelsWindow, theAssistancePageCopiesTheRequestOnlyWhenNothingStandsInTheWay) {
    // A known text beforehand, so the request found on the clipboard later must have come from the
    // click.
    QApplication::clipboard()->setText(QStringLiteral("前の内容"));
    // Reads the link and the store afresh on each call and passes null for a missing plan or
    // project, which lets the page exist before any shoot is open.
    const auto content = [this] {
        return GroupingAssistanceContent::make(agent().state().groupingRepairPlan ? &*agent().state().groupingRepairPlan
                                                                                  : nullptr,
                                               rig.store().core().project() ? &*rig.store().core().project() : nullptr,
                                               agent().linkSwitch().agentEnabled(),
                                               agent().groupingAssistanceUnavailableReason());
    };
    // The page is handed callables, not finished values, so a refresh() can ask for the state of
    // that moment.
    selvarin::ui::GroupingAssistanceView page({content, [this] { return agent().groupingAssistanceUnavailableReason(); }});
    page.resize(620, 900);
    page.show();
    rig.pump();
    EXPECT_FALSE(page.copyButton()->isEnabled());
    EXPECT_EQ(text(&page, "grouping.assistance.reason"), QStringLiteral("先に対象の写真フォルダを開いてください。"));

    rig.openForReview(writeSixPhotoShoot(rig.photos.path()));
    handTheAgentsWorkOver();
    page.refresh();
    rig.pump();
    EXPECT_TRUE(page.copyButton()->isEnabled());
    EXPECT_EQ(text(&page, "grouping.assistance.status.title"), QStringLiteral("全体確認の途中です"));
    EXPECT_EQ(text(&page, "grouping.assistance.record"), QStringLiteral("確認記録：全体 3/6枚・詳細 0/1組"));
    // The link setting is off throughout this test, yet the copy was enabled above: the setting is
    // reported, not counted as a reason to refuse.
    EXPECT_EQ(text(&page, "grouping.assistance.link"),
              QStringLiteral("アプリ側の連携設定はオフです。案内やコピーだけでは有効化しません。"));
    page.copyButton()->click();
    rig.pump();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(GroupingAssistanceContent::kRequest));
    EXPECT_EQ(page.copyMessage(), QString::fromUtf8(GroupingAssistanceContent::kCopied));
    bothModes("grouping-assistance", [&](const std::string& name) {
        page.refresh();
        rig.save(page.grab().toImage(), name);
    });

    // While the finish check is up, the copy is refused and the clipboard kept.
    QApplication::clipboard()->setText(QStringLiteral("前の内容"));
    // Shoot and plan are the same as when the copy was allowed, so the refusal below comes from
    // this flag.
    rig.store().navigation().setShowingFinishCheck(true);
    rig.pump();
    page.refresh();
    EXPECT_FALSE(page.copyButton()->isEnabled());
    EXPECT_EQ(text(&page, "grouping.assistance.reason"),
              QStringLiteral("進行中の処理・提案・出力の確認を終えてから依頼してください。"));
    rig.store().navigation().setShowingFinishCheck(false);
    rig.pump();
}

}  // namespace
