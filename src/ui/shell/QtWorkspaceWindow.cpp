#include "ui/shell/QtWorkspaceWindow.h"

#include "workspace/shell/ShellSession.h"

namespace selvarin::ui {

void QtWorkspaceWindow::showSettings() { session_.setShowingSettings(true); }

}  // namespace selvarin::ui
