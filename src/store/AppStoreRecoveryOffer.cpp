// The offer of a record file that may repair a failed open.
#include "store/AppStore.h"

#include "storage/recovery/CatalogRecoveryIssue.h"

namespace selvarin {

void AppStore::offerCatalogRecovery(const CatalogRecoveryIssue& /*issue*/, const std::filesystem::path& /*photo*/,
                                    std::shared_ptr<ActiveProjectContext> /*context*/,
                                    std::shared_ptr<ProjectAccessLease> /*lease*/) {
    // No candidate can be verified in this build: the failed open's message
    // and the folder kept for the recovery command are all the user gets.
}

}  // namespace selvarin
