#include "workspace/shell/StoreShellSeams.h"

#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"


namespace selvarin {

void StoreRecentProjects::openRecentProject(const RecentProjectEntry& entry) { opening_.openRecentProject(entry); }

void StoreRecentProjects::forgetRecentProject(const RecentProjectEntry& entry) { opening_.forgetRecentProject(entry); }

void StoreSessionChoice::startDuplicateSession() { navigation_.startDuplicateSession(); }

void StoreSessionChoice::startSingleShotSession() { navigation_.startSingleShotSession(); }

}  // namespace selvarin
