// The record transfers' panels, alerts and progress under Qt, drawn from the
// record-transfer sheet model: an open panel as a file dialog of its own, an
// alert as an application-modal dialog (object name "transferAlert") with
// its texts, the optional scrolling list and its buttons in order, each
// answered once on the main thread when it ends; and a small tool window
// (object name "transferProgress") that shows the running file step's
// progress while one reports. Main thread only.
#pragma once

#include "storage/backup/TransferServices.h"
#include "store/core/StoreObservation.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace selvarin {
class RecordTransfer;
class StoreCore;
}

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

class RecordTransferProgressWindow final : public QWidget {
    Q_OBJECT
public:
    // `observation` (the store's change notification it redraws on), `core`
    // and `transfer` (what its progress reads) must outlive the window.
    RecordTransferProgressWindow(StoreObservation& observation, const StoreCore& core, const RecordTransfer& transfer,
                                 QWidget* parent = nullptr);
    ~RecordTransferProgressWindow() override;

    void refresh();

private:
    StoreObservation& observation_;
    const StoreCore& core_;
    const RecordTransfer& transfer_;
    StoreObservation::ObserverID observer_ = 0;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace selvarin::ui
