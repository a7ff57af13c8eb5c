#include "ui/shell/MainMenus.h"

#include "workspace/shell/MainMenuModel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

namespace selvarin::ui {

namespace {

// The item's title; the menu writes its key after it as the desktop does
// ("Ctrl+Shift+A"), the form every text of the window uses.
QString titleWithKey(const MenuItem& item) { return QString::fromStdString(item.title); }

}  // namespace

MainMenus::MainMenus(MainMenuModel& model, QMainWindow& window) : QObject(&window), model_(model), window_(window) {
    QMenuBar* bar = window_.menuBar();
    for (const Menu& menu : model_.menus(windowState())) {
        QMenu* qmenu = bar->addMenu(QString::fromStdString(menu.title));
        qmenu->setToolTipsVisible(true);
        qmenu->setObjectName(QString::fromStdString("menu." + menu.id));
        connect(qmenu, &QMenu::aboutToShow, this, [this] { refresh(); });
        for (const MenuItem& item : menu.items) {
            if (item.kind == MenuItem::Kind::separator) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = qmenu->addAction(titleWithKey(item));
            action->setObjectName(QString::fromStdString(item.id));
            if (!item.shortcut.empty())
                action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut), QKeySequence::PortableText));
            action->setShortcutContext(Qt::WindowShortcut);
            action->setCheckable(item.kind == MenuItem::Kind::toggle);
            const std::string id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { trigger(id); });
            actions_[item.id] = action;
        }
    }
    refresh();
}

MainMenus::~MainMenus() = default;

MenuWindowState MainMenus::windowState() const {
    MenuWindowState state;
    state.modalUp = QApplication::activeModalWidget() != nullptr;
    QWidget* focus = QApplication::focusWidget();
    state.inputAllowed = !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
                           qobject_cast<QAbstractSlider*>(focus));
    return state;
}

void MainMenus::refresh() {
    for (const Menu& menu : model_.menus(windowState())) {
        for (const MenuItem& item : menu.items) {
            const auto found = actions_.find(item.id);
            if (found == actions_.end()) continue;
            QAction* action = found->second;
            action->setText(titleWithKey(item));
            action->setEnabled(item.enabled);
            action->setStatusTip(QString::fromStdString(item.help));
            action->setToolTip(QString::fromStdString(item.help.empty() ? item.title : item.help));
            if (item.kind == MenuItem::Kind::toggle) action->setChecked(item.checked);
        }
    }
}

QAction* MainMenus::action(const std::string& id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

void MainMenus::trigger(const std::string& id) {
    if (id == "file.quit") {
        window_.close();  // the window asks the application, which runs the quit check
        return;
    }
    if (id == "help.contact") {
        const std::optional<std::string> address = model_.contactAddress();
        if (!address) return;
        const QUrl url(QString::fromStdString(*address));
        if (!url.isValid() || url.isEmpty() || !QDesktopServices::openUrl(url)) model_.openContactFailed();
        return;
    }
    model_.activate(id, windowState());
    refresh();
}

}  // namespace selvarin::ui
