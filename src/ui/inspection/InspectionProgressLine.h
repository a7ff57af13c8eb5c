// The inspection page's progress line, drawn from its model: how far the
// page's check has come, and the jump to the next kept shot still waiting for
// its original-size check. refresh() redraws it from the store; the button
// calls the inspection slice. Main thread only.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace selvarin {
class InspectionReview;
}

namespace selvarin::ui {

class InspectionProgressLine final : public QWidget {
public:
    // `inspection` must outlive the line.
    explicit InspectionProgressLine(InspectionReview& inspection, QWidget* parent = nullptr);
    void refresh();

private:
    InspectionReview& inspection_;
    QLabel* guidance_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace selvarin::ui
