// The window's part of the workspace's seams: the settings sheet is the
// shell session's flag the root view opens it from, the other displays are
// the screens other than the one showing `widget`'s window. There is no
// loupe window for a second display yet: choosing a display changes nothing,
// and going back to the dock sets the loupe's destination to the dock.
// Main thread only.
#pragma once

#include "workspace/comparison/WorkspaceSeams.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <QPointer>
#include <QWidget>

namespace selvarin {
class ShellSession;
}

namespace selvarin::ui {

class QtWorkspaceWindow final : public WorkspaceWindowSeam {
public:
    // `store`, `session` must outlive the object; `widget` is watched.
    QtWorkspaceWindow(const WorkspaceSlices& store, ShellSession& session, QWidget* widget)
        : store_(store), session_(session), widget_(widget) {}
    void showSettings() override;
    std::vector<std::string> availableScreens() const override;
    void showLoupeOnScreen(std::size_t index) override;
    void stopLoupeDisplay() override;

private:
    WorkspaceSlices store_;
    ShellSession& session_;
    QPointer<QWidget> widget_;
};

}  // namespace selvarin::ui
