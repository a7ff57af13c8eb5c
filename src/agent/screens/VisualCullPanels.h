// What the overview board shows of AI visual culling, as texts the Qt views
// only draw: the session's progress panel (counts, inspection mode, bar,
// state and rule, or the not-started text), the collapsible summary of what
// the agent has looked at (distinct shots per kind of look) and each tile's
// inspection badge with the list its popover shows. Only display: nothing
// here changes the report, the session or the project. Main thread.
#pragma once

#include "store/board/VisualCullEvidence.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct VisualCullSession;
struct VisualInspectionEntry;

struct VisualCullProgressContent {
    static constexpr const char* kIdentifier = "overview.visualCull.progress";
    static constexpr const char* kNotStarted =
        "全件AI比較は未開始、または案件が変更されています。「全写真を比較し、似た写真から絞って」とチャットで依頼できます。";
    static constexpr const char* kFootnote =
        "写真の視覚比較は、許可した画像を接続先AIへ送り、AIの利用枠を使います。チャットでの作業中だけ進みます。";

    struct Progress {
        std::string counts;     // "AI比較 " checked "/" shots "枚 ・ " … "グループ"
        std::string remaining;  // "未チェック " … " ・ 要確認 " … " ・ 取得エラー " …
        std::string mode;
        std::int64_t value = 0;
        std::int64_t total = 1;
        std::string state;
        std::string rule;
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    std::optional<Progress> progress;  // none: the not-started text

    // The panel for the store's current session (none: not started or not current).
    static VisualCullProgressContent make(const VisualCullSession* session);
    friend bool operator==(const VisualCullProgressContent&, const VisualCullProgressContent&) = default;
};

struct VisualInspectionSummaryContent {
    static constexpr const char* kIdentifier = "overview.visualInspection.summary";
    static constexpr const char* kNotCounted =
        "画像の生成・受信だけでは確認済みに数えません。未確認の採否と、AIが見た履歴は別です。以前の世代の記録は過去の確認として表示します。";
    static constexpr const char* kWhatIsSeen =
        "全体表示は縮小画像。拡大は元画像の画素から切り出した一部分です。未検出の顔、隠れた目、範囲外、判定できないピントを『問題なし』にはしません。";

    std::string label;    // "AIの確認履歴：一覧 " … " ショット"
    std::string message;  // the store's status text of the display

    // The number of distinct shots among `entries` with exactly this level.
    static std::int64_t count(const std::vector<VisualInspectionEntry>& entries, const std::string& level);
    static VisualInspectionSummaryContent make(const std::vector<VisualInspectionEntry>& entries, std::string message);
    friend bool operator==(const VisualInspectionSummaryContent&, const VisualInspectionSummaryContent&) = default;
};

struct VisualInspectionBadgeContent {
    static constexpr const char* kHelp = "AIが見た範囲と判断理由。現在の採否とは別の記録です";
    static constexpr const char* kHeading = "AIが見た範囲・判断理由";
    static constexpr const char* kFootnote =
        "記録はAIからの明示的な確認報告です。ソフトがAIの視線や判断の正しさを検証するものではありません。拡大部分以外の原寸品質は未確認です。";

    struct Look {
        std::string kind;                  // "AIが拡大部分を確認", …
        std::string generation;            // this generation, or a past one with its number
        std::optional<std::string> region; // only for a look with a region
        std::string note;
        friend bool operator==(const Look&, const Look&) = default;
    };

    std::string label;  // "AI：判断保留", "AI：拡大部分の記録" or "AI：全体の記録"
    std::vector<Look> looks;

    // The badge of one shot's `entries` (in the order given); none without entries.
    static std::optional<VisualInspectionBadgeContent> make(const std::vector<OverviewInspectionEntry>& entries,
                                                            std::int64_t currentRevision);
    friend bool operator==(const VisualInspectionBadgeContent&, const VisualInspectionBadgeContent&) = default;
};

}  // namespace selvarin
