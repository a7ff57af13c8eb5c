// The review flow guide's content drawn from its model: the mode text, the
// grouping help button, the agent comparison note, the face analysis state
// and the two ways on. refresh() redraws it. Main thread only.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace selvarin {
class ReviewFlowGuideModel;
}

namespace selvarin::ui {

class ReviewFlowGuideView final : public QWidget {
    Q_OBJECT
public:
    explicit ReviewFlowGuideView(ReviewFlowGuideModel& model, QWidget* parent = nullptr);
    void refresh();

private:
    ReviewFlowGuideModel& model_;
    QLabel* mode_ = nullptr;
    QPushButton* grouping_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* analysis_ = nullptr;
    QLabel* proposal_ = nullptr;
    QLabel* agent_ = nullptr;
    QWidget* actions_ = nullptr;
};

}  // namespace selvarin::ui
