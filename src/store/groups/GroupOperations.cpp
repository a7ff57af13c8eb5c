/*
 * Changes how the open project's photos are grouped: it splits a RAW/JPEG pair, moves a shot into
 * a group of its own, merges two neighbouring groups or rebuilds all groups. Edits are made on a
 * copy of the project and then handed to a commit, so an early return leaves the open project as
 * it was. Membership is stored twice, in a group's assetIDs and in each photo's groupID, and both
 * must change together. Rebuilding is asynchronous: performRegroup takes a snapshot and starts the
 * work, and finishRegroup checks on the main thread that the result still applies before
 * committing it.
 */
#include "store/groups/GroupEdits.h"

#include "model/TextCase.h"
#include "platform/MainQueue.h"
#include "store/groups/GroupExposureInheritance.h"
#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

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


// Linear search that returns a pointer into project.assets, so the result holds only as long as
// that vector is neither changed nor replaced. Null means the id is not in the project.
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
        // An empty group or a repeated group id rejects the whole grouping. The inner loop does
        // the same for a photo listed twice, whether in one group or in two.
        if (group.assetIDs.empty() || !groupIDs.insert(group.id).second) return false;
        for (const auto& id : group.assetIDs)
            if (!listedIn.try_emplace(id, group.id).second) return false;
    }
    std::unordered_map<platform::Uuid, platform::Uuid> groupOf;
    // Only groupID is taken from the returned assets, matched by photo id. Anything else the
    // grouping may have altered in its copy never reaches the candidate.
    for (const auto& asset : grouped) groupOf.try_emplace(asset.id, asset.groupID);
    // The loop below proves that each project photo is listed, but not that the list holds nothing
    // else. Comparing the sizes catches that: four listed ids for three photos fail here.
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

void GroupEdits::setShowingRegroupConfirmation(bool on) {
    core_.assign(state_.showingRegroupConfirmation, on, StoreChange::review);
}

// Splits a shot by giving the chosen file a new random shotID. The other files of the shot keep
// the old one, and the groups are not touched, so the photos stay side by side in their group.
void GroupEdits::unpairShot(const platform::Uuid& assetID) {
    if (core_.workflowInForce().singletonReview) {
        core_.setErrorMessage(kInspectionRefusal);
        return;
    }
    if (!core_.project()) return;
    const AssetRecord* chosen = findAsset(*core_.project(), assetID);
    if (!chosen) return;
    bool hasRaw = false, hasJpeg = false;
    for (const auto& asset : core_.project()->assets) {
        if (asset.shotID != chosen->shotID) continue;
        hasRaw = hasRaw || isRawFile(asset);
        hasJpeg = hasJpeg || isJpegFile(asset);
    }
    // A shot counts as a pair only if it has at least one RAW and one JPEG file; two JPEGs sharing
    // a shotID are left alone without a message.
    if (!hasRaw || !hasJpeg) return;

    ProjectRecord changed = core_.editableProject();
    for (auto& asset : changed.assets)
        if (asset.id == assetID) asset.shotID = platform::Uuid::random();
    if (!core_.commitProjectDomainMutation(std::move(changed), core_.open().v12Record, std::nullopt,
                                           std::nullopt)) return;
    core_.setActivity(kUnpaired);
    navigation_.select(core_.view().selectedGroupID);
}

// Moves the whole shot of the chosen photo, not just the one file, so a RAW and its JPEG stay in
// the same group. In a group r1, j1, r2, j2, choosing r1 moves r1 and j1 and leaves r2 and j2.
void GroupEdits::separateAsset(const platform::Uuid& assetID) {
    if (core_.workflowInForce().singletonReview) {
        core_.setErrorMessage(kInspectionRefusal);
        return;
    }
    const GroupRecord* current = core_.selectedGroup();
    if (!core_.project() || !current || current->assetIDs.size() < 2) return;
    const AssetRecord* chosen = findAsset(*core_.project(), assetID);
    if (!chosen) return;
    // Only photos of the current group move, so that no photo ends up in two
    // groups when the chosen one belongs to another group.
    const std::unordered_set<platform::Uuid> listed(current->assetIDs.begin(), current->assetIDs.end());
    if (!listed.count(assetID)) return;
    std::vector<platform::Uuid> moved;
    for (const auto& asset : core_.project()->assets)
        if (asset.shotID == chosen->shotID && listed.count(asset.id)) moved.push_back(asset.id);
    // If the shot is all the group holds, moving it would leave an empty group behind, so nothing
    // happens.
    if (moved.size() >= current->assetIDs.size()) return;

    ProjectRecord edited = core_.editableProject();
    const std::unordered_set<platform::Uuid> movedSet(moved.begin(), moved.end());
    for (auto& group : edited.groups)
        if (group.id == current->id) std::erase_if(group.assetIDs, [&](const auto& id) { return movedSet.count(id); });
    const GroupRecord separated{platform::Uuid::random(), kSeparatedGroupTitle, moved};
    for (auto& asset : edited.assets)
        if (movedSet.count(asset.id)) asset.groupID = separated.id;
    // The new group goes to the end of the list, not next to the one it came from.
    edited.groups.push_back(separated);
    commitGroupEdit(std::move(edited));
}

// Appends the photos of the following group to the current one, which keeps its id and place. The
// last group has no successor, so the call then does nothing.
void GroupEdits::mergeNextGroup() {
    if (core_.workflowInForce().singletonReview) {
        core_.setErrorMessage(kInspectionRefusal);
        return;
    }
    const GroupRecord* current = core_.selectedGroup();
    if (!core_.project() || !current) return;
    const auto& groups = core_.project()->groups;
    const auto at = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == current->id; });
    if (at == groups.end() || std::next(at) == groups.end()) return;
    // The iterator belongs to the open project's vector and cannot be used on the copy edited
    // below, so the position is carried over as an index. With index 2, group 3 is merged into
    // group 2 and then erased.
    const std::size_t index = static_cast<std::size_t>(std::distance(groups.begin(), at));

    ProjectRecord edited = core_.editableProject();
    GroupRecord& target = edited.groups[index];
    const GroupRecord removed = edited.groups[index + 1];
    target.assetIDs.insert(target.assetIDs.end(), removed.assetIDs.begin(), removed.assetIDs.end());
    const std::unordered_set<platform::Uuid> movedSet(removed.assetIDs.begin(), removed.assetIDs.end());
    for (auto& asset : edited.assets)
        if (movedSet.count(asset.id)) asset.groupID = target.id;
    edited.groups.erase(edited.groups.begin() + static_cast<std::ptrdiff_t>(index + 1));
    commitGroupEdit(std::move(edited));
}

// Outside an inspection the regroup starts at once. During one it only raises the confirmation
// flag, and the work waits for confirmRegroup.
void GroupEdits::regroup() {
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    if (!core_.project()) return;
    if (!core_.workflowInForce().singletonReview) {
        performRegroup();
        return;
    }
    setShowingRegroupConfirmation(true);
}

void GroupEdits::confirmRegroup() {
    setShowingRegroupConfirmation(false);
    // The inspection has to end before performRegroup takes its snapshot. Otherwise a project
    // change made by ending it would come after the snapshot, and the result would be dropped as
    // stale.
    if (core_.workflowInForce().singletonReview) inspection_.endInspection();
    performRegroup();
}

void GroupEdits::performRegroup() {
    if (!core_.project()) return;
    // Each start stores a fresh id, so when two regroups overlap only the later one matches in
    // finishRegroup.
    const platform::Uuid request = platform::Uuid::random();
    state_.regroupRequest = request;
    core_.assign(state_.isRegrouping, true, StoreChange::review);

    // The worker reads this immutable snapshot instead of the store. The same snapshot comes back
    // with the result, for the staleness check and for the original exposures.
    auto original = std::make_shared<const ProjectRecord>(*core_.project());
    const platform::Uuid generation = core_.open().overviewProjectGeneration;
    const RegroupOptions options{original->projectRootPath, original->settings.timeWindowSeconds,
                                      original->settings.visualGrouping,
                                      original->settings.separateOrientationGroups};
    const ShotGrouping grouping = regrouping_.grouping;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<GroupEdits*> weak = alive_;
    // The lambda uses only locals, so the copy capture does not take this. Keep it so: the object
    // may be gone while the work runs, which is why the weak pointer is locked only in the closure
    // posted to the main queue.
    platform::Work work = [=] {
        std::vector<AssetRecord> assets = original->assets;
        std::vector<GroupRecord> groups;
        // A missing grouping function counts as a failure rather than an early return, so the
        // reply is still posted and the busy flag gets cleared.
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
    if (regrouping_.runInBackground) {
        regrouping_.runInBackground(std::move(work));
        return;
    }
    // The queue is created on the first regroup that needs it and then kept for later ones.
    if (!regroupQueue_) regroupQueue_ = std::make_unique<platform::SerialQueue>("Selvarin.regroup");
    regroupQueue_->async(std::move(work));
}

void GroupEdits::finishRegroup(const platform::Uuid& request, const ProjectRecord& original,
                             const platform::Uuid& generation, std::vector<AssetRecord> grouped,
                             std::vector<GroupRecord> groups, bool failed) {
    core_.environment().mainQueue->assertMainThread("GroupEdits::finishRegroup");
    // A later regroup supersedes this one; its own result will report.
    if (state_.regroupRequest != request) return;
    // The request and the busy flag are cleared before the checks below, so no early return can
    // leave the store showing a regroup in progress.
    state_.regroupRequest.reset();
    core_.assign(state_.isRegrouping, false, StoreChange::review);

    // Any assignment of the project since the grouping started (a commit, an
    // undo, another open) makes the result stale: it would undo that change.
    if (!core_.project()) return;
    if (core_.open().overviewProjectGeneration != generation || core_.project()->projectID != original.projectID ||
        core_.project()->revision != original.revision) {
        core_.setActivity(kRegroupStale);
        return;
    }
    // The checks above found the project unchanged since the snapshot, so photo ids in the result
    // can be matched against this copy.
    ProjectRecord candidate = core_.editableProject();
    if (failed || !installGrouping(candidate, grouped, std::move(groups))) {
        core_.setActivity(kRegroupFailed);
        return;
    }
    // This needs the new groups already installed in the candidate, because it looks up each
    // group's photos in the original. On a conflict the candidate is simply dropped.
    const auto exposures = inheritedGroupExposures(candidate, original);
    if (!exposures) {
        core_.setActivity(kExposureConflict);
        return;
    }
    candidate.settings.groupDisplayExposures = *exposures;
    // The success notice depends on the commit; if that is refused, the text is not set.
    if (commitGroupEdit(std::move(candidate))) core_.setActivity(kRegrouped);
}

}  // namespace selvarin
