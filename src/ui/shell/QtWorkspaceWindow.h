// The window's part of the workspace's seams: the settings sheet is the
// shell session's flag the root view opens it from; the other displays and
// the loupe window on one of them are the display controller's. Main thread
// only.
#pragma once

#include "workspace/comparison/WorkspaceSeams.h"
#include "workspace/loupe/LoupeDisplayChoices.h"

namespace selvarin {
class ComparisonViewEdits;
class LoupeDisplayController;
class ShellSession;
}  // namespace selvarin

namespace selvarin::ui {

class QtWorkspaceWindow final : public WorkspaceWindowSeam {
public:
    // `viewEdits`, `session` and `display` (none: no other display) must outlive the object.
    QtWorkspaceWindow(ComparisonViewEdits& viewEdits, ShellSession& session, LoupeDisplayController* display)
        : session_(session), displays_(viewEdits, display) {}
    void showSettings() override;
    std::vector<std::string> availableScreens() const override { return displays_.availableScreens(); }
    void showLoupeOnScreen(std::size_t index) override { displays_.showLoupeOnScreen(index); }
    void stopLoupeDisplay() override { displays_.stopLoupeDisplay(); }

private:
    ShellSession& session_;
    LoupeDisplayChoices displays_;
};

}  // namespace selvarin::ui
