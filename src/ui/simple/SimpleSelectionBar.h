// The simple interface's decision bar: the inspection row, the staged
// choices' row and the decision row (undo, "操作" menu, status, reject, keep
// and next with their key hints), drawn from the selection bar model.
// refresh() redraws it. Main thread only.
#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace selvarin {
class SimpleSelectionBarModel;
class SimpleWorkspaceContext;
struct SimpleSelectionBarSlices;
}  // namespace selvarin

namespace selvarin::ui {

class DecisionModePicker;
class InspectionProgressLine;

class SimpleSelectionBar final : public QWidget {
    Q_OBJECT
public:
    // The slices of `store` and `context` must outlive the bar.
    SimpleSelectionBar(const SimpleSelectionBarSlices& store, SimpleWorkspaceContext& context,
                       QWidget* parent = nullptr);
    ~SimpleSelectionBar() override;
    void refresh();
    SimpleSelectionBarModel& model() { return *model_; }
    QMenu* operationsMenu() const { return menu_; }
    DecisionModePicker* decisionModePicker() const { return decisionMode_; }

private:
    std::unique_ptr<SimpleSelectionBarModel> model_;
    QWidget* inspectionRow_ = nullptr;
    InspectionProgressLine* inspectionProgress_ = nullptr;
    QWidget* pendingRow_ = nullptr;
    QLabel* pendingLine_ = nullptr;
    QPushButton* cancelPending_ = nullptr;
    QPushButton* undo_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    DecisionModePicker* decisionMode_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* statusDetail_ = nullptr;
    QPushButton* reject_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* next_ = nullptr;
    SimpleWorkspaceContext& context_;
};

}  // namespace selvarin::ui
