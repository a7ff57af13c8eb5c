/*
 * Commits an already edited project as one undoable step and settles what is on screen afterwards.
 * commitGroupEdit picks the group to show, has visibleAfterEdit choose its photos, and writes both
 * into the edited settings before the undo entry copies them. That entry holds decisions, settings
 * and groups from both sides of the edit. The loupe and face mode are touched only once the core's
 * commit has succeeded, so a failed commit returns before either is refreshed.
 */
#include "store/groups/GroupEdits.h"

#include "model/TextCase.h"
#include "store/core/StoreCore.h"
#include "store/display/LoupeDisplay.h"
#include "store/facemode/FaceMode.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {

namespace {

// One entry per asset, changed or not, in the project's asset order.
std::vector<ReviewChange> decisionsOf(const ProjectRecord& project) {
    std::vector<ReviewChange> changes;
    changes.reserve(project.assets.size());
    for (const auto& asset : project.assets)
        changes.push_back(ReviewChange{asset.id, asset.review, asset.decisionOrigin, asset.singletonSuppressed, true});
    return changes;
}

// The target group's photos to show: one per shot (its RAW, else its first
// file), by original name, equal names by ID, at most `count`.
std::vector<platform::Uuid> visibleAfterEdit(const ProjectRecord& edited, const GroupRecord* target,
                                             std::int64_t count) {
    // The edit left no group at all, so nothing is shown.
    if (!target) return {};
    const std::unordered_set<platform::Uuid> listed(target->assetIDs.begin(), target->assetIDs.end());
    std::vector<platform::Uuid> shotOrder;
    std::unordered_map<platform::Uuid, const AssetRecord*> chosen;
    for (const auto& asset : edited.assets) {
        if (!listed.count(asset.id)) continue;
        // The first file met stands for its shot until an "arw" file replaces it: JPEG then ARW
        // ends with the ARW, and ARW then JPEG keeps it. The pointers refer into `edited.assets`,
        // which stays unchanged during the call.
        const auto [it, inserted] = chosen.try_emplace(asset.shotID, &asset);
        if (inserted) {
            shotOrder.push_back(asset.shotID);
        } else if (text::lowercased(it->second->ext) != "arw" && text::lowercased(asset.ext) == "arw") {
            it->second = &asset;
        }
    }
    std::vector<const AssetRecord*> files;
    for (const auto& shot : shotOrder) files.push_back(chosen.at(shot));
    std::sort(files.begin(), files.end(), [](const AssetRecord* a, const AssetRecord* b) {
        if (a->originalName != b->originalName) return a->originalName < b->originalName;
        return a->id < b->id;
    });
    std::vector<platform::Uuid> visible;
    for (const AssetRecord* file : files) {
        // Tested before adding, so a count of zero or less shows nothing; with a count of 2, five
        // shots yield the first two by name.
        if (static_cast<std::int64_t>(visible.size()) >= count) break;
        visible.push_back(file->id);
    }
    return visible;
}

}  // namespace

GroupEdits::GroupEdits(StoreCore& core, ReviewNavigation& navigation, LoupeDisplay& loupe, FaceMode& faceMode,
                       InspectionReview& inspection, RegroupServices regrouping)
    : core_(core),
      navigation_(navigation),
      loupe_(loupe),
      faceMode_(faceMode),
      inspection_(inspection),
      regrouping_(std::move(regrouping)),
      alive_(std::make_shared<GroupEdits*>(this)) {}

GroupEdits::~GroupEdits() = default;

bool GroupEdits::commitGroupEdit(ProjectRecord edited) {
    if (!core_.project()) return false;
    // A reference into the core, read only before the commit below, which puts the edited project
    // in its place.
    const ProjectRecord& openProject = *core_.project();

    const GroupRecord* target = nullptr;
    // The selected group stays on screen if it survived the edit; if it is gone, the first group
    // takes over. `target` points into `edited` and must not be used after the move into the
    // commit.
    if (core_.view().selectedGroupID) {
        const auto found = std::find_if(edited.groups.begin(), edited.groups.end(),
                                        [&](const GroupRecord& g) { return g.id == *core_.view().selectedGroupID; });
        if (found != edited.groups.end()) target = &*found;
    }
    if (!target && !edited.groups.empty()) target = &edited.groups.front();
    const std::vector<platform::Uuid> visible = visibleAfterEdit(edited, target, edited.settings.comparisonCount);

    edited.settings.lastGroupID = target ? std::optional<platform::Uuid>(target->id) : std::nullopt;
    edited.settings.visibleAssetIDs = visible;
    // A reference photo that is no longer shown is dropped, so the saved settings never name one
    // outside the visible list.
    if (edited.settings.referenceAssetID &&
        std::find(visible.begin(), visible.end(), *edited.settings.referenceAssetID) == visible.end())
        edited.settings.referenceAssetID.reset();

    // The step is recorded in a copy, so the open record keeps its history if the commit fails.
    ProjectV12Record history = core_.open().v12Record ? *core_.open().v12Record : ProjectV12Record::bootstrap(edited);
    // Built after the settings above are final, because undo and redo need the group and photos
    // actually shown on each side.
    FastUndoEntry entry = FastUndoEntry::recorded(undo_text::kGroupEdit, decisionsOf(openProject), decisionsOf(edited),
                                                  core_.view().selectedGroupID, edited.settings.lastGroupID,
                                                  core_.view().selectedAssetIDs, visible);
    entry.createdAt = core_.environment().now();
    entry.beforeSettings = openProject.settings;
    entry.afterSettings = edited.settings;
    entry.beforeGroups = openProject.groups;
    entry.afterGroups = edited.groups;
    // The number of dropped steps is held back and reported only after the commit has succeeded.
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));

    // Copied before the commit, which can change the view's list; a reference would compare the
    // new list with itself.
    const std::vector<platform::Uuid> shownBefore = core_.view().selectedAssetIDs;
    if (!core_.commitProjectDomainMutation(std::move(edited), std::move(history), std::nullopt,
                                           std::nullopt)) return false;
    core_.noteTrimmedHistory(dropped);
    // A changed photo list has reset the live hover already; reset it once
    // either way: the pending point, its scheduled delivery and the live point.
    if (core_.view().selectedAssetIDs == shownBefore) loupe_.resetLiveHover();
    // Forced, so that detection runs again even if the page key is still the one last covered.
    if (core_.view().viewFaceMode) faceMode_.detectVisibleFaces(true);
    return true;
}

}  // namespace selvarin
