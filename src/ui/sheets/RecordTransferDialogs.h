// The record transfers' panels and alerts under Qt, drawn from the
// record-transfer sheet model: an open panel as a file dialog of its own, an
// alert as an application-modal dialog (object name "transferAlert") with
// its texts, the optional scrolling list and its buttons in order, each
// answered once on the main thread when it ends. The small tool window of a
// transfer's progress is RecordTransferProgressWindow.h. Main thread only.
#pragma once

#include "storage/backup/TransferServices.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace selvarin::ui {

class RecordTransferDialogs final : public TransferDialogs {
public:
    // The window the alerts stand over; none: they stand alone.
    void setWindow(QWidget* window) { window_ = window; }

    void chooseLocation(const LocationPanel& panel,
                        std::function<void(std::optional<std::filesystem::path>)> chosen) override;
    void confirm(const ConfirmationAlert& alert, std::function<void(bool confirmed)> answered) override;

    // The panel or alert shown last while it is up, for tests.
    QFileDialog* shownPanel() const { return panel_; }
    QDialog* shownAlert() const { return alert_; }

private:
    QPointer<QWidget> window_;
    QPointer<QFileDialog> panel_;
    QPointer<QDialog> alert_;
};

}  // namespace selvarin::ui
