// What the two screens of AI grouping repair show, as texts and enablement
// the Qt views only draw: the progress panel of the overview board (title,
// counts, the locally flagged boundaries, the bar, the status sentence and
// the guide) and the grouping assistance page (whether a repair may be
// requested now and why not, the plan's status in words, its record line,
// estimate and impact preview, the link line, the chat request and the copy
// button's outcome). Neither changes the plan or the project. Main thread.
#pragma once

#include "agent/grouping/GroupingImpactPreview.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace selvarin {

struct GroupingRepairPlan;
struct ProjectRecord;

// The overview board's progress panel for `plan`; `currentRevision` is the
// open project's revision, -1 without a project.
struct GroupingProgressContent {
    struct Bar {
        std::int64_t value = 0;
        std::int64_t total = 1;
        friend bool operator==(const Bar&, const Bar&) = default;
    };

    static constexpr const char* kFootnote = "途中記録は保存済み。原寸の目元・ピント検査とは別です。";

    std::string title;
    std::string counts;
    std::optional<std::string> flaggedLine;  // only with locally flagged boundaries
    std::optional<Bar> bar;                  // only while the plan is current
    std::string status;
    std::optional<std::string> guide;        // only while the plan is current

    static GroupingProgressContent make(const GroupingRepairPlan& plan, std::int64_t currentRevision);
    friend bool operator==(const GroupingProgressContent&, const GroupingProgressContent&) = default;
};

// What stands in the way of a grouping repair request, in the order the
// reasons are tested.
struct GroupingAssistanceConditions {
    bool projectOpen = false;
    bool hasUnconfirmedSave = false;
    bool startupRestorePending = false;
    bool isOpeningProject = false;
    bool explicitDecisionsStaged = false;
    bool liveExposureChanging = false;
    bool draftUndoPending = false;
    bool singletonReview = false;
    bool fileOperationRunning = false;
    bool faceReviewBusy = false;
    bool faceCullProposalPending = false;
    bool preparingOutput = false;
    bool outputPlanShown = false;
    bool finishCheckShown = false;
    bool agentOperationActive = false;

    // The text of the first condition that holds; none when a request may be made.
    std::optional<std::string> unavailableReason() const;
};

// The plan's status in words: the first row of the status rules that holds.
struct GroupingAssistancePresentation {
    std::string title;
    std::string detail;

    // `projectID` and `revision` are the open project's, both none without one.
    static GroupingAssistancePresentation make(const GroupingRepairPlan* plan,
                                               const std::optional<platform::Uuid>& projectID,
                                               const std::optional<std::int64_t>& revision);
    friend bool operator==(const GroupingAssistancePresentation&, const GroupingAssistancePresentation&) = default;
};

struct GroupingAssistanceContent {
    static constexpr const char* kTitle = "AIで類似グループを整える";
    static constexpr const char* kIntro =
        "似た写真のまとまりを見直す機能です。写真の採用・不採用を決めるAI選別とは別に使えます。";
    static constexpr const char* kPreviewHeading = "反映前の変更予定";
    static constexpr const char* kPreviewUnsaved =
        "まだ保存していません。写真の採否・編集は変更せず、グループの構成だけをまとめて保存・取消します。";
    static constexpr const char* kCues =
        "新規案件は撮影時刻に加えて色・構図の手掛かりでも分けます。既存案件は開くだけでは組み替えません。AI確認では同じプレビューから大きな見た目の変化を拾います。基準となる見た目の手掛かりをページの先にも引き継ぎ、構図が少しずつ変わる長いグループも詳細比較へ回します。手掛かりの引継ぎだけのために画像を追加送信しません。ローカル指標だけで確認済みにはしません。";
    static constexpr const char* kSteps = "① 全体を小分けで確認　② 気になる境界だけ詳しく比較　③ 分割・統合を一括保存";
    static constexpr const char* kScope =
        "全写真を対象に進め、一次確認で気になる組だけ追加比較します。要確認は無理に統合・分割しません。既存の採否・回転・明るさ・元写真は保護し、保存した変更はCtrl+Zまたはチャットからまとめて取り消せます。";
    static constexpr const char* kCopyButton = "チャットへの依頼文をコピー";
    static constexpr const char* kCopyIdentifier = "grouping.assistance.copy";
    static constexpr const char* kCopyResultIdentifier = "grouping.assistance.copyResult";
    static constexpr const char* kPageIdentifier = "grouping.assistance";
    static constexpr const char* kRequestDisclosure = "コピーされる文章";
    static constexpr const char* kLinkHeading = "連携の準備と画像送信";
    static constexpr const char* kLinkSetup =
        "シンプル表示は「ツール → 顔・目元・AI選別…」、詳細表示はメニューの「表示 → 全員の顔・AI選別…」の画面下にある「ChatGPT・AI連携」で、連携フォルダ・写真ライブラリを設定します。対応するローカル連携パッケージをチャット側へ導入して使います。";
    static constexpr const char* kSending =
        "写真を見比べるため、許可した確認用画像をチャット側のAIへ送ります。顔の数値だけで比較済みにはしません。チャット側の利用枠を使い、チャットを止めている間は進みません。アプリが追加の有料APIを勝手に利用することはありません。実際の精度とトークン削減率を保証する機能ではありません。";
    static constexpr const char* kLinkOn = "アプリ側の連携設定はオンです。AIが実行中かどうかとは別です。";
    static constexpr const char* kLinkOff = "アプリ側の連携設定はオフです。案内やコピーだけでは有効化しません。";
    static constexpr const char* kNothingRuns =
        "案内を開く・文章をコピーするだけでは、画像送信・解析・グループ変更・保存を実行しません。";
    static constexpr const char* kRequest =
        "今開いているSelvarinの案件について、類似写真のグループ全体を見直してください。全写真を小分けで一次確認し、迷う境界だけ詳しく比較してください。同じ場所・同じ家族というだけでまとめず、被写体・構図・撮影意図が比較できる別カットをまとめてください。長いグループは隣同士だけでなく最初の写真から主役・向き・距離が変わっていないかも見てください。写真送信の許可範囲を確認してから進め、判断できない組は元の構成を残してください。採用・不採用・編集・RAW/JPEGの組合せは変えず、分割・統合はまとめて取り消せる一括保存にしてください。保存前に分割・統合・要確認の件数を説明してください。保存済みの途中記録があれば照合して再開してください。";
    static constexpr const char* kCopied = "コピーしました。連携済みのチャットへ貼り付けて依頼してください。";
    static constexpr const char* kCopyFailed = "コピーできませんでした。未確定の選択や保存状態を確認してください。";

    struct Preview {
        std::string summary;
        std::string largest;  // "最大のグループ " … "組は元の構成を保ちます。"
        friend bool operator==(const Preview&, const Preview&) = default;
    };

    GroupingAssistancePresentation presentation;
    std::optional<std::string> recordLine;  // only for a plan of the open project
    std::optional<std::string> guide;       // and only while it is current and unfinished
    std::optional<Preview> preview;         // and only when a preview exists
    bool copyEnabled = false;
    std::optional<std::string> reason;      // shown under the copy button
    std::string linkLine;

    // The page for the store's `plan` over the open `project` (none without one).
    static GroupingAssistanceContent make(const GroupingRepairPlan* plan, const ProjectRecord* project,
                                          bool agentEnabled, std::optional<std::string> unavailableReason);

    // The copy button: refused while `unavailableReason` gives a reason;
    // otherwise `putOnClipboard` is asked to replace the clipboard's content
    // with the request as plain text, and answers whether it took it. Gives
    // the outcome's message.
    static std::string copyRequest(const std::optional<std::string>& unavailableReason,
                                   const std::function<bool(const std::string&)>& putOnClipboard);

    friend bool operator==(const GroupingAssistanceContent&, const GroupingAssistanceContent&) = default;
};

}  // namespace selvarin
