// The settings' group "データとキャッシュの保存先", drawn from its model:
// the data location's path (selectable) and status, the buttons of the
// saved-record recovery and of the choice of an external data folder, the
// last storage message (selectable, shown only when there is one) and two
// fixed captions. A self-contained widget for the top of the settings
// sheet: it reads the location again when it is shown and redraws on every
// published change. Main thread only.
#pragma once

#include "store/core/StoreObservation.h"
#include "ui/widgets/KeptSheet.h"
#include "workspace/settings/ExternalStorageSettingsModel.h"

#include <QGroupBox>

#include <cstdint>

class QLabel;
class QPushButton;

namespace selvarin::ui {

class ExternalStorageSettingsView final : public QGroupBox, public KeptSheetPart {
public:
    // `observation` (the store's change notification it redraws on) and the
    // slices its model reads and writes must outlive the view.
    ExternalStorageSettingsView(StoreObservation& observation, StoreCore& core, RecordRecovery& recovery,
                                StorageSwitching& switching, QWidget* parent = nullptr);
    ~ExternalStorageSettingsView() override;
    void refresh();
    void sheetReopened() override { refresh(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    StoreObservation& observation_;
    ExternalStorageSettingsModel model_;
    QLabel* path_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* recovery_ = nullptr;
    QPushButton* choose_ = nullptr;
    QLabel* message_ = nullptr;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
