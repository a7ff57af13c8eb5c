// The strip at the foot of the review screen: the comparison preview
// preparation, the save line with the shot counts, the face and eye
// analysis's progress while it runs, and the activity and undo lines, drawn
// from the status bar model. Main thread only.
#pragma once

#include <QWidget>

class QLabel;

namespace selvarin {
class ImageWork;
class StoreCore;
class StatusBarModel;
}  // namespace selvarin

namespace selvarin::ui {

class ComparisonPreparationStatusView;

class StatusBarView final : public QWidget {
    Q_OBJECT
public:
    // `store` and `model` must outlive the view.
    StatusBarView(StoreCore& core, ImageWork& images, StatusBarModel& model, QWidget* parent = nullptr);
    void refresh();
    ComparisonPreparationStatusView* preparation() const { return preparation_; }

private:
    StatusBarModel& model_;
    ComparisonPreparationStatusView* preparation_ = nullptr;
    QLabel* saveSymbol_ = nullptr;
    QLabel* save_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* faceAnalysis_ = nullptr;
    QLabel* activity_ = nullptr;
    QLabel* undo_ = nullptr;
};

}  // namespace selvarin::ui
