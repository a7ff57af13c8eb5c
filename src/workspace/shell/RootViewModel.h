// The window content's logic without drawing: which arrangement the window
// shows (welcome, review screen, finish check, focus view), which overlay lies
// over it, which sheet is up and under which identity, the error alert, the
// regroup confirmation, the completion sheet and the getting-started rule,
// with the few pieces of state that live as long as the window's content.
// Everything else is read from the store each time. Main thread only.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/OrganizationPlan.h"
#include "model/OutputPlan.h"
#include "platform/Uuid.h"
#include "store/opening/ProjectOpening.h"

#include <optional>
#include <string>

namespace selvarin {

class BrowseSettings;
class ComparisonWorkflow;
class FaceReviewControls;
class GroupEdits;
class KeepCopyControls;
class RecordRecovery;
class ReviewNavigation;
class ShellSession;
class StoreCore;
class WorkspaceCommands;

// The slices the window content reads and its sheets and alerts write; they outlive the model.
struct RootViewSlices {
    StoreCore& core;
    WorkspaceCommands& commands;
    ReviewNavigation& navigation;
    ProjectOpening& opening;
    RecordRecovery& recovery;
    ComparisonWorkflow& comparison;
    GroupEdits& groups;
    KeepCopyControls& fileOperations;  // the keep-copy and organisation slice
    FaceReviewControls& faceReview;
    BrowseSettings& browse;            // the overview board's filters, for the completion sheet's board button

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static RootViewSlices of(const Slices& s) {
        return {s.core,   s.commands, s.navigation,     s.opening,    s.recovery,
                s.comparison, s.groups, s.fileOperations, s.faceReview, s.browse};
    }
};

// What decides the arrangement, read from the store.
struct RootRoutingInput {
    bool focusMode = false;
    bool hasProject = false;
    bool showingFinishCheck = false;
    bool simpleInterface = false;
    bool singletonReview = false;
    LoupeDestination destination = LoupeDestination::docked;
    bool showsWholePhotos = false;
    bool showingOverviewBoard = false;
    bool showingStartBoard = false;
    bool isOpeningProject = false;
    bool isFileOperationRunning = false;

    static RootRoutingInput of(const RootViewSlices& store, const ShellSession& session);
};

struct RootRouting {
    enum class Arrangement { split, focusWorkspace };
    enum class Header { none, simpleHeader, toolbar };
    enum class MainArea { welcome, finishCheck, workspaceLayout, legacyComparison };
    enum class Overlay { none, overviewBoard, startBoard, openingCard, fileOperation };

    Arrangement arrangement = Arrangement::split;
    Header header = Header::none;  // always none in the focus view
    MainArea mainArea = MainArea::welcome;
    Overlay overlay = Overlay::none;
    // False while a file operation runs: the arrangement ignores input; the
    // overlay, the alert and the sheets stay usable.
    bool arrangementEnabled = true;

    friend bool operator==(const RootRouting&, const RootRouting&) = default;
};

RootRouting routeRoot(const RootRoutingInput& input);

// The window's sheets, in the order they are attached; at most one is up,
// the first of this order that asks to be.
enum class SheetKind {
    organizationPlan,
    outputPlan,
    gettingStarted,
    settings,
    helpCenter,
    faceReview,
    lightroomSettings,
    catalogRecovery,
    storageMigration,
    operationRecovery,
    selectionCompletion,
};

// A sheet to show. The window presents a sheet anew only when the kind or the
// identity changes; a store change that leaves both alone leaves the sheet up.
struct SheetRequest {
    SheetKind kind;
    platform::Uuid identity;
    friend bool operator==(const SheetRequest&, const SheetRequest&) = default;
};

class RootViewModel {
public:
    static constexpr const char* kErrorTitle = "Selvarin";
    static constexpr const char* kOpeningTitle = "案件を読み込み中";
    static constexpr const char* kOpeningNote = "元写真は読み取り専用です。コピー・移動・改名は行いません。";
    static constexpr const char* kFileOperationText = "ファイル操作中… 終了せずにお待ちください";
    static constexpr const char* kRegroupTitle = "再解析を実行しますか？";
    static constexpr const char* kRegroupMessage =
        "単独ショット確認を終了して通常選別へ戻ります。未確定の単独チェックは判定として確定しません。"
        "既存の判定、Undo履歴、出力履歴、元写真、EXIFは維持されます。";
    static constexpr const char* kRegroupConfirm = "通常選別へ戻って再解析";
    static constexpr const char* kRegroupCancel = "キャンセル";
    static constexpr const char* kCompletionTitle = "写真の選別がすべて完了しました";
    static constexpr const char* kCompletionBody =
        "1枚写真と重複写真の両方に、未判定・保留・未確認は残っていません。";
    static constexpr const char* kCompletionClose = "閉じる";
    static constexpr const char* kCompletionBoard = "一覧ボードを見る";
    static constexpr const char* kAgentFolderBookmarkKey = "Selvarin.agent.folderBookmark.v1";
    static constexpr const char* kOutputSettingsTab = "書き出し";
    static constexpr double kMinimumWidth = 1100;
    static constexpr double kMinimumHeight = 740;
    // The settings sheet's size.
    static constexpr double kSettingsWidth = 620;
    static constexpr double kSettingsHeight = 520;

    // `store` and `session` must outlive the model.
    RootViewModel(const RootViewSlices& store, ShellSession& session);

    RootRouting routing() const;
    // The sheet to show now, if any. Seeing the settings turned on refills
    // the grouping draft (refreshGroupingTimeDraft).
    std::optional<SheetRequest> sheet();
    // The sheet of `kind` was closed, by whatever means: clears what opened it
    // and runs the hand-over between the output and settings sheets.
    void sheetDismissed(SheetKind kind);

    // The error alert's message; acknowledging it clears the message only.
    std::optional<std::string> errorAlert() const;
    void acknowledgeError();

    // A recent project that could not be reached, and the user's answer:
    // choose its folder again, leave it, or try once more.
    enum class RecentProjectAnswer { chooseAgain, cancel, retry };
    std::optional<RecentProjectAlert> recentProjectAlert() const;
    void answerRecentProjectAlert(RecentProjectAnswer answer);

    bool showsRegroupConfirmation() const;
    void confirmRegroup();
    void cancelRegroup();

    void closeCompletion();
    void closeCompletionShowingBoard();

    // The opening card's detail line (the store's opening detail).
    std::string openingDetail() const;

    // Each time the content is shown. The first time only, decides whether
    // the getting-started guide opens (reads and writes the preferences).
    void appeared();
    // The application will end: during a single-shot check the inspection
    // positions are kept with the view position; nothing else runs.
    void applicationWillTerminate();
    // The settings sheet opened: the grouping field shows the store's time
    // window ("%g": 2 gives "2", 1.5 gives "1.5") and its error is cleared.
    void refreshGroupingTimeDraft();

    // The window content's own state.
    bool showGettingStarted = false;
    bool evaluatedGettingStarted = false;
    std::string checklistDraft;
    bool showAlignment = false;
    bool showShortcuts = false;
    std::string sizeDraft = "220";
    std::string settingsTab = "選別";
    bool outputAfterSettings = false;
    bool namingAfterOutput = false;
    std::string groupingTimeDraft = "2";
    std::optional<std::string> groupingTimeError;

private:
    // Keeps one identity per plan while the same plan stays published.
    template <class Plan>
    struct PlanIdentity {
        std::optional<Plan> plan;
        platform::Uuid id = platform::Uuid::random();
        const platform::Uuid& of(const Plan& current) {
            if (plan != current) {
                plan = current;
                id = platform::Uuid::random();
            }
            return id;
        }
    };

    RootViewSlices store_;
    ShellSession& session_;
    PlanIdentity<OrganizationPlan> organizationIdentity_;
    PlanIdentity<OutputPlan> outputIdentity_;
    // Sheets opened by a flag keep the identity of the time the flag went on.
    struct FlagIdentity {
        bool on = false;
        platform::Uuid id = platform::Uuid::random();
        const platform::Uuid& of(bool now) {
            if (now && !on) id = platform::Uuid::random();
            on = now;
            return id;
        }
    };
    FlagIdentity flagIdentities_[11];
};

}  // namespace selvarin
