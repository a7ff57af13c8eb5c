// The review screen's end-of-session panel, a thin view over the workspace
// controls model: the session has run out of pages, what is left and the one
// next step. refresh() re-reads the model; the button calls it. Main thread
// only.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace selvarin {
class WorkspaceControls;
}

namespace selvarin::ui {

class EndOfSessionView final : public QWidget {
    Q_OBJECT
public:
    explicit EndOfSessionView(WorkspaceControls& controls, QWidget* parent = nullptr);
    void refresh();

private:
    WorkspaceControls& controls_;
    QLabel* counts_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace selvarin::ui
