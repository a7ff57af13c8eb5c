// The menu bar of the main window, drawn from the menu model: one QAction
// per item with its key equivalent, re-titled and re-enabled from the store
// when a menu opens and whenever the window redraws. Main thread only.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>

class QAction;
class QMainWindow;
class QMenuBar;

namespace selvarin {
class MainMenuModel;
struct MenuWindowState;
}  // namespace selvarin

namespace selvarin::ui {

class MainMenus final : public QObject {
    Q_OBJECT
public:
    // Fills `window`'s menu bar; `model` must outlive the menus.
    MainMenus(MainMenuModel& model, QMainWindow& window);
    ~MainMenus() override;

    void refresh();
    // The action of the item `id`; null when there is none.
    QAction* action(const std::string& id) const;

private:
    MenuWindowState windowState() const;
    void trigger(const std::string& id);

    MainMenuModel& model_;
    QMainWindow& window_;
    std::map<std::string, QAction*> actions_;
};

}  // namespace selvarin::ui
