// What the Lightroom sync status panel and the one-line menu status show:
// the link's current judgement with its symbol, the open project's counts,
// the explicit hand-over button's label and enablement, the note on what the
// automatic link does, and the block of the current or the previous
// confirmation. Read from the Lightroom link slice at each redraw; the
// panel's button calls `press`. Main thread only.
#pragma once

#include "lightroom/LightroomSyncAssessment.h"

#include <optional>
#include <string>

namespace selvarin::lightroom {

class LightroomLink;

// The confirmation block of the panel.
struct LightroomConfirmationBlock {
    std::string title;
    std::string counts;
    platform::Date checkedAt;
    std::string catalog;  // "応答元カタログ：" and the catalog's path

    friend bool operator==(const LightroomConfirmationBlock&, const LightroomConfirmationBlock&) = default;
};

struct LightroomSyncStatusPanelContent {
    std::string title;
    std::string symbol;  // "checkmark.circle.fill" with a confirmation, else "clock.arrow.circlepath"
    std::string detail;
    std::optional<std::string> counts;  // only with a project open
    std::string buttonLabel;
    bool buttonEnabled = false;
    std::string buttonReason;  // why the button is off; empty while it is on
    bool buttonIncludesUnregistered = false;  // what the button asks for
    std::string note;
    std::optional<LightroomConfirmationBlock> confirmation;

    friend bool operator==(const LightroomSyncStatusPanelContent&, const LightroomSyncStatusPanelContent&) = default;
};

namespace LightroomSyncStatusTexts {
inline constexpr const char* kStop = "今回の反映を停止";
inline constexpr const char* kNeedsProjectReason = "案件を開くと使えます。";
inline constexpr const char* kAddAndReflect = "今の案件をLightroomに追加・反映";
inline constexpr const char* kReflectRegistered = "今の結果を反映（登録済みだけ）";
inline constexpr const char* kAutomaticNote =
    "選別完了後の結果を自動反映しています。開始ボタンは不要です。受信確認ができたら、この引継ぎは自動で終わります。";
inline constexpr const char* kAddingNote =
    "選別中から自動反映し、未確認0枚になったら受信完了まで自動で引き継ぎます。このボタンは手動で再試行したいときだけ使います。";
inline constexpr const char* kRegisteredNote = "登録済みの写真へ自動反映します。未確認0枚になったら受信完了まで自動で引き継ぎます。";
inline constexpr const char* kPreviousTitle = "前回確認した結果（現在の連携成功を表すものではありません）";
}  // namespace LightroomSyncStatusTexts

class LightroomSyncStatusPanelModel {
public:
    explicit LightroomSyncStatusPanelModel(LightroomLink& link) : link_(link) {}

    // The panel now (the assessment taken once).
    LightroomSyncStatusPanelContent content() const;
    // "Lightroom：" and the assessment's title.
    std::string menuStatus() const;
    // The button: stops the hand-over in force, else starts one as drawn.
    void press(bool includeUnregistered);

    // The block of `confirmation` (`previous`: one remembered from before).
    static LightroomConfirmationBlock block(const LightroomSyncConfirmation& confirmation, bool previous);

private:
    LightroomLink& link_;
};

}  // namespace selvarin::lightroom
