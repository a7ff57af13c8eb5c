// The report sheet of interrupted keep-copies, drawn from its sheet model:
// title, explanation, a scrolling list of report rows (headline, explanation,
// a "詳細" disclosure of the report's own lines, selectable, and the resume
// button or an orange note) and the re-check and close buttons. refresh()
// redraws the rows from the store's list; the root view calls it on every
// published change while the sheet is up. Main thread only.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace selvarin {
class OperationRecoverySheetModel;
}

namespace selvarin::ui {

class OperationRecoverySheet final : public QDialog {
    Q_OBJECT
public:
    OperationRecoverySheet(std::unique_ptr<OperationRecoverySheetModel> model, QWidget* parent);
    ~OperationRecoverySheet() override;

    OperationRecoverySheetModel& model() noexcept { return *model_; }
    void refresh();

private:
    std::unique_ptr<OperationRecoverySheetModel> model_;
    QVBoxLayout* rows_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
};

}  // namespace selvarin::ui
