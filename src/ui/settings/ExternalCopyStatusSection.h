// The settings' group "外部出力先への採用コピー", drawn from its model: the
// run's status line and the last completed destination (both selectable
// plain text), the stop button while a run is in progress, else one resume
// button per unfinished run, a disabled one with its reason beside it. A resume button closes the settings sheet it
// sits in first, so that the destination panel and the plan can come up. It
// follows the store: it redraws on every published change and is hidden while
// the model says so. Main thread only.
#pragma once

#include "output/ExternalCopyStatusModel.h"
#include "store/core/StoreObservation.h"
#include "ui/widgets/KeptSheet.h"

#include <QGroupBox>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace selvarin::ui {

class ExternalCopyStatusSection final : public QGroupBox, public KeptSheetPart {
public:
    // `observation` (the store's change notification it redraws on), `core`
    // and `external` (what its model reads and runs) must outlive the section.
    ExternalCopyStatusSection(StoreObservation& observation, StoreCore& core, ExternalKeepCopy& external,
                              QWidget* parent = nullptr);
    ~ExternalCopyStatusSection() override;
    void refresh();
    void sheetReopened() override { refresh(); }

private:
    void resume(const platform::Uuid& journalID);

    StoreObservation& observation_;
    ExternalCopyStatusModel model_;
    ExternalCopyStatusContent shown_;
    QLabel* status_ = nullptr;
    QLabel* lastPath_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QVBoxLayout* resumes_ = nullptr;
    std::vector<QWidget*> resumeRows_;
    std::vector<QPushButton*> resumeButtons_;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
