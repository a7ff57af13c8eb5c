// The naming settings of the keep-copy, without drawing: the group the
// settings sheet shows under "採用コピー". It edits a working copy of the open
// project's naming rule in one of three ways (the original names, a rule
// composed of parts with a counter, or an older project's naming kept as it
// is), shows the first copy names live, keeps the user's favourite rules, and
// applies the choice through the store's one settings path with a read-back
// that confirms it landed. The rule, the way, the favourite's title and the
// status line live only while the sheet is shown; `show` fills the first two
// again from the settings in effect. It never renames or touches a file.
// Main thread only.
#pragma once

#include "model/OutputNamingOptions.h"
#include "output/OutputNamingFavorites.h"
#include "output/OutputNamingSettings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class StoreCore;

struct OutputNamingFavoriteEntry {
    platform::Uuid id;
    std::string title;
    friend bool operator==(const OutputNamingFavoriteEntry&, const OutputNamingFavoriteEntry&) = default;
};

struct OutputNamingSheetContent {
    std::vector<OutputNamingMode> modes;  // the picker's choices, in order
    OutputNamingMode mode = OutputNamingMode::original;
    bool showsCustomRows = false;          // the menus, template, numbers and favourites
    OutputNamingOptions options;
    std::string presetTitle;
    bool canSavePreset = false;            // "設定を登録"
    std::vector<OutputNamingFavoriteEntry> favorites;  // the examples' tail and "登録を削除"
    bool showsPreview = false;             // the preview box and "この命名設定を適用"
    std::string preview;
    bool applyEnabled = false;
    bool saveAndCheckEnabled = false;
    std::optional<std::string> message;
    bool favoritesAvailable = true;        // a preference store to keep them in
    std::string startText;                 // what the "開始" field shows: what was typed, else the rule's number
    std::string incrementText;             // the same for "増分"
    // Beside the number fields, while one is empty or holds no whole number: what it needs (the preview box
    // says it too). The rule keeps the last number typed, but nothing is previewed, applied or saved from it
    // until the field holds one.
    std::optional<std::string> counterNeeds;
    // Beside the buttons, while they are disabled for a number field: why.
    std::optional<std::string> confirmBlocked;
};

class OutputNamingSheetModel {
public:
    static constexpr const char* kGroupTitle = "採用コピー";
    static constexpr const char* kTemplatePlaceholder = "例：{元の名前}_採用_{連番}";
    static constexpr const char* kTemplateHint =
        "文字・区切りは自由入力。{ } のパーツは並べ替え・繰り返し可能。拡張子は自動で付けます。";
    static constexpr const char* kStart = "開始";
    static constexpr const char* kDigits = "桁数";
    static constexpr const char* kIncrement = "増分";
    static constexpr const char* kSerialHint =
        "連番は撮影日時順（同時刻・日時不明はファイル名順）。開始番号から毎回作成し、RAW＋JPEGは同じ名前・番号になります。"
        "桁数は最低桁数です。";
    static constexpr const char* kApply = "この命名設定を適用";
    static constexpr const char* kSaveAndCheck = "設定を保存してコピー予定を確認…";
    static constexpr const char* kNote =
        "原本の名前は変わりません。同名ファイルは上書きせず停止します。実際の保存先・全コピー名は、次のコピー確認画面で確認できます。";
    static constexpr std::int64_t kMaxDigitChoice = 12;
    static constexpr const char* kStartNeeded = "「開始」に開始番号を整数で入力してください（例：1）。";
    static constexpr const char* kIncrementNeeded = "「増分」に整数を入力してください（例：1）。";
    static constexpr const char* kConfirmBlocked = "連番の「開始」と「増分」に整数を入力すると、適用・保存できます。";

    // `core` and `display` must outlive the model. `requestPreview` is the
    // host's: it closes the settings and asks for the keep-copy plan.
    OutputNamingSheetModel(StoreCore& core, DisplaySettings& display, std::function<void()> requestPreview);

    // The sheet is shown: the way and the rule come from the settings in effect.
    void show();
    OutputNamingSheetContent content() const;

    void setMode(OutputNamingMode mode);
    void setTemplate(std::string text);
    void setStart(std::int64_t value);
    void setDigits(std::int64_t value);
    void setIncrement(std::int64_t value);
    // What is typed into "開始" and "増分": a whole number (in the forms
    // OutputNamingSettings::wholeNumber reads) goes to the rule at once;
    // anything else, the empty field too, stays as typed and is named in
    // counterNeeds.
    void setStartText(std::string text);
    void setIncrementText(std::string text);
    // The field was left: a whole number is shown as the rule holds it (no
    // grouping); anything else stays as typed.
    void finishCounterTexts();
    void setPresetTitle(std::string title);
    // "組み合わせ例": a fixed example sets the template only; a favourite the whole rule.
    void chooseExample(std::size_t index);
    void chooseFavorite(const platform::Uuid& id);
    // "パーツを末尾に追加": the part of that index, or the eight-digit serial.
    void appendPart(std::size_t index);
    void appendEightDigitSerial();
    // "設定を登録" and "登録を削除". Write the preferences.
    void savePreset();
    void removeFavorite(const platform::Uuid& id);
    // "この命名設定を適用" and "設定を保存してコピー予定を確認…"; nothing while disabled.
    // Touch the disk through the settings path.
    void apply();
    void saveAndCheck();
    // Whether the way or the composed rule was changed since the sheet was
    // shown or last applied, and not applied yet.
    bool hasUnappliedChoice() const;
    // The sheet is being closed: an unapplied choice is applied as
    // "この命名設定を適用" does. False when it could not be or when a number
    // field of the composed rule needs a number (the status line says why);
    // true when nothing is left unapplied or applying is disabled.
    bool applyBeforeClosing();

private:
    class Host;

    std::optional<OutputNamingFavorites> favorites() const;
    void markApplied();
    // The number fields show the rule's numbers.
    void showCounter();
    // What the number fields of the composed rule need (none: both hold a whole number, or the way is another).
    std::optional<std::string> counterNeeds() const;

    StoreCore& core_;
    DisplaySettings& display_;
    std::function<void()> requestPreview_;
    OutputNamingOptions options_;
    OutputNamingMode mode_ = OutputNamingMode::original;
    // The way and rule as last shown or applied.
    OutputNamingOptions shownOptions_;
    OutputNamingMode shownMode_ = OutputNamingMode::original;
    std::string presetTitle_;
    std::string message_;
    std::string startText_;
    std::string incrementText_;
};

}  // namespace selvarin
