// The browse filter button and its popover, over one screen's browse value:
// camera, camera body, capture-date range with or without photos of unknown
// time, file-name text, media kind, review state and the screen's own choice
// (the photo category on the overview board, the reason and pending switch on
// the face review), plus this computer's named favourites (at most 8 per
// screen). Every edit is written into the screen's value at once; the screen
// filters and counts. It never changes a decision, a record or a setting.
// Main thread only.
#pragma once

#include "model/AssetRecord.h"
#include "model/BrowsePreset.h"
#include "platform/Date.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class BrowseSettings;

class BrowseFilterPopoverModel {
public:
    static constexpr const char* kTitle = "写真を探す";
    static constexpr const char* kInactiveButton = "絞り込み・お気に入り";
    static constexpr const char* kActiveButton = "絞り込み中・お気に入り";
    static constexpr const char* kInactiveSymbol = "line.3.horizontal.decrease.circle";
    static constexpr const char* kActiveSymbol = "line.3.horizontal.decrease.circle.fill";
    static constexpr const char* kButtonHelp =
        "カメラ・個体・撮影日時で探す。お気に入りはこのコンピュータに保存します";
    static constexpr const char* kIdentifier = "browse.filters";
    static constexpr const char* kDone = "完了";
    static constexpr const char* kDisplayOnly = "表示だけを絞り込みます。採否・編集は変わりません。";
    static constexpr const char* kCategoryTitle = "写真の種類";
    static constexpr const char* kReasonTitle = "確認する理由";
    static constexpr const char* kPendingOnly = "未確認だけ";
    static constexpr const char* kSearch = "ファイル名で探す";
    static constexpr const char* kCamera = "カメラ";
    static constexpr const char* kSerial = "カメラ個体";
    static constexpr const char* kSerialNote = "個体はカメラのシリアル番号です。記録がない写真も区別できます。";
    static constexpr const char* kMedia = "形式";
    static constexpr const char* kReview = "採否";
    static constexpr const char* kFromToggle = "開始日時";
    static constexpr const char* kThroughToggle = "終了日時";
    static constexpr const char* kFrom = "開始";
    static constexpr const char* kThrough = "終了";
    static constexpr const char* kUnknownTime = "日時不明の写真も含める";
    static constexpr const char* kDateNote =
        "カメラに記録された撮影日時で絞ります（コンピュータの時差は適用しません）。終了時刻は表示した分の末尾まで含みます。";
    static constexpr const char* kInvalidWarning = "条件の長さと日時の範囲を確認してください";
    static constexpr const char* kReset = "条件をリセット";
    static constexpr const char* kFavorites = "お気に入り";
    static constexpr const char* kNamePlaceholder = "条件の名前（同名で更新）";
    static constexpr const char* kSave = "保存";
    static constexpr const char* kRemove = "お気に入りを削除";
    static constexpr const char* kHint = "画面ごとに8件まで。このコンピュータで他の案件にも使えます。";
    static constexpr const char* kAll = "すべて";
    static constexpr const char* kNoRecord = "記録なし";

    // The screen's value: read and written directly.
    struct Binding {
        std::function<BrowsePresetValue()> get;
        std::function<void(const BrowsePresetValue&)> set;
    };
    // One option of the camera or body picker: its title and the text it selects (none: no constraint).
    struct Choice {
        std::string title;
        std::optional<std::string> value;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    // `assets` are the open project's photos (none: an empty list); `visibleCount` what the screen lists now.
    BrowseFilterPopoverModel(BrowseSettings& settings, Binding value,
                             std::function<const std::vector<AssetRecord>&()> assets,
                             std::function<std::int64_t()> visibleCount,
                             std::function<platform::Date()> now = platform::Date::now);

    BrowsePresetValue value() const { return value_.get(); }
    // The button.
    bool active() const;
    std::string buttonTitle() const { return active() ? kActiveButton : kInactiveButton; }
    std::string buttonSymbol() const { return active() ? kActiveSymbol : kInactiveSymbol; }
    // The header's count: shown " / " all " ファイル".
    std::string countText() const;

    // The fixed pickers, in their order.
    static std::vector<std::string> categoryOptions();
    static std::vector<std::string> reasonOptions();
    static std::vector<std::string> mediaOptions();
    static std::vector<std::string> reviewOptions();
    std::vector<Choice> cameraChoices() const;
    std::vector<Choice> serialChoices() const;

    void setCategory(const std::string& category);
    void setReason(const std::string& reason);
    void setPendingOnly(bool on);
    void setSearch(const std::string& text);
    void setCamera(const std::optional<std::string>& camera);
    void setSerial(const std::optional<std::string>& serial);
    void setMedia(BrowseMedia media);
    void setReview(BrowseReview review);
    // Turning a bound on takes the earliest (latest) capture date of the
    // photos, else now, rounded to its minute; off clears it.
    void setFromEnabled(bool on);
    void setThroughEnabled(bool on);
    void setFrom(platform::Date date);
    void setThrough(platform::Date date);
    void setIncludeUnknownTime(bool on);
    bool showsUnknownTime() const;
    bool showsInvalidWarning() const;
    // Every field back to its default; the scope stays.
    void reset();

    std::vector<BrowsePreset> favorites() const;
    void apply(const BrowsePreset& preset);
    bool remove(const platform::Uuid& id);
    bool canSave(const std::string& name) const;
    // Stores the value under `name`; true when stored (the field is then emptied).
    bool save(const std::string& name);
    std::string messageLine() const;

    // A start stands for the first instant of its minute, an end for its last millisecond.
    static platform::Date roundedStart(platform::Date date);
    static platform::Date roundedEnd(platform::Date date);

private:
    void edit(const std::function<void(BrowsePresetValue&)>& change);
    std::vector<Choice> choices(std::vector<std::string> texts, const std::optional<std::string>& current) const;

    BrowseSettings& settings_;
    Binding value_;
    std::function<const std::vector<AssetRecord>&()> assets_;
    std::function<std::int64_t()> visibleCount_;
    std::function<platform::Date()> now_;
};

}  // namespace selvarin
