// The displays and the second-display loupe window as Qt gives them: every
// QScreen (known by its name, which is its connector on a desktop), the main
// window's screen, the application's activation, and a borderless window that
// never takes the keyboard focus, into which the docked loupe grid moves
// while the loupe is on another display and from which it returns to the
// dock when the window closes. Display changes, the main window moving to
// another display and activation changes ask the controller to refresh (once
// per event-loop turn); the main window closing stops the output. Main
// thread only.
#pragma once

#include "store/display/LoupeDisplayController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace selvarin::ui {

class QtLoupeScreens final : public QObject, public LoupeScreenSystem {
public:
    // `mainWindow` is watched; `controller` must outlive this object (or
    // detach it first). `loupeGrid` gives the docked loupe grid to move into
    // the output window (none: the window stays empty).
    QtLoupeScreens(QWidget* mainWindow, LoupeDisplayController& controller, std::function<QWidget*()> loupeGrid);
    ~QtLoupeScreens() override;

    std::vector<LoupeScreen> screens() const override;
    bool hasMainWindow() const override { return mainWindow_ != nullptr; }
    std::optional<std::string> mainWindowScreen() const override;
    bool applicationActive() const override;
    std::unique_ptr<LoupeOutputWindow> makeOutputWindow(const LoupeScreenFrame& frame) override;

    // The output window while it exists (for the window tests).
    QWidget* outputWindow() const { return output_; }
    // Asks the controller to refresh at the next event-loop turn (one request at a time).
    void scheduleRefresh();
    // The store published a change: the controller follows the workflow's destination.
    void storeChanged() { controller_.workflowChanged(); }

    static std::optional<std::string> screenNumber(const QScreen* screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchScreen(QScreen* screen);

    QPointer<QWidget> mainWindow_;
    LoupeDisplayController& controller_;
    std::function<QWidget*()> loupeGrid_;
    QPointer<QWidget> output_;
    bool refreshPending_ = false;
};

}  // namespace selvarin::ui
