// The background preparation of comparison previews: its start over one
// representative file per shot, the worker's progress applied on the main
// thread while its token and project still hold, its cancellation, the summary
// kept in the companion record, and the emptying of the prepared-preview store.
#include "store/images/ImageWork.h"

#include "imaging/ComparisonPreparationProviders.h"
#include "platform/MainQueue.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/StoreCore.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace selvarin {

namespace {

using imaging::ComparisonPreparationCandidate;
using imaging::ComparisonPreparationProgress;
using imaging::ComparisonPreparationRun;

// Cancelling does not signal the condition variable, so this interval bounds how long a waiting
// worker takes to look at the stop flag again, about 20 ms.
constexpr auto kApplyPoll = std::chrono::milliseconds(20);
// Entries touched this long before a run starts count as the run's own: file
// times are taken from the kernel's coarse clock.
constexpr auto kProtectionMargin = std::chrono::seconds(2);

constexpr const char* kClearedActivity = "比較プレビューキャッシュを消去しました。元写真と判定は変更していません";
constexpr const char* kClearFailedActivity = "比較プレビューキャッシュを消去できませんでした。判定記録は保持しています";

// Turns ".ARW" into "arw". The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string lowerExtension(const std::string& extension) {
    std::string text = extension;
    if (!text.empty() && text.front() == '.') text.erase(0, 1);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The extension of the asset's current file, lower-cased.
std::string extensionOf(const AssetRecord& asset) {
    return lowerExtension(std::filesystem::path(asset.currentRelativePath).extension().string());
}

// One file per shot: its RAW, else its JPEG, else its first; sorted by
// relative path, then by ID.
std::vector<const AssetRecord*> representatives(const ProjectRecord& project) {
    // Shots are listed by first appearance and their members keep the project's order, so "first"
    // below means the earliest in project.assets.
    std::vector<platform::Uuid> order;
    std::map<platform::Uuid, std::vector<const AssetRecord*>> shots;
    for (const auto& asset : project.assets) {
        auto& members = shots[asset.shotID];
        if (members.empty()) order.push_back(asset.shotID);
        members.push_back(&asset);
    }
    std::vector<const AssetRecord*> chosen;
    chosen.reserve(order.size());
    for (const auto& shot : order) {
        const auto& members = shots[shot];
        const auto pick = [&](auto&& test) -> const AssetRecord* {
            for (const AssetRecord* asset : members)
                if (test(extensionOf(*asset))) return asset;
            return nullptr;
        };
        // Only the extension arw counts as RAW here. A shot holding A.JPG and A.ARW gives A.ARW
        // whatever their order; a shot with neither arw nor JPEG falls back to its first member.
        const AssetRecord* asset = pick([](const std::string& e) { return e == "arw"; });
        if (!asset) asset = pick([](const std::string& e) { return e == "jpg" || e == "jpeg"; });
        chosen.push_back(asset ? asset : members.front());
    }
    // The id settles equal paths, so the same project always gives the same order. The returned
    // pointers refer to project.assets and must be used before that vector changes.
    std::sort(chosen.begin(), chosen.end(), [](const AssetRecord* a, const AssetRecord* b) {
        if (a->currentRelativePath != b->currentRelativePath) return a->currentRelativePath < b->currentRelativePath;
        return a->id.text() < b->id.text();
    });
    return chosen;
}

// Waits, polling `stopped`, until `work` has run on the main queue; runs it at
// once on the main thread itself.
void runOnMainAndWait(platform::MainQueue& mainQueue, std::function<void()> work,
                      const std::function<bool()>& stopped) {
    // Waiting here on the main thread would deadlock, since the posted work could only run on the
    // thread that is blocked.
    if (mainQueue.isMainThread()) return work();
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // The state is shared, not on the stack, because a cancelled waiter can return before the
    // posted closure has run, and the closure still locks the mutex and sets the flag.
    const auto done = std::make_shared<Done>();
    mainQueue.post([done, work = std::move(work)] {
        // The work runs without the lock held, so the waiter can keep waking to poll its stop
        // condition meanwhile.
        work();
        {
            std::lock_guard guard(done->mutex);
            done->done = true;
        }
        done->changed.notify_all();
    });
    std::unique_lock lock(done->mutex);
    // A cancelled run does not wait: the main thread may be the one stopping it,
    // and its update is dropped there by the token anyway.
    while (!done->done && !stopped()) done->changed.wait_for(lock, kApplyPoll);
}

}  // namespace

// Null when no prepared-preview service was given. startComparisonPreparation then substitutes a
// store without a location, and clearing the cache reports failure.
std::shared_ptr<imaging::PreparedPreviewStore> ImageWork::preparedPreviewStore() const {
    return preparedPreviews_ ? preparedPreviews_->shared() : nullptr;
}

void ImageWork::setComparisonPreparationProgress(ComparisonPreparationProgress progress) {
    core_.assign(comparisonPreparationMonitor_.progress, std::move(progress), StoreChange::comparisonPreparation);
}

// Starts a new run over the open project, replacing the current one. With no project, no active
// folder access or the bundled sample, the earlier run is still cancelled but nothing new starts.
// Both providers may be empty; the image cache's own are then used.
void ImageWork::startComparisonPreparation(ComparisonPreparationRun::ReuseProvider reuseProvider,
                                          ComparisonPreparationRun::Provider provider) {
    core_.environment().mainQueue->assertMainThread("ImageWork::startComparisonPreparation");
    cancelComparisonPreparation();
    if (!core_.project() || !core_.open().activeContext || core_.isBundledSample()) return;

    const std::filesystem::path root = core_.open().activeContext->root();
    std::vector<ComparisonPreparationCandidate> candidates;
    for (const AssetRecord* asset : representatives(*core_.project()))
        candidates.push_back({asset->id, asset->currentRelativePath, root / asset->currentRelativePath});

    // Read only after the cancel above, which replaces the token. Taken earlier, it would already
    // be out of date and each update of this run would be dropped.
    const platform::Uuid token = imageWork_.comparisonPreparationToken;
    const platform::Uuid projectID = core_.project()->projectID;
    // Remembered so that a later cancel can write its counts to the project the run belonged to,
    // even if another one is open by then.
    comparisonPreparationMonitor_.projectID = projectID;
    ComparisonPreparationProgress initial;
    initial.total = static_cast<std::int64_t>(candidates.size());
    initial.totalFiles = static_cast<std::int64_t>(core_.project()->assets.size());
    // With no photos the progress is published as not running, and the function returns further
    // down before creating an operation.
    initial.running = initial.total > 0;
    setComparisonPreparationProgress(initial);
    // Counts left by an earlier run are wiped from the companion record at the start, so only the
    // new total is shown until this run ends.
    if (core_.open().v12Record) {
        PreparationState fresh;
        fresh.totalShots = initial.total;
        core_.historyInPlace().preparation = fresh;  // in memory only: no commit, no save
        core_.markChanged(StoreChange::companionRecords);
    }
    if (candidates.empty()) return;

    const auto operation = std::make_shared<ComparisonPreparationOperation>();
    imageWork_.comparisonPreparationOperation = operation;
    // The run sees the operation only through a weak pointer. Releasing the operation therefore
    // stops the run just as setting its cancelled flag does.
    const std::weak_ptr<ComparisonPreparationOperation> weakOperation = operation;
    const auto stopped = [weakOperation] {
        const auto held = weakOperation.lock();
        return !held || held->stopped();
    };

    // Noted before the provider is moved from below, after which testing it would no longer tell.
    const bool givenProvider = static_cast<bool>(provider);
    std::shared_ptr<imaging::PreparedPreviewStore> store = preparedPreviewStore();
    if (!store) {  // nowhere to keep previews: every write fails
        store = std::make_shared<imaging::PreparedPreviewStore>(std::nullopt, 0, std::nullopt,
                                                                imaging::PreparedPreviewStore::Location{},
                                                                *core_.environment().persistence.files);
    }
    // What this run finds or writes is its own: eviction leaves it.
    store->protectEntriesUsedSince(imaging::PreparedPreviewStore::WallClock::now() - kProtectionMargin);
    // Sized so that every shot of the shoot has a preview within the store's limit.
    auto providers = imaging::cachePreparationProviders(
        imageCache_, store,
        std::make_shared<imaging::PreparedPreviewBudget>(store->byteLimit(),
                                                         static_cast<std::int64_t>(candidates.size())));
    ComparisonPreparationRun::Options options;
    options.candidates = std::move(candidates);
    options.batchSize = givenProvider ? 1 : 2;
    // A caller's reuse provider takes precedence. A caller who gives only the main provider gets
    // no reuse at all, so the cache's own lookup is never paired with a foreign provider.
    if (reuseProvider)
        options.reuse = std::move(reuseProvider);
    else if (!givenProvider)
        options.reuse = std::move(providers.reuse);
    options.provider = givenProvider ? std::move(provider) : std::move(providers.provider);
    options.initial = initial;
    options.stopped = stopped;
    options.uptime = core_.environment().uptime;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<ImageWork*> weak = alive_;
    // Called by the run with each update. It blocks the worker until the main thread has applied
    // the update or the run is stopped, so updates cannot pile up on the main queue. The weak
    // pointer is locked only on the main thread.
    options.publish = [mainQueue, weak, token, projectID, stopped](const ComparisonPreparationProgress& progress) {
        runOnMainAndWait(
            *mainQueue,
            [weak, token, projectID, progress] {
                if (const auto alive = weak.lock()) (**alive).applyComparisonPreparation(progress, token, projectID);
            },
            stopped);
    };

    // The run keeps the folder's access open until it ends.
    auto run = std::make_shared<ComparisonPreparationRun>(std::move(options));
    platform::Work work = [run, context = core_.open().activeContext] { run->run(); };
    // A given runner takes over the work entirely, and the store's own queue is then not created.
    if (services_.runComparisonPreparation) return services_.runComparisonPreparation(std::move(work));
    if (!comparisonPreparationQueue_)
        comparisonPreparationQueue_ =
            std::make_unique<platform::OperationQueue>("Selvarin.comparison-preparation", 1);
    comparisonPreparationQueue_->add([work = std::move(work)](const platform::Operation&) { work(); },
                                     platform::OperationPriority::low);
}

// Applies one update from the worker. The token turns away updates still queued from a cancelled
// or replaced run, and the project id those for a project no longer open. The final update, with
// running false, also writes the counts to the companion record and releases the operation.
void ImageWork::applyComparisonPreparation(const ComparisonPreparationProgress& progress, const platform::Uuid& token,
                                          const platform::Uuid& projectID) {
    core_.environment().mainQueue->assertMainThread("ImageWork::applyComparisonPreparation");
    if (imageWork_.comparisonPreparationToken != token || !core_.project()
        || core_.project()->projectID != projectID) return;
    setComparisonPreparationProgress(progress);
    if (progress.running) return;
    commitPreparationMetadata(progress, projectID);
    imageWork_.comparisonPreparationOperation.reset();
}

// May be called with no run active: it then only renews the token and returns before publishing
// anything.
void ImageWork::cancelComparisonPreparation() {
    core_.environment().mainQueue->assertMainThread("ImageWork::cancelComparisonPreparation");
    // The new token comes first, so an update already posted to the main queue is dropped when its
    // turn comes and cannot overwrite the cancelled state published below.
    imageWork_.comparisonPreparationToken = platform::Uuid::random();
    if (const auto operation = std::move(imageWork_.comparisonPreparationOperation)) operation->cancelled = true;
    imageWork_.comparisonPreparationOperation.reset();
    if (!comparisonPreparationMonitor_.progress.running) return;
    // The counts reached so far are kept. A run stopped at 12 of 40 is shown and recorded as 12
    // ready of 40, marked cancelled.
    ComparisonPreparationProgress stopped = comparisonPreparationMonitor_.progress;
    stopped.running = false;
    stopped.cancelled = true;
    setComparisonPreparationProgress(stopped);
    commitPreparationMetadata(stopped, comparisonPreparationMonitor_.projectID);
}

// Writes the run's counts to the companion record, provided the run's project is still the open
// one. Both preparedShots and previewReadyShots take the ready count, so 12 of 40 gives 40, 12 and
// 12.
void ImageWork::commitPreparationMetadata(const ComparisonPreparationProgress& progress,
                                         const std::optional<platform::Uuid>& projectID) {
    if (!projectID || !core_.project() || core_.project()->projectID != *projectID || !core_.open().v12Record) return;
    PreparationState& state = core_.historyInPlace().preparation;
    state.totalShots = progress.total;
    state.preparedShots = progress.ready;
    state.previewReadyShots = progress.ready;
    state.updatedAt = core_.environment().now();
    core_.markChanged(StoreChange::companionRecords);  // in memory only: no commit, no save
}

void ImageWork::clearComparisonPreparationCache() {
    core_.environment().mainQueue->assertMainThread("ImageWork::clearComparisonPreparationCache");
    // Cancelling must come before the resets below, because it publishes the stopped progress and
    // writes its counts to the record. In the reverse order those old numbers would come back.
    cancelComparisonPreparation();
    setComparisonPreparationProgress({});
    if (core_.open().v12Record) {
        core_.historyInPlace().preparation = PreparationState{};
        core_.markChanged(StoreChange::companionRecords);
    }
    const auto store = preparedPreviewStore();
    // Having no store is reported like a failed clearing.
    core_.setActivity(store && store->clear() ? kClearedActivity : kClearFailedActivity);
}

}  // namespace selvarin
