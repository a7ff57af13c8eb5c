#include "store/AppStore.h"

#include <stdexcept>
#include <utility>

namespace selvarin {

AppStore::AppStore(Environment environment)
    : core_(std::move(environment)),
      browse_(core_),
      groups_(core_, navigation_, loupe_),
      recovery_(core_, opening_, images_),
      images_(core_, opening_),
      navigation_(core_, comparison_, display_, loupe_),
      comparison_(core_, navigation_, loupe_, opening_),
      viewEdits_(core_, navigation_),
      display_(core_, loupe_, images_),
      loupe_(core_, display_, images_, navigation_),
      decisions_(core_, navigation_, comparison_, display_, images_),
      inspection_(core_, navigation_, comparison_, display_),
      inspectionLink_(inspection_),
      commands_(core_, {comparison_, decisions_, display_, loupe_, navigation_, opening_}),
      opening_(core_, {navigation_, recovery_, images_, comparison_}),
      board_(core_, navigation_, browse_, opening_),
      transfer_(core_, opening_, recovery_, navigation_, comparison_, loupe_),
      storageSwitching_(core_, opening_, recovery_, images_),
      faceMode_(core_, loupe_, images_, display_, navigation_) {
    core_.follow(*this);
    core_.links().linkInspection(inspectionLink_);
    core_.links().linkFaceMode(faceMode_.link());
    const StoreEnvironment& made = core_.environment();
    if (!made.makeFaceReview || !made.makeFileOperations)
        throw std::invalid_argument("AppStore needs its face review and keep-copy slices");
    faceReview_ = made.makeFaceReview(slices());
    fileOperations_ = made.makeFileOperations(slices());
    if (!faceReview_ || !fileOperations_ || !core_.links().linkedAbove())
        throw std::invalid_argument("AppStore needs its face review and keep-copy slices");
    if (made.makeLightroomLink) lightroomLink_ = made.makeLightroomLink(slices());
    if (made.makeAgentLink) agentLink_ = made.makeAgentLink(slices(), *faceReview_);
    if (made.makeHelpDesk) helpDesk_ = made.makeHelpDesk(slices(), transfer_, inspection_, agentLink_.get());

    // With every slice standing, the work that needs the finished store, in this order.
    core_.links().lightroom().installLightroomInteractionTracking();
    opening_.scheduleStartupRestore();
    core_.links().agent().startAgentConnection(true);
    if (made.reopenLastProjectAtLaunch) opening_.restoreLastProjectOnLaunch();
}

AppStore::~AppStore() = default;

StoreSlices AppStore::slices() noexcept {
    return StoreSlices{core_,  opening_, recovery_,  decisions_, comparison_, viewEdits_, commands_,
                       display_, loupe_, groups_, navigation_, browse_,    images_};
}

void AppStore::pagePresented() { images_.prefetchWorkflowPage(); }

void AppStore::shownPhotosReplaced() { loupe_.resetLiveHover(); }

void AppStore::stopImageWork() { images_.cancelImagePreparation(); }

std::optional<NormalizedPoint> AppStore::liveLoupePoint() const { return loupe_.liveLoupe().point(); }

void AppStore::startLiveLoupeAt(const NormalizedPoint& point) { loupe_.liveLoupe().setPoint(point); }

}  // namespace selvarin
