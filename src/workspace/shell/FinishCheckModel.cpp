/*
 * Keeps one content value in step with the store and turns button presses into store calls. Each
 * content() call compares the project's generation, the folder and the presence of an active photo
 * with those of the last call, then remakes the group rows and tiles, the difference lines and the
 * checklist as needed. The cached members are mutable and belong together: the marks run parallel
 * to the project's files, the groups, tile counts and stamps to its groups, so buildGroups and
 * updateGroups must change them as one. The actions touch only the store or the draft, so their
 * effect shows at the next content().
 */
#include "workspace/shell/FinishCheckModel.h"

#include "model/DecisionLook.h"
#include "model/TextCase.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace selvarin {

const char* FinishCheckModel::decisionLabel(ReviewState review) { return reviewStateWord(review); }

FinishCheckModel::FinishCheckModel(StoreCore& core, ReviewNavigation& navigation, ComparisonViewEdits& viewEdits,
                                   InspectionReview& inspection, std::string& checklistDraft)
    : core_(core),
      navigation_(navigation),
      viewEdits_(viewEdits),
      inspection_(inspection),
      checklistDraft_(checklistDraft) {}

// The initializer is positional, so its order must follow FileMark's declaration.
FinishCheckModel::FileMark FinishCheckModel::markOf(const AssetRecord& asset) {
    return FileMark{asset.id,  asset.shotID,      asset.originalName, asset.currentRelativePath,
                    asset.ext, asset.captureTime, asset.review,       !asset.outputRecords.empty()};
}

// Compares field by field without building a second mark. A field added to FileMark has to be
// added here and in markOf, or a change in it would leave stale rows and tiles.
bool FinishCheckModel::sameMark(const FileMark& mark, const AssetRecord& asset) {
    return mark.id == asset.id && mark.shotID == asset.shotID && mark.review == asset.review &&
           mark.originalName == asset.originalName && mark.currentRelativePath == asset.currentRelativePath &&
           mark.ext == asset.ext && mark.captureTime == asset.captureTime &&
           mark.copied == !asset.outputRecords.empty();
}

// The folder is taken as a bare address, used only for comparison and never followed.
FinishCheckModel::Inputs FinishCheckModel::inputs() const {
    return Inputs{core_.open().overviewProjectGeneration, core_.open().activeContext.get(),
                  core_.activeAssetID().has_value()};
}

const FinishCheckContent& FinishCheckModel::content() const {
    // The summary keeps its own record of what it was counted from.
    if (const std::string& summary = inspection_.inspectionSummary(); summary != content_.summary) {
        content_.summary = summary;
        ++revision_;
    }
    const Inputs now = inputs();
    // The new inputs are stored before any work, and the old ones stay in `before` for the
    // comparisons below. On the first call `before` is empty, which forces a full build.
    const std::optional<Inputs> before = std::exchange(madeFrom_, now);
    const auto& project = core_.project();
    if (!project) {
        // Still no project and the same inputs: the content is already the empty one, so the
        // revision must not move again.
        if (before && *before == now) return content_;
        FinishCheckContent empty;
        // The summary was brought up to date above and does not depend on a project, so it
        // survives the reset.
        empty.summary = std::move(content_.summary);
        content_ = std::move(empty);
        marks_.clear();
        groups_.clear();
        tileCounts_.clear();
        groupStamps_.clear();
        shotCopies_.clear();
        checklistMade_ = false;
        ++revision_;
        return content_;
    }
    // The active photo is left out on purpose: its coming or going affects only the assign
    // buttons, so it is passed to buildChecklist and costs no recount of groups.
    const bool projectChanged = !before || before->project != now.project || before->folder != now.folder;
    if (projectChanged) {
        // A new folder draws every tile's thumbnail from elsewhere.
        if (!before || before->folder != now.folder || !updateGroups(*project)) buildGroups(*project);
        // Must follow the group step, which brings keptWithoutCopy up to date; the line made here
        // prints that number.
        buildDifferences(*project);
        ++revision_;
    }
    // `before` is read only when projectChanged is false, and that implies it holds a value.
    buildChecklist(projectChanged || before->active != now.active);
    return content_;
}

// Makes one group's row by counting distinct shots per decision. Rejected files and ids the
// catalog cannot find are left out.
FinishGroupRow FinishCheckModel::rowOf(const GroupRecord& group, const ProjectRecord& project) const {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    // Each shot once per decision: the group's (decision, shot) pairs, sorted and made distinct.
    std::vector<std::pair<ReviewState, platform::Uuid>> shots;
    shots.reserve(group.assetIDs.size());
    for (const platform::Uuid& id : group.assetIDs)
        if (const AssetRecord* asset = catalog->asset(id, project.assets))
            if (asset->review != ReviewState::reject) shots.emplace_back(asset->review, asset->shotID);
    std::sort(shots.begin(), shots.end());
    // A RAW and a JPEG of one shot, both kept, give two equal pairs and leave one, so kept is 1.
    // If the RAW is kept and the JPEG held, the pairs differ and the shot counts once under each:
    // kept 1, held 1.
    shots.erase(std::unique(shots.begin(), shots.end()), shots.end());
    FinishGroupRow row;
    row.groupID = group.id;
    row.title = group.title;
    for (const auto& [review, shot] : shots) {
        if (review == ReviewState::keep) ++row.kept;
        if (review == ReviewState::hold) ++row.held;
        if (review == ReviewState::unreviewed) ++row.undecided;
    }
    row.counts = "採用 " + std::to_string(row.kept) + " / 保留 " + std::to_string(row.held) + " / 未判定 " +
                 std::to_string(row.undecided);
    row.showsNoKeepMark = row.kept == 0;
    return row;
}

// Only the group's representative photos are candidates, and of those only the kept ones become
// tiles, so a group can give none. The thumbnail path is built from the open folder's root, so
// tiles go stale when the folder changes.
std::vector<FinishContactTile> FinishCheckModel::tilesOf(const GroupRecord& group, const ProjectRecord& project) const {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    const auto& context = core_.open().activeContext;
    std::vector<FinishContactTile> tiles;
    for (const platform::Uuid& id : navigation_.representativeAssetIDs(group)) {
        const AssetRecord* asset = catalog->asset(id, project.assets);
        if (!asset || asset->review != ReviewState::keep) continue;
        FinishContactTile tile;
        tile.assetID = asset->id;
        tile.name = asset->originalName;
        if (context) tile.thumbnail = context->root() / asset->currentRelativePath;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

// Tiles of all groups lie in one flat list in group order; tileCounts_ holds each group's length
// so that updateGroups can find its stretch. With counts 2, 0, 3 the third group's tiles start at
// index 2.
void FinishCheckModel::buildGroups(const ProjectRecord& project) const {
    content_.groups.clear();
    content_.groups.reserve(project.groups.size());
    content_.tiles.clear();
    tileCounts_.clear();
    tileCounts_.reserve(project.groups.size());
    groupStamps_.clear();
    groupStamps_.reserve(project.groups.size());
    for (const GroupRecord& group : project.groups) {
        content_.groups.push_back(rowOf(group, project));
        // lastStamp_ is never reset, so a row made again cannot get a stamp used before, even
        // after another project was shown.
        groupStamps_.push_back(++lastStamp_);
        std::vector<FinishContactTile> tiles = tilesOf(group, project);
        tileCounts_.push_back(tiles.size());
        std::move(tiles.begin(), tiles.end(), std::back_inserter(content_.tiles));
    }
    marks_.clear();
    marks_.reserve(project.assets.size());
    for (const AssetRecord& asset : project.assets) marks_.push_back(markOf(asset));
    groups_ = project.groups;
    countCopies();
}

// Patches the cached rows and tiles in place. It gives up when files were added, removed or
// reordered, or when anything in the groups differs, because the stored positions would then no
// longer match.
bool FinishCheckModel::updateGroups(const ProjectRecord& project) const {
    const auto& assets = project.assets;
    if (assets.size() != marks_.size() || project.groups != groups_) return false;
    std::vector<platform::Uuid> changed;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        // By now earlier marks and counts may already be updated. The caller answers false with
        // buildGroups, which replaces them all.
        if (assets[i].id != marks_[i].id) return false;
        if (sameMark(marks_[i], assets[i])) continue;
        changed.push_back(assets[i].id);
        // The old mark has to leave the count before it is overwritten, since it still names the
        // shot and state it was counted under. The new mark then enters, possibly under another
        // shot.
        countCopiesOf(marks_[i], -1);
        marks_[i] = markOf(assets[i]);
        countCopiesOf(marks_[i], +1);
    }
    if (changed.empty()) return true;
    // Sorted for the binary search in holdsChanged.
    std::sort(changed.begin(), changed.end());
    const auto holdsChanged = [&](const GroupRecord& group) {
        return std::any_of(group.assetIDs.begin(), group.assetIDs.end(), [&](const platform::Uuid& id) {
            return std::binary_search(changed.begin(), changed.end(), id);
        });
    };
    std::size_t tileStart = 0;
    for (std::size_t g = 0; g < project.groups.size(); ++g) {
        const GroupRecord& group = project.groups[g];
        const std::size_t count = tileCounts_[g];
        if (holdsChanged(group)) {
            content_.groups[g] = rowOf(group, project);
            groupStamps_[g] = ++lastStamp_;
            std::vector<FinishContactTile> tiles = tilesOf(group, project);
            // Taken anew for each group, because an erase or insert for an earlier group
            // invalidates iterators into the list.
            const auto at = content_.tiles.begin() + static_cast<std::ptrdiff_t>(tileStart);
            // The group's tiles in place of its former ones.
            const std::size_t common = std::min(count, tiles.size());
            std::move(tiles.begin(), tiles.begin() + static_cast<std::ptrdiff_t>(common), at);
            // Going from 2 tiles to 1, common is 1: the first tile is overwritten and the second
            // erased. Going from 1 to 3, the first is overwritten and two are inserted behind it.
            if (tiles.size() < count) {
                content_.tiles.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(count));
            } else {
                content_.tiles.insert(at + static_cast<std::ptrdiff_t>(common),
                                      std::make_move_iterator(tiles.begin() + static_cast<std::ptrdiff_t>(common)),
                                      std::make_move_iterator(tiles.end()));
            }
            tileCounts_[g] = tiles.size();
        }
        // Uses the count just updated, so the next group's start already allows for tiles gained
        // or lost here.
        tileStart += tileCounts_[g];
    }
    return true;
}

void FinishCheckModel::countCopies() const {
    shotCopies_.clear();
    shotCopies_.reserve(marks_.size());
    content_.keptWithoutCopy = 0;
    for (const FileMark& mark : marks_) countCopiesOf(mark, +1);
}

// Adjusts the total by comparing the shot before and after the change. If a shot's only kept file,
// without a copy, gains one, taking out the old mark lowers the total by 1 and putting in the new
// mark adds 0. A copy of any file of the shot covers the whole shot, whatever that file's
// decision.
void FinishCheckModel::countCopiesOf(const FileMark& mark, int sign) const {
    // Such a mark adds to neither number; returning here also avoids creating an empty entry for
    // its shot.
    if (mark.review != ReviewState::keep && !mark.copied) return;
    ShotCopies& shot = shotCopies_[mark.shotID];
    const bool before = shot.kept > 0 && shot.copied == 0;
    if (mark.review == ReviewState::keep) shot.kept += sign;
    if (mark.copied) shot.copied += sign;
    const bool after = shot.kept > 0 && shot.copied == 0;
    content_.keptWithoutCopy += static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
}

void FinishCheckModel::buildDifferences(const ProjectRecord& project) const {
    content_.keptWithoutCopyLine = "採用したうち未出力：" + std::to_string(content_.keptWithoutCopy) + "ショット";
    content_.differences.clear();
    // These lines are per file, not per shot: a RAW and a JPEG that both have copies and are no
    // longer kept give two lines.
    for (const AssetRecord& asset : project.assets) {
        if (asset.outputRecords.empty() || asset.review == ReviewState::keep) continue;
        content_.differences.push_back(FinishDifferenceLine{
            asset.id, asset.originalName + "：現在は" + decisionLabel(asset.review) + "、過去のコピーは保護して残ります"});
    }
}

void FinishCheckModel::buildChecklist(bool projectChanged) const {
    // Empty lists that outlive the call, so the references below can bind to them when there is no
    // companion record.
    static const std::vector<ChecklistItem> noItems;
    static const std::vector<ChecklistAssignment> noAssignments;
    const auto& extension = core_.open().extensionRecord;
    const auto& items = extension ? extension->checklistItems : noItems;
    const auto& assignments = extension ? extension->checklistAssignments : noAssignments;
    if (checklistMade_ && !projectChanged && items == checklistItems_ && assignments == checklistAssignments_) return;
    checklistMade_ = true;
    if (items != checklistItems_) checklistItems_ = items;
    if (assignments != checklistAssignments_) checklistAssignments_ = assignments;
    ++revision_;
    content_.checklist.clear();
    content_.assignButtons.clear();
    // Without a companion record both lists stay empty, as just cleared.
    if (!extension) return;
    for (const ChecklistItem& item : extension->checklistItems)
        content_.checklist.push_back(FinishChecklistRow{
            item.id, item.title, "採用 " + std::to_string(viewEdits_.checklistKeepCount(item.id))});
    if (core_.activeAssetID())
        for (const ChecklistItem& item : extension->checklistItems)
            content_.assignButtons.push_back(FinishAssignButton{item.id, "判定対象を『" + item.title + "』に割当／解除"});
}

void FinishCheckModel::startInspection() {
    navigation_.setShowingFinishCheck(false);
    inspection_.startInspection(true, std::nullopt);
}

void FinishCheckModel::backToComparison() { navigation_.setShowingFinishCheck(false); }

// The group is selected first, so the comparison that comes back is already on it.
void FinishCheckModel::openGroup(const platform::Uuid& groupID) {
    navigation_.select(groupID);
    navigation_.setShowingFinishCheck(false);
}

void FinishCheckModel::removeChecklistItem(const platform::Uuid& itemID) { viewEdits_.removeChecklistItem(itemID); }

void FinishCheckModel::addChecklistItem() {
    // Trimming serves only the blank test; the draft is handed over as typed. It is cleared
    // afterwards because it is itself the argument.
    if (!text::trimmedWhiteSpace(checklistDraft_).empty()) viewEdits_.addChecklistItem(checklistDraft_);
    checklistDraft_.clear();
}

void FinishCheckModel::toggleAssignment(const platform::Uuid& itemID) {
    // Without an active photo nothing happens; the content offers no assign buttons then either.
    if (const auto active = core_.activeAssetID()) viewEdits_.toggleChecklistAssignment(itemID, *active);
}

void FinishCheckModel::openPhoto(const platform::Uuid& assetID) { viewEdits_.selectAssetFromFinishCheck(assetID); }

}  // namespace selvarin
