// The small pieces the comparison toolbar and the loupe control bar are both
// made of: the caption and key-cap type, a button that shows an optional
// symbol, a title and a key cap after it, the double click that resets a
// slider and the popover that says when it closes. Main thread only.
#pragma once

#include <QFrame>
#include <QObject>

#include <functional>

class QLabel;
class QToolButton;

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

// Runs `action` on a double click of the object it filters, and eats the click.
class DoubleClickAction final : public QObject {
public:
    DoubleClickAction(std::function<void()> action, QObject* parent)
        : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> action_;
};

// A popover frame that tells `closed` whenever it is hidden, however it closes.
class ClosingPopover final : public QFrame {
public:
    ClosingPopover(std::function<void()> closed, QWidget* parent)
        : QFrame(parent, Qt::Popup), closed_(std::move(closed)) {}

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> closed_;
};

}  // namespace selvarin::ui
