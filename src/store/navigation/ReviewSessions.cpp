// The two culling sessions the sidebar switches between: the duplicate session
// over the comparison groups and the single-shot check over the single shots.
#include "store/navigation/ReviewNavigation.h"

#include "platform/MainQueue.h"
#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"
#include "store/inspection/InspectionReview.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kDuplicateSession = "重複写真選別セッション：候補から採用を選ぶ";
constexpr const char* kSingleShotSession =
    "1枚ずつ確認：数字で採否を切り替え。全採用・全不採用も使えます。変更は保存済み、Enterで次へ";

}  // namespace

// Without a single-shot check in force, a current comparison group simply stays. Otherwise the
// check is ended first and the first comparison group with pending photos is selected.
void ReviewNavigation::startDuplicateSession() {
    core_.environment().mainQueue->assertMainThread("ReviewNavigation::startDuplicateSession");
    if (!staged_.canChangeDecisionMode()) return;
    // A firing guard has already written its reason into the activity text, so returning here
    // leaves that message standing.
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!core_.workflowInForce().singletonReview) {
        setShowingAutoKeptSingletonGroups(false);
        // Selecting the current group again would go back to its first page, so a group already
        // among the compared ones is left as it is. With no current group nothing matches, and one
        // is chosen below.
        const bool current = catalog && std::any_of(catalog->comparisonGroups.begin(), catalog->comparisonGroups.end(),
                                                    [&](const GroupRecord& group) {
                                                        return group.id == core_.view().selectedGroupID;
                                                    });
        if (current) {
            core_.setActivity(kDuplicateSession);
            return;
        }
    } else {
        inspection_.endInspection();
        // A check that could not be left has said why.
        if (core_.workflowInForce().singletonReview) return;
        setShowingAutoKeptSingletonGroups(false);
        // Ending the inspection can change the state behind the catalog, so the pointer taken
        // before it is not used any further.
        catalog = core_.reviewCatalog();
    }
    if (catalog && !catalog->comparisonGroups.empty()) {
        const auto& groups = catalog->comparisonGroups;
        // Takes the first group in catalog order with a pending photo: pending counts of 0, 0 and
        // 3 give the third group. When every count is 0, the first group is shown.
        const auto pending = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord& group) {
            return catalog->summary(group, core_.project()->assets).counts.pending > 0;
        });
        select((pending != groups.end() ? *pending : groups.front()).id);
    }
    core_.setActivity(kDuplicateSession);
}

void ReviewNavigation::startSingleShotSession() {
    core_.environment().mainQueue->assertMainThread("ReviewNavigation::startSingleShotSession");
    if (!staged_.canChangeDecisionMode()) return;
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    inspection_.startSingleShotSession();
    // The start returns no result here, so the workflow is asked whether the check is in force.
    // Leaving now keeps the sidebar's list and the activity text as they are.
    if (!core_.workflowInForce().singletonReview) return;  // the check did not start
    setShowingAutoKeptSingletonGroups(true);
    core_.setActivity(inspection_.sessionStartText(kSingleShotSession));
}

}  // namespace selvarin
