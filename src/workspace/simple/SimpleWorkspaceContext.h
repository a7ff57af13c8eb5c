// What every part of the simple interface shares: the window's session, the
// features it reaches that the store does not carry (the face and eye
// review's progress, the Lightroom link),
// the two rules that decide whether the help centre and the review overview
// may open now (the main menu's rules, so the menu and the simple interface
// never disagree), and the three operations that several of its controls
// call: opening help on a topic, opening the review overview with a review
// filter, and continuing the remaining review. It reads and writes the few
// slices those take; each part of the interface is given its own. Main thread only.
#pragma once

#include "model/HelpTopic.h"
#include "model/PhotoBrowseFilter.h"
#include "platform/Uuid.h"
#include "workspace/shell/MainMenuModel.h"
#include "workspace/shell/ShellSeams.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class BrowseSettings;
class ComparisonWorkflow;
class InspectionReview;
class KeepCopyControls;
class ReviewNavigation;
class ShellSession;
class StoreCore;
class ComparisonPaging;
class WorkspaceCommands;
class WorkspaceWindowSeam;

// The slices the context's rules read and its three operations write; they outlive the context.
struct SimpleWorkspaceContextSlices {
    StoreCore& core;
    ComparisonPaging& paging;
    WorkspaceCommands& commands;
    ReviewNavigation& navigation;
    InspectionReview& inspection;
    ComparisonWorkflow& comparison;
    BrowseSettings& browse;
    KeepCopyControls& fileOperations;  // the keep-copy and organisation slice, for the sidebar's export
    MainMenuSlices menu;  // the main menu's rules for the help centre and the board

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static SimpleWorkspaceContextSlices of(const Slices& s) {
        return {s.core,   s.paging,   s.commands,       s.navigation,         s.inspection,
                s.comparison, s.browse, s.fileOperations, MainMenuSlices::of(s)};
    }
};

// The face and eye review's progress and proposal, and the agent link's line.
// The defaults: no analysis runs, no report, no proposal, the link off.
class SimpleFaceStatusSeam {
public:
    virtual ~SimpleFaceStatusSeam() = default;
    virtual std::int64_t faceReviewProgress() const { return 0; }
    virtual std::string faceReviewStatus() const { return ""; }
    // The number of photos of the saved report; none without a report.
    virtual std::optional<std::int64_t> faceReviewReportAssets() const { return std::nullopt; }
    // The proposed decision of each shot of the current cull proposal; none without one.
    virtual std::optional<std::vector<ReviewState>> faceCullProposal() const { return std::nullopt; }
    virtual bool agentEnabled() const { return false; }
    virtual std::string agentStatus() const { return ""; }
};

// How the Lightroom Classic link stands.
struct LightroomSyncAssessment {
    std::string title;
    std::string detail;
    bool confirmed = false;  // the plug-in confirmed it received and applied the latest decisions
    friend bool operator==(const LightroomSyncAssessment&, const LightroomSyncAssessment&) = default;
};

class SimpleLightroomSeam {
public:
    virtual ~SimpleLightroomSeam() = default;
    // Without the link: it is not set up.
    virtual LightroomSyncAssessment lightroomSyncAssessment() const {
        return {"未設定", "Lightroom Classicへの連携は設定されていません。採否はこのアプリに保存されます。", false};
    }
};

// The features beside the store; a null pointer is an idle one. Each must outlive the context.
struct SimpleWorkspaceSeams {
    ShellHelpSeam* help = nullptr;
    SimpleFaceStatusSeam* faceStatus = nullptr;
    SimpleLightroomSeam* lightroom = nullptr;
    // Whether a sheet or modal window is up; none: never.
    std::function<MenuWindowState()> window;
    // The other displays the loupe can be sent to; none: no other display is offered.
    WorkspaceWindowSeam* loupeDisplays = nullptr;
};

class SimpleWorkspaceContext {
public:
    static constexpr const char* kStagedChoices =
        "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます";
    static constexpr const char* kStagedChoicesUnconfirmed =
        "保存済みの結果を確認してください。Escで未確定の表示だけを取り消し、同じ案件を開き直せます";
    static constexpr const char* kAllDecided = "採否はすべて決まっています。一覧で仕上がりを確認できます";
    static constexpr const char* kResumedSingles = "残りの単独写真から再開しました。採否は変更していません";
    static constexpr const char* kResumedComparison = "残りの比較候補から再開しました。採否は変更していません";
    static constexpr const char* kComparisonDone = "比較候補の採否は完了。残りの単独写真を確認します";
    static constexpr const char* kOnlyOthersLeft =
        "残りの写真を一覧で確認してください。グループ未設定・保留も確認が必要です";

    // The slices of `store`, `session` and the seams must outlive the context.
    SimpleWorkspaceContext(const SimpleWorkspaceContextSlices& store, ShellSession& session,
                           SimpleWorkspaceSeams seams);
    SimpleWorkspaceContext(const SimpleWorkspaceContext&) = delete;
    SimpleWorkspaceContext& operator=(const SimpleWorkspaceContext&) = delete;

    ShellSession& session() const noexcept { return session_; }
    KeepCopyControls& keepCopy() const noexcept { return store_.fileOperations; }
    ShellHelpSeam& help() const noexcept { return *seams_.help; }
    SimpleFaceStatusSeam& faceStatus() const noexcept { return *seams_.faceStatus; }
    SimpleLightroomSeam& lightroom() const noexcept { return *seams_.lightroom; }
    WorkspaceWindowSeam* loupeDisplays() const noexcept { return seams_.loupeDisplays; }

    bool singleShotReview() const;
    bool showsShortcutHints() const;
    bool canOpenHelpCenter() const;
    // A project is open and settled, and no sheet, modal window, file
    // operation or output preparation is in the way. The board being up does not count.
    bool canShowReviewOverview() const;
    // The overview board is there and may be shown now (the main menu's rule
    // for its item and key); its buttons follow this.
    bool canOpenOverviewBoard() const;
    // Pages the check under way again at `size` shots (2, 4, 6 or 8); false
    // without a check (the workflow then only remembers the size).
    bool resizeInspectionBatch(std::int64_t size);
    // Opens the help centre on `topic` when it may open now; else nothing.
    void openHelp(HelpTopic topic);
    // Shows the overview board with only its review filter set to `review`:
    // every other filter of the board goes back to its default. Nothing while
    // the overview may not be shown.
    void openReviewOverview(BrowseReview review);
    // Moves the view to what is left to decide (a comparison page with an
    // undecided photo, the pending single shots, else the overview) and says
    // so in the activity line. Never changes a decision.
    void continueRemainingReview();

private:
    MenuWindowState window() const;

    SimpleWorkspaceContextSlices store_;
    ShellSession& session_;
    SimpleWorkspaceSeams seams_;
    ShellHelpSeam idleHelp_;
    SimpleFaceStatusSeam idleFaceStatus_;
    SimpleLightroomSeam idleLightroom_;
    MainMenuModel menu_;
};

}  // namespace selvarin
