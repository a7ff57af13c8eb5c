// The inspection sidebar's values over a real store of single shots: the
// progress panel's lines for every shape of catalog, the page cells and the
// page rows with their texts, identifiers, current marks and enablement, and
// the clicks, which move the loupe or the page and never decide.
#include "workspace/inspection/InspectionBatchSidebarModel.h"

#include "store/inspection/InspectionRig.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/navigation/ReviewNavigation.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::InspectionRig;

// Builds a catalog row under a random id. The confirmed flag does not touch the counts: all shots
// that are not held count as unreviewed, so row(1, 2, true) still carries 2 unreviewed and row(2,
// 6, false, 1) carries 5 unreviewed and 1 held. held must not exceed shots, or unreviewed goes
// negative.
InspectionSidebarCatalog::Row row(std::int64_t number, int shots, bool confirmed, std::int64_t held = 0) {
    InspectionSidebarCatalog::Row r;
    r.id = Uuid::random();
    r.number = number;
    for (int i = 0; i < shots; ++i) r.shotIDs.push_back(Uuid::random());
    r.confirmed = confirmed;
    r.held = held;
    r.unreviewed = shots - held;
    return r;
}

// One catalog shape and the panel it must give. current is an index into rows rather than an id,
// because row() draws the ids at random; empty means no page is current.
struct PanelCase {
    std::string name;
    std::vector<InspectionSidebarCatalog::Row> rows;
    std::optional<std::size_t> current;
    bool completed = false;
    InspectionProgressPanelContent expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of the struct.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class InspectionProgressPanelLines : public ::testing::TestWithParam<PanelCase> {};

TEST_P(InspectionProgressPanelLines, sayHowFarTheSessionHasCome) {
    const PanelCase& c = GetParam();
    InspectionSidebarCatalog catalog;
    catalog.rows = c.rows;
    // Turns the index into the id of that row. The index is not range-checked, so a case must name
    // a row it really has.
    if (c.current) catalog.currentID = catalog.rows[*c.current].id;
    catalog.sessionCompleted = c.completed;
    EXPECT_EQ(InspectionProgressPanelContent::of(catalog), c.expected);
}

// Fills the expected content by position, so the arguments must stay in the order of the fields of
// InspectionProgressPanelContent. held comes last and defaults to none, as only one case needs
// that line.
InspectionProgressPanelContent panel(std::optional<std::string> title, std::string position,
                                     std::optional<std::string> decisions, std::optional<std::string> empty,
                                     std::int64_t done, std::int64_t bar, std::string completed, std::string remaining,
                                     std::optional<std::string> held = std::nullopt) {
    return {std::move(title), std::move(position), std::move(decisions), std::move(empty), done, bar,
            std::move(completed), std::move(remaining), std::move(held)};
}

// The remaining line counts pages that are not confirmed, with all their shots: pages of 6 and 3
// with the second confirmed leave 6 shots on 1 page, and a held shot still counts, so 6 + 6 with
// one held leaves 12. The bar's total is 1 even with no pages, while done stays 0. The title reads
// 今のバッチ on page 1 / 1 with everything confirmed as long as the session is not completed; the
// completed case gets 最後のバッチ.
INSTANTIATE_TEST_SUITE_P(
    Catalogs, InspectionProgressPanelLines,
    ::testing::Values(
        PanelCase{"noPages", {}, std::nullopt, false,
                  panel(std::nullopt, "", std::nullopt, "確認するバッチはありません", 0, 1, "確認完了 0 / 0バッチ",
                        "残り 0枚・0バッチ")},
        PanelCase{"pagesWithoutACurrentOne", {row(1, 6, false), row(2, 3, true)}, std::nullopt, false,
                  panel(std::nullopt, "", std::nullopt, "表示中のバッチなし", 1, 2, "確認完了 1 / 2バッチ",
                        "残り 6枚・1バッチ")},
        PanelCase{"oneConfirmedPage", {row(1, 2, true)}, 0, false,
                  panel("今のバッチ", "1 / 1", "この2枚：採用 0 · 不採用 0 · 未確認 2", std::nullopt, 1, 1,
                        "確認完了 1 / 1バッチ", "残り 0枚・0バッチ")},
        PanelCase{"theLastPageOfACompletedSession", {row(1, 4, true), row(2, 1, true)}, 1, true,
                  panel("最後のバッチ", "2 / 2", "この1枚：採用 0 · 不採用 0 · 未確認 1", std::nullopt, 2, 2,
                        "確認完了 2 / 2バッチ", "残り 0枚・0バッチ")},
        PanelCase{"aHeldShotOnAnotherPage", {row(1, 6, false), row(2, 6, false, 1)}, 0, false,
                  panel("今のバッチ", "1 / 2", "この6枚：採用 0 · 不採用 0 · 未確認 6", std::nullopt, 0, 2,
                        "確認完了 0 / 2バッチ", "残り 12枚・2バッチ", "うち保留 1枚")}));

class InspectionBatchSidebar : public ::testing::Test {
protected:
    InspectionBatchSidebar()
        : model(r.core(), r.store().navigation(), r.inspection(), r.store().commands()) {}

    // Declared before the model, since members are built in this order and the model's constructor
    // takes its parts from the rig. Destruction runs the other way, so the rig outlives the model.
    InspectionRig r;
    InspectionBatchSidebarModel model;
};

TEST_F(InspectionBatchSidebar, listsThePagePhotosAndEveryPageWithItsTexts) {
    // Before an inspection starts the sidebar is not shown; the same model must turn shown once
    // the rig's inspection has started, without being rebuilt.
    EXPECT_FALSE(model.shown());
    r.inspection().startInspection(true, std::nullopt);
    ASSERT_TRUE(model.shown());
    const InspectionSession session = r.session();
    const InspectionBatchSidebarContent content = model.content();

    // The ASSERT checks on the page and its size stop the test before the cells are indexed below.
    ASSERT_TRUE(content.showsPage);
    ASSERT_EQ(content.cells.size(), 6u);
    const InspectionPageCell& first = content.cells[0];
    EXPECT_EQ(first.shotID, r.singleShots[0]);
    EXPECT_EQ(first.number, "1");
    EXPECT_TRUE(first.current);  // the session's selected shot, without a loupe shot
    EXPECT_FALSE(content.cells[1].current);
    EXPECT_TRUE(first.enabled);
    ASSERT_TRUE(first.url);
    EXPECT_TRUE(std::filesystem::exists(*first.url));
    EXPECT_TRUE(first.loads);
    // The expected name is read from the record behind the cell's asset, so the texts follow
    // whatever files the rig made. The record is copied out of the catalog's answer.
    const AssetRecord shown = *r.core().reviewCatalog()->asset(first.assetID, r.open().assets);
    EXPECT_EQ(first.help, shown.originalName + "を虫眼鏡で表示。採否は変えません");
    EXPECT_EQ(first.accessibilityLabel, "写真1 " + shown.originalName);

    ASSERT_EQ(content.rows.size(), session.batches.size());
    const InspectionBatchRow& current = content.rows[0];
    EXPECT_EQ(current.identifier, "sidebar.inspection.batch." + session.batches[0].id.text());
    EXPECT_EQ(current.title, "バッチ 1");
    EXPECT_EQ(current.count, "· 6枚");
    EXPECT_TRUE(current.current);
    EXPECT_EQ(current.tag, "表示中");
    EXPECT_EQ(current.state, "未確認 6枚");
    EXPECT_FALSE(current.confirmed);
    EXPECT_TRUE(current.thumbnail);
    EXPECT_EQ(current.help, "採用 0 · 不採用 0 · 未確認 6。クリックでこのバッチへ戻ります。採否は変えません");
    // The current page's label ends in 表示中, which the second row's label below lacks; otherwise
    // the two differ only in the page number.
    EXPECT_EQ(current.accessibilityLabel, "バッチ 1、6枚、採用 0 · 不採用 0 · 未確認 6、確認未完了、表示中");
    EXPECT_FALSE(content.rows[1].current);
    EXPECT_FALSE(content.rows[1].tag);
    EXPECT_EQ(content.rows[1].accessibilityLabel, "バッチ 2、6枚、採用 0 · 不採用 0 · 未確認 6、確認未完了");
    EXPECT_EQ(content.progress.title, "今のバッチ");
}

TEST_F(InspectionBatchSidebar, theLoupeShotIsTheCurrentCellAndAClickMovesItWithoutDeciding) {
    r.inspection().startInspection(true, std::nullopt);
    model.selectShot(r.singleShots[3]);
    const InspectionBatchSidebarContent content = model.content();
    // Checks each cell, so that the mark has left the first shot, which held it by selection
    // alone, and sits on index 3 only. The streamed index names the cell that fails.
    for (std::size_t i = 0; i < content.cells.size(); ++i) EXPECT_EQ(content.cells[i].current, i == 3) << i;
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, r.singleShots[3]);
    // The click also narrows the selection to the clicked shot, while its review state stays as it
    // was.
    EXPECT_EQ(r.inspection().state().inspectionSelectedShotIDs, std::set<Uuid>{r.singleShots[3]});
    EXPECT_EQ(r.stateOf(r.singleShots[3]), ReviewState::unreviewed);
}

TEST_F(InspectionBatchSidebar, aRowReturnsToItsPageAndAConfirmedPageShowsItsMark) {
    r.inspection().startInspection(true, std::nullopt);
    const InspectionSession session = r.session();
    // The first set holds the shots to keep and the second those to reject; here the whole page is
    // rejected, which leaves no undecided shot on it when it is committed.
    r.inspection().applyInspectionDecisions({}, std::set<Uuid>(session.batches[0].shotIDs.begin(),
                                                               session.batches[0].shotIDs.end()),
                                            "不採用");
    r.drawPage();
    r.inspection().commitInspection(false);
    // Committing confirms the first page and moves on to the second, so the click below has a page
    // to return to. The session copied earlier still supplies the ids.
    ASSERT_EQ(r.session().currentBatchID, session.batches[1].id);
    InspectionBatchSidebarContent content = model.content();
    EXPECT_TRUE(content.rows[0].confirmed);
    EXPECT_EQ(content.rows[0].state, "確認済み");
    EXPECT_EQ(content.progress.completedLine, "確認完了 1 / 3バッチ");

    model.selectBatch(session.batches[0].id);
    EXPECT_EQ(r.session().currentBatchID, session.batches[0].id);
    content = model.content();
    EXPECT_TRUE(content.rows[0].current);
    EXPECT_EQ(content.cells.front().shotID, session.batches[0].shotIDs.front());
    // Going back to a confirmed page must leave its rejections in place.
    for (const Uuid& shot : session.batches[0].shotIDs) EXPECT_EQ(r.stateOf(shot), ReviewState::reject);
}

TEST_F(InspectionBatchSidebar, thePendingOnlySwitchKeepsTheCurrentRowAndDropsConfirmedOnes) {
    r.inspection().startInspection(true, std::nullopt);
    const InspectionSession session = r.session();
    r.inspection().applyInspectionDecisions(std::set<Uuid>(session.batches[0].shotIDs.begin(),
                                                           session.batches[0].shotIDs.end()),
                                            {}, "採用");
    r.drawPage();
    r.inspection().commitInspection(false);
    // The commit has moved on to the second page, so the confirmed first page has to be selected
    // again before the filter can meet a row that is both confirmed and current.
    model.selectBatch(session.batches[0].id);
    r.store().navigation().setOnlyPendingGroups(true);
    const InspectionBatchSidebarContent content = model.content();
    ASSERT_EQ(content.rows.size(), 3u);  // the confirmed page is current, so it stays
    EXPECT_TRUE(content.rows[0].current);
    EXPECT_EQ(content.progress.completedLine, "確認完了 1 / 3バッチ");  // the panel counts the whole session
}

TEST_F(InspectionBatchSidebar, aSearchFindsAPageByAFileNameAlsoRightAfterADecision) {
    r.inspection().startInspection(true, std::nullopt);
    const InspectionSession session = r.session();
    model.content();  // the rows drawn once without a search: the catalog left the names
    // Rejects the first of the current page's six shots, which gives the 5 unreviewed expected at
    // the end.
    r.inspection().toggleReject(0, false);
    // The name comes from the second page, so the current page can only stay in the list for being
    // current, not for matching the search.
    const std::string name = r.filesOf(session.batches[1].shotIDs[1]).front().originalName;
    r.store().navigation().setGroupSearch(name);
    const InspectionBatchSidebarContent content = model.content();
    ASSERT_EQ(content.rows.size(), 2u) << "the current page and the page holding " << name;
    EXPECT_TRUE(content.rows[0].current);
    EXPECT_EQ(content.rows[1].id, session.batches[1].id);
    EXPECT_EQ(content.rows[0].state, "未確認 5枚") << "the decision counts";
}

TEST_F(InspectionBatchSidebar, stagedChoicesDisableOnlyTheRows) {
    r.inspection().startInspection(true, std::nullopt);
    // Sets the staged keep and the explicit mode directly in the core, so the test depends on no
    // other control to reach this state.
    AppStoreTestAccess::setViewPendingKeepIDs(r.core(), {r.filesOf(r.singleShots[0]).front().id});
    AppStoreTestAccess::setViewExplicitBatchMode(r.core(), true);
    const InspectionBatchSidebarContent content = model.content();
    // Confirms that the two settings really amount to staged choices; without it, disabled rows
    // could have some other cause.
    ASSERT_TRUE(r.core().hasExplicitDecisions());
    EXPECT_TRUE(content.cells[0].enabled);
    for (const auto& row : content.rows) EXPECT_FALSE(row.enabled);
}


// A model kept across the steps of an inspection shows after each what a
// model made afresh shows: the rows it takes over from its last refresh
// follow the decisions, holds, undos, the current page, a confirmed page,
// the filter, the search and the files' paths.
TEST_F(InspectionBatchSidebar, aModelKeptAcrossStepsShowsWhatAFreshOneShows) {
    r.inspection().startInspection(true, std::nullopt);
    const InspectionSession session = r.session();
    // Builds a new model over the same rig on each call, so it has no earlier refresh to take rows
    // from. The lambda returns the content by value, which lets it outlive the temporary model.
    const auto fresh = [this] {
        return InspectionBatchSidebarModel(r.core(), r.store().navigation(), r.inspection(), r.store().commands())
            .content();
    };
    const auto shotsOf = [&session](std::size_t batch) {
        return std::set<Uuid>(session.batches[batch].shotIDs.begin(), session.batches[batch].shotIDs.end());
    };
    // The steps build on each other and their order matters: the undo takes back the hold just
    // before it, the page is kept before it is confirmed, and the return to that confirmed page
    // comes before the filter that would otherwise apply to it. The lambdas capture by reference
    // and run only inside this test.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"a photo rejected", [&] { r.inspection().toggleReject(0, false); }},
        {"the rejection cleared", [&] { r.inspection().toggleReject(0, true); }},
        {"a shot decided outside the inspection", [&] { r.decide(session.batches[1].shotIDs[0], ReviewState::keep); }},
        {"a shot held", [&] { r.decide(session.batches[1].shotIDs[1], ReviewState::hold); }},
        {"the hold undone", [&] { r.store().decisions().undoReview(); }},
        {"the whole page kept", [&] { r.inspection().applyInspectionDecisions(shotsOf(0), {}, "採用"); }},
        {"the page confirmed", [&] {
             r.drawPage();
             r.inspection().commitInspection(false);
         }},
        {"the next page", [&] { r.inspection().moveInspectionPage(1); }},
        {"back to the first page", [&] { r.inspection().selectInspectionSidebarBatch(session.batches[0].id); }},
        {"only the pending pages", [&] { r.store().navigation().setOnlyPendingGroups(true); }},
        {"a search", [&] { r.store().navigation().setGroupSearch(r.filesOf(session.batches[2].shotIDs[0]).front().originalName); }},
        {"the search and the filter cleared", [&] {
             // Clears both so that the last step is compared over the full list of pages.
             r.store().navigation().setGroupSearch("");
             r.store().navigation().setOnlyPendingGroups(false);
         }},
        {"every file moved into a subfolder", [&] {
             // Edits a copy of the open project and commits it through the core. Only the relative
             // paths differ, so no decision or page change accompanies this step to prompt a
             // refresh.
             ProjectRecord changed = r.open();
             for (AssetRecord& asset : changed.assets) asset.currentRelativePath = "改名/" + asset.currentRelativePath;
             // ASSERT_TRUE returns from this lambda only, so on failure the loop still goes on to
             // the comparison.
             ASSERT_TRUE(r.core().commitProjectDomainMutation(changed, r.core().open().v12Record, std::nullopt,
                                                              std::nullopt));
         }},
    };
    // Compares the starting state and also gives the kept model a first refresh, so that even the
    // first step has earlier rows to take over.
    ASSERT_EQ(model.content(), fresh());
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // Lets work queued on the rig's loop finish, so both models are read in a settled state.
        r.rig.loop.runUntilIdle();
        const InspectionBatchSidebarContent kept = model.content();
        EXPECT_EQ(kept, fresh());
        // Two empty lists would also compare equal, so this makes sure there were rows to compare
        // after the step.
        EXPECT_FALSE(kept.rows.empty());
    }
}

}  // namespace
}  // namespace selvarin
