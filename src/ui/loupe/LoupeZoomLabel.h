// The docked loupe's effective magnification as "100%", kept up to date with
// the store's changes and the live loupe state. Main thread only.
#pragma once

#include "store/core/StoreObservation.h"
#include "workspace/loupe/LoupeControlBarModel.h"

#include <QLabel>

#include <cstdint>

namespace selvarin {
class LoupeDisplay;
class StoreCore;
}  // namespace selvarin

namespace selvarin::ui {

class LoupeZoomLabel final : public QLabel {
    Q_OBJECT
public:
    // `observation` (the store's change notification it redraws on), `core`
    // and `loupe` (what the reading reads) must outlive the label.
    LoupeZoomLabel(StoreObservation& observation, const StoreCore& core, LoupeDisplay& loupe,
                   QWidget* parent = nullptr);
    ~LoupeZoomLabel() override;
    void refresh();

private:
    StoreObservation& observation_;
    LoupeLiveMagnification reading_;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
