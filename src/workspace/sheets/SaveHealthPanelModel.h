// The save health panel without drawing: how the decisions are saved (the
// project's save status and its SaveHealth, with the state's symbol and
// explanation), whether the view position is saved, the staged
// choose-then-Enter choices and the Lightroom link, each with what it does
// not mean. Its one action besides closing opens help on saving and
// recovery. No state of its own. Main thread only.
#pragma once

#include "store/core/SaveHealth.h"
#include "store/core/SaveConfirmationGate.h"

#include <functional>
#include <optional>
#include <string>

namespace selvarin {

class SimpleWorkspaceContext;
class StoreCore;

// The symbol and explanation of each state.
const char* saveHealthSymbol(SaveHealth health);
const char* saveHealthExplanation(SaveHealth health);

struct SaveHealthPanelContent {
    static constexpr const char* kTitle = "保存・連携の状態";
    static constexpr const char* kDecisionsTitle = "採否・編集の保存";
    static constexpr const char* kUnconfirmedStatus = "保存結果未確認／記録を保持して停止しています";
    static constexpr const char* kUnconfirmedNote =
        "保存済みの記録を確認するまで、判定の変更・記録の書出し・更新・終了を止めています。未確定の表示はEscで取り消せます。"
        "その後「写真フォルダを開く…」で同じ案件を選び直してください。元の写真・保存済み判定を削除する操作は不要です。";
    static constexpr const char* kViewNote = "閲覧位置の保存だけで、採否・編集やLightroomの保存完了とは判断しません。";
    static constexpr const char* kChoicesTitle = "写真ごとの未確定の採否";
    static constexpr const char* kHelpButton = "保存・復旧の説明";
    static constexpr const char* kCloseButton = "閉じる";

    std::string status;
    SaveHealth health = SaveHealth::unknown;
    std::string statusSymbol;
    std::string explanation;
    bool showsUnconfirmedNote = false;  // in the reject colour
    std::string viewText;
    std::string viewSymbol;
    std::string choicesLine;
    std::string lightroomTitle;  // "Lightroom：" and the assessment's title
    std::string lightroomSymbol;
    std::string lightroomDetail;
    friend bool operator==(const SaveHealthPanelContent&, const SaveHealthPanelContent&) = default;
};

class SaveHealthPanelModel {
public:
    // `core` (the one slice the panel reads) and `context` (its Lightroom
    // line and help) outlive the model; `close` dismisses the panel, the presenter supplies it.
    SaveHealthPanelModel(const StoreCore& core, SimpleWorkspaceContext& context, std::function<void()> close)
        : core_(core), context_(context), close_(std::move(close)) {}

    SaveHealthPanelContent content() const;
    // Closes the panel, then opens help on saving and recovery when help may open now.
    void openRecoveryHelp();
    void close();

private:
    const StoreCore& core_;
    SimpleWorkspaceContext& context_;
    std::function<void()> close_;
};

}  // namespace selvarin
