#include "store/AppStore.h"

#include <algorithm>
#include <set>

namespace selvarin {

namespace {

constexpr const char* kNothingToReview = "選別する候補がありません";
constexpr const char* kComparisonDonePrefix = "通常の比較候補は完了です。単独ショットはブレ・ピンぼけ確認に ";
constexpr const char* kComparisonDoneSuffix = " 件あります";
constexpr const char* kAllComparisonsDecided = "すべての通常候補の判定が完了しました";

bool sameMembers(const std::vector<platform::Uuid>& a, const std::vector<platform::Uuid>& b) {
    return std::set<platform::Uuid>(a.begin(), a.end()) == std::set<platform::Uuid>(b.begin(), b.end());
}

}  // namespace

void AppStore::select(const std::optional<platform::Uuid>& groupID) {
    if (view.selectedGroupID && groupID != view.selectedGroupID && !passesActionGuards(ActionGuards::stagedOnly()))
        return;
    if (!groupID || !project_) return;
    const auto& groups = project_->groups;
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == *groupID; });
    if (group == groups.end()) return;
    const GroupRecord target = *group;

    navigationFeatures().prepareDecisionModeForGroup(target.id);
    view.selectedGroupID = target.id;
    navigation.sidebarSelectedGroupIDs = {target.id};
    std::set<platform::Uuid> excluded;
    if (open.extensionRecord)
        excluded.insert(open.extensionRecord->excludedComparisonAssetIDs.begin(),
                        open.extensionRecord->excludedComparisonAssetIDs.end());
    navigation.comparisonFinished = false;

    const std::size_t pageSize = static_cast<std::size_t>(comparisonPageSize());
    std::vector<platform::Uuid> page;
    for (const auto& id : representativeAssetIDs(target)) {
        if (page.size() == pageSize) break;
        if (!excluded.count(id)) page.push_back(id);
    }
    view.selectedAssetIDs = std::move(page);
    navigationFeatures().clearLiveLoupePoint();
    if (view.viewFaceMode) navigationFeatures().detectVisibleFaces(false);
    const auto& shown = view.selectedAssetIDs;
    if (view.viewReferenceAssetID &&
        std::find(shown.begin(), shown.end(), *view.viewReferenceAssetID) == shown.end())
        view.viewReferenceAssetID.reset();
    // A failed save reports itself and keeps the selection.
    persistLocalViewResume();
    features_.presentationChanged(false);
}

void AppStore::alignSidebarSelectionToCurrentGroup() {
    const auto current = sidebarCurrentGroupID();
    if (!current) return;
    if (navigation.sidebarSelectedGroupIDs != std::set<platform::Uuid>{*current})
        navigation.sidebarSelectedGroupIDs = {*current};
}

void AppStore::showDecisionGroups() {
    navigation.showingAutoKeptSingletonGroups = false;
    const GroupRecord* current = selectedGroup();
    if (!current || !isSingletonGroup(*current)) return;
    const ProjectReviewCatalog* catalog = reviewCatalog();
    const auto& comparison = catalog->comparisonGroups;
    if (comparison.empty()) return;
    auto target = std::find_if(comparison.begin(), comparison.end(), [&](const GroupRecord& g) {
        return catalog->summary(g, project_->assets).counts.pending > 0;
    });
    if (target == comparison.end()) target = comparison.begin();
    select(target->id);
}

void AppStore::showAutomaticSingletonGroups() {
    navigation.showingAutoKeptSingletonGroups = true;
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog || catalog->singleGroups.empty()) return;
    const auto& singles = catalog->singleGroups;
    const bool currentIsSingle =
        view.selectedGroupID && std::any_of(singles.begin(), singles.end(),
                                            [&](const GroupRecord& g) { return g.id == *view.selectedGroupID; });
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
    std::size_t current = pages.size();  // none
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].groupID == view.selectedGroupID && sameMembers(pages[i].assetIDs, view.selectedAssetIDs)) {
            current = i;
            break;
        }
    }
    // After the current page, wrapping round, the current page last.
    const std::size_t start = current == pages.size() ? 0 : current + 1;
    for (std::size_t step = 0; step < pages.size(); ++step) {
        const WorkflowQueue::Page& page = pages[(start + step) % pages.size()];
        const bool pending = std::any_of(page.assetIDs.begin(), page.assetIDs.end(),
                                         [&](const platform::Uuid& id) { return catalog->pendingAssetIDs.count(id); });
        if (!pending) continue;
        navigation.showingAutoKeptSingletonGroups = false;
        navigationFeatures().showComparisonPage(page);
        return;
    }
    setActivity(kAllComparisonsDecided);
}

void AppStore::moveGroup(std::int64_t step) {
    if (workflow().singletonReview) {
        navigationFeatures().moveInspectionPage(step);
        return;
    }
    if (!navigation.showingAutoKeptSingletonGroups) {
        navigationFeatures().moveComparisonPage(step);
        return;
    }
    const ProjectReviewCatalog* catalog = reviewCatalog();
    if (!catalog || catalog->singleGroups.empty() || !view.selectedGroupID) return;
    const auto& singles = catalog->singleGroups;
    const auto current = std::find_if(singles.begin(), singles.end(),
                                      [&](const GroupRecord& g) { return g.id == *view.selectedGroupID; });
    if (current == singles.end()) return;
    const std::int64_t last = static_cast<std::int64_t>(singles.size()) - 1;
    const std::int64_t target = std::clamp<std::int64_t>(std::distance(singles.begin(), current) + step, 0, last);
    select(singles[static_cast<std::size_t>(target)].id);
}

void AppStore::selectSidebarGroups(const std::set<platform::Uuid>& groupIDs) {
    if (!project_) return;
    std::set<platform::Uuid> kept;
    for (const auto& group : project_->groups)
        if (groupIDs.count(group.id)) kept.insert(group.id);
    const bool another = kept.size() == 1 && (!view.selectedGroupID || *kept.begin() != *view.selectedGroupID);
    if (another && !passesActionGuards(ActionGuards::stagedOnly())) return;
    navigation.sidebarSelectedGroupIDs = kept;
    if (kept.size() != 1) return;
    const platform::Uuid target = *kept.begin();
    if (workflow().singletonReview) {
        const auto& groups = project_->groups;
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == target; });
        const auto representatives = representativeAssetIDs(*group);
        if (!representatives.empty()) {
            const auto& assets = project_->assets;
            const auto asset = std::find_if(assets.begin(), assets.end(),
                                            [&](const AssetRecord& a) { return a.id == representatives.front(); });
            if (asset != assets.end()) {
                navigationFeatures().selectInspectionShot(asset->shotID);
                return;
            }
        }
    }
    if (target != view.selectedGroupID) select(target);
}

void AppStore::setOverviewSortOrder(OverviewSortOrder order) {
    navigation.overviewSortOrder = order;
    if (environment_.persistence.defaults)
        environment_.persistence.defaults->setValue(ReviewNavigationState::kOverviewSortOrderKey,
                                                    std::string(rawText(order)));
}

}  // namespace selvarin
