// A verified recovery candidate built from one file the user chose in the
// external data folder: what the file turned out to be, the project and
// binding it restores, and the complete new content of every record file the
// install will write. It lives only in memory, from the proposal until the
// user confirms or dismisses it, and is never saved. A plain value.
#pragma once

#include "model/ProjectRecord.h"
#include "model/StorageBinding.h"
#include "model/ExternalCopyJournal.h"
#include "platform/Uuid.h"
#include "storage/recovery/CatalogRecoveryPlan.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace selvarin {

struct CatalogRecoveryProposal {
    enum class Kind { snapshot, view, output, pending };

    platform::Uuid id;  // new for every proposal
    Kind kind = Kind::snapshot;
    ProjectRecord project;
    StorageBinding binding;
    std::filesystem::path source;  // the chosen file
    // The content of `source` when the proposal was built; the install refuses
    // if the file no longer holds it.
    std::string bytes;
    // Path relative to the data folder → complete new content; never empty.
    std::map<std::string, std::string> targets;
    std::string note;  // shown in the confirmation sheet
    // "<volume UUID>:<inode>" of the external data folder's root when built;
    // the install refuses if it has changed.
    std::string catalogIdentity;
    std::optional<ExternalCopyJournal> journal;  // `output`: as read; `pending`: the plan's
    std::optional<CatalogRecoveryPlan> pending;  // kind `pending` only

    friend bool operator==(const CatalogRecoveryProposal&, const CatalogRecoveryProposal&) = default;
};

}  // namespace selvarin
