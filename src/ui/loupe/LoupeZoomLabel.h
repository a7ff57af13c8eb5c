// The docked loupe's effective magnification as "100%", kept up to date with
// the store's changes and the live loupe state. Main thread only.
#pragma once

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
    // `core` and `loupe` must outlive the label.
    LoupeZoomLabel(StoreCore& core, LoupeDisplay& loupe, QWidget* parent = nullptr);
    ~LoupeZoomLabel() override;
    void refresh();

private:
    StoreCore& core_;
    LoupeLiveMagnification reading_;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
