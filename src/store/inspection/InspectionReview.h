// The inspection mode: the single shots of a project shown one page (batch)
// of 2, 4, 6 or 8 at a time, each with its own loupe. This slice starts, ends
// and pages sessions, keeps the page's selection and the draft history,
// saves each decision at once as one undoable step, commits a confirmed page
// (Enter) as one undoable step, anchors the loupes on faces found in the
// background, checks and reopens a saved session and lists the session page
// by page for the sidebar. The session itself lives in the workflow record
// (`StoreCore::workflow`); starting, ending and paging change only this
// computer's working copy and view state, decisions and page commits go
// through the core's one commit path. Refusals are silent unless a text is
// named; the outcome shows in `activity` and `errorMessage`. Operations that
// save touch the disk; none throws except the quit checkpoint. Main thread
// only; face detection alone runs on the face queue.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/PresentationSnapshot.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"
#include "imaging/ImageWorkQueue.h"
#include "store/links/FaceDetection.h"
#include "store/inspection/InspectionPages.h"
#include "store/inspection/InspectionSidebarCatalog.h"
#include "store/inspection/RecordedSourceCheck.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

class DisplaySettings;
class StagedDecisions;
class StoreCore;

// The inspection mode's own fields (published: inspection).
struct InspectionReviewState {
    static constexpr const char* kNumberMeansKeepKey = "Selvarin.inspectionNumberMeansKeep";
    static constexpr const char* kRejectRemainderOnEnterKey = "Selvarin.inspectionRejectRemainderOnEnter";

    // The first number key on an undecided shot keeps it (else rejects it).
    bool inspectionNumberMeansKeep = false;
    // Enter rejects the page's still unreviewed shots.
    bool inspectionRejectRemainderOnEnter = true;
    // Earlier and undone draft-reject sets of the current page (plain): each
    // decision save that changes the page's draft rejects records the set it
    // had before and forgets the undone ones; a save that leaves them as they
    // were forgets both, so that undo falls to the project history.
    std::vector<std::set<platform::Uuid>> draftUndo;
    std::vector<std::set<platform::Uuid>> draftRedo;
    std::set<platform::Uuid> inspectionSelectedShotIDs;
    std::optional<platform::Uuid> inspectionLoupeShotID;
    std::optional<platform::Uuid> inspectionSelectionAnchorShotID;  // plain
    // The confirmed pages of the session the last start replaced (plain):
    // a start builds every page anew, unconfirmed, so the screen says how
    // many confirmations the new session no longer counts.
    std::int64_t replacedConfirmedPages = 0;
};

class InspectionReview {
public:
    // The texts this slice shows.
    static constexpr const char* kStagedDecisionsText =
        "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます";
    static constexpr const char* kStagedUnconfirmedText =
        "保存済みの結果を確認してください。Escで未確定の表示だけを取り消し、同じ案件を開き直せます";
    static constexpr const char* kResumeNotSavedText = "再開位置を保存できません。元の表示を維持しています";
    static constexpr const char* kSingleShotStartedText =
        "1枚ずつ確認：数字で採否を切り替え。全採用・全不採用も使えます。変更は保存済み、Enterで次へ";
    static constexpr const char* kShotOpenedText = "単独ショットを一覧から開きました";
    // A start replaced a session with `pages` confirmed pages.
    static std::string sessionReplacedText(std::int64_t pages);
    static constexpr const char* kNormalizedText = "単独ショットを再確認しました。比較候補の写真は表示しません";
    static constexpr const char* kFocusRetainText = "採用写真の原寸を表示します。確認後、Enterで次へ進めます";
    static constexpr const char* kMissingSourcesError =
        "単独チェックの元ファイルが不足しています。通常画面で再読み込みしてください";
    static constexpr const char* kWaitingOriginalsText =
        "採用写真の原寸確認を待っています。未判定はまだ変更していません。確認後にEnter";
    static constexpr const char* kChangedSourcesError =
        "元ファイルが変更されています。単独チェックを中断して再読み込みしてください";
    static constexpr const char* kPageSavedText = "単独チェックを保存して次へ";
    static constexpr const char* kBatchShownText = "バッチを表示しました。採否は変更していません";
    static constexpr const char* kBatchNotSavedText = "再開位置を保存できません。元のバッチを維持しています";
    static constexpr const char* kUnverifiedResumeText =
        "確認バッチの再開位置を検証できません。更新せず、現在の案件と採否を保持しています";
    static constexpr const char* kSeveralSelectedText =
        "複数選択中です。選択を1枚に戻してから更新してください。採否は変更していません";

    // Built over the display settings and the staged decisions; the review
    // navigation and the comparison workflow, above it, are reached through
    // the core's followers. Reads the two options from the user defaults.
    // The files behind the recorded verdicts are looked at on `fileChecks`
    // (none: a queue of its own).
    InspectionReview(StoreCore& core, DisplaySettings& display, StagedDecisions& staged, FaceAnalysis faces,
                     std::shared_ptr<imaging::ImageWorkQueue> fileChecks = nullptr);
    ~InspectionReview();
    InspectionReview(const InspectionReview&) = delete;
    InspectionReview& operator=(const InspectionReview&) = delete;

    const InspectionReviewState& state() const noexcept { return state_; }

    // --- State and the workflow update ---------------------------------------------

    // Whether the workflow in force has the inspection mode on.
    bool inspecting() const;
    // The current page: the session's batch named `currentBatchID`; none without one.
    std::optional<InspectionBatch> inspectionBatch() const;
    // Applies `change` to a copy of the workflow in force (a second-display
    // loupe without a window becomes docked), and when that changed it:
    // commits a changed default-rejects option (no undo step), then installs
    // the copy as this computer's working copy, saves the view state and
    // refreshes the screen. False without a project or when that commit was
    // refused (nothing changed); true otherwise.
    bool updateWorkflow(const std::function<void(FocusWorkflowRecord&)>& change);
    // Stores the number-key option in the user defaults and says what it means now.
    void setInspectionNumberMeansKeep(bool on);
    // Stores the Enter option in the user defaults; an Enter waiting for originals is forgotten.
    void setInspectionRejectRemainderOnEnter(bool on);

    // --- Progress and summaries ------------------------------------------------------

    InspectionPageProgress inspectionPageProgress() const;
    // The unreviewed shots of the page that Enter will reject; none while a shot is held.
    std::set<platform::Uuid> inspectionEnterRejectIDs() const;
    std::string inspectionNextButtonTitle() const;
    // The title of each shot's first group, shot by shot (repeats kept).
    std::vector<std::string> inspectionBatchGroupTitles() const;
    // Whether the current page holds a shot of `group`.
    bool inspectionBatchContains(const GroupRecord& group) const;
    // The finish check's line on the single shots' inspection verdicts.
    // Computed once per change of its inputs (the project's files and
    // groups, the folder, the session's pages and the verdicts, the files'
    // fingerprints known; a decision is none of them); asked again, the
    // line is kept. Looks at no file: a verdict's photo
    // counts as it was last seen off the main thread (as recorded until it
    // was looked at), and each ask has the recorded photos looked at again
    // unless a look is under way (see RecordedSourceCheck).
    const std::string& inspectionSummary() const;
    // The same line counted afresh now, whatever was kept (for the checks
    // that the kept line follows every change of what it counts).
    std::string inspectionSummaryAfresh() const;

    // --- Sessions ------------------------------------------------------------------------

    // The first single-shot group's shots of every single-shot group, in catalog order.
    std::vector<platform::Uuid> inspectionReviewableShots() const;
    // The single shots still to inspect, in group order. Reads file attributes.
    std::vector<platform::Uuid> inspectionPendingShots() const;
    // Their number as the screens show it: counted once per change of the
    // inputs of the summary above, then kept; looks at no file, as the summary.
    std::int64_t inspectionPendingShotCount() const;
    // How many times the summary and the pending count were counted afresh
    // (for the checks that they are kept across unrelated changes).
    std::uint64_t verdictCountings() const noexcept { return verdictCountings_; }
    // The shot's stored verdict, `stale` when its photo changed or joined a
    // comparison group since; none without one. Reads file attributes.
    std::optional<InspectionRecord> validInspection(const platform::Uuid& shotID) const;
    // The status of the shot's stored verdict as the screens show it: its
    // photo as last seen off the main thread (as recorded until it was looked
    // at), the recorded photos looked at again unless a look is under way, as
    // the summary does; none without a verdict. Looks at no file.
    std::optional<InspectionStatus> knownVerdictStatus(const platform::Uuid& shotID) const;
    // Opens a new session over the reviewable shots (`includePreviouslyConfirmed`)
    // or the pending ones, on `selecting`. True when opened. Every page of the
    // new session is unconfirmed; when the session it replaced had confirmed
    // pages, the status line says so (sessionReplacedText).
    bool startInspection(bool includePreviouslyConfirmed, const std::optional<platform::Uuid>& selecting);
    // A session over every single shot, on the first single-shot group, with those groups listed.
    void startSingleShotSession();
    // The status line of a start that shows `text`: the replaced session's
    // confirmed pages when the last start replaced any, else `text`.
    std::string sessionStartText(const char* text) const;
    // The saved session when it still fits, else a new one over every single shot, on `shot`.
    void resumeInspection(const std::optional<platform::Uuid>& shot);
    // Leaves the inspection mode, keeping the session for a later resume.
    bool endInspection();
    // Makes the page holding the shot current (a new session when none does).
    void selectInspectionShot(const platform::Uuid& shotID);
    void selectAllInspectionShots();
    // The group of the current page's first shot.
    std::optional<platform::Uuid> inspectionBatchFirstGroupID() const;
    // Steps `offset` pages (no wrap-around).
    void moveInspectionPage(std::int64_t offset);
    // Re-cuts the open pages when shots stopped being single; true when it did.
    bool normalizeInspectionSession();
    // Re-cuts the open pages at `size` (2, 4, 6 or 8; others are ignored).
    void resizeInspectionBatch(std::int64_t size);

    // --- Selection and decisions on the page ---------------------------------------------

    void selectOnlyInspectionShot(const platform::Uuid& shotID);
    void showInspectionLoupe(const platform::Uuid& shotID);
    void selectInspectionRange(const platform::Uuid& shotID, bool adding);
    void toggleInspectionSelection(const platform::Uuid& shotID);
    void moveInspectionFocus(std::int64_t step);
    void focusNextUninspectedRetain();
    // The selected shots of the page, else the focused one, else the page's first.
    std::set<platform::Uuid> inspectionDecisionTargets() const;
    // The number key: the shot at `position` (from 0) toggles keep and reject
    // (`clear`: keep).
    void toggleReject(std::int64_t position, bool clear);
    void reviewInspectionPhoto(const platform::Uuid& shotID, ReviewState state);
    void rejectVisibleInspectionPage();
    void keepOnlyInspectionSelection();
    // Saves `decisions` (shot → state) on the page's single shots as one step "単独 n枚・<label>".
    void saveInspectionDecisions(const std::map<platform::Uuid, ReviewState>& decisions, const std::string& label);
    void setInspectionReview(const std::set<platform::Uuid>& shots, ReviewState state);
    void applyInspectionDecisions(const std::set<platform::Uuid>& keep, const std::set<platform::Uuid>& reject,
                                  const std::string& label);

    // --- The page commit ---------------------------------------------------------------------

    // Enter: confirms the shown page (Enter rejects, one verdict per shot) and
    // moves to the next open page, wrapping round; after the last open one
    // hands over to the comparison workflow. `skipUnready`: kept shots not
    // seen at original size are recorded as not inspected.
    void commitInspection(bool skipUnready);

    // --- Drafts -----------------------------------------------------------------------------------

    // The run of the debounced draft save: this computer's loupe positions
    // into the working copy, then the view state. Touches the disk.
    void saveInspectionDraft();
    // Steps the page's draft rejects back or forward (as committed decisions);
    // false when there was no step to take.
    bool undoInspectionDraft();
    bool redoInspectionDraft();
    // A comparison page replaced the inspection: selection, anchor and draft history go.
    void clearInspectionSelection();

    // --- Faces and prefetch ------------------------------------------------------------------

    // Looks for faces on the slots' photos not looked at before (one at a
    // time on the face queue) and places the loupe of a shot without a
    // position for its file on the first face's eyes, else its centre, else
    // the photo's centre.
    void prepareIndependentFaces(const std::vector<PresentationSlot>& slots);
    InspectionPrefetchPages inspectionPrefetchWindow(const InspectionSession& session, std::int64_t current) const;
    // A new page or a change of what the loupe shows: no shot counts as seen at original size.
    void forgetDrawnMarks();
    // Merges the workflow's saved loupe positions into the coordinator's.
    void restorePositions(const std::map<platform::Uuid, IndependentLoupePosition>& positions);

    // --- Resume --------------------------------------------------------------------------------

    // Reopens the saved session (on `selecting` when given) when it passes
    // InspectionResume::validated; true only when it was stored as the working copy.
    bool restoreSavedInspectionSession(const std::optional<platform::Uuid>& selecting);
    // Writes the session and the working loupe positions into the recovery
    // snapshot and proves that the snapshot holds them; false (nothing
    // written) outside the inspection mode. Throws
    // SelvarinAgentFailure::analysisIncomplete with its texts, or the storage
    // failure; the records in memory are then unchanged. Touches the disk.
    bool checkpointInspectionResume(bool forUpdate);

    // --- The sidebar ---------------------------------------------------------------------------

    // The session's catalog, rebuilt only when the project, the batches, the
    // current batch or the completed flag changed, or when the names are
    // asked for (a search) and were left. Valid until the next call.
    const InspectionSidebarCatalog& inspectionSidebarCatalog(
        InspectionSidebarCatalog::Names names = InspectionSidebarCatalog::Names::left) const;
    void selectInspectionSidebarBatch(const platform::Uuid& batchID);
    void nextPendingInspectionSidebarBatch();

private:
    // What the summary and the pending count were last computed from: the
    // project's generation, the folder, the workflow's verdicts and pages
    // (their generation) and the fingerprints known (theirs). The summary
    // and the list of recorded photos read no decision: they are kept by the
    // files and groups' generation in the project's place (`fileList`, the
    // project left nil), so that a decision or its undo leaves them.
    struct VerdictInputs {
        platform::Uuid project;
        const void* folder = nullptr;
        std::uint64_t verdicts = 0;
        std::uint64_t files = 0;
        std::uint64_t fileList = 0;
        friend bool operator==(const VerdictInputs&, const VerdictInputs&) = default;
    };
    template <class Value>
    struct Remembered {
        VerdictInputs inputs;
        Value value;
    };
    VerdictInputs verdictInputs() const;
    // What the summary and the recorded photos' list are kept by: the
    // verdict inputs with the files and groups' generation for the project's.
    VerdictInputs summaryInputs() const;
    // The summary counted from the catalog, the session's pages and the verdicts now.
    std::string countSummary() const;
    // The representative photos of the recorded shots, made once per project,
    // folder and verdicts, and the look at them asked for unless one is under way.
    void wantRecordedFilesLooked() const;
    // The status of the shot's stored verdict with its photo looked at now;
    // none without one. Reads file attributes.
    std::optional<InspectionStatus> freshVerdictStatus(const platform::Uuid& shotID) const;
    // The status of every stored verdict as the counts take it (the photos as
    // last seen off the main thread), by shot in ascending order: one walk of
    // the verdicts beside the catalog's photos, both in shot order. Looks at no file.
    std::vector<std::pair<platform::Uuid, InspectionStatus>> knownVerdictStatuses() const;
    // `record`'s status against its shot's photo (none: there is none):
    // `stale` when the photo no longer stands alone or no longer has the
    // recorded fingerprint, read now when `fresh`, else as last seen (as
    // recorded until it was looked at). Needs the catalog.
    InspectionStatus statusAgainst(const InspectionRecord& record, const AssetRecord* photo, bool fresh) const;
    // The shot's status among `statuses` (in shot order); none without a verdict.
    static std::optional<InspectionStatus> statusIn(const std::vector<std::pair<platform::Uuid, InspectionStatus>>& statuses,
                                                    const platform::Uuid& shot);
    std::vector<platform::Uuid> pendingShots(bool fresh) const;

    struct SidebarCache {
        platform::Uuid generation;
        std::vector<InspectionBatch> batches;
        InspectionSidebarCatalog catalog;
    };

    bool refuseForStagedDecisions();
    void cancelDraftSave();
    void clearDraftHistory();
    void setSelection(std::set<platform::Uuid> shots);
    void setLoupeShot(std::optional<platform::Uuid> shot);
    void setFocusedShot(const platform::Uuid& shot);
    bool busyForDecisions() const;
    // Whether the shot's representative photo still stands alone (true without catalog or representative).
    bool stillSingle(const platform::Uuid& shotID) const;
    std::set<platform::Uuid> drawnOnScreen() const;
    void setInspectionDraft(const std::set<platform::Uuid>& rejects);
    bool stepDraft(bool undo);
    imaging::ImageWorkQueue& faceQueue();
    void deliverFaces(const platform::Uuid& scanRequest, const PresentationSlot& slot,
                      std::vector<DetectedFace> faces);

    // The open pages' shots, in session order, last found to stand alone
    // each, and the catalog they were found so in.
    struct LoneShots {
        std::uint64_t catalogBuild = 0;
        std::vector<platform::Uuid> shots;
    };
    LoneShots loneShots_;

    StoreCore& core_;
    DisplaySettings& display_;
    StagedDecisions& staged_;
    FaceAnalysis faces_;
    InspectionReviewState state_;
    mutable std::optional<SidebarCache> sidebarCache_;
    mutable std::optional<Remembered<std::string>> summaryCache_;
    mutable std::optional<Remembered<std::int64_t>> pendingCountCache_;
    mutable std::optional<Remembered<RecordedSourceCheck::Files>> recordedFiles_;  // its `files` unused
    mutable std::uint64_t verdictCountings_ = 0;
    mutable RecordedSourceCheck sourceCheck_;
    std::unique_ptr<imaging::ImageWorkQueue> ownFaceQueue_;
    std::map<std::string, imaging::ImageJobHandle> faceJobs_;  // by source fingerprint, until delivered
    bool restoringDraft_ = false;  // a draft undo or redo is writing its set: record no draft step
    // Face work posted back holds this weakly and is dropped once the slice is gone.
    std::shared_ptr<InspectionReview*> alive_;
};

}  // namespace selvarin
