/*
 * Moves the selection between groups, comparison pages, single-photo groups and inspection shots.
 * select is the central path: it checks for staged decisions, sets the group, builds the first
 * page, saves the view position and announces the change. The sidebar, the overview board and the
 * single-group views end in it or hand over to the comparison or inspection feature, depending on
 * the workflow's state. Lookups go by id against the current project or its review catalog, so ids
 * that no longer exist are ignored.
 */
#include "store/AppStore.h"

#include <algorithm>
#include <set>

namespace selvarin {

namespace {

constexpr const char* kNothingToReview = "選別する候補がありません";
constexpr const char* kComparisonDonePrefix = "通常の比較候補は完了です。単独ショットはブレ・ピンぼけ確認に ";
constexpr const char* kComparisonDoneSuffix = " 件あります";
constexpr const char* kAllComparisonsDecided = "すべての通常候補の判定が完了しました";

// Compares as sets, so order and repeats don't matter: A, B equals B, A.
bool sameMembers(const std::vector<platform::Uuid>& a, const std::vector<platform::Uuid>& b) {
    return std::set<platform::Uuid>(a.begin(), a.end()) == std::set<platform::Uuid>(b.begin(), b.end());
}

}  // namespace

void AppStore::select(const std::optional<platform::Uuid>& groupID) {
    // The guard applies when leaving a selected group for another. The first selection and a
    // repeated selection of the same group pass, which lets callers use select to rebuild the
    // page.
    if (view_.selectedGroupID && groupID != view_.selectedGroupID && !passesActionGuards(ActionGuards::stagedOnly()))
        return;
    if (!groupID || !project_) return;
    const auto& groups = project_->groups;
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == *groupID; });
    if (group == groups.end()) return;
    // A copy, so the steps below don't depend on the project's group vector staying in place.
    const GroupRecord target = *group;

    comparison_.prepareDecisionModeForGroup(target.id);
    setSelectedGroupID(target.id);
    setSidebarSelectedGroupIDs({target.id});
    std::set<platform::Uuid> excluded;
    if (open_.extensionRecord)
        excluded.insert(open_.extensionRecord->excludedComparisonAssetIDs.begin(),
                        open_.extensionRecord->excludedComparisonAssetIDs.end());
    setComparisonFinished(false);

    const std::size_t pageSize = static_cast<std::size_t>(comparisonPageSize());
    std::vector<platform::Uuid> page;
    // Takes representatives in order, skipping excluded ones, until the page is full. With a page
    // size of 4 and representatives A to F, of which B is excluded, the page is A, C, D, E.
    for (const auto& id : representativeAssetIDs(target)) {
        if (page.size() == pageSize) break;
        if (!excluded.count(id)) page.push_back(id);
    }
    setSelectedAssetIDs(std::move(page));
    clearLiveLoupePoint();
    if (view_.viewFaceMode) comparison_.detectVisibleFaces(false);
    const auto& shown = view_.selectedAssetIDs;
    // The reference photo has to be on the page; one left over from the previous page is cleared.
    if (view_.viewReferenceAssetID &&
        std::find(shown.begin(), shown.end(), *view_.viewReferenceAssetID) == shown.end())
        setViewReferenceAssetID(std::nullopt);
    // A failed save reports itself and keeps the selection.
    persistLocalViewResume();
    presentationChanged(false);
}

// Reduces the sidebar selection to the current group. The setter is skipped when the selection
// already matches.
void AppStore::alignSidebarSelectionToCurrentGroup() {
    const auto current = sidebarCurrentGroupID();
    if (!current) return;
    if (review_.sidebarSelectedGroupIDs != std::set<platform::Uuid>{*current}) setSidebarSelectedGroupIDs({*current});
}

// Picks the first comparison group with pending photos, or simply the first one when all are
// decided. Empty means there is no catalog or no comparison group.
std::optional<platform::Uuid> AppStore::decisionGroupInPlaceOfSingleton() {
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog) return std::nullopt;
    const auto& comparison = catalog->comparisonGroups;
    if (comparison.empty()) return std::nullopt;
    auto target = std::find_if(comparison.begin(), comparison.end(), [&](const GroupRecord& g) {
        return catalog->summary(g, project_->assets).counts.pending > 0;
    });
    if (target == comparison.end()) target = comparison.begin();
    return target->id;
}

void AppStore::showDecisionGroups() {
    setShowingAutoKeptSingletonGroups(false);
    const GroupRecord* current = selectedGroup();
    // The selection moves only if it is a single-photo group, which has no place among the
    // decision groups.
    if (!current || !isSingletonGroup(*current)) return;
    if (const auto id = decisionGroupInPlaceOfSingleton()) select(*id);
}

void AppStore::showAutomaticSingletonGroups() {
    setShowingAutoKeptSingletonGroups(true);
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog || catalog->singleGroups.empty()) return;
    const auto& singles = catalog->singleGroups;
    const bool currentIsSingle =
        view_.selectedGroupID && std::any_of(singles.begin(), singles.end(),
                                             [&](const GroupRecord& g) { return g.id == *view_.selectedGroupID; });
    // A single group that is already selected stays selected; otherwise the first one is opened.
    if (!currentIsSingle) select(singles.front().id);
}

void AppStore::nextPendingGroup() {
    const std::vector<WorkflowQueue::Page> pages = comparisonPages();
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (pages.empty()) {
        if (!catalog || catalog->singleGroups.empty()) {
            setActivity(kNothingToReview);
        } else {
            setActivity(kComparisonDonePrefix + std::to_string(catalog->singleGroups.size()) + kComparisonDoneSuffix);
        }
        return;
    }
    // One past the end marks that the selection matches no page, in which case the search starts
    // at page 0.
    std::size_t current = pages.size();  // none
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].groupID == view_.selectedGroupID && sameMembers(pages[i].assetIDs, view_.selectedAssetIDs)) {
            current = i;
            break;
        }
    }
    // After the current page, wrapping round, the current page last.
    const std::size_t start = current == pages.size() ? 0 : current + 1;
    // With five pages and page 3 current the order is 4, 0, 1, 2, 3; without a current page it is
    // 0 to 4. Each page is looked at once, so the loop ends even when nothing is pending.
    for (std::size_t step = 0; step < pages.size(); ++step) {
        const WorkflowQueue::Page& page = pages[(start + step) % pages.size()];
        const bool pending = std::any_of(page.assetIDs.begin(), page.assetIDs.end(),
                                         [&](const platform::Uuid& id) { return catalog->pendingAssetIDs.count(id); });
        if (!pending) continue;
        // The sidebar leaves the single-photo list first, since the page shown next belongs to a
        // comparison group.
        setShowingAutoKeptSingletonGroups(false);
        comparison_.showComparisonPage(page);
        return;
    }
    setActivity(kAllComparisonsDecided);
}

// Sends the step to whichever list is in use: inspection first, then comparison pages, and
// single-photo groups when those are shown.
void AppStore::moveGroup(std::int64_t step) {
    if (workflow().singletonReview) {
        inspection_.moveInspectionPage(step);
        return;
    }
    if (!review_.showingAutoKeptSingletonGroups) {
        comparison_.moveComparisonPage(step);
        return;
    }
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog || catalog->singleGroups.empty() || !view_.selectedGroupID) return;
    const auto& singles = catalog->singleGroups;
    const auto current = std::find_if(singles.begin(), singles.end(),
                                      [&](const GroupRecord& g) { return g.id == *view_.selectedGroupID; });
    if (current == singles.end()) return;
    const std::int64_t last = static_cast<std::int64_t>(singles.size()) - 1;
    // Steps past either end stop there: from index 1 of three groups, +5 gives 2 and -5 gives 0.
    const std::int64_t target = std::clamp<std::int64_t>(std::distance(singles.begin(), current) + step, 0, last);
    select(singles[static_cast<std::size_t>(target)].id);
}

void AppStore::selectSidebarGroups(const std::set<platform::Uuid>& groupIDs) {
    if (!project_) return;
    // Ids that are no longer in the project are dropped before anything else is decided.
    std::set<platform::Uuid> kept;
    for (const auto& group : project_->groups)
        if (groupIDs.count(group.id)) kept.insert(group.id);
    // Only a single remaining group changes what is shown, so the guard runs just then. It runs
    // before the sidebar is updated, so a refusal leaves the sidebar as it was.
    const bool another = kept.size() == 1 && (!view_.selectedGroupID || *kept.begin() != *view_.selectedGroupID);
    if (another && !passesActionGuards(ActionGuards::stagedOnly())) return;
    setSidebarSelectedGroupIDs(kept);
    if (kept.size() != 1) return;
    const platform::Uuid target = *kept.begin();
    if (workflow().singletonReview) {
        const auto& groups = project_->groups;
        // The lookup can't fail, because `target` comes from `kept`, which was filled from these
        // same groups.
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == target; });
        const auto representatives = representativeAssetIDs(*group);
        if (!representatives.empty()) {
            const auto& assets = project_->assets;
            const auto asset = std::find_if(assets.begin(), assets.end(),
                                            [&](const AssetRecord& a) { return a.id == representatives.front(); });
            if (asset != assets.end()) {
                // During inspection the group's first representative decides which shot to show.
                // If the group has none, or its asset isn't found, the ordinary selection below
                // takes over.
                inspection_.selectInspectionShot(asset->shotID);
                return;
            }
        }
    }
    if (target != view_.selectedGroupID) select(target);
}

// Navigation from the overview waits until no opening, file operation, explicit decision,
// inspection or face review is in progress.
bool AppStore::canNavigateFromReviewOverview() const {
    return project_ && !opening_.isOpeningProject && !isFileOperationRunning_ && !hasExplicitDecisions() &&
           !workflow().singletonReview && !faces_.isFaceReviewBusy();
}

void AppStore::openOverviewEntry(const OverviewBoardEntry& entry) {
    if (!canNavigateFromReviewOverview()) return;
    // A stale entry (the photo moved, left its shot or its group) is ignored.
    const auto& assets = project_->assets;
    const auto asset =
        std::find_if(assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.id == entry.assetID; });
    if (asset == assets.end() || asset->shotID != entry.shotID ||
        asset->currentRelativePath != entry.currentRelativePath)
        return;
    const auto& groups = project_->groups;
    const bool inGroup = std::any_of(groups.begin(), groups.end(), [&](const GroupRecord& g) {
        return g.id == entry.groupID &&
               std::find(g.assetIDs.begin(), g.assetIDs.end(), entry.assetID) != g.assetIDs.end();
    });
    if (!inGroup) return;

    if (entry.isSinglePhoto) {
        // The session has to be started before a shot can be selected in it.
        inspection_.startSingleShotSession();
        inspection_.selectInspectionShot(entry.shotID);
    } else {
        select(entry.groupID);
        std::vector<platform::Uuid> page = view_.selectedAssetIDs;
        // select fills the page from the start of the group, so the requested photo may not be on
        // it. On a full page of four it replaces the last photo; on a shorter page it is added at
        // the end.
        if (std::find(page.begin(), page.end(), entry.assetID) == page.end()) {
            const std::size_t pageSize = static_cast<std::size_t>(comparisonPageSize());
            if (!page.empty() && page.size() >= pageSize)
                page.back() = entry.assetID;
            else
                page.push_back(entry.assetID);
            setSelectedAssetIDs(page);
            settings_.updateVisibleAssetIDs(page);
        }
        // Made active after the page is settled, so that the active photo is one of those shown.
        setActiveAsset(entry.assetID);
    }
    // The board closes only once the entry has been accepted; a stale entry returns earlier and
    // leaves it open.
    setShowingOverviewBoard(false);
}

void AppStore::setOverviewSortOrder(OverviewSortOrder order) {
    assign(review_.overviewSortOrder, order, StoreChange::review);
    // The order is stored as text under its key. Without a defaults store it applies to the
    // current state but isn't saved here.
    if (environment_.persistence.defaults)
        environment_.persistence.defaults->setValue(kOverviewSortOrderKey, std::string(rawText(order)));
}

}  // namespace selvarin
