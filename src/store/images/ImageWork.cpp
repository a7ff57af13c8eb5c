// The store's image work: the page prefetch, the exposure look-ahead of the
// next page, the memory-pressure pause and resume, the refresh of shown
// photos' metadata and the cancellation of all image work of a project.
#include "store/images/ImageWork.h"

#include "platform/MainQueue.h"
#include "platform/SystemInfo.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/inspection/InspectionPages.h"
#include "store/links/StoreLinks.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace selvarin {

namespace {

using imaging::ImagePrefetchPlan;
using imaging::ImagePrefetchScheduler;

// Time between a report of normal memory and the resume. Any newer report in between cancels the
// pending resume, so prefetching does not flip on and off while the level wavers.
constexpr auto kPrefetchResumeDelay = std::chrono::milliseconds(2000);
// One 1400 × 1400 preview at four bytes a pixel.
constexpr std::int64_t kDisplayPreviewBytes = 7'840'000;
// Upper limit on the photos planned per page change, whatever the preview budget would hold.
constexpr std::int64_t kMaxPrefetchRequests = 72;
constexpr std::int64_t kLookaheadPhotos = 8;
constexpr std::int64_t kLookaheadBudgetCap = 134'217'728;

constexpr const char* kPrefetchPausedActivity = "メモリ確保のため先読みを停止しました。判定・確認位置は維持しています";
constexpr const char* kPrefetchResumedActivity = "メモリの回復を確認し、今の写真から先読みを再開しました";

std::vector<ImagePrefetchPlan::Page> planPages(const std::vector<WorkflowQueue::Page>& pages) {
    std::vector<ImagePrefetchPlan::Page> out;
    out.reserve(pages.size());
    for (const auto& page : pages) out.push_back(ImagePrefetchPlan::Page{page.groupID, page.assetIDs});
    return out;
}

}  // namespace

// The alive_ pointer has to exist before installImageWork runs, because the callbacks registered
// there hold it weakly and use it to find this object.
ImageWork::ImageWork(StoreCore& core, ComparisonPaging& paging, Services services)
    : core_(core), paging_(paging), services_(std::move(services)), alive_(std::make_shared<ImageWork*>(this)) {
    installImageWork();
}

ImageWork::~ImageWork() { tearDownImageWork(); }

// --- Construction and teardown ------------------------------------------------------

void ImageWork::installImageWork() {
    preparedPreviews_ = services_.preparedPreviews;
    imageCache_ = services_.imageCache;
    // A cache is built here only when none was given. It has to exist before the scheduler below,
    // which is constructed with a reference to it.
    if (!imageCache_) {
        imaging::ImageCache::Services services;
        services.access = core_.environment().persistence.access;
        services.mainQueue = core_.environment().mainQueue;
        services.physicalMemory = platform::physicalMemoryBytes();
        services.preparedPreviews = preparedPreviews_;
        imageCache_ = std::make_shared<imaging::ImageCache>(std::move(services));
    }
    imagePrefetch_ = std::make_unique<ImagePrefetchScheduler>(*imageCache_, *core_.environment().mainQueue);
    const std::weak_ptr<ImageWork*> weak = alive_;
    metadataListener_ = imageCache_->subscribeMetadataReady([weak](const std::filesystem::path& url) {
        if (const auto alive = weak.lock()) (**alive).refreshPreparedImageMetadata(url);
    });
    // The pressure source is optional; without one the prefetch budget is never suspended.
    pressureSource_ = services_.memoryPressure;
    if (pressureSource_)
        pressureSource_->start([weak](ImageMemoryPressureLevel level) {
            if (const auto alive = weak.lock()) (**alive).handleImageMemoryPressure(level);
        });
}

// Stops the background work before the members it uses are destroyed, so the order of the steps
// matters.
void ImageWork::tearDownImageWork() noexcept {
    // The preparation's worker stops at its next look and no longer waits for
    // this thread; its queue then finishes before the rest of the store goes.
    imageWork_.comparisonPreparationToken = platform::Uuid::random();
    if (imageWork_.comparisonPreparationOperation) imageWork_.comparisonPreparationOperation->cancelled = true;
    comparisonPreparationQueue_.reset();
    if (pressureSource_) pressureSource_->cancel();
    if (imageWork_.imageMemoryRecoveryWork) imageWork_.imageMemoryRecoveryWork->cancel();
    for (const auto& operation : imageWork_.prefetchOperations) operation->cancel();
    // A cache passed in through the services can outlive this object, so its listener is removed
    // rather than left behind.
    if (imageCache_) imageCache_->unsubscribeMetadataReady(metadataListener_);
    // The scheduler's release cancels its operations; the cache, when the
    // store made it, then stops its queues.
}

// Keeps a handle so that a project change, memory pressure or teardown can cancel it. Null handles
// are ignored. Finished operations stay in the list until the next clearing.
void ImageWork::addPrefetchOperation(platform::OperationHandle operation) {
    core_.environment().mainQueue->assertMainThread("ImageWork::addPrefetchOperation");
    if (operation) imageWork_.prefetchOperations.push_back(std::move(operation));
}

// Stops all image work of the current project and drops its cached images. The remembered page and
// direction go too, so the next prefetch starts out going forward.
void ImageWork::cancelImagePreparation() {
    core_.environment().mainQueue->assertMainThread("ImageWork::cancelImagePreparation");
    cancelComparisonPreparation();
    imageWork_.imagePrefetchPreviousPage.reset();
    imageWork_.imagePrefetchDirection = 1;
    imagePrefetch_->cancel();
    for (const auto& operation : imageWork_.prefetchOperations) operation->cancel();
    imageWork_.prefetchOperations.clear();
    core_.links().imageResources().cancelAndClearSharedImageResources();
    imageCache_->clear();
}

// Drops the shared image resources whose fingerprint is not among the presented slots. With
// nothing presented, the set is empty and none is kept.
void ImageWork::keepOnlyPresentedImageResources() {
    std::set<std::string> keys;
    for (const auto& slot : core_.presentation().presentation.slots) keys.insert(slot.fingerprint);
    core_.links().imageResources().retainOnlySharedImageResources(keys);
}

// Plans the photos to load around the current page. It finds that page in the inspection or
// comparison list, derives the paging direction from the previous call, turns the preview budget
// into a request limit and passes the resulting plan to the scheduler. Last, it prepares the
// exposure of the next page. If no current page can be found, prefetching is cancelled and only
// the presented resources remain.
void ImageWork::prefetchWorkflowPage() {
    core_.environment().mainQueue->assertMainThread("ImageWork::prefetchWorkflowPage");
    if (!core_.project() || !core_.open().activeContext) return;
    const std::shared_ptr<ActiveProjectContext> context = core_.open().activeContext;
    const std::filesystem::path root = context->root();
    const FocusWorkflowRecord& flow = core_.workflowInForce();
    // The flag alone is not enough: without a session there are no batches to page through, and
    // the comparison pages are used.
    const bool inspecting = flow.singletonReview && flow.inspectionSession.has_value();
    const auto noPage = [this] {
        imagePrefetch_->cancel();
        keepOnlyPresentedImageResources();
    };

    std::int64_t current = -1;
    std::int64_t count = 0;
    // The comparison pages are the paging's kept list, read in place; an
    // inspection's window of pages is made here.
    std::vector<WorkflowQueue::Page> inspectionPages;
    const std::vector<WorkflowQueue::Page>* pages = &inspectionPages;
    if (inspecting) {
        const InspectionSession& session = *flow.inspectionSession;
        if (session.currentBatchID)
            for (std::size_t i = 0; i < session.batches.size(); ++i)
                if (session.batches[i].id == *session.currentBatchID) {
                    current = static_cast<std::int64_t>(i);
                    break;
                }
        if (current < 0) return noPage();
        count = static_cast<std::int64_t>(session.batches.size());
    } else {
        pages = &paging_.comparisonPages();
        const std::vector<WorkflowQueue::Page>& all = *pages;
        if (all.empty() || !core_.view().selectedGroupID) return noPage();
        // Compared as sets, so the order in which the photos were selected does not matter.
        const std::set<platform::Uuid> selected(core_.view().selectedAssetIDs.begin(),
                                                core_.view().selectedAssetIDs.end());
        // A group can span several pages, so the page with exactly the selected photos is tried
        // first. If group G fills pages 3 and 4 and the selection equals page 4, current becomes
        // 4.
        for (std::size_t i = 0; i < all.size() && current < 0; ++i)
            if (all[i].groupID == *core_.view().selectedGroupID &&
                std::set<platform::Uuid>(all[i].assetIDs.begin(), all[i].assetIDs.end()) == selected)
                current = static_cast<std::int64_t>(i);
        // With no exact match, for instance when only part of a page is selected, the first page
        // of the group is used: 3 in that example.
        for (std::size_t i = 0; i < all.size() && current < 0; ++i)
            if (all[i].groupID == *core_.view().selectedGroupID) current = static_cast<std::int64_t>(i);
        if (current < 0) return noPage();
        count = static_cast<std::int64_t>(all.size());
    }

    const auto slots = static_cast<std::int64_t>(core_.presentation().presentation.slots.size());
    // The budget is counted in full-size previews, but never below the slots on screen nor above
    // the cap. With 4 slots, a budget of 78,400,000 bytes gives 10 requests, 800,000,000 gives 102
    // cut to 72, and 7,000,000 gives 0 raised to 4.
    const std::int64_t maxRequests =
        std::min(std::max(slots, imageCache_->previewBudget() / kDisplayPreviewBytes), kMaxPrefetchRequests);

    const auto& previous = imageWork_.imagePrefetchPreviousPage;
    // A different project or page count makes the old index meaningless, so the direction starts
    // again at forward. Otherwise going from page 5 to 4 sets -1, and a repeated call on the same
    // page keeps the direction it had.
    if (!previous || previous->project != core_.project()->projectID || previous->count != count) {
        imageWork_.imagePrefetchDirection = 1;
    } else if (previous->index != current) {
        imageWork_.imagePrefetchDirection = current < previous->index ? -1 : 1;
    }
    // Stored only after the comparison above, because previous is a reference to this very field.
    imageWork_.imagePrefetchPreviousPage = ImageWorkState::PrefetchPage{core_.project()->projectID, count, current};

    // An inspection is planned over a window of pages, not the whole session. From here on current
    // is an index into that window, which is why the session-wide index had to be remembered
    // before this step.
    if (inspecting) {
        const InspectionSession& session = *flow.inspectionSession;
        if (current < 0 || current >= static_cast<std::int64_t>(session.batches.size())) return noPage();
        const ProjectReviewCatalog* catalog = core_.reviewCatalog();
        InspectionPrefetchPages window =
            inspectionPrefetchWindow(session, current, catalog ? &catalog->representatives : nullptr);
        inspectionPages = std::move(window.pages);
        current = window.current;
    }

    std::vector<ImagePrefetchPlan::Page> planned;
    if (inspecting) {
        planned = planPages(inspectionPages);
    } else if (!plannedPages_ || plannedPages_->first != paging_.comparisonPagesBuild()) {
        plannedPages_.emplace(paging_.comparisonPagesBuild(), planPages(*pages));
    }
    const ImagePrefetchPlan plan = ImagePrefetchPlan::make(inspecting ? planned : plannedPages_->second, current,
                                                           maxRequests, imageWork_.imagePrefetchDirection, 1);
    std::vector<ImagePrefetchScheduler::Request> requests;
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    for (const auto& item : plan.items) {
        // Without a review catalog no photo can be looked up, so the scheduler receives an empty
        // list.
        if (!core_.project() || !catalog) continue;
        const AssetRecord* asset = catalog->asset(item.assetID, core_.project()->assets);
        if (!asset) continue;
        if (imageWork_.prefetchMemoryBudget < 1 && item.priority != ImagePrefetchPlan::Priority::current &&
            item.priority != ImagePrefetchPlan::Priority::retained)
            continue;  // under memory pressure only the photos on screen
        requests.push_back(ImagePrefetchScheduler::Request{item.assetID, root / asset->currentRelativePath,
                                                           item.priority});
    }
    imagePrefetch_->rebalance(requests, context);
    // For an inspection, pages still points at inspectionPages, which has been filled with the
    // window since, so it and current match.
    prepareNextExposurePage(*pages, current);
}

// Prepares the first photos of the page that paging would reach next, at the exposure they will be
// shown with. When there is nothing to prepare, each early return still trims the shared resources
// to those on screen.
void ImageWork::prepareNextExposurePage(const std::vector<WorkflowQueue::Page>& pages, std::int64_t current) {
    core_.environment().mainQueue->assertMainThread("ImageWork::prepareNextExposurePage");
    std::set<std::string> visible;
    for (const auto& slot : core_.presentation().presentation.slots) visible.insert(slot.fingerprint);
    if (imageWork_.prefetchMemoryBudget < 1 || imageWork_.imageMemoryPressureLevel != ImageMemoryPressureLevel::normal ||
        !core_.project() || !core_.open().activeContext)
        return core_.links().imageResources().retainOnlySharedImageResources(visible);
    // The neighbour lies in the direction of travel: from page 5, going backward prepares page 4.
    // At either end of the list there is none, and the range check below stops.
    const std::int64_t next = imageWork_.imagePrefetchDirection >= 0 ? current + 1 : current - 1;
    const auto count = static_cast<std::int64_t>(pages.size());
    if (current < 0 || current >= count || next < 0 || next >= count)
        return core_.links().imageResources().retainOnlySharedImageResources(visible);
    const WorkflowQueue::Page& page = pages[static_cast<std::size_t>(next)];

    // During an inspection the exposure follows the selected group; otherwise it follows the group
    // of the page being prepared.
    const std::optional<platform::Uuid> group =
        core_.workflowInForce().singletonReview ? core_.view().selectedGroupID
                                                : std::optional<platform::Uuid>(page.groupID);
    const ProjectSettings settings = core_.displaySettings();
    double exposure = settings.displayExposure;
    // With one exposure for all groups, or no group, the general value stands. Otherwise an
    // exposure still being previewed goes before the saved one, and a group with neither is shown
    // at 0, not at the general value.
    if (!settings.applyExposureToAllGroups && group) {
        if (const auto it = core_.view().viewScopedExposurePreview.find(*group); it != core_.view().viewScopedExposurePreview.end()) {
            exposure = it->second;
        } else if (const auto saved = settings.groupDisplayExposures.find(*group);
                   saved != settings.groupDisplayExposures.end()) {
            exposure = saved->second;
        } else {
            exposure = 0;
        }
    }

    const std::filesystem::path root = core_.open().activeContext->root();
    std::vector<ExposureLookaheadRequest> requests;
    std::unordered_set<platform::Uuid> seen;
    // The limit applies to positions on the page, so a repeated id uses up one of the eight places
    // without adding a request.
    const auto walk = std::min<std::size_t>(kLookaheadPhotos, page.assetIDs.size());
    for (std::size_t i = 0; i < walk; ++i) {
        const platform::Uuid& id = page.assetIDs[i];
        if (!seen.insert(id).second || !core_.project()) continue;
        const ProjectReviewCatalog* catalog = core_.reviewCatalog();
        const AssetRecord* asset = catalog ? catalog->asset(id, core_.project()->assets) : nullptr;
        if (!asset) continue;
        std::string fingerprint = core_.sourceFingerprint(*asset);
        // A photo whose fingerprint reads "missing" is left out, since the request could not be
        // tied to the state of a source file.
        if (fingerprint == "missing") continue;
        const auto& rotations = core_.project()->settings.displayRotationSteps;
        const auto turn = rotations.find(id);
        requests.push_back(ExposureLookaheadRequest{root / asset->currentRelativePath, std::move(fingerprint),
                                                    exposure, turn == rotations.end() ? 0 : turn->second});
    }
    // The smallest of the three limits decides. With a prefetch budget of 200,000,000 and a
    // preview budget of 300,000,000 bytes, the cap of 134,217,728 applies.
    const std::int64_t budget =
        std::min({imageWork_.prefetchMemoryBudget, imageCache_->previewBudget(), kLookaheadBudgetCap});
    core_.links().imageResources().prepareExposureLookahead(requests, visible, budget);
}

// Consulted when the delayed resume after memory pressure fires, not on ordinary page changes.
// Each condition names work or a state during which loading must not start by itself.
bool ImageWork::canResumeImagePrefetch() const {
    return core_.project() && core_.open().activeContext && !core_.followers().startupRestorePending() &&
           !core_.openRequest().isOpeningProject &&
           !core_.isFileOperationRunning() && !core_.links().outputLink().isPreparingOutput() &&
           !core_.links().faceReview().isFaceReviewBusy() &&
           !core_.hasUnconfirmedSave();
}

// Suspends prefetching and gives up image memory except for what is on screen. It may run
// repeatedly while the pressure lasts. The budget stays at 0 until the delayed resume in
// handleImageMemoryPressure restores it.
void ImageWork::releasePrefetchForPressure(ImageMemoryPressureLevel level) {
    core_.environment().mainQueue->assertMainThread("ImageWork::releasePrefetchForPressure");
    if (imageWork_.imageMemoryRecoveryWork) imageWork_.imageMemoryRecoveryWork->cancel();
    imageWork_.imageMemoryRecoveryWork.reset();
    // A new token besides the cancel above, so that a resume which runs all the same finds itself
    // out of date.
    imageWork_.imageMemoryRecoveryToken = platform::Uuid::random();
    imageWork_.imageMemoryPressureLevel = level;
    // Saved only on the first report of a pause. With a budget of 100, the first report stores 100
    // and sets the budget to 0; a second one would otherwise store that 0, and the resume would
    // bring back nothing.
    if (!imageWork_.imageMemorySuspendedBudget) imageWork_.imageMemorySuspendedBudget = imageWork_.prefetchMemoryBudget;
    cancelComparisonPreparation();
    imagePrefetch_->cancel();
    for (const auto& operation : imageWork_.prefetchOperations) operation->cancel();
    imageWork_.prefetchOperations.clear();
    imageWork_.prefetchMemoryBudget = 0;
    keepOnlyPresentedImageResources();

    // Collects the files behind the presented slots for releaseMemory. With no project or folder
    // access open, the set stays empty.
    std::unordered_set<std::string> paths;
    if (core_.project() && core_.open().activeContext) {
        const std::filesystem::path root = core_.open().activeContext->root();
        for (const auto& slot : core_.presentation().presentation.slots) {
            const auto asset = std::find_if(core_.project()->assets.begin(), core_.project()->assets.end(),
                                            [&slot](const AssetRecord& a) { return a.id == slot.assetID; });
            if (asset != core_.project()->assets.end())
                paths.insert(imaging::ImageCache::standardizedPath(root / asset->currentRelativePath));
        }
    }
    imageCache_->releaseMemory(paths);
    core_.links().imageResources().purgeLoupeRegions();
    core_.setActivity(kPrefetchPausedActivity);
}

// Pressure is acted on at once, while a return to normal only schedules the resume. A repeated
// normal report cancels the pending resume and starts the delay again.
void ImageWork::handleImageMemoryPressure(ImageMemoryPressureLevel level) {
    core_.environment().mainQueue->assertMainThread("ImageWork::handleImageMemoryPressure");
    if (level != ImageMemoryPressureLevel::normal) return releasePrefetchForPressure(level);
    imageWork_.imageMemoryPressureLevel = ImageMemoryPressureLevel::normal;
    if (imageWork_.imageMemoryRecoveryWork) imageWork_.imageMemoryRecoveryWork->cancel();
    imageWork_.imageMemoryRecoveryWork.reset();
    const platform::Uuid token = platform::Uuid::random();
    imageWork_.imageMemoryRecoveryToken = token;
    if (!imageWork_.imageMemorySuspendedBudget) return;  // nothing is paused
    const std::weak_ptr<ImageWork*> weak = alive_;
    imageWork_.imageMemoryRecoveryWork = core_.environment().mainQueue->postAfter(kPrefetchResumeDelay, [weak, token] {
        const auto alive = weak.lock();
        if (!alive) return;
        ImageWork& store = **alive;
        ImageWorkState& work = store.imageWork_;
        // Checked again when the delay has run out, because the level or the token may have
        // changed since the resume was scheduled.
        if (work.imageMemoryRecoveryToken != token || work.imageMemoryPressureLevel != ImageMemoryPressureLevel::normal)
            return;  // a later report superseded this resume
        if (!work.imageMemorySuspendedBudget) return;
        // Copied out before the optional is emptied. Emptying it marks the pause as over, so the
        // next pressure report saves the budget afresh.
        const std::int64_t budget = *work.imageMemorySuspendedBudget;
        work.imageMemoryRecoveryWork.reset();
        work.imageMemorySuspendedBudget.reset();
        work.prefetchMemoryBudget = budget;
        // The budget is restored above even when loading cannot start now, so a later page change
        // prefetches normally. A budget that was 0 before the pause starts nothing.
        if (budget > 0 && store.canResumeImagePrefetch()) {
            store.prefetchWorkflowPage();
            // Set after the prefetch has been started, replacing the pause notice.
            store.core_.setActivity(kPrefetchResumedActivity);
        } else if (store.core_.save().activity == kPrefetchPausedActivity) {
            // The pause is over: the budget is back for the next page's
            // prefetch, so its notice no longer holds (a face analysis, say,
            // may hold the prefetch back for the whole of a long run).
            store.core_.setActivity("");
        }
    });
}

// Called through the cache's listener when a file's metadata is ready. Views are notified only if
// the file belongs to a visible photo, and once at most, since the first match returns.
void ImageWork::refreshPreparedImageMetadata(const std::filesystem::path& url) {
    core_.environment().mainQueue->assertMainThread("ImageWork::refreshPreparedImageMetadata");
    if (!core_.open().activeContext) return;
    const std::filesystem::path root = core_.open().activeContext->root();
    for (const auto& asset : core_.visibleAssets())
        if ((root / asset.currentRelativePath).native() == url.native())
            return core_.markChanged(StoreChange::imageMetadata);
}

}  // namespace selvarin
