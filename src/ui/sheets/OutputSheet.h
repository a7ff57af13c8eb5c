// The confirmation sheet of the keep-copy, drawn from its sheet model: the
// single-shot check's pending count and the way back to it, the summary, the
// selectable list of the first names, the note, the external destination
// when there is one, cancel, the naming hand-over and the confirm. It only
// shows and forwards: the plan's presence, kept by the root view, decides how
// long it lives. Main thread only.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace selvarin {
class OutputSheetModel;
}

namespace selvarin::ui {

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
