// The store's image work: the page prefetch, the exposure look-ahead of the
// next page, the memory-pressure pause and resume, the refresh of shown
// photos' metadata and the cancellation of all image work of a project.
#include "store/AppStore.h"

#include "platform/SystemInfo.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace selvarin {

namespace {

using imaging::ImagePrefetchPlan;
using imaging::ImagePrefetchScheduler;

// Waiting two seconds after pressure returns to normal keeps a brief recovery from restarting the
// prefetch at once; a new report in that time replaces the pending resume.
constexpr auto kPrefetchResumeDelay = std::chrono::milliseconds(2000);
// One 1400 × 1400 preview at four bytes a pixel.
constexpr std::int64_t kDisplayPreviewBytes = 7'840'000;
// At 7,840,000 bytes a preview, 72 requests stand for 564,480,000 bytes; a larger preview budget
// adds no further requests.
constexpr std::int64_t kMaxPrefetchRequests = 72;
constexpr std::int64_t kLookaheadPhotos = 8;
// 128 MiB, the upper limit on the look-ahead's budget however large the other budgets are.
constexpr std::int64_t kLookaheadBudgetCap = 134'217'728;

constexpr const char* kPrefetchPausedActivity = "メモリ確保のため先読みを停止しました。判定・確認位置は維持しています";
constexpr const char* kPrefetchResumedActivity = "メモリの回復を確認し、今の写真から先読みを再開しました";

// Copies the workflow's pages into the planner's own page type, keeping their order, so an index
// into one list is valid for the other.
std::vector<ImagePrefetchPlan::Page> planPages(const std::vector<WorkflowQueue::Page>& pages) {
    std::vector<ImagePrefetchPlan::Page> out;
    out.reserve(pages.size());
    for (const auto& page : pages) out.push_back(ImagePrefetchPlan::Page{page.groupID, page.assetIDs});
    return out;
}

}  // namespace

// --- Construction and teardown ------------------------------------------------------

void AppStore::installImageWork() {
    preparedPreviews_ = environment_.preparedPreviews;
    imageCache_ = environment_.imageCache;
    // A cache supplied by the environment is used as it is; otherwise the store builds its own,
    // which needs preparedPreviews_ to be set first.
    if (!imageCache_) {
        imaging::ImageCache::Services services;
        services.access = environment_.persistence.access;
        services.mainQueue = environment_.mainQueue;
        services.physicalMemory = platform::physicalMemoryBytes();
        services.preparedPreviews = preparedPreviews_;
        imageCache_ = std::make_shared<imaging::ImageCache>(std::move(services));
    }
    // The scheduler is built from the cache object itself, so the cache has to exist before this
    // line.
    imagePrefetch_ = std::make_unique<ImagePrefetchScheduler>(*imageCache_, *environment_.mainQueue);
    // Both callbacks below capture a weak handle instead of the store, so a late call finds it
    // expired and does nothing.
    const std::weak_ptr<AppStore*> weak = alive_;
    metadataListener_ = imageCache_->subscribeMetadataReady([weak](const std::filesystem::path& url) {
        if (const auto alive = weak.lock()) (**alive).refreshPreparedImageMetadata(url);
    });
    pressureSource_ = environment_.memoryPressure;
    if (pressureSource_)
        pressureSource_->start([weak](ImageMemoryPressureLevel level) {
            if (const auto alive = weak.lock()) (**alive).handleImageMemoryPressure(level);
        });
}

void AppStore::tearDownImageWork() noexcept {
    // The preparation's worker stops at its next look and no longer waits for
    // this thread; its queue then finishes before the rest of the store goes.
    imageWork_.comparisonPreparationToken = platform::Uuid::random();
    if (imageWork_.comparisonPreparationOperation) imageWork_.comparisonPreparationOperation->cancelled = true;
    comparisonPreparationQueue_.reset();
    if (pressureSource_) pressureSource_->cancel();
    if (imageWork_.imageMemoryRecoveryWork) imageWork_.imageMemoryRecoveryWork->cancel();
    for (const auto& operation : imageWork_.prefetchOperations) operation->cancel();
    // The cache may come from the environment and outlive the store, so the subscription is ended
    // explicitly.
    if (imageCache_) imageCache_->unsubscribeMetadataReady(metadataListener_);
    // The scheduler's release cancels its operations; the cache, when the
    // store made it, then stops its queues.
}

// Records an operation so that cancelImagePreparation, a memory-pressure release or teardown can
// cancel it. An empty handle is ignored, which lets those loops call cancel without a check.
void AppStore::addPrefetchOperation(platform::OperationHandle operation) {
    environment_.mainQueue->assertMainThread("AppStore::addPrefetchOperation");
    if (operation) imageWork_.prefetchOperations.push_back(std::move(operation));
}

// --- Cancelling ------------------------------------------------------------------------

void AppStore::cancelImagePreparation() {
    environment_.mainQueue->assertMainThread("AppStore::cancelImagePreparation");
    cancelComparisonPreparation();
    // Forgetting the last page makes the next prefetch start in the forward direction, with no
    // comparison against a page from before the cancellation.
    imageWork_.imagePrefetchPreviousPage.reset();
    imageWork_.imagePrefetchDirection = 1;
    imagePrefetch_->cancel();
    for (const auto& operation : imageWork_.prefetchOperations) operation->cancel();
    imageWork_.prefetchOperations.clear();
    images_.cancelAndClearSharedImageResources();
    imageCache_->clear();
}

// Drops shared image resources except those whose fingerprint belongs to a slot now presented.
void AppStore::keepOnlyPresentedImageResources() {
    std::set<std::string> keys;
    for (const auto& slot : presentation_.presentation.slots) keys.insert(slot.fingerprint);
    images_.retainOnlySharedImageResources(keys);
}

// --- The page prefetch ------------------------------------------------------------------

void AppStore::prefetchWorkflowPage() {
    environment_.mainQueue->assertMainThread("AppStore::prefetchWorkflowPage");
    // Works out the current page's index, plans requests around it in the direction of travel,
    // hands them to the scheduler and then prepares the exposure of the next page. Where no
    // current page can be determined, the prefetch is cancelled and just the presented resources
    // stay.
    if (!project_ || !open_.activeContext) return;
    const std::shared_ptr<ActiveProjectContext> context = open_.activeContext;
    const std::filesystem::path root = context->root();
    const FocusWorkflowRecord flow = workflow();
    const bool inspecting = flow.singletonReview && flow.inspectionSession.has_value();
    // Shared exit for the cases without a usable page; old requests would otherwise keep loading
    // photos around a page that is no longer current.
    const auto noPage = [this] {
        imagePrefetch_->cancel();
        keepOnlyPresentedImageResources();
    };

    // -1 means not found, both here and in the loops below.
    std::int64_t current = -1;
    std::int64_t count = 0;
    std::vector<WorkflowQueue::Page> pages;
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
        pages = comparisonPages();
        if (pages.empty() || !view_.selectedGroupID) return noPage();
        // Compared as sets, so the order of the selected photos doesn't matter.
        const std::set<platform::Uuid> selected(view_.selectedAssetIDs.begin(), view_.selectedAssetIDs.end());
        for (std::size_t i = 0; i < pages.size() && current < 0; ++i)
            if (pages[i].groupID == *view_.selectedGroupID &&
                std::set<platform::Uuid>(pages[i].assetIDs.begin(), pages[i].assetIDs.end()) == selected)
                current = static_cast<std::int64_t>(i);
        // When no page matches exactly, as after openOverviewEntry has put another photo into the
        // selection, the first page of the selected group stands in.
        for (std::size_t i = 0; i < pages.size() && current < 0; ++i)
            if (pages[i].groupID == *view_.selectedGroupID) current = static_cast<std::int64_t>(i);
        if (current < 0) return noPage();
        count = static_cast<std::int64_t>(pages.size());
    }

    const auto slots = static_cast<std::int64_t>(presentation_.presentation.slots.size());
    // As many requests as the preview budget can hold, but at least one per slot and at most 72. A
    // budget of 100,000,000 bytes gives 12; with four slots and no budget the result is 4.
    const std::int64_t maxRequests =
        std::min(std::max(slots, imageCache_->previewBudget() / kDisplayPreviewBytes), kMaxPrefetchRequests);

    const auto& previous = imageWork_.imagePrefetchPreviousPage;
    // Indexes from another project or another number of pages can't be compared, so the direction
    // falls back to forward. Otherwise going from page 5 to page 4 sets -1, and a repeated call on
    // page 4 keeps it.
    if (!previous || previous->project != project_->projectID || previous->count != count) {
        imageWork_.imagePrefetchDirection = 1;
    } else if (previous->index != current) {
        imageWork_.imagePrefetchDirection = current < previous->index ? -1 : 1;
    }
    // Stored before the inspection window replaces `current`, because the direction is judged on
    // positions in the full list and not on positions within a window.
    imageWork_.imagePrefetchPreviousPage = ImageWorkState::PrefetchPage{project_->projectID, count, current};

    if (inspecting) {
        // Inspection plans over a window of pages; `pages` and `current` are replaced together,
        // since the index is relative to that window.
        const auto window = inspection_.inspectionPrefetchWindow(*flow.inspectionSession, current);
        if (!window) return noPage();
        pages = window->pages;
        current = window->current;
    }

    const ImagePrefetchPlan plan =
        ImagePrefetchPlan::make(planPages(pages), current, maxRequests, imageWork_.imagePrefetchDirection, 1);
    std::vector<ImagePrefetchScheduler::Request> requests;
    const ProjectReviewCatalog* catalog = reviewCatalog();
    // The plan is turned into file requests. Photos the catalog can't find are skipped.
    for (const auto& item : plan.items) {
        if (!project_ || !catalog) continue;
        const AssetRecord* asset = catalog->asset(item.assetID, project_->assets);
        if (!asset) continue;
        if (imageWork_.prefetchMemoryBudget < 1 && item.priority != ImagePrefetchPlan::Priority::current &&
            item.priority != ImagePrefetchPlan::Priority::retained)
            continue;  // under memory pressure only the photos on screen
        requests.push_back(ImagePrefetchScheduler::Request{item.assetID, root / asset->currentRelativePath,
                                                           item.priority});
    }
    imagePrefetch_->rebalance(requests, context);
    // Uses the same list and index as the plan, and the direction updated above.
    prepareNextExposurePage(pages, current);
}

void AppStore::prepareNextExposurePage(const std::vector<WorkflowQueue::Page>& pages, std::int64_t current) {
    environment_.mainQueue->assertMainThread("AppStore::prepareNextExposurePage");
    // Fingerprints of the photos on screen. Each early return below keeps their resources and lets
    // the rest go, so no look-ahead from an earlier page lingers.
    std::set<std::string> visible;
    for (const auto& slot : presentation_.presentation.slots) visible.insert(slot.fingerprint);
    // Look-ahead is optional work, so it stops while the prefetch budget is zero or any pressure
    // level other than normal is in force.
    if (imageWork_.prefetchMemoryBudget < 1 || imageWork_.imageMemoryPressureLevel != ImageMemoryPressureLevel::normal ||
        !project_ || !open_.activeContext)
        return images_.retainOnlySharedImageResources(visible);
    // One page on in the direction of travel: from page 4 that is 5 going forward and 3 going
    // backward. There is no wrapping, so the ends of the list have no next page.
    const std::int64_t next = imageWork_.imagePrefetchDirection >= 0 ? current + 1 : current - 1;
    const auto count = static_cast<std::int64_t>(pages.size());
    if (current < 0 || current >= count || next < 0 || next >= count)
        return images_.retainOnlySharedImageResources(visible);
    const WorkflowQueue::Page& page = pages[static_cast<std::size_t>(next)];

    // During inspection the exposure follows the selected group; in comparison it follows the
    // group of the page being prepared, which may differ from the current one.
    const std::optional<platform::Uuid> group =
        workflow().singletonReview ? view_.selectedGroupID : std::optional<platform::Uuid>(page.groupID);
    const ProjectSettings settings = displaySettings();
    double exposure = settings.displayExposure;
    // One exposure for all groups takes precedence. Otherwise an unsaved preview value for the
    // group wins over its saved one, and a group with neither gets 0: a preview of 0.5 over a
    // saved 1.0 gives 0.5.
    if (!settings.applyExposureToAllGroups && group) {
        if (const auto it = view_.viewScopedExposurePreview.find(*group); it != view_.viewScopedExposurePreview.end()) {
            exposure = it->second;
        } else if (const auto saved = settings.groupDisplayExposures.find(*group);
                   saved != settings.groupDisplayExposures.end()) {
            exposure = saved->second;
        } else {
            exposure = 0;
        }
    }

    const std::filesystem::path root = open_.activeContext->root();
    std::vector<ExposureLookaheadRequest> requests;
    std::unordered_set<platform::Uuid> seen;
    // The limit applies to positions looked at, not to requests made. On a page of twelve photos
    // the first eight are examined, and if one of them is missing, seven requests result.
    const auto walk = std::min<std::size_t>(kLookaheadPhotos, page.assetIDs.size());
    for (std::size_t i = 0; i < walk; ++i) {
        const platform::Uuid& id = page.assetIDs[i];
        if (!seen.insert(id).second || !project_) continue;
        const ProjectReviewCatalog* catalog = reviewCatalog();
        const AssetRecord* asset = catalog ? catalog->asset(id, project_->assets) : nullptr;
        if (!asset) continue;
        std::string fingerprint = sourceFingerprint(*asset);
        // A photo with this fingerprint gets no look-ahead.
        if (fingerprint == "missing") continue;
        const auto& rotations = project_->settings.displayRotationSteps;
        // Photos without a stored rotation are requested with 0 steps.
        const auto turn = rotations.find(id);
        requests.push_back(ExposureLookaheadRequest{root / asset->currentRelativePath, std::move(fingerprint),
                                                    exposure, turn == rotations.end() ? 0 : turn->second});
    }
    // The tightest of three limits applies: with a prefetch budget of 200,000,000 and a preview
    // budget of 150,000,000 the cap of 134,217,728 decides.
    const std::int64_t budget =
        std::min({imageWork_.prefetchMemoryBudget, imageCache_->previewBudget(), kLookaheadBudgetCap});
    images_.prepareExposureLookahead(requests, visible, budget);
}

// --- Memory pressure -----------------------------------------------------------------

bool AppStore::startupRestorePending() const {
    // True from the moment the startup restore is scheduled until it leaves the restoring phase.
    return opening_.startupRestorePhase == StartupRestorePhase::scheduled ||
           opening_.startupRestorePhase == StartupRestorePhase::restoring;
}

// The delayed resume asks this before it starts loading. Opening, restoring, file operations,
// output, face review and an unconfirmed save each hold it back.
bool AppStore::canResumeImagePrefetch() const {
    return project_ && open_.activeContext && !startupRestorePending() && !opening_.isOpeningProject &&
           !isFileOperationRunning_ && !output_.isPreparingOutput() && !faces_.isFaceReviewBusy() &&
           !hasUnconfirmedSave();
}

// Stops all prefetching and shrinks the caches to what is on screen. It runs for each report above
// normal, so it must also work when the prefetch is already paused.
void AppStore::releasePrefetchForPressure(ImageMemoryPressureLevel level) {
    environment_.mainQueue->assertMainThread("AppStore::releasePrefetchForPressure");
    if (imageWork_.imageMemoryRecoveryWork) imageWork_.imageMemoryRecoveryWork->cancel();
    imageWork_.imageMemoryRecoveryWork.reset();
    // Besides cancelling the timer, a new token makes a resume that is already on its way find
    // itself outdated.
    imageWork_.imageMemoryRecoveryToken = platform::Uuid::random();
    imageWork_.imageMemoryPressureLevel = level;
    // Only the first report saves the budget. A second one would otherwise save the 0 set below,
    // and the resume would restore nothing.
    if (!imageWork_.imageMemorySuspendedBudget) imageWork_.imageMemorySuspendedBudget = imageWork_.prefetchMemoryBudget;
    cancelComparisonPreparation();
    imagePrefetch_->cancel();
    for (const auto& operation : imageWork_.prefetchOperations) operation->cancel();
    imageWork_.prefetchOperations.clear();
    // At zero, prefetchWorkflowPage still requests current and retained photos, while the exposure
    // look-ahead stops altogether.
    imageWork_.prefetchMemoryBudget = 0;
    keepOnlyPresentedImageResources();

    // Paths of the presented photos, in the cache's standardized form, are handed to
    // releaseMemory. Without an open project the set stays empty.
    std::unordered_set<std::string> paths;
    if (project_ && open_.activeContext) {
        const std::filesystem::path root = open_.activeContext->root();
        for (const auto& slot : presentation_.presentation.slots) {
            const auto asset = std::find_if(project_->assets.begin(), project_->assets.end(),
                                            [&slot](const AssetRecord& a) { return a.id == slot.assetID; });
            if (asset != project_->assets.end())
                paths.insert(imaging::ImageCache::standardizedPath(root / asset->currentRelativePath));
        }
    }
    imageCache_->releaseMemory(paths);
    images_.purgeLoupeRegions();
    images_.clearSharedImageContextCaches();
    setActivity(kPrefetchPausedActivity);
}

void AppStore::handleImageMemoryPressure(ImageMemoryPressureLevel level) {
    environment_.mainQueue->assertMainThread("AppStore::handleImageMemoryPressure");
    if (level != ImageMemoryPressureLevel::normal) return releasePrefetchForPressure(level);
    // Normal pressure doesn't resume at once: it replaces any waiting resume with a fresh one, so
    // repeated normal reports restart the two-second wait.
    imageWork_.imageMemoryPressureLevel = ImageMemoryPressureLevel::normal;
    if (imageWork_.imageMemoryRecoveryWork) imageWork_.imageMemoryRecoveryWork->cancel();
    imageWork_.imageMemoryRecoveryWork.reset();
    const platform::Uuid token = platform::Uuid::random();
    imageWork_.imageMemoryRecoveryToken = token;
    if (!imageWork_.imageMemorySuspendedBudget) return;  // nothing is paused
    const std::weak_ptr<AppStore*> weak = alive_;
    imageWork_.imageMemoryRecoveryWork = environment_.mainQueue->postAfter(kPrefetchResumeDelay, [weak, token] {
        const auto alive = weak.lock();
        if (!alive) return;
        AppStore& store = **alive;
        ImageWorkState& work = store.imageWork_;
        // Both are checked again because the state may have changed during the delay.
        if (work.imageMemoryRecoveryToken != token || work.imageMemoryPressureLevel != ImageMemoryPressureLevel::normal)
            return;  // a later report superseded this resume
        if (!work.imageMemorySuspendedBudget) return;
        const std::int64_t budget = *work.imageMemorySuspendedBudget;
        work.imageMemoryRecoveryWork.reset();
        // Clearing the saved budget marks the pause as over, so the next pressure report saves the
        // current budget afresh.
        work.imageMemorySuspendedBudget.reset();
        work.prefetchMemoryBudget = budget;
        // The budget is already restored here. If the store is busy, no loading starts now, but a
        // later prefetchWorkflowPage works with the full budget.
        if (budget > 0 && store.canResumeImagePrefetch()) {
            store.prefetchWorkflowPage();
            store.setActivity(kPrefetchResumedActivity);
        }
    });
}

// --- Metadata of shown photos ---------------------------------------------------------

void AppStore::refreshPreparedImageMetadata(const std::filesystem::path& url) {
    environment_.mainQueue->assertMainThread("AppStore::refreshPreparedImageMetadata");
    if (!open_.activeContext) return;
    const std::filesystem::path root = open_.activeContext->root();
    // Paths are compared as exact native strings, without normalising. One match is enough,
    // because the notification isn't tied to a single photo.
    for (const auto& asset : visibleAssets())
        if ((root / asset.currentRelativePath).native() == url.native()) return markChanged(StoreChange::imageMetadata);
}

}  // namespace selvarin
