/*
 * Moves the review between groups: by direct selection, by stepping, to the next undecided page,
 * from the sidebar and from the overview board. Several of these routes end in select(), which
 * replaces the selected group, the sidebar highlight and the page of photos together, then saves
 * the view and announces the change. Others hand over to the comparison pager or, while an
 * inspection session is in force, to the inspection slice. select() and the sidebar entry check
 * for staged decisions before they change the selection.
 */
#include "store/navigation/ReviewNavigation.h"

#include "platform/PreferenceStore.h"
#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace selvarin {

namespace {

constexpr const char* kNothingToReview = "選別する候補がありません";
constexpr const char* kComparisonDonePrefix = "通常の比較候補は完了です。単独ショットはブレ・ピンぼけ確認に ";
constexpr const char* kComparisonDoneSuffix = " 件あります";
constexpr const char* kAllComparisonsDecided = "すべての通常候補の判定が完了しました";

// Compares as sets, so order and repeats do not count: {A, B} matches {B, A}.
bool sameMembers(const std::vector<platform::Uuid>& a, const std::vector<platform::Uuid>& b) {
    return std::set<platform::Uuid>(a.begin(), a.end()) == std::set<platform::Uuid>(b.begin(), b.end());
}

}  // namespace

void ReviewNavigation::select(const std::optional<platform::Uuid>& groupID) {
    // The check applies when leaving a selected group. Selecting the same group again passes even
    // with staged decisions and rebuilds its page from the start.
    if (core_.view().selectedGroupID && groupID != core_.view().selectedGroupID
        && !passesActionGuards(ActionGuards::stagedOnly()))
        return;
    if (!groupID || !core_.project()) return;
    const auto& groups = core_.project()->groups;
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == *groupID; });
    if (group == groups.end()) return;
    // A copy, so the group stays usable whatever the calls below do to the project's group list.
    const GroupRecord target = *group;

    // Runs while the core still holds the previous group's ID.
    staged_.prepareDecisionModeForGroup(target.id);
    core_.setSelectedGroupID(target.id);
    setSidebarSelectedGroupIDs({target.id});
    std::set<platform::Uuid> excluded;
    if (core_.open().extensionRecord)
        excluded.insert(core_.open().extensionRecord->excludedComparisonAssetIDs.begin(),
                        core_.open().extensionRecord->excludedComparisonAssetIDs.end());
    setComparisonFinished(false);

    const std::size_t pageSize = static_cast<std::size_t>(paging_.comparisonPageSize());
    std::vector<platform::Uuid> page;
    // Excluded photos are skipped without using up a place: with representatives A, B, C, D, a
    // page size of 2 and B excluded, the page is A, C. If all are excluded the page is empty.
    for (const auto& id : representativeAssetIDs(target)) {
        if (page.size() == pageSize) break;
        if (!excluded.count(id)) page.push_back(id);
    }
    core_.setSelectedAssetIDs(std::move(page));
    loupeDisplay_.clearLiveLoupePoint();
    if (core_.view().viewFaceMode) core_.followers().detectVisibleFaces(false);
    const auto& shown = core_.view().selectedAssetIDs;
    // The reference photo must be one of the photos on the page, so it is dropped when the new
    // page lacks it.
    if (core_.view().viewReferenceAssetID &&
        std::find(shown.begin(), shown.end(), *core_.view().viewReferenceAssetID) == shown.end())
        core_.setViewReferenceAssetID(std::nullopt);
    // A failed save reports itself and keeps the selection.
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
}

void ReviewNavigation::alignSidebarSelectionToCurrentGroup() {
    const auto current = sidebarCurrentGroupID();
    if (!current) return;
    // Collapses a multiple selection to the current group, and skips the setter when the highlight
    // is already right.
    if (state_.sidebarSelectedGroupIDs != std::set<platform::Uuid>{*current}) setSidebarSelectedGroupIDs({*current});
}

// Picks the first comparison group with pending shots, or the first group when none has any:
// pending counts 0, 0, 3 give the third group, 0, 0 the first. There is no answer without a
// catalog or comparison groups.
std::optional<platform::Uuid> ReviewNavigation::decisionGroupInPlaceOfSingleton() {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return std::nullopt;
    const auto& comparison = catalog->comparisonGroups;
    if (comparison.empty()) return std::nullopt;
    auto target = std::find_if(comparison.begin(), comparison.end(), [&](const GroupRecord& g) {
        return catalog->summary(g, core_.project()->assets).counts.pending > 0;
    });
    if (target == comparison.end()) target = comparison.begin();
    return target->id;
}

void ReviewNavigation::showDecisionGroups() {
    setShowingAutoKeptSingletonGroups(false);
    const GroupRecord* current = core_.selectedGroup();
    // A comparison group that is already current keeps its place; a move is needed when nothing is
    // selected here to stay on or a singleton is.
    if (!current || !isSingletonGroup(*current)) return;
    if (const auto id = decisionGroupInPlaceOfSingleton()) select(*id);
}

void ReviewNavigation::showAutomaticSingletonGroups() {
    setShowingAutoKeptSingletonGroups(true);
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog || catalog->singleGroups.empty()) return;
    const auto& singles = catalog->singleGroups;
    const bool currentIsSingle =
        core_.view().selectedGroupID && std::any_of(singles.begin(), singles.end(),
                                             [&](const GroupRecord& g) { return g.id == *core_.view().selectedGroupID; });
    // A single group that is already current stays selected, so showing the list again does not
    // jump back to its first entry.
    if (!currentIsSingle) select(singles.front().id);
}

// Searches the comparison pages, not whole groups, for one with a pending photo and shows it; when
// there is none, the status line says why.
void ReviewNavigation::nextPendingGroup() {
    const std::vector<WorkflowQueue::Page> pages = paging_.comparisonPages();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (pages.empty()) {
        if (!catalog || catalog->singleGroups.empty()) {
            core_.setActivity(kNothingToReview);
        } else {
            core_.setActivity(kComparisonDonePrefix + std::to_string(catalog->singleGroups.size()) + kComparisonDoneSuffix);
        }
        return;
    }
    std::size_t current = pages.size();  // none
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The group ID alone is not enough, since one group can span several pages; the photos
        // must match too, in whatever order they are shown.
        if (pages[i].groupID == core_.view().selectedGroupID && sameMembers(pages[i].assetIDs,
                                                                            core_.view().selectedAssetIDs)) {
            current = i;
            break;
        }
    }
    // After the current page, wrapping round, the current page last.
    const std::size_t start = current == pages.size() ? 0 : current + 1;
    // With 4 pages and page 1 current, start is 2 and the visits go 2, 3, 0, 1. From page 3, start
    // is 4 and the remainder brings it back to 0. With no match, the search begins at page 0.
    for (std::size_t step = 0; step < pages.size(); ++step) {
        const WorkflowQueue::Page& page = pages[(start + step) % pages.size()];
        const bool pending = std::any_of(page.assetIDs.begin(), page.assetIDs.end(),
                                         [&](const platform::Uuid& id) { return catalog->pendingAssetIDs.count(id); });
        if (!pending) continue;
        setShowingAutoKeptSingletonGroups(false);
        core_.followers().showComparisonPage(page);
        return;
    }
    // Reached after a full round, the current page included, found nothing pending.
    core_.setActivity(kAllComparisonsDecided);
}

// An open inspection session takes the step first, then the comparison pager; single groups are
// stepped here only while their list is showing.
void ReviewNavigation::moveGroup(std::int64_t step) {
    if (core_.workflowInForce().singletonReview) {
        inspection_.moveInspectionPage(step);
        return;
    }
    if (!state_.showingAutoKeptSingletonGroups) {
        core_.followers().moveComparisonPage(step);
        return;
    }
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog || catalog->singleGroups.empty() || !core_.view().selectedGroupID) return;
    const auto& singles = catalog->singleGroups;
    const auto current = std::find_if(singles.begin(), singles.end(),
                                      [&](const GroupRecord& g) { return g.id == *core_.view().selectedGroupID; });
    if (current == singles.end()) return;
    const std::int64_t last = static_cast<std::int64_t>(singles.size()) - 1;
    // Stops at the ends instead of wrapping: among 5 groups, a step of +4 from index 3 gives 4,
    // and a step of -9 gives 0.
    const std::int64_t target = std::clamp<std::int64_t>(std::distance(singles.begin(), current) + step, 0, last);
    select(singles[static_cast<std::size_t>(target)].id);
}

void ReviewNavigation::selectSidebarGroups(const std::set<platform::Uuid>& groupIDs) {
    if (!core_.project()) return;
    std::set<platform::Uuid> kept;
    // Keeps just the IDs that belong to the open project, so the lookup further down is sure to
    // find its group.
    for (const auto& group : core_.project()->groups)
        if (groupIDs.count(group.id)) kept.insert(group.id);
    // Only a single group other than the current one counts as a move. Highlighting several
    // groups, or none, is allowed with staged decisions because the page on screen stays.
    const bool another = kept.size() == 1 && (!core_.view().selectedGroupID
                                              || *kept.begin() != *core_.view().selectedGroupID);
    // Checked before the highlight changes, so a refused move leaves the sidebar as it was.
    if (another && !passesActionGuards(ActionGuards::stagedOnly())) return;
    setSidebarSelectedGroupIDs(kept);
    if (kept.size() != 1) return;
    const platform::Uuid target = *kept.begin();
    // During an inspection session a click opens the shot of the group's first representative and
    // leaves the session in force. If no such photo is found, the ordinary selection below is
    // used.
    if (core_.workflowInForce().singletonReview) {
        const auto& groups = core_.project()->groups;
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == target; });
        const auto representatives = representativeAssetIDs(*group);
        if (!representatives.empty()) {
            const auto& assets = core_.project()->assets;
            const auto asset = std::find_if(assets.begin(), assets.end(),
                                            [&](const AssetRecord& a) { return a.id == representatives.front(); });
            if (asset != assets.end()) {
                inspection_.selectInspectionShot(asset->shotID);
                return;
            }
        }
    }
    // Unlike a direct select(), clicking the current group again does not rebuild its page.
    if (target != core_.view().selectedGroupID) select(target);
}

// The board's gate is stricter than select(): it also refuses during an opening, a file operation,
// an inspection session or a face analysis.
bool ReviewNavigation::canNavigateFromReviewOverview() const {
    return core_.project() && !core_.openRequest().isOpeningProject && !core_.isFileOperationRunning() &&
           !core_.hasExplicitDecisions() &&
           !core_.workflowInForce().singletonReview && !faceReviewBusy();
}

bool ReviewNavigation::faceReviewBusy() const { return core_.links().faceReview().isFaceReviewBusy(); }

// Checks the entry against the project as it is now, then opens a single photo in an inspection
// session and any other in its group's comparison page. Each early return leaves the board
// showing.
void ReviewNavigation::openOverviewEntry(const OverviewBoardEntry& entry) {
    if (!canNavigateFromReviewOverview()) return;
    // A stale entry (the photo moved, left its shot or its group) is ignored.
    const auto& assets = core_.project()->assets;
    const auto asset =
        std::find_if(assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.id == entry.assetID; });
    if (asset == assets.end() || asset->shotID != entry.shotID ||
        asset->currentRelativePath != entry.currentRelativePath)
        return;
    const auto& groups = core_.project()->groups;
    const bool inGroup = std::any_of(groups.begin(), groups.end(), [&](const GroupRecord& g) {
        return g.id == entry.groupID &&
               std::find(g.assetIDs.begin(), g.assetIDs.end(), entry.assetID) != g.assetIDs.end();
    });
    if (!inGroup) return;

    if (entry.isSinglePhoto) {
        inspection_.startSingleShotSession();
        // The confirmations the new session no longer counts are told after the shot opens.
        const std::int64_t replaced = inspection_.state().replacedConfirmedPages;
        inspection_.selectInspectionShot(entry.shotID);
        if (replaced > 0) core_.setActivity(InspectionReview::sessionReplacedText(replaced));
    } else {
        // The staged-decision check cannot refuse here, because canNavigateFromReviewOverview()
        // has already ruled staged decisions out.
        select(entry.groupID);
        std::vector<platform::Uuid> page = core_.view().selectedAssetIDs;
        // select() fills the page with the group's leading representatives, which may not include
        // the clicked photo.
        if (std::find(page.begin(), page.end(), entry.assetID) == page.end()) {
            const std::size_t pageSize = static_cast<std::size_t>(paging_.comparisonPageSize());
            // On a full page the clicked photo takes the last place, so the page size holds: with
            // size 3, A, B, C becomes A, B, F. A shorter page A, B grows to A, B, F.
            if (!page.empty() && page.size() >= pageSize)
                page.back() = entry.assetID;
            else
                page.push_back(entry.assetID);
            core_.setSelectedAssetIDs(page);
            display_.updateVisibleAssetIDs(page);
        }
        // Comes last so that the photo is already on the page when it becomes active.
        setActiveAsset(entry.assetID);
    }
    setShowingOverviewBoard(false);
}

void ReviewNavigation::setOverviewSortOrder(OverviewSortOrder order) {
    core_.assign(state_.overviewSortOrder, order, StoreChange::review);
    // The preference store is optional; without one the order still applies in memory.
    if (core_.environment().persistence.defaults)
        core_.environment().persistence.defaults->setValue(kOverviewSortOrderKey, std::string(rawText(order)));
}

void ReviewNavigation::setOverviewThumbnailSize(double size) {
    // The finite test comes first because clamping cannot sort out NaN; NaN and infinities give
    // the default instead of a limit.
    const double clamped = std::isfinite(size) ? std::max(kOverviewThumbnailMinimum, std::min(size, kOverviewThumbnailMaximum))
                                               : kOverviewThumbnailDefault;
    core_.assign(state_.overviewThumbnailSize, clamped, StoreChange::review);
    if (core_.environment().persistence.defaults)
        core_.environment().persistence.defaults->setValue(kOverviewThumbnailSizeKey, clamped);
}

}  // namespace selvarin
