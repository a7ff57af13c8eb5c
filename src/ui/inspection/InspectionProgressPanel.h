// The small panel of the inspection session's progress at the top of its
// sidebar: the page's title and position, the decisions line or the empty
// line, the bar, the completed, remaining and held lines. Main thread only.
#pragma once

#include "workspace/inspection/InspectionBatchSidebarModel.h"

#include <QFrame>

class QLabel;
class QProgressBar;

namespace selvarin::ui {

// The small panel of the session's progress.
class InspectionProgressPanel final : public QFrame {
public:
    explicit InspectionProgressPanel(QWidget* parent = nullptr);
    void show(const InspectionProgressPanelContent& content);

private:
    QLabel* title_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* decisions_ = nullptr;
    QLabel* empty_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* completed_ = nullptr;
    QLabel* remaining_ = nullptr;
    QLabel* held_ = nullptr;
};

}  // namespace selvarin::ui
