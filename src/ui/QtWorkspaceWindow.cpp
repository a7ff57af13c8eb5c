#include "ui/QtWorkspaceWindow.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "workspace/shell/ShellSession.h"

#include <QGuiApplication>
#include <QScreen>

namespace selvarin::ui {

void QtWorkspaceWindow::showSettings() { session_.setShowingSettings(true); }

std::vector<std::string> QtWorkspaceWindow::availableScreens() const {
    const QScreen* own = widget_ ? widget_->screen() : QGuiApplication::primaryScreen();
    std::vector<std::string> names;
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != own) names.push_back(screen->name().toStdString());
    return names;
}

void QtWorkspaceWindow::showLoupeOnScreen(std::size_t) {
    // The second-display loupe window does not exist yet; the loupe stays where it is.
}

void QtWorkspaceWindow::stopLoupeDisplay() {
    store_.viewEdits.updateWorkflow([](FocusWorkflowRecord& flow) { flow.destination = LoupeDestination::docked; });
}

}  // namespace selvarin::ui
