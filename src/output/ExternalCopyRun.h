// The external keep-copy as the application runs it, below its screens: the
// destination taken from the folder panel, the background work of one run
// (its journal planned unless one is resumed, then executed), the end of a
// run (the run's output records merged into the open project and committed,
// the journal completed once the saved project holds every copy) and the
// list of unfinished runs and the last completed destination that the status
// panel shows. The application's state comes through ExternalCopyHost.
// `work` runs on a background thread with its own copies; everything else on
// the main thread.
#pragma once

#include "model/ExternalCopyJournal.h"
#include "model/OutputPlan.h"
#include "model/ProjectRecord.h"
#include "output/ExternalCopyCancellation.h"
#include "output/ExternalCopyDestination.h"
#include "output/ExternalCopyService.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// What the external keep-copy asks of the application: the open project, the
// single commit path and the storage mode. The store's keep-copy slice
// implements it. Main thread only.
class ExternalCopyHost {
public:
    virtual ~ExternalCopyHost() = default;

    // The open project; null while none is open.
    virtual const ProjectRecord* openProject() const = 0;
    // Commits `merged` (the open project with a run's output records added)
    // through the single commit path, the open version-1.2 record passed on
    // unchanged as history, no extension record and no workflow. True once
    // committed; false when refused or failed (the commit path reports that
    // itself).
    virtual bool commitProject(const ProjectRecord& merged) = 0;
    // An external data folder is selected, failed to activate, or is being
    // switched to.
    virtual bool externalConfigured() const = 0;
};

// What one run hands back to the main thread: the project after the run's
// updates (its assets carry the new output records), the journal as the run
// left it (none when planning failed) and the failure text (none on success).
struct ExternalCopyOutcome {
    ProjectRecord project;
    std::optional<ExternalCopyJournal> journal;
    std::optional<std::string> failure;
};

// What the status panel lists, for the project `projectID` they were read for.
struct ExternalCopyRecords {
    std::optional<platform::Uuid> projectID;
    std::vector<ExternalCopyJournal> pending;  // not completed, newest updatedAt first
    std::string lastPath;                      // the last completed run's destination; empty when none is known
};

// The texts a finished run leaves; none for a text that stays as it was.
struct ExternalCopyReport {
    std::optional<std::string> status;
    std::optional<std::string> errorMessage;
};

namespace ExternalCopyRun {

inline constexpr const char* kRunning = "採用コピー・SHA検証中…";
inline constexpr const char* kCompleted = "採用コピー・SHA検証・外部Dataへの結果保存が完了しました。";
inline constexpr const char* kRecordsUnconfirmed = "コピー実体を保持／外部Dataへの記録未確定。再開で照合してください。";
inline constexpr const char* kCompletionUnconfirmed =
    "コピー実体と判定は保持／完了記録を確定できません。再開で照合してください。";
inline constexpr const char* kSampleRefusal = "サンプルでは採用コピーを作成できません。案件フォルダを開いてください。";
// The confirmed run refused: another file operation is under way, no project
// is open, or no confirmed plan with its destination waits to run.
inline constexpr const char* kBusyRefusal = "ファイル操作の実行中は採用コピーを開始できません。完了後に実行してください";
inline constexpr const char* kNoProjectRefusal =
    "案件が開かれていないため採用コピーを開始できません。案件を開いてから実行してください";
inline constexpr const char* kNoPlanRefusal =
    "確認待ちの採用コピー予定と出力先がありません。もう一度「採用を書き出す」から準備してください";
inline constexpr const char* kChooseMessage =
    "写真・保存Data・PreviewCacheとは別の採用コピー出力先を選んでください。既存ファイルは上書きしません。";
inline constexpr const char* kChooseAgainMessage =
    "未完了コピーと同じ出力先を選択してください。コピー済みファイルをSHAで再照合します。";
inline constexpr const char* kChoosePrompt = "採用コピー出力先にする";
inline constexpr const char* kRevealMessage = "表示する採用コピー出力先を選んでください。";
inline constexpr const char* kRevealPrompt = "出力先を表示";
inline constexpr const char* kCancelButton = "採用コピーを中断";
inline constexpr const char* kPanelTitle = "外部出力先への採用コピー";

// "採用コピー検証済み 3/10（記録確定待ち）".
std::string progressText(std::int64_t finished, std::int64_t total);
// "未完了 12件を同じ出力先で再開…", counting the steps not placed yet (every
// step once all are placed: their records are what is left).
std::string resumeLabel(const ExternalCopyJournal& journal);
// "最後の完了出力先：" and the path.
std::string lastPathLine(const std::string& path);

// The message of an error as the user is shown it: mapped to the storage
// vocabulary first (a full or write-protected disk, an unconfirmed save).
std::string mappedMessage(const std::exception_ptr& error);

// The destination chosen in the folder panel, opened and checked; resuming
// `journal`, it must be that journal's folder (StorageFailure::identity).
// Throws what ExternalCopyDestination::open throws. Reads the disk.
std::shared_ptr<const ExternalCopyDestination> chosenDestination(const std::filesystem::path& folder,
                                                                 const ProjectRecord& project,
                                                                 const ExternalCopyJournal* journal,
                                                                 const ExternalCopyServices& services);

// One run, off the main thread, on its own copies: without `resume`, the plan
// becomes a saved journal first; then the journal runs. `progress` is told of
// each verified step on the run's thread. Never throws: a failure becomes the
// outcome's text (the mapped message; a stop reads as the cancellation's).
ExternalCopyOutcome work(const ExternalCopyService& service, const OutputPlan& plan, ProjectRecord project,
                         std::optional<ExternalCopyJournal> resume, const ExternalCopyDestination& destination,
                         const std::shared_ptr<const ExternalCopyCancellation>& cancellation,
                         const ExternalCopyService::Progress& progress);

// Re-reads the journals of the open project into `records`. Records read for
// another project are dropped first, so no panel shows another project's
// folder. Without an external data folder or an open project, nothing is
// pending. A listing that fails keeps the lists and gives its mapped message;
// damaged journals of other projects give their message too, and the list is
// still taken. The save temporaries a killed run left in the journal folder
// are removed on the way (ExternalCopyService::removeStaleTemporaries).
// Returns the error message to show, if any. Touches the disk.
std::optional<std::string> refresh(ExternalCopyRecords& records, ExternalCopyHost& host,
                                   const ExternalCopyService& service);

// Ends a run on the main thread, once the caller has marked the file
// operation as no longer running: nothing when no project is open or it is
// another project; otherwise the run's records merged into the open project
// and committed (skipped when they add nothing), then, without a failure, the
// journal completed against the committed project and saved, and `records`
// refreshed. Touches the disk.
ExternalCopyReport finish(const ExternalCopyOutcome& outcome, ExternalCopyHost& host,
                          const ExternalCopyService& service, ExternalCopyRecords& records);

}  // namespace ExternalCopyRun
}  // namespace selvarin
