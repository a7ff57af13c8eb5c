/*
 * Edits how photos are divided into groups and shots: splitting a RAW/JPEG shot, moving a shot out
 * of the current group, joining the next group, and regrouping the whole project. Each edit is
 * built on a separate project record and handed over whole to a commit, so a refused edit leaves
 * the open project as it was. Regrouping computes on another queue from a snapshot and posts its
 * result to the main queue, where finishRegroup checks it against the current project before
 * committing. Photos and groups refer to each other, so both sides have to change together.
 */
#include "store/AppStore.h"

#include "model/TextCase.h"
#include "store/GroupExposureInheritance.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {

namespace {

constexpr const char* kInspectionRefusal = "単独チェックを中断して通常画面へ戻ってください";
constexpr const char* kUnpaired = "RAW/JPEGの統合を解除しました。必要なら各ショットを別々に判定できます。";
constexpr const char* kSeparatedGroupTitle = "手動分割";
constexpr const char* kRegrouped =
    "現在の設定で候補を作り直しました。採否・表示編集は維持。Ctrl+Zで元の候補構成へ戻せます";
constexpr const char* kExposureConflict =
    "異なる表示の明るさを持つ候補が統合されるため、編集を守って候補を維持しました。AIグループ整理か手動分割で確認できます";
constexpr const char* kRegroupStale =
    "再解析の間に案件が変更されたため、候補を作り直していません。もう一度再解析してください";
constexpr const char* kRegroupFailed = "候補を作り直せませんでした。グループ構成と採否は変更していません";


// Returns a pointer into the project's own asset vector, so it is valid only while that vector is
// neither reallocated nor replaced; null means the id is unknown.
const AssetRecord* findAsset(const ProjectRecord& project, const platform::Uuid& id) {
    const auto found = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& a) { return a.id == id; });
    return found == project.assets.end() ? nullptr : &*found;
}

// Takes the group of each photo from a grouping's copy of the assets, provided
// the groups (none empty, each id once) hold every photo of the project
// exactly once and each photo names the group that holds it; false (and
// `candidate` unusable) otherwise.
bool installGrouping(ProjectRecord& candidate, const std::vector<AssetRecord>& grouped,
                     std::vector<GroupRecord> groups) {
    std::unordered_set<platform::Uuid> groupIDs;
    std::unordered_map<platform::Uuid, platform::Uuid> listedIn;
    for (const auto& group : groups) {
        if (group.assetIDs.empty() || !groupIDs.insert(group.id).second) return false;
        for (const auto& id : group.assetIDs)
            if (!listedIn.try_emplace(id, group.id).second) return false;
    }
    std::unordered_map<platform::Uuid, platform::Uuid> groupOf;
    for (const auto& asset : grouped) groupOf.try_emplace(asset.id, asset.groupID);
    // Equal sizes plus a successful lookup of each asset below prove an exact match. Groups
    // listing A, B, C and D for a project of A, B and C give 4 against 3 and are refused, although
    // each project photo would be found.
    if (listedIn.size() != candidate.assets.size()) return false;
    for (auto& asset : candidate.assets) {
        const auto listed = listedIn.find(asset.id);
        const auto assigned = groupOf.find(asset.id);
        if (listed == listedIn.end() || assigned == groupOf.end() || listed->second != assigned->second) return false;
        asset.groupID = listed->second;
    }
    candidate.groups = std::move(groups);
    return true;
}

}  // namespace

void AppStore::setShowingRegroupConfirmation(bool on) {
    assign(groupEdit_.showingRegroupConfirmation, on, StoreChange::review);
}

// Splits a shot by giving the chosen photo a fresh shot id; the other photos keep the old one.
// Nothing happens unless the shot holds both a RAW and a JPEG file, which is checked across the
// whole project.
void AppStore::unpairShot(const platform::Uuid& assetID) {
    if (workflow().singletonReview) {
        setErrorMessage(kInspectionRefusal);
        return;
    }
    if (!project_) return;
    const AssetRecord* chosen = findAsset(*project_, assetID);
    if (!chosen) return;
    bool hasRaw = false, hasJpeg = false;
    for (const auto& asset : project_->assets) {
        if (asset.shotID != chosen->shotID) continue;
        hasRaw = hasRaw || isRawFile(asset);
        hasJpeg = hasJpeg || isJpegFile(asset);
    }
    if (!hasRaw || !hasJpeg) return;

    ProjectRecord changed = editableProject();
    for (auto& asset : changed.assets)
        if (asset.id == assetID) asset.shotID = platform::Uuid::random();
    if (!commitProjectDomainMutation(std::move(changed), open_.v12Record, std::nullopt, std::nullopt)) return;
    setActivity(kUnpaired);
    // Selecting the same group again passes select's guard and rebuilds the shown page from the
    // group's representatives, now that the shot is divided.
    select(view_.selectedGroupID);
}

// Moves the chosen photo together with the other photos of its shot in the current group, so a
// RAW/JPEG pair stays together in the new group.
void AppStore::separateAsset(const platform::Uuid& assetID) {
    if (workflow().singletonReview) {
        setErrorMessage(kInspectionRefusal);
        return;
    }
    const GroupRecord* current = selectedGroup();
    if (!project_ || !current || current->assetIDs.size() < 2) return;
    const AssetRecord* chosen = findAsset(*project_, assetID);
    if (!chosen) return;
    // Only photos of the current group move, so that no photo ends up in two
    // groups when the chosen one belongs to another group.
    const std::unordered_set<platform::Uuid> listed(current->assetIDs.begin(), current->assetIDs.end());
    if (!listed.count(assetID)) return;
    std::vector<platform::Uuid> moved;
    for (const auto& asset : project_->assets)
        if (asset.shotID == chosen->shotID && listed.count(asset.id)) moved.push_back(asset.id);
    // Moving every photo would leave the old group empty. In a group of three, a two-photo shot
    // can leave and one photo remains; a group made up of just that shot is left alone.
    if (moved.size() >= current->assetIDs.size()) return;

    ProjectRecord edited = editableProject();
    const std::unordered_set<platform::Uuid> movedSet(moved.begin(), moved.end());
    for (auto& group : edited.groups)
        if (group.id == current->id) std::erase_if(group.assetIDs, [&](const auto& id) { return movedSet.count(id); });
    const GroupRecord separated{platform::Uuid::random(), kSeparatedGroupTitle, moved};
    // The photo's groupID must name the group that lists it, so it is rewritten along with the two
    // lists.
    for (auto& asset : edited.assets)
        if (movedSet.count(asset.id)) asset.groupID = separated.id;
    edited.groups.push_back(separated);
    commitGroupEdit(std::move(edited));
}

// Joins the group that follows the current one in project order. The current group keeps its id
// and title and receives the other's photos at its end; the last group has no successor, so
// nothing happens there.
void AppStore::mergeNextGroup() {
    if (workflow().singletonReview) {
        setErrorMessage(kInspectionRefusal);
        return;
    }
    const GroupRecord* current = selectedGroup();
    if (!project_ || !current) return;
    const auto& groups = project_->groups;
    const auto at = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == current->id; });
    if (at == groups.end() || std::next(at) == groups.end()) return;
    // The iterator belongs to the open project's vector and can't be used on the edited record, so
    // the position is carried over as an index.
    const std::size_t index = static_cast<std::size_t>(std::distance(groups.begin(), at));

    ProjectRecord edited = editableProject();
    GroupRecord& target = edited.groups[index];
    const GroupRecord removed = edited.groups[index + 1];
    target.assetIDs.insert(target.assetIDs.end(), removed.assetIDs.begin(), removed.assetIDs.end());
    const std::unordered_set<platform::Uuid> movedSet(removed.assetIDs.begin(), removed.assetIDs.end());
    for (auto& asset : edited.assets)
        if (movedSet.count(asset.id)) asset.groupID = target.id;
    edited.groups.erase(edited.groups.begin() + static_cast<std::ptrdiff_t>(index + 1));
    commitGroupEdit(std::move(edited));
}

// Outside inspection this starts at once. During inspection it just raises the confirmation, and
// confirmRegroup does the work after ending the inspection.
void AppStore::regroup() {
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    if (!project_) return;
    if (!workflow().singletonReview) {
        performRegroup();
        return;
    }
    setShowingRegroupConfirmation(true);
}

void AppStore::confirmRegroup() {
    setShowingRegroupConfirmation(false);
    if (workflow().singletonReview) inspection_.endInspection();
    performRegroup();
}

void AppStore::performRegroup() {
    if (!project_) return;
    // A new id per run lets finishRegroup recognise the latest request and drop results of earlier
    // ones.
    const platform::Uuid request = platform::Uuid::random();
    groupEdit_.regroupRequest = request;
    assign(groupEdit_.isRegrouping, true, StoreChange::review);

    // A shared immutable snapshot lets the worker read the project while the main thread goes on
    // editing, and copying the closure doesn't copy the record.
    auto original = std::make_shared<const ProjectRecord>(*project_);
    const platform::Uuid generation = open_.overviewProjectGeneration;
    const RegroupOptions options{original->projectRootPath, original->settings.timeWindowSeconds,
                                      original->settings.visualGrouping,
                                      original->settings.separateOrientationGroups};
    const ShotGrouping grouping = environment_.regrouping.grouping;
    platform::MainQueue* mainQueue = environment_.mainQueue;
    // The worker holds no direct reference to the store. The weak pointer is locked in the posted
    // main-queue task, so a result arriving after the store is gone is dropped.
    const std::weak_ptr<AppStore*> weak = alive_;
    platform::Work work = [=] {
        std::vector<AssetRecord> assets = original->assets;
        std::vector<GroupRecord> groups;
        // With no grouping function configured the run still posts back as failed, which clears
        // the busy flag and reports it.
        bool failed = !grouping;
        if (grouping) {
            try {
                groups = grouping(assets, options);
            } catch (...) {
                // The open project keeps its groups; the main thread says so.
                failed = true;
            }
        }
        mainQueue->post([=, assets = std::move(assets), groups = std::move(groups)]() mutable {
            if (const auto alive = weak.lock())
                (**alive).finishRegroup(request, *original, generation, std::move(assets), std::move(groups), failed);
        });
    };
    if (environment_.regrouping.runInBackground) {
        environment_.regrouping.runInBackground(std::move(work));
        return;
    }
    // The store's own queue is created on first use, and just when the environment supplies no
    // background runner.
    if (!regroupQueue_) regroupQueue_ = std::make_unique<platform::SerialQueue>("Selvarin.regroup");
    regroupQueue_->async(std::move(work));
}

void AppStore::finishRegroup(const platform::Uuid& request, const ProjectRecord& original,
                             const platform::Uuid& generation, std::vector<AssetRecord> grouped,
                             std::vector<GroupRecord> groups, bool failed) {
    environment_.mainQueue->assertMainThread("AppStore::finishRegroup");
    // A later regroup supersedes this one; its own result will report.
    if (groupEdit_.regroupRequest != request) return;
    groupEdit_.regroupRequest.reset();
    // The busy flag is cleared before the checks below, so a stale or failed result can't leave it
    // set.
    assign(groupEdit_.isRegrouping, false, StoreChange::review);

    // Any assignment of the project since the grouping started (a commit, an
    // undo, another open) makes the result stale: it would undo that change.
    if (!project_) return;
    if (open_.overviewProjectGeneration != generation || project_->projectID != original.projectID ||
        project_->revision != original.revision) {
        setActivity(kRegroupStale);
        return;
    }
    ProjectRecord candidate = editableProject();
    if (failed || !installGrouping(candidate, grouped, std::move(groups))) {
        setActivity(kRegroupFailed);
        return;
    }
    // Display exposures are stored per group id, so they have to be carried from the old groups to
    // the new ones. An empty result means the exposures conflict, and the existing groups are
    // kept.
    const auto exposures = inheritedGroupExposures(candidate, original);
    if (!exposures) {
        setActivity(kExposureConflict);
        return;
    }
    candidate.settings.groupDisplayExposures = *exposures;
    // Success is announced only after the commit accepts the candidate.
    if (commitGroupEdit(std::move(candidate))) setActivity(kRegrouped);
}

}  // namespace selvarin
