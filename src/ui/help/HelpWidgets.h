// The small pieces the guidance and help screens are drawn with: a label that
// shows its text as plain text (never as rich text, whatever the text holds),
// in a size and weight of its own, optionally in the secondary or a role's
// colour and selectable; a titled section on a card; a page's scrolling
// column; and the text colour of a colour role as a label's style. Main
// thread only.
#pragma once

#include "model/SelvarinTheme.h"

#include <QString>

#include <optional>
#include <string>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace selvarin::ui {

struct TextStyle {
    double scale = 1.0;  // of the application font
    bool bold = false;
    bool semibold = false;
    bool secondary = false;
    bool selectable = false;
    bool wrap = true;
};

// A plain-text label of `text`.
QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent);
// Draws `label`'s text in the colour of `role` in the current palette.
void tintLabel(QLabel& label, SelvarinColorRole role);

// A card with `title` (and the symbol `symbol`, when the symbol set has it)
// over a column the caller fills: `content` is set to that column.
QFrame* sectionCard(const QString& title, const QString& symbol, QVBoxLayout*& content, QWidget* parent);

// Fills `page` with a vertical scroll area over one column, inset 24 on every
// side with `spacing` between its parts; gives the column.
QVBoxLayout* scrollingColumn(QWidget* page, int spacing);

}  // namespace selvarin::ui
