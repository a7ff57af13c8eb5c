// Keep-copy and organisation over the open project: the explicit save of its
// records, the keep-copy plan (prepared in the background, then confirmed),
// the organisation plan, their runs off the main thread, whose results come
// back through the store's commit path, and the recovery reports of runs that
// stopped before their end. Published as `fileOperation`. Main thread only.
#pragma once

#include "model/ExternalCopyJournal.h"
#include "model/ProjectRecord.h"
#include "output/OutputResume.h"
#include "platform/OperationQueue.h"
#include "platform/Uuid.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/links/FileOperationState.h"
#include "store/links/KeepCopyControls.h"
#include "store/links/StoreHooks.h"
#include "store/opening/ProjectOpenServices.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class ExternalKeepCopy;
class LoupeDisplay;
class ProjectOpening;
class ReviewNavigation;
class StoreCore;
struct OutputServices;
struct StoreEnvironment;

class FileOperations : public KeepCopyControls {
public:
    // What the slice is given (store/StoreEnvironment.h): where its work runs,
    // the free-space probe and the window's answers, and the folder access the
    // external keep-copy's destinations open under.
    struct Services {
        FileOperationRunners runners;
        std::optional<ProjectAccessServices> folderAccess;
    };

    FileOperations(StoreCore& core, ReviewNavigation& navigation, ProjectOpening& opening, LoupeDisplay& loupe,
                   Services services);
    // The queues finish their work first, while the rest of the store stands.
    ~FileOperations() override;
    FileOperations(const FileOperations&) = delete;
    FileOperations& operator=(const FileOperations&) = delete;

    // A file operation asked for while a project opens.
    static constexpr const char* kOpeningRefusal =
        "案件の読み込み中はファイル操作を開始できません。読み込みの完了後に実行してください";

    // Sets the environment's maker of this slice, which the store calls once its own slices stand.
    static void plugInto(StoreEnvironment& environment);
    // How the store's slices reach this one.
    StoreOutputHooks& link() noexcept { return link_; }

    // Why a keep-copy preparation does not start (outputPreparationRefusal, with kOpeningRefusal).
    static constexpr const char* kUnconfirmedEditsRefusal =
        "未確定の採否・調整を確定するか取り消してから、採用コピーを実行してください";
    static constexpr const char* kScreenShownRefusal =
        "仕上げチェック・一覧ボード・顔の解析を閉じてから、採用コピーを実行してください";

    const FileOperationState& state() const noexcept override { return state_; }
    // The keep-copy to a destination outside the project while the records
    // live in an external data folder; the front doors below hand over to it then.
    ExternalKeepCopy& external() noexcept { return *external_; }
    const ExternalKeepCopy& external() const noexcept { return *external_; }
    // The services the keep-copy and organisation runs work with, over the persistence's files and access.
    OutputServices outputServices() const;
    // What the slice was given.
    const Services& services() const noexcept { return services_; }
    // Explicit save of the open project's records: a recovery snapshot with the
    // revision raised, then the portable records. Touches the disk.
    void createPortableRecords() override;
    // Scans the photo folder and puts up the organisation plan. Reads the disk.
    void prepareOrganization() override;
    // Runs the organisation plan in the background.
    void executeOrganization() override;
    // The keep-copy command: refuses or starts the plan's preparation.
    void prepareOutput() override;
    // Runs the confirmed keep-copy plan in the background.
    void executeOutput() override;
    // The core's external data mode.
    bool externalDataMode() const override;
    // The external keep-copy's chosen destination folder, if any.
    std::optional<std::filesystem::path> externalCopyDestinationRoot() const override;
    // Reveals the kept-output folder.
    void openSelectedInFinder();
    // Stops the preparation under way; with `announce` says so.
    void cancelOutputPreparation(bool announce);
    bool hasUnconfirmedOutputEdits() const;
    bool mayPresentOutputPreparation() const;
    // Why a keep-copy preparation started now would not start, for the
    // refusals that the start itself would pass over without a word (a
    // project opening, a file operation under way, no project, a screen
    // the plan may not come up over); none when it would start, or would
    // say why itself. A window or sheet that is up does not count: the
    // button's own sheet closes before the start. Resume buttons are
    // disabled with this reason beside them.
    std::optional<std::string> outputPreparationRefusal() const;
    // Reloads the recovery reports of `project` (the open one when none): its
    // unfinished keep-copies reconciled with the disk, or with no project at
    // all the keep-copies waiting for theirs, and its interrupted
    // organisations. With a project, the recovery sheet is shown exactly when
    // a keep-copy report is left. A keep-copy of the open, saved project that
    // reconciles as complete is closed on the way. Reads the disk.
    void refreshOperationRecovery(const std::optional<ProjectRecord>& project) override;
    // Resumes the unfinished keep-copy `operationID` of the open project in
    // the background (a file operation: "採用コピーを再開中…" meanwhile),
    // then on the main thread commits the output records it added and closes
    // its journal when nothing is left; reports through errorMessage and
    // activity. Touches the disk.
    void recoverOutputTransaction(const platform::Uuid& operationID) override;
    // Sets the unfinished keep-copy `operationID` of the open project aside
    // after the user reviewed it: its journal stays on disk, marked as no
    // longer tracked, and is not reported again. Moves no file.
    void stopTrackingOutputTransaction(const platform::Uuid& operationID) override;
    // Drops the plan awaiting confirmation, which closes its sheet; nothing
    // on disk changes.
    void clearOutputPlan() override;
    void clearOrganizationPlan() override;
    // Shows or hides the recovery sheet; its reports stay.
    void setShowingOperationRecovery(bool on) override;
    // Publishes the reports the recovery sheet lists.
    void setPendingRecoveryReports(std::vector<OutputRecoveryReport> reports);
    // Carries the completed moves of the interrupted organisation
    // `operationID` into the project record through the commit path; moves no file.
    void applyOrganizationRecovery(const platform::Uuid& operationID);

private:
    // The store's slices reach the keep-copy preparation and the recovery reports through this.
    class Link final : public StoreOutputHooks {
    public:
        explicit Link(FileOperations& operations) : operations_(operations) {}
        void cancelOutputPreparation(bool announce) override { operations_.cancelOutputPreparation(announce); }
        bool isPreparingOutput() const override { return operations_.state_.isPreparingOutput; }
        bool hasOutputPlan() const override { return operations_.state_.outputPlan.has_value(); }
        // The recovery reports of the project just opened (keep-copies and organisations).
        void refreshOperationRecovery(const ProjectRecord& project) override {
            operations_.refreshOperationRecovery(project);
        }
        // At an open: reloads the external runs and offers the unfinished ones in the report sheet.
        void refreshExternalCopies() override;

    private:
        FileOperations& operations_;
    };

    // Folds a background run's result into the open project and commits it;
    // the committed project, or none. Touches the disk.
    std::optional<ProjectRecord> finishFileOperation(const ProjectRecord& result, std::optional<std::string> failure,
                                                     const std::string& label);
    // The end of a keep-copy that returned without error: commit, portable
    // save and the journal's completion mark. Touches the disk.
    void finishOutput(const ProjectRecord& result, const platform::Uuid& operationID);
    // The end of a resume: the records it added folded into the open project
    // and committed, the reports refreshed. Touches the disk.
    void finishOutputRecovery(const platform::Uuid& operationID, const ProjectRecord& result,
                              const std::optional<OutputRecoveryOutcome>& outcome, std::exception_ptr failure);
    // Runs `job` off the main thread: the environment's runner, else the slice's file-operation queue.
    void runFileWork(platform::Work job);
    // Starts the keep-copy preparation (local when `external` is false); an
    // external one resuming `resuming` plans that journal's steps again.
    void beginOutputPreparation(bool external, const std::optional<ExternalCopyJournal>& resuming = std::nullopt);
    friend class ExternalKeepCopy;
    bool outputPreparationMatches(const std::shared_ptr<OutputPreparationCancellation>& token,
                                  const ProjectRecord& project, const std::shared_ptr<ActiveProjectContext>& context,
                                  const platform::Uuid& generation, bool external);

    StoreCore& core_;
    ReviewNavigation& navigation_;
    ProjectOpening& opening_;
    LoupeDisplay& loupeDisplay_;
    Link link_{*this};
    FileOperationState state_;
    // Scheduled work holds this weakly and does nothing once the slice is gone.
    Services services_;
    std::shared_ptr<FileOperations*> alive_;
    std::unique_ptr<ExternalKeepCopy> external_;
    // Made on first use; destroyed first, their work finished while the rest of the store stands.
    std::unique_ptr<platform::OperationQueue> outputPreparationQueue_;
    std::unique_ptr<platform::OperationQueue> fileOperationQueue_;
};

}  // namespace selvarin
