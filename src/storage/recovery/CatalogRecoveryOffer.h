// A verified recovery candidate waiting for the user's confirmation, with the
// photo folder it was checked against (opened again after the install), that
// folder's access context and the access to the chosen file. Every copy holds
// the context and the lease, so the chosen file stays readable while the
// sheet is up and through the install, and access ends when the last copy
// goes. A value; main thread only, like the store that publishes it.
#pragma once

#include "platform/Uuid.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/recovery/CatalogRecoveryProposal.h"

#include <filesystem>
#include <memory>

namespace selvarin {

struct CatalogRecoveryOffer {
    platform::Uuid id;  // new for every offer; the window shows one sheet per id
    CatalogRecoveryProposal proposal;
    std::filesystem::path photo;
    std::shared_ptr<ActiveProjectContext> context;   // none: no access context known
    std::shared_ptr<ProjectAccessLease> sourceLease;  // none in offers made by the open
};

}  // namespace selvarin
