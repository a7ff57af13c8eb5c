// The simple interface's menus drawn from their models' item lists: one
// action per item (named by the item's ID), separators, checkable toggles
// and inactive text, each choice handed to `activate` with the item's ID.
// Main thread only.
#pragma once

#include "workspace/shell/MainMenuModel.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::ui {

void fillSimpleMenu(QMenu& menu, const std::vector<MenuItem>& items, const std::function<void(const std::string&)>& activate);

// A label for plain text from the store (never rich text).
QLabel* plainLabel(QWidget* parent, const char* objectName, bool secondary = false, bool wrap = false);
// The font of `widget` scaled by `factor`, optionally semibold.
void scaleFont(QWidget* widget, double factor, bool semibold = false);
// A button whose face is a title with its symbol and, under them, the key hint (none: no hint line).
void setGuidedFace(QPushButton& button, const std::string& title, const std::string& symbol,
                   const std::optional<std::string>& keyHint);

}  // namespace selvarin::ui
