// What the Lightroom settings page shows and does: its four sections (the
// automatic link, how decisions appear, the plug-in's first set-up, manual
// hand-over and trouble) with every text, the labels that change, which star
// pickers exist, and which controls are enabled, all read from the Lightroom
// link slice at each redraw; every change goes straight to a slice operation.
// The page keeps no state of its own. Main thread only.
#pragma once

#include "lightroom/LightroomLinkSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::lightroom {

class LightroomLink;

namespace LightroomSettingsTexts {
inline constexpr const char* kSheetTitle = "Lightroom連携";
inline constexpr const char* kAutoSection = "自動連携";
inline constexpr const char* kAutoToggle = "確定した判定をLightroomに自動反映";
inline constexpr const char* kInteractionToggle = "選別中はSelvarinで操作している間だけ反映";
// Why a control of the automatic link is off while the link is.
inline constexpr const char* kNeedsAutoReason = "「確定した判定をLightroomに自動反映」をオンにすると使えます。";
inline constexpr const char* kAutoCaption =
    "選別中は前面のSelvarinで操作した間だけ反映します。未確認が0枚になったら、保存済みの結果を受信完了まで自動で引き継ぎます。"
    "Lightroomへ移っても、この案件の反映を続けます。解析中や保存に失敗したときは保留します。";
inline constexpr const char* kChooseFolder = "連携フォルダを選ぶ…";
inline constexpr const char* kChangeFolder = "連携フォルダを変更…";
inline constexpr const char* kFolderCaption =
    "初回だけ連携フォルダとLightroomの反映先カタログを確認します。以後は案件を開いて選別するだけで自動連携し、"
    "選別完了後の開始ボタンも不要です。";
inline constexpr const char* kMappingSection = "判定の表示方法";
inline constexpr const char* kModePicker = "反映方法";
inline constexpr const char* kMappingCaption = "未確認を不採用に変換しません。保留・未確認は専用の判定欄でも区別します。";
inline constexpr const char* kPreserveToggle = "Lightroomで付けた既存のフラグ・星を優先";
inline constexpr const char* kAddMissingToggle = "未登録の写真も元の場所から追加";
inline constexpr const char* kMappingClosing =
    "写真は全て残します。更新するのは判定・フラグ・星だけで、現像・マスク・トリミング・キーワードは変更しません。";
inline constexpr const char* kPluginSection = "初回のプラグイン設定";
inline constexpr const char* kPluginIntro =
    "同梱のバージョン2プラグインに更新し、Lightroom Classicのプラグインマネージャーから有効にします。";
inline constexpr const char* kSavePlugin = "プラグインを取り出す…";
inline constexpr const char* kPluginStart =
    "Lightroomの「ライブラリ → プラグインエクストラ → Selvarin 自動連携を開始…」で、最初の1回だけカタログを確認します。"
    "「ファイル」のプラグインエクストラからも使えます。";
inline constexpr const char* kPluginStop =
    "Lightroom側でも停止・再開できます。別のカタログを開いている間は反映しません。Selvarinを閉じると反映は待機します。"
    "次に同じ案件を開くと、最新の判定を送ります。";
inline constexpr const char* kPluginXmp =
    "Lightroom自身のXMP自動書込みがONの場合、Lightroom自身が画像やXMPにメタデータを書き込むことがあります。"
    "元画像への書込みを避ける場合はLightroom側でOFFにしてください。";
inline constexpr const char* kManualSection = "手動で受け渡す・トラブル時";
inline constexpr const char* kExport = "選別記録を書き出す…";
inline constexpr const char* kExportBusy = "準備中…";
inline constexpr const char* kExportCaption =
    "手動記録はLightroomのプラグインエクストラから取り込めます。通常の選別では書き出す必要はありません。";
inline constexpr const char* kReflectNow = "今の結果を反映（登録済みの写真だけ）";
}  // namespace LightroomSettingsTexts

// One choice of a star picker.
struct LightroomStarChoice {
    std::int64_t tag = 0;
    std::string label;
    friend bool operator==(const LightroomStarChoice&, const LightroomStarChoice&) = default;
};

// One star picker of the mapping section.
struct LightroomStarPicker {
    std::string title;
    std::int64_t LightroomLinkSettings::*field = nullptr;
    std::vector<LightroomStarChoice> choices;
    std::int64_t value = 0;
};

// The page now.
struct LightroomLinkSettingsContent {
    bool autoEnabled = false;
    bool onlyWhileInteracting = true;
    bool interactionToggleEnabled = false;
    std::string interactionToggleReason;  // why it is off; empty while it is on
    std::string folderButton;
    std::optional<std::string> folderPath;
    LightroomLinkMode mode = LightroomLinkMode::flags;
    std::vector<LightroomStarPicker> starPickers;  // none in mode flags
    bool preserveExisting = true;
    bool addMissingPhotos = true;
    std::string exportButton;
    bool exportEnabled = false;
    std::optional<std::string> exportStatus;
    bool reflectNowEnabled = false;
};

class LightroomLinkSettingsModel {
public:
    explicit LightroomLinkSettingsModel(LightroomLink& link) : link_(link) {}

    LightroomLinkSettingsContent content() const;

    // The picker's choices: -1 "Lightroomの評価を変更しない" only when
    // `allowPreserve`, then "星なし（0）" and one to five "★".
    static std::vector<LightroomStarChoice> starChoices(bool allowPreserve);
    // The label of a mode in the mode picker.
    static std::string modeLabel(LightroomLinkMode mode);

    void setAutoEnabled(bool on);
    void setOnlyWhileInteracting(bool on);
    void chooseFolder();
    void setMode(LightroomLinkMode mode);
    void setStars(std::int64_t LightroomLinkSettings::*field, std::int64_t stars);
    void setPreserveExisting(bool on);
    void setAddMissingPhotos(bool on);
    void savePlugin();
    void exportDecisions();
    void reflectNow();

private:
    // A copy of the settings with one field replaced, through the single write path.
    template <class Edit>
    void edit(Edit change);

    LightroomLink& link_;
};

}  // namespace selvarin::lightroom
