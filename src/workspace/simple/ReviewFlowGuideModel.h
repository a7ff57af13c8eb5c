// The review flow guide: the header button that opens it (with the face
// analysis's progress while one runs) and the popover's content, which
// explains how decisions are taken in the current mode and how the face and
// eye analysis and the current proposal stand, with its three ways on. No state of its own; the popover's flag is the
// store's. Main thread only.
#pragma once

#include "platform/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin {

class SimpleWorkspaceContext;
class FaceReviewControls;
class InspectionReview;
class ReviewNavigation;
class StoreCore;
class WorkspaceCommands;

// The slices the guide reads and its actions write; they outlive the guide.
struct ReviewFlowGuideSlices {
    const StoreCore& core;
    WorkspaceCommands& commands;
    const ReviewNavigation& navigation;
    const InspectionReview& inspection;
    FaceReviewControls& faceReview;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static ReviewFlowGuideSlices of(const Slices& s) {
        return {s.core, s.commands, s.navigation, s.inspection, s.faceReview};
    }
};

struct ReviewFlowGuideButtonContent {
    static constexpr const char* kIdentifier = "workspace.reviewGuide";
    std::string title;   // "AI・進め方", or "AI解析 " progress "/" photos during an analysis
    std::string symbol;  // "questionmark.circle", or "hourglass"
    bool enabled = false;
    bool open = false;
    friend bool operator==(const ReviewFlowGuideButtonContent&, const ReviewFlowGuideButtonContent&) = default;
};

struct ReviewFlowGuideContent {
    static constexpr const char* kTitle = "次はどう進める？";
    static constexpr const char* kGroupingButton = "似た写真のまとまりをAIで直す手順・変更予定";
    static constexpr const char* kGroupingHelp = "類似グループの案内を開きます。画像送信やグループ変更は始めません";
    static constexpr const char* kGroupingIdentifier = "workspace.reviewGuide.grouping";
    static constexpr const char* kAgentComparison =
        "全件AI比較は、チャットで写真と拡大部分の送信を許可して依頼できます。標準は似たグループから1枚。全写真に順位・理由を付け、"
        "採用・不採用・要確認を比較途中に保存し、全件確認後に採否を一括保存します。採否一覧で未チェック・AI案・要確認を切り替えられます。"
        "既存採否は保護します。AIホストが停止すれば比較も止まり、再開すると続きから進められます。";
    static constexpr const char* kAnalysisTitle = "顔・目元の参考解析の状態";
    static constexpr const char* kNoReport =
        "このチャットで「今の案件を解析・選別・保存して」と頼めます。アプリだけで進めるときは、顔・AI画面で「写真を解析」→「AI提案を作る」→内容を確認して反映します。";
    static constexpr const char* kZeroProposal =
        "追加の採用候補は0ショット。判断が難しい写真は未確認のまま、一覧から見返せます。";
    static constexpr const char* kCaution =
        "顔・目元の推定だけでは構図や表情の良し悪しは確定できません。既存の採否は守り、自動で不採用にはしません。";
    static constexpr const char* kFaceScreen = "顔・AI画面へ";
    static constexpr const char* kUnreviewedList = "未確認を一覧で見る";
    static constexpr const char* kIdentifier = "workspace.reviewGuide.content";

    std::string modeText;
    bool groupingEnabled = false;
    // During an analysis: the bar and the status under it.
    struct Progress {
        std::int64_t value = 0;
        std::int64_t total = 1;  // the project's photo files, at least 1
        std::string status;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    std::optional<Progress> progress;
    // Otherwise: the no-report text, or the report's status with the proposal and agent lines.
    std::optional<std::string> noReport;
    std::optional<std::string> reportStatus;
    std::optional<std::string> proposalLine;
    std::optional<std::string> agentStatus;
    bool actionsEnabled = true;  // the bottom row; off during an analysis
    friend bool operator==(const ReviewFlowGuideContent&, const ReviewFlowGuideContent&) = default;
};

class ReviewFlowGuideModel {
public:
    // `store` and `context` must outlive the model.
    ReviewFlowGuideModel(const ReviewFlowGuideSlices& store, SimpleWorkspaceContext& context)
        : store_(store), context_(context) {}

    ReviewFlowGuideButtonContent button() const;
    ReviewFlowGuideContent content() const;
    // The shots the current proposal would keep; none without a proposal.
    std::optional<std::int64_t> keepCount() const;

    // The button opens and closes the guide.
    void toggle();
    void dismiss();
    // Each closes the guide first.
    void openGroupingHelp();
    void openFaceReview();
    void openUnreviewedList();

private:
    ReviewFlowGuideSlices store_;
    SimpleWorkspaceContext& context_;
};

}  // namespace selvarin
