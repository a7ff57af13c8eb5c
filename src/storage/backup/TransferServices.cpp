/*
 * Queues the transfers' file work and reads the recent-projects list in the order the window shows
 * it.
 */
#include "storage/backup/TransferServices.h"

#include <algorithm>
#include <utility>

namespace selvarin {

void QueueTransferWorker::run(platform::Work work) { queue_.async(std::move(work)); }

std::vector<RecentProjectEntry> recentProjectsNewestFirst(ExternalStorage& storage, platform::FileSystem& files) {
    std::vector<RecentProjectEntry> entries = RecentProjectRegistry::load(RecentProjectRegistry::defaultURL(storage), files);
    // The strict comparison puts later moments first and treats equal ones as ties.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecentProjectEntry& a, const RecentProjectEntry& b) { return a.openedAt > b.openedAt; });
    return entries;
}

}  // namespace selvarin
