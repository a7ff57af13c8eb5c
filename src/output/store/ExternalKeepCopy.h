// The external keep-copy on the store: while the records live in an external
// data folder, the keep-copy's front doors come here. The destination folder
// is asked for once the plan is ready, the plan put up for confirmation, the
// run started off the main thread (a saved journal first, unless an
// unfinished one is resumed), cancelled through its stop flag, and ended by
// merging its output records into the open project through the commit path
// and completing its journal. It publishes the run's status line, the
// project's unfinished runs (each offered for resumption with its own
// destination) and the last completed destination, under
// StoreChange::fileOperation. It is the external part of the keep-copy slice
// (FileOperations owns it and shares its plan, preparation and running flag
// with it). Main thread only; the run works on its own copies and shares
// only its stop flag.
#pragma once

#include "model/ExternalCopyJournal.h"
#include "model/OutputPlan.h"
#include "model/ProjectRecord.h"
#include "output/ExternalCopyCancellation.h"
#include "output/ExternalCopyDestination.h"
#include "output/ExternalCopyRun.h"
#include "output/ExternalCopyServices.h"
#include "platform/Uuid.h"
#include "storage/access/ActiveProjectContext.h"

#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class FileOperations;
class OutputPreparationCancellation;
class StoreCore;

// Published under StoreChange::fileOperation but for the plain fields.
struct ExternalKeepCopyState {
    // The status line of the current or last run; empty until the first.
    std::string externalCopyStatus;
    // The open project's unfinished runs (newest first) and the last completed destination.
    ExternalCopyRecords records;
    // The destination the last accepted panel chose (plain); kept after the
    // run, cleared when the next preparation starts.
    std::shared_ptr<const ExternalCopyDestination> externalCopyDestination;
    // The unfinished journal to resume with it (plain); none for a new run.
    std::optional<ExternalCopyJournal> externalCopyResume;
    // Present exactly while a run is in progress: its stop flag.
    std::shared_ptr<ExternalCopyCancellation> externalCopyCancellation;
};

class ExternalKeepCopy {
public:
    static constexpr const char* kNoFolderAccess =
        "外部出力先を開けません。フォルダへのアクセスが用意されていません。";

    // `core` and `operations` must outlive this part.
    ExternalKeepCopy(StoreCore& core, FileOperations& operations);
    ExternalKeepCopy(const ExternalKeepCopy&) = delete;
    ExternalKeepCopy& operator=(const ExternalKeepCopy&) = delete;

    const ExternalKeepCopyState& state() const noexcept { return state_; }

    // Reloads the open project's journals into the published lists; without
    // an external data folder or a project nothing is pending, and a list read
    // for another project is dropped first. Reads the disk.
    void refreshExternalCopies();
    // The keep-copy command in external mode, or a resume button with its
    // journal: refuses an unconfirmed save and the sample, else starts the
    // external preparation.
    void prepareExternalOutput(const std::optional<ExternalCopyJournal>& resuming);
    // The preparation's plan is ready: asks for the destination folder and,
    // once a valid one is chosen while the preparation still holds, puts the
    // plan up for confirmation.
    void presentExternalOutputDestination(const OutputPlan& plan, const ProjectRecord& project,
                                          const std::optional<ExternalCopyJournal>& journal,
                                          const std::shared_ptr<OutputPreparationCancellation>& token,
                                          const std::shared_ptr<ActiveProjectContext>& context,
                                          const platform::Uuid& generation);
    // Runs the confirmed plan to the chosen destination in the background.
    // Refuses with the unconfirmed save in the error message, and with its
    // reason in the status line for the sample project, another file
    // operation under way, no open project, or no confirmed plan and destination.
    void executeExternalOutput();
    // The status panel's stop button: the run stops at its next check.
    void cancelExternalOutput();
    // Asks for a destination folder and shows it in the file manager.
    void revealExternalOutput();
    // A new keep-copy preparation starts: the destination and journal held
    // for the last one go.
    void forgetDestination();
    // Why a resume button pressed now would start nothing
    // (FileOperations::outputPreparationRefusal); none when it would act.
    std::optional<std::string> resumeRefusal() const;

    // The services the run works with, over the store's files, data
    // locations and folder access; none without folder access.
    std::optional<ExternalCopyServices> services() const;

private:
    // The open project and commit path as the run's end sees them.
    class Host final : public ExternalCopyHost {
    public:
        explicit Host(StoreCore& core) : core_(core) {}
        const ProjectRecord* openProject() const override;
        bool commitProject(const ProjectRecord& merged) override;
        bool externalConfigured() const override;

    private:
        StoreCore& core_;
    };

    void finishExternalOutput(const ExternalCopyOutcome& outcome);
    void setStatus(std::string text);
    void setRecords(ExternalCopyRecords records);

    StoreCore& core_;
    FileOperations& operations_;
    Host host_{core_};
    ExternalKeepCopyState state_;
    // Panel completions and run results hold this weakly and do nothing once the part is gone.
    std::shared_ptr<ExternalKeepCopy*> alive_;
};

}  // namespace selvarin
