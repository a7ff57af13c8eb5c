/*
 * Derives the whole panel afresh from one progress value, so nothing has to be kept in step
 * between calls. Controls are pushed in the order in which the row shows them.
 */
#include "imaging/ComparisonPreparationStatus.h"

#include <algorithm>

namespace selvarin::imaging {

ComparisonPreparationStatus ComparisonPreparationStatus::of(const ComparisonPreparationProgress& progress,
                                                            bool fileOperationRunning) {
    ComparisonPreparationStatus status;
    const std::string text = progress.text();
    status.statusLine = text.empty() ? kNotPrepared : text;
    status.enabled = !fileOperationRunning;
    const auto failed = static_cast<std::int64_t>(progress.failures.size());
    if (progress.reused >= 1) {
        status.controls.push_back(Control::reusedCount);
        status.reusedText = "再利用 " + std::to_string(progress.reused);
    }
    if (failed >= 1) status.controls.push_back(Control::failuresButton);
    // Cancel and start exclude each other, and the cache menu is offered only while no run is
    // going.
    if (progress.running) {
        status.controls.push_back(Control::cancelButton);
        // At least 1, so the bar never has an empty range when the total is 0.
        status.progressBar = std::pair(progress.done(), std::max<std::int64_t>(progress.total, 1));
    } else {
        status.controls.push_back(Control::startButton);
        status.controls.push_back(Control::cacheMenu);
        // A finished run with 9 ready and 1 failed offers the recheck title; with all 10 ready it
        // offers the plain prepare title.
        status.startTitle =
            failed >= 1 || progress.cancelled || progress.deferredForCapacity >= 1 ? kRecheckButton : kPrepareButton;
    }
    status.showsCapacityNotice = progress.deferredForCapacity >= 1;
    status.failureHeading = "未準備の素材 " + std::to_string(failed) + "件";
    status.failures = progress.failures;
    return status;
}

}  // namespace selvarin::imaging
