// The classification of one file chosen for recovery in the external data
// folder: a recovery snapshot (current, previous or any backup copy), a saved
// view record, an external output journal, or the pending journal of an
// interrupted install. Each kind is checked against the photo folder and the
// project the caller knows, and the complete new content of every record the
// install would write is gathered with a note for the confirmation sheet.
// Only reads: whatever the outcome, no file is created, changed or removed.
// No state: any thread (the interface calls it from background work).
#pragma once

#include "platform/Uuid.h"
#include "storage/recovery/CatalogRecoveryProposal.h"
#include "storage/recovery/CatalogRecoveryServices.h"

#include <filesystem>
#include <optional>

namespace selvarin::CatalogRecovery {

// The verified candidate made of `source` for the project of the photo folder
// `photo` (and of `knownID` when given). Reads the disk, each file whole and
// at most 128 MiB. Throws CatalogRecoveryIssue for a file of an unknown
// version, of no known kind or a snapshot without a usable view record beside
// a stale one; StorageFailure::identity for a view or journal that belongs
// elsewhere; StorageFailure::conflict for a malformed plan or a staged file
// whose digest differs; and every error of the services it uses unchanged
// (the external root, path containment, bounded reads, decoding, the record
// and project checks).
CatalogRecoveryProposal propose(const CatalogRecoveryServices& services, const std::filesystem::path& source,
                                const std::filesystem::path& photo, const std::optional<platform::Uuid>& knownID);

}  // namespace selvarin::CatalogRecovery
