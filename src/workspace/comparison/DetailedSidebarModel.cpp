/*
 * Turns the store's state into the plain values the sidebar draws, and passes each control's
 * action on to the store object that carries it out. content() fills in the recent projects first,
 * then the open project's text, counts and group rows. The rows are reused at two levels: the
 * whole list while its inputs compare equal, and single rows inside groupRows() when they do not.
 * rows_, rowCounts_, rowsMadeFrom_ and rowsFiles_ describe one and the same list, so a rebuild has
 * to read the old values before it replaces them.
 */
#include "workspace/comparison/DetailedSidebarModel.h"

#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/groups/GroupEdits.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/KeepCopyControls.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "workspace/keys/CullingShortcutHint.h"
#include "workspace/shell/ShellSession.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {
namespace {

std::string number(std::int64_t value) { return std::to_string(value); }

}  // namespace

const std::vector<SidebarGroupListRow>& SidebarGroupRows::list() const {
    // Default-made rows hold no list, so they share this static empty one; being static, it keeps
    // the returned reference valid after the call.
    static const std::vector<SidebarGroupListRow> none;
    return rows_ ? *rows_ : none;
}

DetailedSidebarModel::DetailedSidebarModel(StoreCore& core, ProjectOpening& opening, ReviewNavigation& navigation,
                                           ReviewDecisions& decisions, GroupEdits& groups, ShellSession& session,
                                           KeepCopyControls& output, InspectionReview& inspection)
    : core_(core),
      opening_(opening),
      navigation_(navigation),
      decisions_(decisions),
      groups_(groups),
      session_(session),
      output_(output),
      inspection_(inspection) {}

bool DetailedSidebarModel::singleShotSession() const { return core_.workflowInForce().singletonReview; }

// Not const, because in the duplicate session it may replace the cached rows. Everything else is
// worked out again on each call.
SidebarContent DetailedSidebarModel::content() {
    SidebarContent content;
    const auto& recents = opening_.state().recentProjects;
    if (!recents.empty()) {
        // The title counts all recent projects, not just the rows below it. With six of them it
        // says 6, four rows follow, and the overflow line says 2.
        content.recentsTitle = "最近読み込んだ案件（" + number(static_cast<std::int64_t>(recents.size())) + "）";
        for (std::size_t i = 0; i < recents.size() && i < kRecentRows; ++i) {
            const RecentProjectEntry& entry = recents[i];
            content.recents.push_back(
                SidebarRecentRow{entry, entry.name + (entry.grantID ? "" : "（再許可待ち）"), entry.path});
        }
        if (recents.size() > kRecentRows)
            content.recentsOverflow =
                "ほか " + number(static_cast<std::int64_t>(recents.size() - kRecentRows)) + " 件はこのコンピュータ内に保存済み";
    }
    const auto& project = core_.project();
    // With no open project the project block stays unset and only the recents are returned.
    if (!project) return content;

    const bool single = singleShotSession();
    // May be null. The counts below then fall back to zero or to a default summary.
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    SidebarProjectBlock block;
    block.title = project->originalProjectName;
    // A set of shot IDs, because several files can belong to one shot and the line counts shots:
    // two kept files with the same shotID add 1.
    std::unordered_set<platform::Uuid> autoKept;
    for (const AssetRecord& asset : project->assets)
        if (asset.decisionOrigin == DecisionOrigin::singleton && asset.review == ReviewState::keep)
            autoKept.insert(asset.shotID);
    block.autoKeptLine = "重複なし・自動採用 " + number(static_cast<std::int64_t>(autoKept.size())) + "ショット（コピーなし）";
    const std::int64_t singleGroups = catalog ? static_cast<std::int64_t>(catalog->singleGroups.size()) : 0;
    block.duplicateSessionCurrent = !single;
    block.duplicateSessionTitle = single ? "重複写真選別セッション" : "重複写真選別セッション　現在";
    block.singleSessionTitle = single ? "1枚の写真選別セッション　現在" : "1枚の写真選別セッション（" + number(singleGroups) + "）";

    if (single) {
        const FocusWorkflowRecord& workflow = core_.workflowInForce();
        // Both optionals are tested before the loop dereferences them. If no batch has the current
        // ID, the block simply gets no card.
        if (workflow.inspectionSession && workflow.inspectionSession->currentBatchID) {
            for (const InspectionBatch& batch : workflow.inspectionSession->batches) {
                if (batch.id != *workflow.inspectionSession->currentBatchID) continue;
                SidebarBatchCard card;
                card.label = "現在この " + number(static_cast<std::int64_t>(batch.shotIDs.size())) + " 枚を確認中";
                // The titles of the groups of the batch's shots, each once, in batch order.
                std::unordered_map<platform::Uuid, platform::Uuid> groupOfShot;
                // emplace keeps the first entry, so a shot with several files takes the group of
                // its first file in project order.
                for (const AssetRecord& asset : project->assets) groupOfShot.emplace(asset.shotID, asset.groupID);
                std::unordered_map<platform::Uuid, const GroupRecord*> groups;
                // The map points into project->groups and is used only inside this loop, while the
                // project stays as it is.
                for (const GroupRecord& group : project->groups) groups.emplace(group.id, &group);
                std::unordered_set<platform::Uuid> seen;
                for (const auto& shot : batch.shotIDs) {
                    const auto group = groupOfShot.find(shot);
                    // Skips a shot that has no file in the project, and a group already named. The
                    // end test must come first, since the insert reads group->second. Shots in
                    // groups A, B, A give the titles of A and B.
                    if (group == groupOfShot.end() || !seen.insert(group->second).second) continue;
                    const auto record = groups.find(group->second);
                    if (record == groups.end()) continue;
                    if (!card.groupTitles.empty()) card.groupTitles += " ・ ";
                    card.groupTitles += record->second->title;
                }
                block.batchCard = card;
                break;
            }
        }
    }

    const GlobalDecisionSummary global = catalog ? catalog->global : GlobalDecisionSummary{};
    block.total = global.total;
    // Done covers both decisions, adopted or not, as it is whatever is no longer remaining: 12
    // files with 5 remaining give 7, shown as "7 / 12".
    block.done = global.total - global.remaining;
    // At least 1, so that a project without files does not give the progress display an empty
    // range.
    block.progressMaximum = std::max<std::int64_t>(global.total, 1);
    // Per file; the status bar counts shots, so each count names its unit.
    block.ratio = number(block.done) + " / " + number(block.total) + " ファイル";
    block.countsLine = "全 " + number(global.total) + " ファイル ・ 採用 " + number(global.adopted) + " ・ 不採用 " +
                       number(global.rejected) + " ・ 残り " + number(global.remaining);
    block.searchPlaceholder = single ? "バッチ・ファイル名を検索" : "候補・ファイル名を検索";
    block.onlyPendingTitle = single ? "未完了のバッチだけ" : "未判定・保留のある候補";
    // The button names the list it leads to, read from the same flag that toggleSingleGroups()
    // tests. It stays unset when there are no single-shot groups.
    if (singleGroups > 0)
        block.singleGroupsButton = navigation_.state().showingAutoKeptSingletonGroups
                                       ? std::string("比較候補へ")
                                       : "単独ショットを確認（" + number(singleGroups) + "）";
    block.sessionCaption =
        single ? "1枚の写真選別セッション（ブレ・ピンぼけ確認）" : "重複写真選別セッション（候補から採用を選ぶ）";
    if (session_.state().showsShortcutHints) {
        if (single) {
            // The keys are asked for on each call and not kept here, so the hint names the stored
            // shortcuts and not fixed letters.
            const CullingShortcutConfiguration keys =
                storedCullingShortcuts(core_.environment().persistence.defaults.get());
            block.hintLine = "Ctrl+クリックで複数選択 → " + cullingShortcutHint(keys, CullingShortcutAction::pick) +
                             " 採用／" + cullingShortcutHint(keys, CullingShortcutAction::reject) +
                             " 不採用 → Enterで確定";
        } else {
            block.hintLine = "Ctrl+／Shiftで複数選択 → 右クリックで選別をやり直す";
        }
    }
    block.singleShotSession = single;
    // The single-shot session leaves block.rows empty, but rows_ and its inputs are kept, so going
    // back with the same inputs needs no rebuild.
    if (!single) {
        const auto current = navigation_.sidebarCurrentGroupID();
        const auto& context = core_.open().activeContext;
        const auto& filters = navigation_.state();
        // All that decides the list goes in here; a new filter that is left out would leave stale
        // rows on screen. The folder serves only as an address to compare and is never
        // dereferenced.
        RowInputs inputs{core_.open().overviewProjectGeneration, context.get(), filters.showingAutoKeptSingletonGroups,
                         filters.onlyPendingGroups, filters.groupSearch, current};
        // Only the current group moved, over a list that lists every group
        // whatever the current one (no search, no pending filter): the same
        // rows with the mark moved, nothing counted again.
        const auto onlyCurrentMoved = [&] {
            if (!rowsMadeFrom_ || inputs.onlyPending || !inputs.search.empty()) return false;
            // Puts the new current group into a copy of the old inputs. If the copy then equals
            // the new inputs, nothing but the current group differed.
            RowInputs moved = *rowsMadeFrom_;
            moved.current = inputs.current;
            return moved == inputs;
        };
        if (rowsMadeFrom_ != inputs && onlyCurrentMoved()) {
            std::vector<SidebarGroupListRow> rows = rows_.list();
            // Without a current group the optional equals no ID, so every mark is cleared.
            for (SidebarGroupListRow& row : rows) row.current = current == row.groupID;
            // Wraps a changed copy, because blocks handed out earlier may still share the old
            // list. rowCounts_ can stay, as neither the order nor the counts of the rows changed.
            rows_ = SidebarGroupRows(std::move(rows));
            rowsMadeFrom_ = std::move(inputs);
        } else if (rowsMadeFrom_ != inputs) {
            // Counts go to a local first: groupRows() still reads rowCounts_, rows_ and
            // rowsMadeFrom_ of the last list, so all three are replaced only after it returns.
            std::vector<ShotReviewCounts> counts;
            rows_ = SidebarGroupRows(groupRows(current, counts));
            rowCounts_ = std::move(counts);
            rowsMadeFrom_ = std::move(inputs);
        }
        // Copies only the shared pointer, so an unchanged list compares equal to the previous
        // block's without a look at its rows.
        block.rows = rows_;
    }
    block.showsGroupEdits = !single;
    block.exportEnabled = !core_.isBundledSample();
    content.project = std::move(block);
    return content;
}

// Goes through the filtered groups in order, counts each one, and either copies its old row or
// makes a new one. `counted` receives one entry per returned row at the same index, which the next
// call relies on.
std::vector<SidebarGroupListRow> DetailedSidebarModel::groupRows(const std::optional<platform::Uuid>& current,
                                                                 std::vector<ShotReviewCounts>& counted) {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    std::vector<SidebarGroupListRow> rows;
    const auto& context = core_.open().activeContext;
    std::optional<std::filesystem::path> folder;
    if (context) folder = context->root();
    const std::uint64_t files = core_.filesGeneration();
    // The last rows, while they were drawn from the same files and folder.
    SidebarRowsBefore before;
    // Old rows are candidates only for the same files generation and folder. The size test guards
    // the loop below, which uses one index for both rows_ and rowCounts_.
    if (rowsMadeFrom_ && rowsFiles_ == files && rowsMadeFrom_->folder == context.get() &&
        rowCounts_.size() == rows_.size()) {
        std::vector<platform::Uuid> groups;
        groups.reserve(rows_.size());
        for (const SidebarGroupListRow& row : rows_) groups.push_back(row.groupID);
        before = SidebarRowsBefore(std::move(groups));
    }
    // Done before the loop asks for a shape, with the two things a shape is made from here: the
    // files and the folder.
    shapes_.keepFor(files, folder);
    // Set only after the test above, which needs the generation of the previous rows.
    rowsFiles_ = files;
    // Makes one group's shape when shapes_ asks for it. It captures `folder` by reference, so it
    // must not be kept beyond this call.
    const auto shapeOf = [this, catalog, &folder](const GroupRecord& group) {
        SidebarGroupShapes::Shape shape;
        if (catalog) {
            std::unordered_set<platform::Uuid> seen;
            // Lists each shot once, in member order, so that a shot with several files is not
            // counted several times.
            for (const AssetRecord* file : catalog->members(group, core_.project()->assets))
                if (seen.insert(file->shotID).second) shape.shots.push_back(file->shotID);
        }
        // The thumbnail needs both a representative and an open folder; otherwise it stays unset.
        if (const AssetRecord* representative = navigation_.sidebarRepresentative(group); representative && folder)
            shape.thumbnail = *folder / representative->currentRelativePath;
        return shape;
    };
    const std::vector<const GroupRecord*> listed = navigation_.filteredGroupRecords();
    rows.reserve(listed.size());
    counted.reserve(listed.size());
    for (const GroupRecord* record : listed) {
        const GroupRecord& group = *record;
        const SidebarGroupShapes::Shape& shape = shapes_.of(group, shapeOf);
        // Counted again even for a row that will be reused, because a decision can change the
        // counts while the files stay the same.
        const ShotReviewCounts counts = catalog ? catalog->effectiveCounts(shape.shots) : ShotReviewCounts{};
        const bool isCurrent = current == group.id;
        if (const auto at = before.take(group.id, rows.size())) {
            const SidebarGroupListRow& old = rows_[*at];
            // The done mark, the counts line and the total all come from the counts, so equal
            // counts mean those three are equal too.
            if (rowCounts_[*at] == counts && old.current == isCurrent && old.title == group.title) {
                rows.push_back(old);
                counted.push_back(counts);
                continue;
            }
        }
        SidebarGroupListRow row;
        row.groupID = group.id;
        row.title = group.title;
        row.current = isCurrent;
        row.done = counts.pending == 0;
        row.countsLine = "採用 " + number(counts.kept) + " · 不採用 " + number(counts.rejected) + " · 残り " +
                         number(counts.pending);
        row.total = counts.total;
        row.thumbnail = shape.thumbnail;
        rows.push_back(std::move(row));
        // Both branches add to `rows` and `counted` together; adding to only one would pair later
        // rows with the wrong counts.
        counted.push_back(counts);
    }
    return rows;
}

// A row outside the selection stands for itself alone, and the selection is left as it is. With A
// and B selected, row B gives A and B, while row C gives only C.
std::set<platform::Uuid> DetailedSidebarModel::restartTargets(const platform::Uuid& rowGroupID) const {
    if (navigation_.state().showingAutoKeptSingletonGroups) return {};
    const auto& selection = navigation_.state().sidebarSelectedGroupIDs;
    if (selection.count(rowGroupID)) return selection;
    return {rowGroupID};
}

std::optional<platform::Uuid> DetailedSidebarModel::scrollTarget() const { return navigation_.sidebarCurrentGroupID(); }

void DetailedSidebarModel::openProject() { opening_.chooseProject(); }

void DetailedSidebarModel::checkLastExport() {
    // The refresh is asked for before the recovery view is shown.
    output_.refreshOperationRecovery(std::nullopt);
    session_.setShowingOperationRecovery(true);
}

void DetailedSidebarModel::openRecent(const RecentProjectEntry& entry) { opening_.openRecentProject(entry); }
void DetailedSidebarModel::forgetRecent(const RecentProjectEntry& entry) { opening_.forgetRecentProject(entry); }
void DetailedSidebarModel::startDuplicateSession() { navigation_.startDuplicateSession(); }
void DetailedSidebarModel::startSingleShotSession() { navigation_.startSingleShotSession(); }
void DetailedSidebarModel::setSearch(const std::string& text) { navigation_.setGroupSearch(text); }
void DetailedSidebarModel::setOnlyPending(bool on) { navigation_.setOnlyPendingGroups(on); }

// Follows the session in force: batches in the single-shot session, groups in the duplicate one.
void DetailedSidebarModel::nextPending() {
    if (singleShotSession()) {
        inspection_.nextPendingInspectionSidebarBatch();
    } else {
        navigation_.nextPendingGroup();
    }
}

void DetailedSidebarModel::toggleSingleGroups() {
    if (navigation_.state().showingAutoKeptSingletonGroups) {
        navigation_.showDecisionGroups();
    } else {
        navigation_.showAutomaticSingletonGroups();
    }
}

void DetailedSidebarModel::selectGroups(const std::set<platform::Uuid>& ids) { navigation_.selectSidebarGroups(ids); }

void DetailedSidebarModel::restart(const platform::Uuid& rowGroupID) {
    const auto targets = restartTargets(rowGroupID);
    // No targets means that single-shot groups are listed; then nothing reaches the store.
    if (!targets.empty()) decisions_.restartSelection(targets);
}

void DetailedSidebarModel::mergeNext() { groups_.mergeNextGroup(); }
void DetailedSidebarModel::regroup() { groups_.regroup(); }
void DetailedSidebarModel::showFinishCheck() { navigation_.setShowingFinishCheck(true); }
void DetailedSidebarModel::exportKept() { output_.prepareOutput(); }
void DetailedSidebarModel::openSettings() { session_.setShowingSettings(true); }
void DetailedSidebarModel::alignSelection() { navigation_.alignSidebarSelectionToCurrentGroup(); }

}  // namespace selvarin
