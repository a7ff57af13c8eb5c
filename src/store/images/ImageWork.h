// The image work of the open project: the image cache and its prefetch
// scheduler, the page prefetch and the exposure look-ahead of the next page,
// the pause and resume under memory pressure, the refresh of shown photos'
// metadata, and the comparison preview preparation, which prepares in the
// background one display-size preview per shot into the prepared-preview
// store (its progress published as `comparisonPreparation`). Never changes a
// decision or a photo. Main thread only.
#pragma once

#include "imaging/ComparisonPreparationProgress.h"
#include "imaging/ComparisonPreparationRun.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageMemoryPressureLevel.h"
#include "imaging/ImagePrefetchPlan.h"
#include "imaging/ImagePrefetchScheduler.h"
#include "imaging/MemoryPressureSource.h"
#include "imaging/PreparedPreviewStore.h"
#include "platform/OperationQueue.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "store/core/WorkflowQueue.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace selvarin {

class ComparisonPaging;
class StoreCore;

// A running comparison preview preparation as the store holds it: the worker
// holds it weakly and stops once it is gone or cancelled. Any thread.
struct ComparisonPreparationOperation {
    std::atomic<bool> cancelled{false};
    bool stopped() const { return cancelled.load(); }
};

// Tokens and budgets of the image work.
struct ImageWorkState {
    static constexpr std::int64_t kDefaultPrefetchBudget = 240'000'000;
    platform::Uuid comparisonPreparationToken = platform::Uuid::random();
    std::shared_ptr<ComparisonPreparationOperation> comparisonPreparationOperation;  // the run under way
    platform::Uuid prefetchRequest = platform::Uuid::random();
    int imagePrefetchDirection = 1;
    std::int64_t prefetchMemoryBudget = kDefaultPrefetchBudget;  // 0 while memory pressure suspends prefetch
    ImageMemoryPressureLevel imageMemoryPressureLevel = ImageMemoryPressureLevel::normal;
    std::optional<std::int64_t> imageMemorySuspendedBudget;
    platform::Uuid imageMemoryRecoveryToken = platform::Uuid::random();
    platform::WorkItemHandle imageMemoryRecoveryWork;
    // The project, page count and page index the last page prefetch saw.
    struct PrefetchPage {
        platform::Uuid project;
        std::int64_t count = 0;
        std::int64_t index = 0;
        friend bool operator==(const PrefetchPage&, const PrefetchPage&) = default;
    };
    std::optional<PrefetchPage> imagePrefetchPreviousPage;
    // Prefetch decodes started beside the scheduler's; cancelled with it.
    std::vector<platform::OperationHandle> prefetchOperations;
};

class ImageWork {
public:
    // What the image work is given (store/StoreEnvironment.h says what each means).
    struct Services {
        // The image cache; none: one of its own over the core's folder access, sized to this machine's memory.
        std::shared_ptr<imaging::ImageCache> imageCache;
        // The memory-pressure source; none: no reports.
        std::shared_ptr<imaging::MemoryPressureSource> memoryPressure;
        // The prepared comparison previews on disk; none: nothing is kept on disk.
        std::shared_ptr<imaging::PreparedPreviewStores> preparedPreviews;
        // Runs one comparison preview preparation off the main thread; none: its own queue.
        std::function<void(platform::Work)> runComparisonPreparation;
    };

    // Installs the cache (the given one, else one of its own), the scheduler
    // on its decode queue and the memory-pressure source.
    ImageWork(StoreCore& core, ComparisonPaging& paging, Services services);
    // Stops every image job; the scheduler goes before the cache.
    ~ImageWork();
    ImageWork(const ImageWork&) = delete;
    ImageWork& operator=(const ImageWork&) = delete;

    const ImageWorkState& state() const noexcept { return imageWork_; }
    imaging::ImageCache& imageCache() const noexcept { return *imageCache_; }
    imaging::ImagePrefetchScheduler& imagePrefetch() noexcept { return *imagePrefetch_; }

    // Plans and starts the preview decodes around the page on screen (the
    // comparison page, or the current inspection batch), then the exposure
    // look-ahead of the next page; with no page found, stops all prefetch and
    // keeps only the shown photos' shared image resources. Nothing without a
    // project or folder access.
    void prefetchWorkflowPage();
    // Asks the shared image resources to prepare the next page (in the paging
    // direction) of `pages` exposure-adjusted, or, while prefetch is paused or
    // no next page exists, only trims them to the photos on screen.
    void prepareNextExposurePage(const std::vector<WorkflowQueue::Page>& pages, std::int64_t current);
    // A memory-pressure report: warning and critical pause prefetch and
    // release image memory; normal resumes prefetch 2.0 s later unless another
    // report comes first.
    void handleImageMemoryPressure(ImageMemoryPressureLevel level);
    // Whether prefetch may run again now: a project and its folder access, no
    // start-up restore pending, no open, file operation, output preparation or
    // face analysis running, no unconfirmed save.
    bool canResumeImagePrefetch() const;
    // Pauses prefetch (saving its budget once) and keeps only what the page on
    // screen needs; decisions, page and view positions are untouched.
    void releasePrefetchForPressure(ImageMemoryPressureLevel level);
    // A preview decode stored the size and display texts of `url`: when it is
    // a photo shown now, the views are told to read them again.
    void refreshPreparedImageMetadata(const std::filesystem::path& url);
    // Stops all image work of the open project and empties the image cache;
    // a paused prefetch budget stays paused.
    void cancelImagePreparation();
    // A prefetch decode started outside the scheduler, cancelled with it.
    void addPrefetchOperation(platform::OperationHandle operation);

    // --- Comparison preview preparation -------------------------------------------------

    const imaging::ComparisonPreparationMonitor& comparisonPreparationMonitor() const noexcept {
        return comparisonPreparationMonitor_;
    }
    // Cancels a running preparation, then, with a project, folder access and
    // not the sample project, starts one over a representative file of every
    // shot (the RAW, else the JPEG, else the first), sorted by relative path.
    // Without `reuseProvider` the image cache's stored-preview check is used,
    // without `provider` its preparation into the current prepared-preview
    // store; the application passes neither. The open calls it when it finishes.
    void startComparisonPreparation(imaging::ComparisonPreparationRun::ReuseProvider reuseProvider = {},
                                    imaging::ComparisonPreparationRun::Provider provider = {});
    // Stops the run: no later update of it is applied; a running progress
    // becomes cancelled and is recorded in the companion record.
    void cancelComparisonPreparation();
    // Stops the run, empties the progress and the recorded state, removes
    // every prepared preview and says how that went in `activity`. Touches the disk.
    void clearComparisonPreparationCache();
    // The current prepared-preview store; null without one.
    std::shared_ptr<imaging::PreparedPreviewStore> preparedPreviewStore() const;

private:
    void installImageWork();
    void tearDownImageWork() noexcept;
    void keepOnlyPresentedImageResources();
    // Applies a worker's progress of the run `token` of `projectID`.
    void applyComparisonPreparation(const imaging::ComparisonPreparationProgress& progress, const platform::Uuid& token,
                                    const platform::Uuid& projectID);
    void commitPreparationMetadata(const imaging::ComparisonPreparationProgress& progress,
                                   const std::optional<platform::Uuid>& projectID);
    void setComparisonPreparationProgress(imaging::ComparisonPreparationProgress progress);

    StoreCore& core_;
    ComparisonPaging& paging_;
    Services services_;
    ImageWorkState imageWork_;
    // Scheduled work and listeners hold this weakly and do nothing once the slice is gone.
    std::shared_ptr<ImageWork*> alive_;
    std::shared_ptr<imaging::ImageCache> imageCache_;
    std::unique_ptr<imaging::ImagePrefetchScheduler> imagePrefetch_;  // goes before the cache
    std::shared_ptr<imaging::MemoryPressureSource> pressureSource_;
    imaging::ImageCache::ListenerID metadataListener_ = 0;
    imaging::ComparisonPreparationMonitor comparisonPreparationMonitor_;
    std::shared_ptr<imaging::PreparedPreviewStores> preparedPreviews_;
    // Made on first use; stopped (its run cancelled first) before the rest of the slice goes.
    std::unique_ptr<platform::OperationQueue> comparisonPreparationQueue_;
    // The comparison pages as the prefetch planner takes them, and the build
    // of the paging's list they were made from.
    std::optional<std::pair<std::uint64_t, std::vector<imaging::ImagePrefetchPlan::Page>>> plannedPages_;
};

}  // namespace selvarin
