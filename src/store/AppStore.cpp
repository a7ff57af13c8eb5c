/*
 * Builds the slices of the store, connects them, and starts the work that needs them all. The
 * constructor makes the store's own slices first, then calls the environment's makers for the ones
 * above, passing them slices(), and only then schedules the startup restore. The follower methods
 * carry calls the other way: the core asks through StoreCoreFollowers and the store hands each
 * question to the slice that can answer it. They add no checks or state of their own, so a slice
 * must stand before a follower call can reach it.
 */
#include "store/AppStore.h"
#include "store/links/StoreLinks.h"

#include <stdexcept>
#include <utility>

namespace selvarin {

namespace {

// Used for both the inspection and the face mode, so the two are given the same detection and the
// same queue.
FaceAnalysis faceAnalysisOf(const StoreEnvironment& environment) {
    return FaceAnalysis{environment.faceDetection, environment.faceQueue};
}

}  // namespace

// Members are built in the order the header declares them, whatever the order written here, so a
// new slice must be declared after each slice it takes. The core receives `*this` while no slice
// exists yet; a follower call made during this list would reach an unbuilt member.
AppStore::AppStore(Environment environment)
    : core_(environment, *this),
      paging_(core_),
      browse_(core_, environment.browseFavoritesFile),
      images_(core_, paging_, ImageWork::Services{environment.imageCache, environment.memoryPressure,
                                         environment.preparedPreviews, environment.runComparisonPreparation}),
      loupe_(core_, images_),
      display_(core_, loupe_, images_),
      staged_(core_),
      inspection_(core_, display_, staged_, faceAnalysisOf(environment), environment.inspectionFileChecks),
      navigation_(core_, paging_, display_, loupe_, staged_, inspection_),
      faceMode_(core_, loupe_, images_, display_, navigation_, faceAnalysisOf(environment)),
      comparison_(core_, paging_, navigation_, loupe_, staged_, inspection_, faceMode_),
      viewEdits_(core_, paging_, navigation_, faceMode_),
      decisions_(core_, {navigation_, comparison_, staged_, display_, images_, faceMode_, inspection_, paging_}),
      groups_(core_, navigation_, loupe_, faceMode_, inspection_, environment.regrouping),
      recovery_(core_, images_, environment.recovery),
      opening_(core_, {navigation_, recovery_, images_, staged_, faceMode_, inspection_},
               ProjectOpening::Services{environment.opening, environment.recentProjectsFile,
                                        environment.startupTargetProvider, environment.startupContextProvider}),
      board_(core_, navigation_, browse_, opening_, environment.overviewSnapshots),
      transfer_(core_, environment.transfer, opening_, recovery_, navigation_, staged_, loupe_),
      storageSwitching_(core_, environment.transfer, opening_, recovery_, images_, inspection_),
      commands_(core_, {comparison_, staged_, decisions_, display_, navigation_, opening_, inspection_}) {
    // Both required makers are checked before either runs. A throw from this body skips ~AppStore,
    // but the members already built are still destroyed in reverse order.
    if (!environment.makeFaceReview || !environment.makeFileOperations)
        throw std::invalid_argument("AppStore needs its face review and keep-copy slices");
    faceReview_ = environment.makeFaceReview(slices());
    fileOperations_ = environment.makeFileOperations(slices(), environment);
    // Returning a slice is not enough: after both makers have run, the core's links must also
    // report linkedAbove(), or construction fails.
    if (!faceReview_ || !fileOperations_ || !core_.links().linkedAbove())
        throw std::invalid_argument("AppStore needs its face review and keep-copy slices");
    if (environment.makeLightroomLink) lightroomLink_ = environment.makeLightroomLink(slices());
    // Has to come after the check above, because it dereferences faceReview_.
    if (environment.makeAgentLink) agentLink_ = environment.makeAgentLink(slices(), *faceReview_);
    // Made after the agent link, whose raw pointer it receives; that pointer is null when the
    // environment has no makeAgentLink.
    if (environment.makeHelpDesk)
        helpDesk_ = environment.makeHelpDesk(slices(), transfer_, inspection_, agentLink_.get());

    // With every slice standing, the work that needs the finished store, in this order.
    opening_.scheduleStartupRestore();
    // Goes through the core's links and not agentLink_, which may be null here.
    core_.links().agent().startAgentConnection(true);
    if (environment.reopenLastProjectAtLaunch) opening_.restoreLastProjectOnLaunch();
}

AppStore::~AppStore() = default;

// The values are positional, so their order must follow that of StoreSlices. The transfer slice is
// not among them, so the help desk's maker receives it as an argument of its own.
StoreSlices AppStore::slices() noexcept {
    return StoreSlices{core_,    paging_, opening_, recovery_, decisions_,  staged_, comparison_, viewEdits_, commands_,
                       display_, loupe_,   groups_,   navigation_, browse_, images_,  inspection_};
}

// --- StoreCoreFollowers ---------------------------------------------------------------

void AppStore::pagePresented() { images_.prefetchWorkflowPage(); }

void AppStore::stopImageWork() { images_.cancelImagePreparation(); }

void AppStore::shownPhotosReplaced() { loupe_.resetLiveHover(); }

std::optional<NormalizedPoint> AppStore::liveLoupePoint() const { return loupe_.liveLoupe().point(); }

void AppStore::startLiveLoupeAt(const NormalizedPoint& point) { loupe_.liveLoupe().setPoint(point); }

bool AppStore::endInspection() { return inspection_.endInspection(); }

void AppStore::checkpointInspectionResume(bool forUpdate) { inspection_.checkpointInspectionResume(forUpdate); }

void AppStore::saveInspectionDraft() { inspection_.saveInspectionDraft(); }

void AppStore::prepareIndependentFaces(const std::vector<PresentationSlot>& slots) {
    inspection_.prepareIndependentFaces(slots);
}

// Works one way only: the core can turn the showing of these groups on through this call, but not
// off.
void AppStore::showSingleShotGroups() { navigation_.setShowingAutoKeptSingletonGroups(true); }

bool AppStore::showingFinishCheck() const { return navigation_.state().showingFinishCheck; }

void AppStore::detectVisibleFaces(bool force) { faceMode_.detectVisibleFaces(force); }

std::optional<platform::Uuid> AppStore::faceReferenceID() const { return faceMode_.faceReferenceID(); }

std::optional<NormalizedPoint> AppStore::manualEyePoint(const platform::Uuid& assetID) const {
    return faceMode_.manualEyePoint(assetID);
}

std::optional<FacePoints> AppStore::faceForAsset(const platform::Uuid& assetID) const {
    return faceMode_.facePointsForAsset(assetID);
}

void AppStore::routeAfterSelectionSessionCompletion() { comparison_.routeAfterSelectionSessionCompletion(); }

void AppStore::moveComparisonPage(std::int64_t offset) { comparison_.moveComparisonPage(offset); }

bool AppStore::showComparisonPage(const WorkflowQueue::Page& page) { return comparison_.showComparisonPage(page); }

bool AppStore::startupRestorePending() const { return opening_.startupRestorePending(); }

// Hands the caller's share of `context` on to the opening slice by move, without keeping one in
// the store.
void AppStore::reopenProject(const std::filesystem::path& photo, std::shared_ptr<ActiveProjectContext> context) {
    opening_.open(photo, std::move(context), false);
}

}  // namespace selvarin
