// The controls the face review sheet's parts build: a label that shows
// outside text as it is, at a scale of the widget's font and secondary or
// not; a label's colour; a font made bold; and the two caption scales.
// Main thread only.
#pragma once

#include <QFont>

class QColor;
class QLabel;
class QString;
class QWidget;

namespace selvarin::ui::FaceReviewSheetControls {

constexpr double kCaption = 0.9;
constexpr double kSmallCaption = 0.8;

// A label that shows outside text as it is, never as markup.
QLabel* plain(const QString& text, QWidget* parent, double scale = 1.0, bool secondary = false);
void colour(QLabel* label, const QColor& color);
QFont bold(QFont font);

}  // namespace selvarin::ui::FaceReviewSheetControls
