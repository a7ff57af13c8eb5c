/*
 * Commits a regrouped project as one undoable step, provided that nothing but the grouping differs
 * from the open project. commit() drives it: changesOnlyGroups() must agree first, then
 * viewAfter() works out which group and photos to show, and an undo entry takes groups, settings
 * and view from before and after. Project and history go to the store in a single call, and the
 * display is switched only once that call has succeeded. The functions keep no state of their own;
 * what lasts is in the store.
 */
#include "agent/grouping/GroupingRepairCommit.h"

#include "agent/AgentApplication.h"
#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "agent/visual/VisualSelection.h"
#include "store/groups/GroupExposureInheritance.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace selvarin::GroupingRepairCommit {
namespace {

using platform::Uuid;

// Every photo stands in exactly one group, once, and names that group.
bool groupsHoldEveryPhotoOnce(const ProjectRecord& project) {
    std::unordered_map<Uuid, Uuid> groupOf;
    for (const GroupRecord& group : project.groups) {
        for (const Uuid& id : group.assetIDs) {
            // Fails on a photo listed twice, whether in one group or in two.
            if (!groupOf.try_emplace(id, group.id).second) return false;
        }
    }
    // The count and the lookup work together. For photos A, B, C, groups holding A, B, C, X fail
    // on the count of 4 against 3; groups holding A, B, X pass the count but fail because C is not
    // found.
    if (groupOf.size() != project.assets.size()) return false;
    return std::all_of(project.assets.begin(), project.assets.end(), [&](const AssetRecord& asset) {
        const auto found = groupOf.find(asset.id);
        return found != groupOf.end() && found->second == asset.groupID;
    });
}

}  // namespace

// Tests by elimination: the grouping fields of a copy are set back to the current ones, and what
// remains must be equal. A field added to the project later is thus refused when changed, as long
// as its equality covers it. The size test comes first because the loop below indexes both asset
// lists together.
bool changesOnlyGroups(const ProjectRecord& revised, const ProjectRecord& current) {
    // 2.
    if (revised.assets.size() != current.assets.size()) return false;
    // 3. The exposures are the inherited ones, and the groups hold the photos.
    const std::optional<std::map<Uuid, double>> inherited = inheritedGroupExposures(revised, current);
    // An exact comparison of the values, so the revised exposures must come from the same
    // inheritance calculation and not from rounded numbers.
    if (!inherited || *inherited != revised.settings.groupDisplayExposures) return false;
    if (!groupsHoldEveryPhotoOnce(revised)) return false;
    // 4. Everything else is the open project's.
    ProjectRecord rest = revised;
    rest.groups = current.groups;
    rest.settings.groupDisplayExposures = current.settings.groupDisplayExposures;
    // Goes by position, so the photos must also keep their order; a reordered list fails the final
    // comparison.
    for (std::size_t i = 0; i < rest.assets.size(); ++i) rest.assets[i].groupID = current.assets[i].groupID;
    return rest == current;
}

// Only computes and changes nothing, so commit() can call it before it knows whether the store
// accepts the change.
View viewAfter(const ProjectRecord& revised, const std::optional<Uuid>& activeAssetID,
               const std::vector<Uuid>& selectedAssetIDs) {
    // 5, 6.
    std::optional<Uuid> anchor = activeAssetID;
    // The active photo decides which group is shown, then the first selected one. If there is
    // neither, or no group holds that photo, the first group is taken; without groups the view
    // stays empty.
    if (!anchor && !selectedAssetIDs.empty()) anchor = selectedAssetIDs.front();
    const GroupRecord* target = nullptr;
    if (anchor) {
        for (const GroupRecord& group : revised.groups) {
            if (std::find(group.assetIDs.begin(), group.assetIDs.end(), *anchor) != group.assetIDs.end()) {
                target = &group;
                break;
            }
        }
    }
    if (target == nullptr && !revised.groups.empty()) target = &revised.groups.front();
    View view;
    if (target == nullptr) return view;
    view.groupID = target->id;

    std::unordered_map<Uuid, const AssetRecord*> assets;
    for (const AssetRecord& asset : revised.assets) assets.try_emplace(asset.id, &asset);
    // 7. The shown photos that stay in the target group.
    const std::unordered_set<Uuid> members(target->assetIDs.begin(), target->assetIDs.end());
    std::unordered_set<Uuid> shown;
    // Photos already shown come first and keep their order, so they are the last to go when the
    // list is cut below. Two selected photos of one shot both stay; `shown` only keeps the next
    // loop from adding that shot again.
    for (const Uuid& id : selectedAssetIDs) {
        if (!members.contains(id)) continue;
        view.photos.push_back(id);
        if (const auto asset = assets.find(id); asset != assets.end()) shown.insert(asset->second->shotID);
    }
    // 8, 9. A representative of each further shot of the group.
    for (const VisualSelection::Shot& shot : VisualSelection::shots(revised)) {
        if (shot.groupID != target->id || shown.contains(shot.shotID)) continue;
        const AssetRecord* representative = nullptr;
        // The first RAW file wins, otherwise the first photo known to the project. A shot of JPEG
        // a and RAW b gives b; one of JPEGs a and c gives a.
        for (const Uuid& id : shot.assetIDs) {
            const auto asset = assets.find(id);
            if (asset == assets.end()) continue;
            if (isRawFile(*asset->second)) {
                representative = asset->second;
                break;
            }
            if (representative == nullptr) representative = asset->second;
        }
        if (representative == nullptr) continue;
        view.photos.push_back(representative->id);
        shown.insert(shot.shotID);
    }
    // 10.
    const std::int64_t count = revised.settings.comparisonCount;
    // Handled apart so that a negative count is never cast to a huge unsigned size. With a count
    // of 4 and five photos the first four stay; the group remains chosen even when no photo does.
    if (count < 1) {
        view.photos.clear();
    } else if (view.photos.size() > static_cast<std::size_t>(count)) {
        view.photos.resize(static_cast<std::size_t>(count));
    }
    return view;
}

// False means that nothing was committed and the display was left alone.
bool commit(AgentApplication& store, const ProjectRecord& revised, const Uuid& operationID, platform::Date now) {
    // 1-4.
    const ProjectRecord* current = store.project();
    if (current == nullptr || !changesOnlyGroups(revised, *current)) return false;
    // 5-10.
    const std::optional<Uuid> beforeGroup = store.selectedGroupID();
    // Group and selection are copied before the mutation, because the undo entry needs the view as
    // it was.
    const std::vector<Uuid> beforeShown = store.selectedAssetIDs();
    const View view = viewAfter(revised, store.activeAssetID(), beforeShown);
    // 11, 12. One undo step, no decision in it.
    ProjectV12Record history = store.v12Record() ? *store.v12Record() : ProjectV12Record::bootstrap(*current);
    FastUndoEntry entry = FastUndoEntry::recorded(kLabel + FastUndoEntry::agentLabelSuffix(operationID), {}, {},
                                                  beforeGroup, view.groupID, beforeShown, view.photos);
    entry.createdAt = now;
    // Settings go in along with the groups because the display exposures per group are kept there;
    // undoing the groups alone would leave exposures that belong to the new ones.
    entry.beforeSettings = current->settings;
    entry.afterSettings = revised.settings;
    entry.beforeGroups = current->groups;
    entry.afterGroups = revised.groups;
    history.undoHistory.push_back(std::move(entry));
    // The redo steps were recorded against the grouping that this change replaces.
    history.redoHistory.clear();
    // 13, 14.
    ProjectRecord changed = revised;
    // Writes the new view into the project as well, so the saved settings agree with what
    // showGroup() displays.
    changed.settings.lastGroupID = view.groupID;
    changed.settings.visibleAssetIDs = view.photos;
    if (!store.commitProjectDomainMutation(std::move(changed), std::move(history))) return false;
    // 15.
    store.showGroup(view.groupID, view.photos);
    return true;
}

}  // namespace selvarin::GroupingRepairCommit
