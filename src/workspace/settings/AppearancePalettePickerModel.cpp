/*
 * Turns the shell session's current theme and brightness mode into the panel's content, and passes
 * choices back to the session. Content is built anew on each call, so a caller must ask again
 * after a choice to see it marked.
 */
#include "workspace/settings/AppearancePalettePickerModel.h"

#include "workspace/shell/ShellSession.h"

namespace selvarin {

AppearancePaletteContent AppearancePalettePickerModel::content() const {
    AppearancePaletteContent content;
    const ShellState& state = session_.state();
    content.drawnWith = state.uiTheme;
    content.mode = state.appearanceMode;
    // The earlier palette is drawn as it is but marks the row of its light twin.
    const SelvarinTheme marked = state.uiTheme == SelvarinTheme::night ? SelvarinTheme::sage : state.uiTheme;
    for (SelvarinTheme theme : kPaletteChoices) {
        AppearancePaletteRow row;
        row.theme = theme;
        row.name = std::string(displayName(theme));
        row.description = std::string(themeDescription(theme));
        row.accessibilityLabel = kRowAccessibilityPrefix + row.name;
        // Compares with `marked`, not with the stored theme: under `night` the `sage` row is
        // selected while drawnWith remains `night`.
        row.selected = theme == marked;
        content.rows.push_back(std::move(row));
    }
    return content;
}

void AppearancePalettePickerModel::chooseMode(SelvarinAppearance mode) { session_.setAppearanceMode(mode); }

void AppearancePalettePickerModel::choosePalette(SelvarinTheme theme) { session_.setUITheme(theme); }

}  // namespace selvarin
