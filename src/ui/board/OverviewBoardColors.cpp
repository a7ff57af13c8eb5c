/*
 * Maps a review tone to the colour it is drawn in, chosen at each call from the current theme's
 * dark flag, so a caller that keeps a colour has to ask again after a theme change.
 */
#include "ui/board/OverviewBoardColors.h"

#include "ui/appearance/ThemePalette.h"

namespace selvarin::ui {

QColor overviewToneColor(OverviewReviewTone tone) {
    switch (tone) {
        case OverviewReviewTone::keep: return currentTheme().dark ? QColor(0x63, 0xE6, 0xE2) : QColor(0x00, 0xC7, 0xBE);
        case OverviewReviewTone::reject: return currentTheme().dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
        case OverviewReviewTone::hold: return currentTheme().dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
        case OverviewReviewTone::unreviewed: {
            QColor grey(0x8E, 0x8E, 0x93);
            grey.setAlphaF(0.55f);
            return grey;
        }
    }
    // Reached just by a value outside the four tones; a default QColor is invalid.
    return {};
}

QColor overviewLegendColor(OverviewReviewTone tone) {
    return tone == OverviewReviewTone::unreviewed ? currentTheme()(SelvarinColorRole::secondaryText)
                                                  : overviewToneColor(tone);
}

}  // namespace selvarin::ui
