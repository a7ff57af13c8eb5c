/*
 * Each operation moves its inputs into a job on the serial queue, fills an outcome there and posts
 * the completion to the main queue. Jobs run one after another, so a long scan delays a regrouping
 * queued behind it. Cancelling does not drop a job: it still runs, notices the flag and reports a
 * cancelled outcome. The outcome is held by a shared_ptr, so its lists are moved into the
 * completion.
 */
#include "project/ProjectScanService.h"

#include "platform/CancellationError.h"

namespace selvarin {

ProjectScanService::ProjectScanService(ScanServices services, platform::MainQueue& main)
    : services_(std::move(services)), main_(main) {}

void ProjectScanService::scanNewProject(std::filesystem::path root,
                                        std::shared_ptr<ProjectScanCancellation> cancellation,
                                        std::function<void(NewProjectOutcome)> done) {
    queue_.async([this, root = std::move(root), cancellation = std::move(cancellation), done = std::move(done)] {
        auto outcome = std::make_shared<NewProjectOutcome>();
        try {
            outcome->summary = ProjectScanner::summary(root, services_, cancellation.get());
            // The flag is dereferenced here, so a scan needs one; regroup also accepts none.
            outcome->project = ProjectScanner::newProject(root, *outcome->summary, services_, *cancellation);
        } catch (const platform::CancellationError&) {
            *outcome = NewProjectOutcome{};
            // The reset above drops a summary that was already complete.
            outcome->cancelled = true;
        } catch (...) {
            outcome->project.reset();
            // A summary stored before the failure stays in the outcome.
            outcome->error = std::current_exception();
        }
        main_.post([done, outcome] { done(std::move(*outcome)); });
    });
}

void ProjectScanService::regroup(std::vector<AssetRecord> assets, std::filesystem::path root,
                                 ShotGroupingOptions options, std::shared_ptr<ProjectScanCancellation> cancellation,
                                 std::function<void(RegroupOutcome)> done) {
    queue_.async([this, assets = std::move(assets), root = std::move(root), options,
                  cancellation = std::move(cancellation), done = std::move(done)]() mutable {
        auto outcome = std::make_shared<RegroupOutcome>();
        // Without previews, groupWork decodes an image for each shot when visual grouping is on.
        outcome->groups = ProjectScanner::groupWork(assets, root, options, *services_.images, *services_.workers,
                                                    cancellation.get(), nullptr);
        // The flag is asked because an empty group list can also mean an empty asset list.
        outcome->cancelled = ProjectScanCancellation::isCancelled(cancellation.get());
        if (outcome->cancelled) {
            outcome->groups.clear();
        } else {
            outcome->assets = std::move(assets);
        }
        main_.post([done, outcome] { done(std::move(*outcome)); });
    });
}

}  // namespace selvarin
