#include "workspace/StoreShellSeams.h"

#include "store/AppStore.h"

namespace selvarin {

void StoreRecentProjects::openRecentProject(const RecentProjectEntry& entry) { store_.openRecentProject(entry); }

void StoreRecentProjects::forgetRecentProject(const RecentProjectEntry& entry) { store_.forgetRecentProject(entry); }

void StoreSessionChoice::startDuplicateSession() { store_.startDuplicateSession(); }

void StoreSessionChoice::startSingleShotSession() { store_.startSingleShotSession(); }

}  // namespace selvarin
