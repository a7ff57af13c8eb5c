// The small tool window (object name "transferProgress") that shows the
// running file step of a record transfer or file operation, drawn from the
// record-transfer sheet model's progress while one reports, hidden while
// none does. Main thread only.
#pragma once

#include "store/core/StoreObservation.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace selvarin {
class RecordTransfer;
class StoreCore;
}

namespace selvarin::ui {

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
