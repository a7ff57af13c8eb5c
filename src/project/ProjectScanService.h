// Runs the scan of a new project and the regrouping of an open one off the
// main thread, on the serial queue "Selvarin.scan" (whose per-photo work goes
// to the ScanWorkers pool), and hands each outcome back through the main
// queue. Start from any thread; the completions run on the main thread. The
// destructor waits for the work already queued, so cancel it first.
#pragma once

#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "model/ProjectRecord.h"
#include "model/ScanSummary.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "project/ProjectScanCancellation.h"
#include "project/ProjectScanner.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace selvarin {

class ProjectScanService {
public:
    struct NewProjectOutcome {
        std::optional<ScanSummary> summary;    // present once the walk ended
        std::optional<ProjectRecord> project;  // present on success
        std::exception_ptr error;              // a failure other than a cancellation
        bool cancelled = false;                // stopped by its cancellation; nothing else is set
    };

    struct RegroupOutcome {
        std::vector<AssetRecord> assets;  // with their new group IDs; empty when cancelled
        std::vector<GroupRecord> groups;
        bool cancelled = false;
    };

    // `services` must outlive this object; so must `main`.
    ProjectScanService(ScanServices services, platform::MainQueue& main);
    ProjectScanService(const ProjectScanService&) = delete;
    ProjectScanService& operator=(const ProjectScanService&) = delete;

    // Walks `root` and builds its new project; `done` receives the outcome on
    // the main queue. A cancelled scan reports only `cancelled`.
    void scanNewProject(std::filesystem::path root, std::shared_ptr<ProjectScanCancellation> cancellation,
                        std::function<void(NewProjectOutcome)> done);

    // Groups `assets` (photos under `root`) anew with `options`, decoding what
    // it needs; `done` receives them with their group IDs on the main queue.
    void regroup(std::vector<AssetRecord> assets, std::filesystem::path root, ShotGroupingOptions options,
                 std::shared_ptr<ProjectScanCancellation> cancellation, std::function<void(RegroupOutcome)> done);

private:
    ScanServices services_;
    platform::MainQueue& main_;
    platform::SerialQueue queue_{"Selvarin.scan"};
};

}  // namespace selvarin
