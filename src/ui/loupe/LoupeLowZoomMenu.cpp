/*
 * Turns a magnification into the button's title and a menu of choices, and hands a chosen item's
 * value to the commit callback; the title itself changes only through setCurrent.
 */
#include "ui/loupe/LoupeLowZoomMenu.h"

#include "ui/widgets/QtStrings.h"

#include <QMenu>

namespace selvarin::ui {

LoupeLowZoomMenu::LoupeLowZoomMenu(Commit commit, double current, QWidget* parent)
    : QToolButton(parent), commit_(std::move(commit)) {
    setObjectName(LoupeLowZoomMenuModel::kIdentifier);
    setAccessibleName(qs(LoupeLowZoomMenuModel::kAccessibilityLabel));
    setToolTip(qs(LoupeLowZoomMenuModel::kHelp));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    auto* menu = new QMenu(this);
    const LoupeLowZoomMenuModel model = LoupeLowZoomMenuModel::of(current);
    // Each action captures its position, not its value; choose looks the value up in the model of
    // the latest setCurrent.
    for (std::size_t i = 0; i < model.items.size(); ++i)
        menu->addAction(qs(model.items[i].title), this, [this, i] { choose(i); });
    setMenu(menu);
    setCurrent(current);
}

void LoupeLowZoomMenu::setCurrent(double current) {
    current_ = current;
    model_ = LoupeLowZoomMenuModel::of(current);
    setText(qs(model_.title));
    setProperty("accessibilityValue", qs(model_.accessibilityValue));
}

void LoupeLowZoomMenu::choose(std::size_t index) {
    // An index past the end or an empty callback does nothing.
    if (index < model_.items.size() && commit_) commit_(model_.items[index].value);
}

}  // namespace selvarin::ui
