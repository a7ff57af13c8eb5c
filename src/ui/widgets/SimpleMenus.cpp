#include "ui/widgets/SimpleMenus.h"

#include "ui/widgets/SymbolIcon.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"

#include <QAction>

namespace selvarin::ui {

void fillSimpleMenu(QMenu& menu, const std::vector<MenuItem>& items, const std::function<void(const std::string&)>& activate) {
    menu.clear();
    menu.setToolTipsVisible(true);
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(qs(item.title));
        action->setObjectName(qs(item.id));
        action->setEnabled(item.enabled && item.kind != MenuItem::Kind::inactiveText);
        if (!item.help.empty()) {
            action->setStatusTip(qs(item.help));
            action->setToolTip(qs(item.help));
        }
        if (item.kind == MenuItem::Kind::toggle) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        const std::string id = item.id;
        QObject::connect(action, &QAction::triggered, &menu, [activate, id] { activate(id); });
    }
}

QLabel* plainLabel(QWidget* parent, const char* objectName, bool secondary, bool wrap) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    if (secondary) label->setProperty("secondary", true);
    label->setWordWrap(wrap);
    return label;
}

void scaleFont(QWidget* widget, double factor, bool semibold) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    widget->setFont(font);
}

void setGuidedFace(QPushButton& button, const std::string& title, const std::string& symbol,
                   const std::optional<std::string>& keyHint) {
    // Each part set only when it changed: a refresh of the same face lays nothing out again.
    const QString text = keyHint ? qs(title) + QStringLiteral("\n") + qs(*keyHint) : qs(title);
    if (button.text() != text) button.setText(text);
    showIcon(button, simpleSymbolIcon(qs(symbol), 16, friendlyForeground(button)));
    const QString hint = keyHint ? qs(*keyHint) : QString();
    if (button.property("keyHint").toString() != hint) button.setProperty("keyHint", hint);
}

}  // namespace selvarin::ui
