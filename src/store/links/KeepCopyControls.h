// What the screens use of the keep-copy and organisation slice, which sits
// above them (output/store/FileOperations.h implements it): its state (the
// plans awaiting confirmation, whether a keep-copy is being prepared, the
// recovery reports and whether their sheet shows), the entries to and the
// runs of both plans, the report sheet's resume and set-aside of an
// interrupted keep-copy, and the explicit save of the records. Main thread
// only.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "store/links/FileOperationState.h"

#include <filesystem>
#include <optional>

namespace selvarin {

class KeepCopyControls {
public:
    virtual ~KeepCopyControls() = default;
    // The plans awaiting confirmation (each opens its confirmation sheet while
    // present), the preparation flag, the recovery reports and whether their sheet shows.
    virtual const FileOperationState& state() const noexcept = 0;
    // Shows or hides the recovery sheet; its reports stay.
    virtual void setShowingOperationRecovery(bool on) = 0;
    // Explicit save of the open project's records: a recovery snapshot with the
    // revision raised, then the portable records. Touches the disk.
    virtual void createPortableRecords() = 0;
    // The keep-copy command: refuses or starts the plan's preparation.
    virtual void prepareOutput() = 0;
    // The first organisation of the photo folder: scans it and puts up its plan. Reads the disk.
    virtual void prepareOrganization() = 0;
    // The confirmation sheets' confirm buttons: each runs its published plan
    // in the background (taking the plan, which closes the sheet).
    virtual void executeOutput() = 0;
    virtual void executeOrganization() = 0;
    // Drops the plan awaiting confirmation, which closes its sheet; nothing on disk changes.
    virtual void clearOutputPlan() = 0;
    virtual void clearOrganizationPlan() = 0;
    // The application keeps its records in the external data folder, so a
    // keep-copy goes to a destination outside the project.
    virtual bool externalDataMode() const = 0;
    // The chosen destination folder of the keep-copy to an external place;
    // none until one is chosen (and always without the external keep-copy).
    virtual std::optional<std::filesystem::path> externalCopyDestinationRoot() const = 0;
    // Reloads the recovery reports of `project` (the open one when none): the
    // report sheet's list and its re-check. Reads the disk.
    virtual void refreshOperationRecovery(const std::optional<ProjectRecord>& project) = 0;
    // The report sheet's safe resume of one interrupted keep-copy of the open project.
    virtual void recoverOutputTransaction(const platform::Uuid& operationID) = 0;
    // The report sheet's "reviewed" choice: the keep-copy is no longer reported.
    virtual void stopTrackingOutputTransaction(const platform::Uuid& operationID) = 0;
};

}  // namespace selvarin
