// The install of a confirmed recovery candidate into the external data folder
// as one transaction that a crash never leaves half-known: everything is
// proven unchanged since the proposal, every record about to be replaced is
// copied into a new backup folder with its SHA-256 digest list, the new
// content is staged and read back, the intention is written as the pending
// plan, and only then are the records replaced one by one, each with its
// previous copy and read back. The plan is removed last; while it stands the
// record guards keep the project closed, and choosing the plan file gives a
// candidate whose install finishes the work. Nothing but the plan is ever
// removed. No state: runs on the caller's (background) thread.
#pragma once

#include "platform/Uuid.h"
#include "storage/recovery/CatalogRecoveryDestination.h"
#include "storage/recovery/CatalogRecoveryProposal.h"
#include "storage/recovery/CatalogRecoveryServices.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace selvarin::CatalogRecovery {

// Called after each step of an install with the step's name, in this order:
// "checked" (everything proven, nothing written yet), "backup <name>" per
// preserved copy, "digests", "staged <target>" per target, "priorChecked",
// "plan" (the project is pending from here on), "preflight",
// "installed <target>" per target, "bindingChecked", "planRemoved". A resumed
// install goes from "checked" straight to "preflight". May throw to stop the
// install there as a crash would. An empty function does nothing.
using InstallCheckpoint = std::function<void(const std::string& step)>;

// Refuses (CatalogRecoveryIssue) a project record and binding that do not
// belong to the photo folder `photo` or to `knownID`, and a project whose
// photo folder another project's current snapshot names. Reads the disk;
// errors of the binding, the path check and the Projects folder pass through.
void validateProject(const CatalogRecoveryServices& services, const ProjectRecord& record,
                     const std::optional<StorageBinding>& binding, const std::filesystem::path& photo,
                     const std::optional<platform::Uuid>& knownID);

// Every target of the proposal must be what it claims: its project's snapshot
// of exactly that project and binding, a view record that fits the project, or
// an unfinished output journal of the project named by its own ID.
// StorageFailure::identity otherwise; AccessFailure::invalidPath for a key that
// is none of these; decoding and record errors pass through.
void checkTargets(const CatalogRecoveryProposal& proposal);

// Installs `proposal`; `output` is the re-chosen keep-copy destination of a
// candidate that carries an output journal (not looked at otherwise). Touches
// the disk through the services' file calls. Throws CatalogRecoveryIssue,
// StorageFailure (conflict, identity, interrupted; a full or write-protected
// disk as capacity or readOnly), AccessFailure and the errors of the services
// used; whatever it throws, the records stand as before, or the plan stands
// and keeps the project closed until a resumed install completes.
void apply(const CatalogRecoveryServices& services, const CatalogRecoveryProposal& proposal,
           const CatalogRecoveryDestination* output, const InstallCheckpoint& checkpoint = {});

}  // namespace selvarin::CatalogRecovery
