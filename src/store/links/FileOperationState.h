// The store's state of the keep-copy and the folder organisation: the plans
// awaiting confirmation, the keep-copy preparation's token, the interrupted
// organisations offered for their path changes, and where the store runs the
// file work. The operations themselves live with the output feature. Main
// thread only, like the store, but for the token, which the planning job
// polls from its queue.
#pragma once

#include "model/OrganizationPlan.h"
#include "model/OutputRecoveryReport.h"
#include "model/OutputPlan.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The token of one keep-copy preparation, shared by the store and its planning
// job. Once cancelled it never becomes valid again. Safe for concurrent use.
class OutputPreparationCancellation {
public:
    void cancel() {
        const std::lock_guard lock(lock_);
        value_ = true;
    }
    bool isCancelled() const {
        const std::lock_guard lock(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

// An organisation of the open project that stopped before its end: the
// moves its journal lists as completed, which the user may carry into the
// project record (no file is moved by that).
struct OrganizationRecoveryReport {
    platform::Uuid operationID;
    std::string title;
    std::vector<std::string> details;  // one line per completed move
    std::vector<platform::Json> completedRows;
    bool canApply = false;  // some completed move is not yet in the project record

    friend bool operator==(const OrganizationRecoveryReport&, const OrganizationRecoveryReport&) = default;
};

// Published under StoreChange::fileOperation.
struct FileOperationState {
    std::optional<OutputPlan> outputPlan;              // the keep-copy plan awaiting confirmation
    std::optional<OrganizationPlan> organizationPlan;  // the organisation plan awaiting confirmation
    bool isPreparingOutput = false;
    std::vector<OrganizationRecoveryReport> organizationRecoveries;
    // The reports of the unfinished keep-copies the recovery sheet lists, and
    // whether that sheet is up.
    std::vector<OutputRecoveryReport> pendingRecoveryReports;
    bool showingOperationRecovery = false;
    // The preparation whose result is awaited (plain).
    std::shared_ptr<OutputPreparationCancellation> outputPreparationCancellation;
};

// Where the store runs its file work, and what the window tells it. Empty
// functions: the store's own queues ("Selvarin.output-preparation", one at a
// time, and a file-operation queue), the file system's free space, and no
// sheet or modal window up.
struct FileOperationRunners {
    std::function<void(platform::Work)> runOutputPreparation;
    std::function<void(platform::Work)> runFileOperation;
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> availableSpace;
    // Whether a sheet of the window, a modal window or the inspection
    // controls are up; a keep-copy plan is not presented then.
    std::function<bool()> windowBusy;
    // Shows the kept-output folder in the file manager.
    std::function<void(const std::filesystem::path&)> reveal;
};

}  // namespace selvarin
