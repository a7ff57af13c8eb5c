// The page strip of the review screen, a thin view over the workspace
// controls model: "総n枚・全nページ・現在n/n" and one button per page to jump
// to; hidden without pages. refresh() re-reads the model; a button calls it.
// Main thread only.
#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace selvarin {
class WorkspaceControls;
}

namespace selvarin::ui {

class PageStrip final : public QWidget {
    Q_OBJECT
public:
    explicit PageStrip(WorkspaceControls& controls, QWidget* parent = nullptr);
    void refresh();

private:
    WorkspaceControls& controls_;
    QLabel* text_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QString shown_;
};

}  // namespace selvarin::ui
