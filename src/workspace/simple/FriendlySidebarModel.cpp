/*
 * Builds the whole sidebar as one value from the store's current state and passes the user's
 * actions back to the store or the workspace context. content() gathers the project-wide counts,
 * asks rows() for the group rows and marks the current and selected ones on a copy. rows() keeps
 * its last result and makes it again when its inputs differ, taking over unchanged rows while the
 * files and the folder are the same. The actions change no field of the model: they go to the
 * store or the context, and the next content() call reads what came of them.
 */
#include "workspace/simple/FriendlySidebarModel.h"

#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/groups/GroupEdits.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/KeepCopyControls.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "workspace/comparison/SidebarCatalog.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <algorithm>

namespace selvarin {
namespace {

std::string number(std::int64_t value) { return std::to_string(value); }

}  // namespace

FriendlySidebarContent FriendlySidebarModel::content() {
    const FriendlySidebarSlices& store = store_;
    FriendlySidebarContent content;
    const auto& project = store.core.project();
    content.projectTitle = project ? project->originalProjectName : "写真を開く";
    const auto& recents = store.opening.state().recentProjects;
    // The list stops at kRecentItems, so nine recent projects give the first six.
    for (std::size_t i = 0; i < recents.size() && i < FriendlySidebarContent::kRecentItems; ++i)
        content.recents.push_back({recents[i], recents[i].name + (recents[i].grantID ? "" : "（再許可待ち）")});
    if (!project) return content;

    const bool single = context_.singleShotReview();
    FriendlyProjectContent block;
    // The catalog can be null while a project is open. The counts are then zero, and the ratio
    // starts with 0 / 0.
    const ProjectReviewCatalog* catalog = store.core.reviewCatalog();
    const GlobalDecisionSummary summary = catalog ? catalog->global : GlobalDecisionSummary{};
    // The progress and the counts are of shots, as everywhere else (a RAW and its JPEG are one shot).
    const ShotReviewCounts shots = catalog ? catalog->allShots : ShotReviewCounts{};
    const auto& nav = store.navigation.state();
    const bool filtered = !nav.groupSearch.empty() || nav.onlyPendingGroups;
    const auto& activeContext = store.core.open().activeContext;
    // The current group is an input only while a filter is on. Without one, moving to another
    // group leaves the inputs equal, so the kept rows are used again and only the marks set
    // further down change.
    const KeptRows& made = rows(RowsInputs{
        store.core.open().overviewProjectGeneration, nav.groupSearch, nav.onlyPendingGroups,
        nav.showingAutoKeptSingletonGroups, single, filtered ? store.navigation.sidebarCurrentGroupID() : std::nullopt,
        activeContext ? std::optional<std::filesystem::path>(activeContext->root()) : std::nullopt});
    // Taken apart from shots.pending, which also covers shots with a held file.
    const std::int64_t unreviewed = made.unreviewedShots;
    block.total = shots.total;
    // With 40 shots of which 28 are pending, 12 are decided and the ratio reads "12 / 40 ショット".
    block.decided = shots.total - shots.pending;
    // At least 1, so a project without shots does not give the progress bar a maximum of zero.
    block.progressMaximum = std::max<std::int64_t>(shots.total, 1);
    block.ratio = number(block.decided) + " / " + number(block.total) + " ショット";
    const bool remaining = shots.pending >= 1;
    block.resumeTitle = remaining ? "残りの選別を続ける" : "一覧で仕上がりを確認";
    block.resumeSymbol = remaining ? "play.circle" : "rectangle.grid.3x2";
    block.resumeEnabled =
        store.commands.workspaceKeyboardAvailable() && !store.navigation.faceReviewBusy() &&
        !store.core.hasExplicitDecisions();
    block.keptTitle = "採用 " + number(shots.kept);
    block.rejectedTitle = "不採用 " + number(shots.rejected);
    block.unreviewedTitle = "未確認 " + number(unreviewed);
    block.countsEnabled = context_.canShowReviewOverview();
    block.searchText = store.navigation.state().groupSearch;
    block.searchPlaceholder = single ? "バッチ・写真を探す" : "候補・写真を探す";
    block.sectionTitle = single ? "1枚ずつ確認" : "比較する候補";
    const bool onlyPending = store.navigation.state().onlyPendingGroups;
    block.filterTitle = onlyPending ? "未確認" : "すべて";
    // The item ids are the strings activateFilter() compares, so an id changed here must be
    // changed there too.
    MenuItem toggle = MenuItem::action("filter.onlyPending", single ? "未完了のバッチだけ" : "未確認のある候補だけ");
    toggle.kind = MenuItem::Kind::toggle;
    toggle.checked = onlyPending;
    block.filterMenu.push_back(toggle);
    block.filterMenu.push_back(MenuItem::action("filter.nextPending", "次の未完了へ"));
    block.filterMenu.push_back(MenuItem::separator());
    block.filterMenu.push_back(
        MenuItem::action("filter.browse", "カメラ・日時・お気に入りで探す…", context_.canShowReviewOverview()));
    // Merging and regrouping act on the candidate groups, which single-shot review does not list.
    // activateFilter() ignores their ids in that mode as well.
    if (!single) {
        block.filterMenu.push_back(MenuItem::separator());
        block.filterMenu.push_back(MenuItem::action("filter.mergeNext", "次の候補と結合"));
        block.filterMenu.push_back(MenuItem::action("filter.regroup", "現在の設定で再解析"));
    }
    block.singleShotReview = single;
    if (!single) {
        // The kept rows with this moment's current and selected marks.
        const auto current = store.navigation.sidebarCurrentGroupID();
        const auto& selected = nav.sidebarSelectedGroupIDs;
        // A copy, because the kept rows must stay without marks: rows() hands them out again when
        // only the current group or the selection has moved.
        block.groups = made.rows;
        for (FriendlyGroupRow& row : block.groups) {
            // An empty optional equals no id, so without a current group no row is marked.
            row.current = current == row.groupID;
            row.selected = selected.count(row.groupID) > 0;
        }
    }
    const bool sample = store.core.isBundledSample();
    block.exportEnabled = !sample;
    block.exportNote = sample ? "サンプルは読み取り専用です" : "全 " + number(summary.total) + "ファイル · 元写真はそのまま";
    content.project = std::move(block);
    return content;
}

// The reference points into kept_ and holds until a later call with other inputs replaces it. A
// caller that needs the rows longer, or wants to alter them, copies them as content() does.
const FriendlySidebarModel::KeptRows& FriendlySidebarModel::rows(const RowsInputs& inputs) {
    // A decision does not stop here: it changes the project record and with it projectGeneration,
    // so the counts are taken again below.
    if (kept_ && kept_->inputs == inputs) return *kept_;
    const std::uint64_t files = store_.core.filesGeneration();
    KeptRows made{inputs, files, {}, {}, 0};
    const auto& project = store_.core.project();
    const ProjectReviewCatalog* catalog = store_.core.reviewCatalog();
    if (project && catalog) made.unreviewedShots = catalog->unreviewedShots;
    if (project && catalog && !inputs.singleShotReview) {
        // Must come before the first shape is asked for, so that the shapes belong to the same
        // files and folder as the rows made from them.
        shapes_.keepFor(files, inputs.root);
        const auto& assets = project->assets;
        const auto file = [catalog, &assets](const platform::Uuid& id) { return catalog->asset(id, assets); };
        // The part of a row that decisions do not touch: its shots and its picture. The thumbnail
        // stays empty when the group has no representative or no folder is open.
        const auto shapeOf = [&](const GroupRecord& group) {
            const SidebarGroupMembers members = sidebarGroupMembers(group, file);
            SidebarGroupShapes::Shape shape;
            shape.shots = members.shots;
            if (members.representative && inputs.root)
                shape.thumbnail = *inputs.root / members.representative->currentRelativePath;
            return shape;
        };
        // The rows kept from before, while they were drawn from the same files and folder.
        SidebarRowsBefore before;
        // With other files or another folder an old row could show an outdated picture, so
        // `before` stays empty and all rows are made anew.
        if (kept_ && kept_->filesGeneration == files && kept_->inputs.root == inputs.root) {
            std::vector<platform::Uuid> groups;
            groups.reserve(kept_->rows.size());
            // The ids are listed in row order, so an index into them is also the index into
            // kept_->rows and kept_->counts.
            for (const FriendlyGroupRow& row : kept_->rows) groups.push_back(row.groupID);
            before = SidebarRowsBefore(std::move(groups));
        }
        const std::vector<const GroupRecord*> groups = store_.navigation.filteredGroupRecords();
        made.rows.reserve(groups.size());
        made.counts.reserve(groups.size());
        for (const GroupRecord* group : groups) {
            const SidebarGroupShapes::Shape& shape = shapes_.of(*group, shapeOf);
            const ShotReviewCounts counts = catalog->effectiveCounts(shape.shots);
            if (const auto at = before.take(group->id, made.rows.size())) {
                FriendlyGroupRow& old = kept_->rows[*at];
                // Equal counts and title are enough to take the old row over: `done` and the count
                // line come from the counts, and the thumbnail from the shape. If a group of 8
                // goes from 3 pending to 2, its counts differ and the row is made again with "残り
                // 2".
                if (kept_->counts[*at] == counts && old.title == group->title) {
                    // This empties the row inside kept_, which is acceptable only because kept_ is
                    // replaced as a whole at the end. Nothing in between may read that row again.
                    made.rows.push_back(std::move(old));
                    made.counts.push_back(counts);
                    continue;
                }
            }
            FriendlyGroupRow shown;
            shown.groupID = group->id;
            shown.title = group->title;
            shown.done = counts.pending == 0;
            shown.countLine =
                number(counts.total) + "枚 · " + (counts.pending > 0 ? "残り " + number(counts.pending) : "確認済み");
            shown.thumbnail = shape.thumbnail;
            made.rows.push_back(std::move(shown));
            // Pushed together with the row on both paths, since the next rebuild looks up a row
            // and its counts by one index.
            made.counts.push_back(counts);
        }
    }
    // Replaced only now, because the loop above still reads and moves rows out of the old value.
    kept_ = std::move(made);
    return *kept_;
}

// With A and B selected, the menu on B gives both, while the menu on C gives C alone and leaves
// the selection as it is.
std::set<platform::Uuid> FriendlySidebarModel::restartTargets(const platform::Uuid& rowGroupID) const {
    const FriendlySidebarSlices& store = store_;
    if (context_.singleShotReview() || store.navigation.state().showingAutoKeptSingletonGroups) return {};
    const auto& selection = store.navigation.state().sidebarSelectedGroupIDs;
    if (selection.count(rowGroupID)) return selection;
    return {rowGroupID};
}

std::optional<platform::Uuid> FriendlySidebarModel::followTarget() {
    const FriendlySidebarSlices& store = store_;
    const auto current = store.navigation.sidebarCurrentGroupID();
    if (!current) return std::nullopt;
    // Searches the same filtered records that rows() lists, so a current group hidden by the
    // search or the filter gives no target.
    for (const GroupRecord* group : store.navigation.filteredGroupRecords())
        if (group->id == *current) return current;
    return std::nullopt;
}

void FriendlySidebarModel::openFolder() { store_.opening.chooseProject(); }
void FriendlySidebarModel::openRecent(const RecentProjectEntry& entry) { store_.opening.openRecentProject(entry); }
void FriendlySidebarModel::openSample() { store_.opening.openBundledSample(); }
void FriendlySidebarModel::continueRemainingReview() { context_.continueRemainingReview(); }
void FriendlySidebarModel::showKept() { context_.openReviewOverview(BrowseReview::keep); }
void FriendlySidebarModel::showRejected() { context_.openReviewOverview(BrowseReview::reject); }
void FriendlySidebarModel::showUnreviewed() { context_.openReviewOverview(BrowseReview::unreviewed); }
// The text is part of RowsInputs, so a changed search makes the next content() call build the rows
// again.
void FriendlySidebarModel::setSearch(const std::string& text) { store_.navigation.setGroupSearch(text); }

// Ids that match no branch, or that do not apply in the current mode, do nothing.
void FriendlySidebarModel::activateFilter(const std::string& id) {
    const FriendlySidebarSlices& store = store_;
    const bool single = context_.singleShotReview();
    if (id == "filter.onlyPending") {
        // Flips the store's present value, not the checked mark of a menu that may have been built
        // earlier.
        store.navigation.setOnlyPendingGroups(!store.navigation.state().onlyPendingGroups);
    } else if (id == "filter.nextPending") {
        if (single) {
            store.inspection.nextPendingInspectionSidebarBatch();
        } else {
            store.navigation.nextPendingGroup();
        }
    } else if (id == "filter.browse") {
        // Asked again here, since the answer can have changed after the menu was built with this
        // item enabled.
        if (context_.canShowReviewOverview()) store.navigation.setShowingOverviewBoard(true);
    } else if (id == "filter.mergeNext" && !single) {
        store.groups.mergeNextGroup();
    } else if (id == "filter.regroup" && !single) {
        store.groups.regroup();
    }
}

void FriendlySidebarModel::selectGroups(const std::set<platform::Uuid>& ids) {
    store_.navigation.selectSidebarGroups(ids);
}

void FriendlySidebarModel::restart(const platform::Uuid& rowGroupID) {
    const auto targets = restartTargets(rowGroupID);
    // An empty set means the row has no restart, so the store is not called at all.
    if (!targets.empty()) store_.decisions.restartSelection(targets);
}

void FriendlySidebarModel::alignSelection() { store_.navigation.alignSidebarSelectionToCurrentGroup(); }

void FriendlySidebarModel::exportKept() {
    // Checked here as well as in exportEnabled, so the sample is not exported even when the call
    // does not come from the button.
    if (!store_.core.isBundledSample()) context_.keepCopy().prepareOutput();
}

}  // namespace selvarin
