// The two confirmation sheets of the file operations that change the disk,
// drawn from their sheet models: the organisation sheet (title, red warning,
// summary, the selectable list of every move, cancel and the destructive
// confirm) and the keep-copy sheet (the single-shot check's pending count and
// the way back to it, summary, the selectable list of the first names, the
// note, the external destination when there is one, cancel, the naming
// hand-over and the confirm). They only show and forward: the plan's
// presence, kept by the root view, decides how long each lives.
// Main thread only.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace selvarin {
class OrganizationSheetModel;
class OutputSheetModel;
}  // namespace selvarin

namespace selvarin::ui {

class OrganizationSheet final : public QDialog {
    Q_OBJECT
public:
    OrganizationSheet(std::unique_ptr<OrganizationSheetModel> model, QWidget* parent);
    ~OrganizationSheet() override;

    OrganizationSheetModel& model() noexcept { return *model_; }

private:
    std::unique_ptr<OrganizationSheetModel> model_;
};

class OutputSheet final : public QDialog {
    Q_OBJECT
public:
    OutputSheet(std::unique_ptr<OutputSheetModel> model, QWidget* parent);
    ~OutputSheet() override;

    OutputSheetModel& model() noexcept { return *model_; }
    // Re-reads the counts and the enablement; the root view calls it on every
    // published change while the sheet is up.
    void refresh();

private:
    std::unique_ptr<OutputSheetModel> model_;
    QLabel* pending_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* summary_ = nullptr;
    QPlainTextEdit* names_ = nullptr;
    QLabel* destination_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace selvarin::ui
