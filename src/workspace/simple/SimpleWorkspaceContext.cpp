/*
 * Answers the questions that the simple interface's parts share, and moves the view to help, the
 * overview or the next undecided photo. The rules for what may open come from a private main menu
 * model, asked with the current window state, and openHelp() and openReviewOverview() check them
 * before they write anything. Help, face status and Lightroom pointers left null are replaced by
 * idle members during construction, so their accessors dereference without a test.
 */
#include "workspace/simple/SimpleWorkspaceContext.h"

#include "model/BrowsePreset.h"
#include "store/browse/BrowseSettings.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/shell/ShellSession.h"

#include <algorithm>

namespace selvarin {
namespace {

// The result may point at a member of this context, so a copied context would still point into the
// first one; copying is deleted for that reason.
template <class Seam>
Seam* orIdle(Seam* seam, Seam& idle) {
    return seam ? seam : &idle;
}

}  // namespace

// Members are built in the order the class declares them, so `seams_` and `idleHelp_` exist before
// `menu_` needs them. The menu's help pointer goes through orIdle() here because the body, which
// fills the null seams, has not run yet.
SimpleWorkspaceContext::SimpleWorkspaceContext(const SimpleWorkspaceContextSlices& store, ShellSession& session,
                                               SimpleWorkspaceSeams seams)
    : store_(store),
      session_(session),
      seams_(std::move(seams)),
      menu_(store.menu, session,
            MainMenuModel::Seams{nullptr, orIdle(seams_.help, idleHelp_)}) {
    seams_.help = orIdle(seams_.help, idleHelp_);
    seams_.faceStatus = orIdle(seams_.faceStatus, idleFaceStatus_);
    seams_.lightroom = orIdle(seams_.lightroom, idleLightroom_);
}

// Calling an empty std::function throws, so a missing callback gives the default window state.
MenuWindowState SimpleWorkspaceContext::window() const { return seams_.window ? seams_.window() : MenuWindowState{}; }

bool SimpleWorkspaceContext::singleShotReview() const { return store_.core.workflowInForce().singletonReview; }
bool SimpleWorkspaceContext::showsShortcutHints() const { return session_.state().showsShortcutHints; }
bool SimpleWorkspaceContext::canOpenHelpCenter() const { return menu_.canOpenHelpCenter(window()); }
bool SimpleWorkspaceContext::canShowReviewOverview() const { return menu_.canShowReviewOverview(window()); }
bool SimpleWorkspaceContext::canOpenOverviewBoard() const { return menu_.canOpenOverviewBoard(window()); }

bool SimpleWorkspaceContext::resizeInspectionBatch(std::int64_t size) {
    if (!store_.inspection.inspecting()) return false;
    store_.inspection.resizeInspectionBatch(size);
    return true;
}

void SimpleWorkspaceContext::openHelp(HelpTopic topic) {
    if (!canOpenHelpCenter()) return;
    // The topic is set before the flag, so that it is already in place when the help centre shows.
    session_.setHelpInitialTopic(topic);
    session_.setShowingHelpCenter(true);
}

void SimpleWorkspaceContext::openReviewOverview(BrowseReview review) {
    if (!canShowReviewOverview()) return;
    // Starts from a default value, not the board's present one, which is how earlier filters are
    // dropped.
    BrowsePresetValue value;
    value.metadata.review = review;
    store_.browse.setOverviewBrowse(value);
    store_.navigation.setShowingOverviewBoard(true);
}

void SimpleWorkspaceContext::continueRemainingReview() {
    if (!store_.core.project() || !store_.commands.workspaceKeyboardAvailable()
        || store_.navigation.faceReviewBusy()) return;
    // Staged choices stop the move. The message depends on whether a save is still unconfirmed,
    // since Enter is offered only in the ordinary case.
    if (store_.core.hasExplicitDecisions()) {
        store_.core.setActivity(store_.core.hasUnconfirmedSave() ? kStagedChoicesUnconfirmed : kStagedChoices);
        return;
    }
    const ProjectReviewCatalog* catalog = store_.core.reviewCatalog();
    if (!catalog) return;
    if (catalog->global.remaining == 0) {
        openReviewOverview(BrowseReview::all);
        store_.core.setActivity(kAllDecided);
        return;
    }
    // One snapshot of what is undecided: the pages shown below recompute the catalog.
    const auto pendingShots = catalog->pendingShotIDs;
    const auto pendingAssets = catalog->pendingAssetIDs;
    std::vector<platform::Uuid> singles;
    // Keeps the inspection's order and drops shots the catalog no longer counts as pending; the
    // first one left is where the check starts.
    for (const platform::Uuid& shot : store_.inspection.inspectionPendingShots())
        if (pendingShots.count(shot)) singles.push_back(shot);

    // Needs a non-empty `singles`, which both callers ensure. If the inspection does not start,
    // the view flag and the activity line stay as they were.
    auto startSingles = [&](const char* text) {
        if (!store_.inspection.startInspection(false, singles.front())) return;
        store_.navigation.setShowingAutoKeptSingletonGroups(true);
        store_.core.setActivity(text);
    };
    // The single-shot check takes single shots first and reaches the comparison pages only when
    // none are left. Comparison does the reverse.
    if (singleShotReview() && !singles.empty()) {
        startSingles(kResumedSingles);
        return;
    }

    const std::vector<WorkflowQueue::Page> pages = store_.paging.comparisonPages();
    const std::set<platform::Uuid> onScreen(store_.core.view().selectedAssetIDs.begin(),
                                            store_.core.view().selectedAssetIDs.end());
    std::size_t current = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The group alone cannot tell apart two pages of one group, so the photos are compared
        // too, as sets because their order does not matter. Without a match the search starts at
        // page 0.
        if (pages[i].groupID == store_.core.view().selectedGroupID &&
            std::set<platform::Uuid>(pages[i].assetIDs.begin(), pages[i].assetIDs.end()) == onScreen) {
            current = i;
            break;
        }
    }
    // Starts with the current page and wraps round: with 5 pages and `current` 3 the order is 3,
    // 4, 0, 1, 2. With no pages the body never runs, so there is no division by zero.
    for (std::size_t step = 0; step < pages.size(); ++step) {
        const WorkflowQueue::Page& page = pages[(current + step) % pages.size()];
        const bool pending = std::any_of(page.assetIDs.begin(), page.assetIDs.end(),
                                         [&](const platform::Uuid& id) { return pendingAssets.count(id) > 0; });
        if (!pending) continue;
        if (store_.comparison.showComparisonPage(page)) {
            store_.navigation.setShowingAutoKeptSingletonGroups(false);
            store_.core.setActivity(kResumedComparison);
        }
        return;
    }
    // The catalog still counts photos as remaining, but neither a page nor a single shot holds
    // them, so the overview is the place left to find them.
    if (singles.empty()) {
        openReviewOverview(BrowseReview::unreviewed);
        store_.core.setActivity(kOnlyOthersLeft);
        return;
    }
    startSingles(kComparisonDone);
}

}  // namespace selvarin
