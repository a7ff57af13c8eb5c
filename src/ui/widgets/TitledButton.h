// The titled buttons the comparison toolbar and the loupe control bar are
// made of: a tool button that shows an optional symbol, a title and a key cap
// after it, with the caption and key-cap type of their rows. Main thread only.
#pragma once

#include <QFont>

class QLabel;
class QToolButton;
class QWidget;

namespace selvarin::ui {

// The caption size of the rows' small texts.
QFont captionFont(QFont font);
// The type of a key hint ("Shift+Space").
QFont keyCapFont();

// A tool button holding, left to right, a symbol (when asked for), a title
// and a key cap; the parts take no clicks, the button does.
struct TitledButton {
    QToolButton* button = nullptr;
    QLabel* symbol = nullptr;  // null without one
    QLabel* title = nullptr;
    QLabel* keyHint = nullptr;
};
TitledButton makeTitledButton(QWidget* parent, bool withSymbol, int spacing);

}  // namespace selvarin::ui
