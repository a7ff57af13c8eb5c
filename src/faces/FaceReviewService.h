// The face review's operations and state for the open project: the
// project-wide analysis run with its progress, stop and reuse of unchanged
// results; opening the review; creating a proposal, changing the policy and
// applying a proposal as one undoable step; and the AI hand-off (the package
// written for an outside AI, its proposal read back, pending until applied).
// The store's face review slice (faces/FaceReview.h) is one, over its own FaceReviewHost.
// Main thread only: every operation and every change of the state happens
// there. Every file step (the analysis, stamps, the report file, the hand-off
// files) runs on the worker, and its result is applied only while the run's
// generation, the project and the folder context it was started for are still
// the current ones; a stale result is dropped. The service may be destroyed
// with work still queued: that work then stops at its next check, changing
// nothing (a policy change already handed to the worker is still saved).
#pragma once

#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewHost.h"
#include "faces/FaceReviewReport.h"
#include "faces/FaceReviewRun.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class FaceReviewStorage;
struct AssetRecord;

// The published fields of the face review.
struct FaceReviewState {
    bool showingFaceReview = false;
    // Shared immutable values, handed to the file steps without a copy.
    std::shared_ptr<const FaceReviewReport> report;    // of the open project; partial while a run goes on
    std::shared_ptr<const FaceCullProposal> proposal;  // pending until applied
    std::string status = "未解析";
    bool busy = false;                           // an analysis run is under way
    std::int64_t progress = 0;                   // photos done in the run; after it the report's count
    platform::Uuid generation = platform::Uuid::random();  // replaced by every start and cancel
    std::optional<platform::Uuid> lastCompletedGeneration;  // the run that saved its final report
};

namespace FaceReviewText {

inline constexpr const char* kNotAnalyzed = "未解析";
inline constexpr const char* kAnalyzing = "このコンピュータで顔と目元を解析中…";
// "顔・目元を解析中 " + done + "/" + total + "枚".
std::string progress(std::int64_t done, std::int64_t total);
// "解析記録保存済み " + photos + "枚（失敗" + failed + "・顔未検出" + faceless + "）。検出・目の開きは推定です".
std::string saved(std::int64_t photos, std::int64_t failed, std::int64_t faceless);
inline constexpr const char* kStopped = "解析を停止しました。判定は変更していません";
// The sheet's own stop button.
inline constexpr const char* kSheetStopped = "解析を停止しました。保存済みの判定は変更していません";
std::string unfinished(const std::string& message);  // "解析未完了：" + message
inline constexpr const char* kProposalMade = "提案を作成しました。採否はまだ変更していません";
inline constexpr const char* kPolicySaved = "解析条件を保存しました。提案を作り直してください";
inline constexpr const char* kNothingToApply = "反映する提案がありません";
std::string notApplied(const std::string& message);  // "提案は未反映：" + message
inline constexpr const char* kCommitRefused = "提案の反映失敗。判定は操作前を保持しています";
std::string applied(std::size_t shots);  // shots + "ショットの提案を保存しました。Ctrl+Zで一括取消できます"
// "AI提案を承認（" + shots + "ショット／" + the first 60 characters of `source` + "）",
// then the agent's suffix when an operation is named.
std::string undoLabel(std::size_t shots, const std::string& source, const std::optional<platform::Uuid>& operation);
std::string unusable(const std::string& message);  // "以前の解析を利用できません。再解析してください：" + message
inline constexpr const char* kSavedAnalysis = "保存済みの解析があります。提案時に写真の識別情報を再照合します";
inline constexpr const char* kNoAnalysisYet = "未解析。このコンピュータだけで解析できます";
inline constexpr const char* kExportTitle = "AI用の顔解析・提案テンプレートを保存";
inline constexpr const char* kImportTitle = "AIの選別提案JSONを読み込む";
// "Selvarin-FaceReview-" + the first 8 characters of the upper-case id + ".json".
std::string exportFileName(const platform::Uuid& projectID);
inline constexpr const char* kExported = "AI用JSONを保存しました（写真は含まず、ローカルの所在情報を含みます）";
inline constexpr const char* kImported = "AIの提案を読み込みました。反映ボタンを押すまで採否は変わりません";

}  // namespace FaceReviewText

// What the service works with. All must outlive the work the worker was
// given: the application destroys the worker (which finishes its queue)
// before the storage and the analyser.
struct FaceReviewServices {
    platform::MainQueue* main = nullptr;
    FaceReviewWorker* worker = nullptr;
    FaceReviewStorage* storage = nullptr;  // used on the worker only
    FaceReviewDialogs* dialogs = nullptr;
    FaceReviewRun::Analyze analyze;  // FaceReviewAnalysis::analyze of the application's analysis
    std::size_t analysers = 1;       // photos a run analyses at once (FaceReviewRun::Parts)
    std::function<platform::Date()> now = platform::Date::now;
    // What each run keeps loaded while it runs (FaceReviewRun::Parts); none: nothing.
    std::function<std::shared_ptr<void>()> keepLoaded;
};

class FaceReviewService {
public:
    // The largest proposal file read back.
    static constexpr std::uint64_t kMaximumProposalBytes = 4'194'304;

    // Throws std::invalid_argument when a service is missing.
    FaceReviewService(FaceReviewHost& host, FaceReviewServices services);
    ~FaceReviewService();
    FaceReviewService(const FaceReviewService&) = delete;
    FaceReviewService& operator=(const FaceReviewService&) = delete;

    const FaceReviewState& state() const noexcept { return state_; }
    // True while a file step other than the analysis is on the worker; the
    // operations are refused meanwhile, as they are while busy.
    bool fileStepPending() const noexcept { return pendingSteps_ > 0; }
    // Raised by every change of the published report, and of the pending proposal.
    std::uint64_t reportSerial() const noexcept { return reportSerial_; }
    std::uint64_t proposalSerial() const noexcept { return proposalSerial_; }
    // The report key of the published report when it is known without
    // encoding it (it was keyed for the pending proposal), else null; for the
    // review catalog, rebuilt on every redraw. Valid until the report changes.
    const std::string* knownReportKey() const noexcept {
        return knownKey_ && knownKey_->first == reportSerial_ ? &knownKey_->second : nullptr;
    }

    // Starts the analysis of every photo of the open project (cancelling a run
    // under way): busy, a new generation, the proposal dropped. Refused
    // silently without a project or folder context, while a project is
    // opened, a file operation runs or a file step is pending. A photo whose
    // analysis fails gets a failure entry; one that cannot be read keeps its
    // earlier result (a failure entry when it had none); the run goes on. Ends
    // completed (report saved, lastCompletedGeneration set), stopped (the
    // folder stopped accepting, or the project or context changed) or failed
    // (the context's identity, a save), never leaving busy on.
    void analyzeAllFaces();
    // Ends the run under way at once: a new generation, busy off; nothing of
    // that run changes the state afterwards. The status is left as it is.
    void cancelFaceReview();
    // The sheet's own stop: cancelFaceReview and the stopped text.
    void stopFaceReview();
    // Another project opens: the run is cancelled, the sheet closed, and the
    // report, the proposal and their status of the project before forgotten
    // (the report stays in its file). File steps still on the worker find
    // their project gone and change nothing.
    void forgetFaceReview();

    // Shows the review; without a report of the open project, cancels the run
    // and reads the saved report on the worker: the report, or an empty one
    // (with the reason when the file could not be used), and its status.
    // Nothing while no project is open or one is being opened.
    void openFaceReview();
    // The sheet went away.
    void closeFaceReview();

    // Checks the report's photos against their files and plans a proposal;
    // publishes it, or drops the open one and shows why. Refused while busy,
    // without a project, report or folder context.
    void createFaceCullProposal();
    // Applies `change` to a copy of the policy and saves the report: on
    // success publishes it and drops the proposal; a refused change or a
    // failed save shows its error and keeps everything as it was. Refused
    // while busy or without a project or report.
    void changeFaceReviewPolicy(const std::function<void(FaceReviewPolicy&)>& change);
    // Applies the pending proposal's keeps (holds and rejects when asked) to
    // their shots as one undoable commit, after checking the photos and the
    // proposal again; `done` gets true when committed. Refused (false, no
    // text) while busy, in the sample project, while a project opens, a file
    // operation runs, the finishing check is shown or the one-shot inspection
    // is on, and without a project, report, proposal or folder context.
    // `operation`, named by the agent link, is written into the undo label.
    void applyFaceCullProposal(bool includeHolds, bool includeRejects, const std::optional<platform::Uuid>& operation,
                               std::function<void(bool)> done = {});
    // A proposal handed in by the agent link, to be applied as any other.
    void setFaceCullProposal(std::optional<FaceCullProposal> proposal);
    // The agent link's own hold of a report for its proposals and images
    // (the saved one it read, an empty one, or one that only identifies the
    // photo files): `report`, of the open project, becomes the published
    // report with `status`, its photo count the progress. Refused (false,
    // nothing changed) while a run is under way or a file step is pending,
    // and for a report of another project than the open one.
    bool holdReport(FaceReviewReport report, std::string status);
    // The status line, as the agent link's own apply of a proposal writes it.
    void showStatus(std::string status);

    // Asks where to save the hand-off package and writes it there; refuses a
    // synced place and the project's own folder. Reports through the status
    // (success) or the error alert.
    void exportFaceAgentPackage();
    // Asks for an AI's proposal file (at most 4 MiB), checks it whole against
    // the project, report and files, and makes it the pending proposal; any
    // failure drops the pending proposal and shows the error.
    void importFaceCullProposal();

private:
    // What the posted work holds weakly: gone once the service is.
    struct Anchor {
        FaceReviewService* service;
    };
    // What a file step hands back to the main thread.
    using Continuation = std::function<void(FaceReviewService&)>;

    void setBusy(bool busy);
    void changed() { host_.changed(); }
    bool runIsCurrent(const platform::Uuid& generation) const;
    bool contextIsCurrent(const std::shared_ptr<const ActiveProjectContext>& context,
                          const platform::Uuid& projectID) const;
    void onRunProgress(const platform::Uuid& generation, FaceReviewRun::Delta delta);
    void onRunEnded(const platform::Uuid& generation, const FaceReviewRun::Ending& ending);
    void endRun(const std::string& status);
    // Publishes `report` as the report shown.
    void publishReport(FaceReviewReport report);
    // The published report to add a run's entries to: changed in place while
    // nothing else holds it, else a copy of it published first.
    FaceReviewReport& reportInPlace();
    // Runs `work` on the worker and what it returns on the main thread while
    // this service lives; a pending step until then. `work` must not throw.
    void onWorker(std::function<Continuation()> work);
    // The hand-off's gate: a project, a report, a folder context, no run, no step pending.
    bool handOffAllowed() const;

    FaceReviewHost& host_;
    FaceReviewServices services_;
    FaceReviewState state_;
    std::shared_ptr<Anchor> anchor_;
    std::shared_ptr<FaceReviewRun> run_;
    std::optional<FaceReviewReport> runHeader_;  // the run's report until its first progress
    bool runPublished_ = false;
    int pendingSteps_ = 0;
    std::uint64_t reportSerial_ = 0;    // raised by every change of the published report
    std::uint64_t proposalSerial_ = 0;  // raised by every change of the pending proposal
    std::optional<FaceReviewReport> policyDraft_;  // the last policy change handed to the worker
    std::uint64_t policyDraftSerial_ = 0;
    std::optional<std::pair<std::uint64_t, std::string>> knownKey_;  // report serial → its key
};

}  // namespace selvarin
