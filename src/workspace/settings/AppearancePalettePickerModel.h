// The small panel in which the user chooses the brightness mode and the
// colour palette, without drawing: the three modes, one row per offered
// palette (the earlier `night` has none; stored, it marks the `sage` row),
// the texts and the accessibility labels. It keeps no state: the selection
// follows the shell session's published choices, and a choice goes through
// the session's own setters (which store it and, for the mode, refresh the
// appearance coordinator). Main thread only.
#pragma once

#include "model/SelvarinTheme.h"

#include <string>
#include <vector>

namespace selvarin {

class ShellSession;

struct AppearancePaletteRow {
    SelvarinTheme theme = SelvarinTheme::apricot;
    std::string name;         // "あんず"
    std::string description;  // "あたたかく、やわらかい"
    std::string accessibilityLabel;  // "配色：あんず"
    bool selected = false;
    friend bool operator==(const AppearancePaletteRow&, const AppearancePaletteRow&) = default;
};

struct AppearancePaletteContent {
    SelvarinTheme drawnWith = SelvarinTheme::apricot;  // the palette the panel draws in (night stays night)
    SelvarinAppearance mode = SelvarinAppearance::system;
    std::vector<AppearancePaletteRow> rows;
    friend bool operator==(const AppearancePaletteContent&, const AppearancePaletteContent&) = default;
};

class AppearancePalettePickerModel {
public:
    static constexpr const char* kTitle = "好きな色で、心地よく。";
    static constexpr const char* kBrightness = "明るさ";
    static constexpr const char* kBrightnessAccessibility = "表示モード";
    static constexpr const char* kIconNote =
        "タスクバーのアイコンも明るさに連動します。ファイルマネージャの標準アイコンはそのままです。";
    static constexpr const char* kPhotosNote = "写真の色・露出・選別結果は変更しません。";
    static constexpr const char* kRowAccessibilityPrefix = "配色：";
    static constexpr int kWidth = 340;

    // `session` must outlive the model.
    explicit AppearancePalettePickerModel(ShellSession& session) : session_(session) {}

    AppearancePaletteContent content() const;
    void chooseMode(SelvarinAppearance mode);
    // Stores and publishes the palette, also when it is the one chosen already.
    void choosePalette(SelvarinTheme theme);

private:
    ShellSession& session_;
};

}  // namespace selvarin
