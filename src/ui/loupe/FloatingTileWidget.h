// One photo's tile of the floating-loupe comparison page: its info bar (the
// number, the name, the state words and the reference button), its photo
// canvas with the lens's outline, its decision buttons and its frame in the
// decision's colour. refresh() draws it from the comparison grid's plan of the
// tile; its buttons call the tile actions. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/loupe/ComparisonGridModel.h"

#include <QColor>
#include <QFrame>

#include <vector>

class QLabel;
class QPushButton;

namespace selvarin {
class DisplaySettings;
class LoupeDisplay;
class PhotoCanvasServices;
class StoreCore;
class TileActionsModel;
}  // namespace selvarin

namespace selvarin::ui {

class FloatingLensCanvas;

// One photo's tile.
class FloatingTileWidget final : public QFrame {
public:
    // Every reference must outlive the tile; the core, the display settings and the loupe slice are its canvas's.
    FloatingTileWidget(const ComparisonGridModel& model, TileActionsModel& actions, const StoreCore& core,
                       const DisplaySettings& display, const LoupeDisplay& loupe, PhotoCanvasServices& canvas,
                       platform::Uuid assetID, QWidget* parent);
    void refresh(const FloatingTile& tile, const AssetRecord& asset);
    FloatingLensCanvas* canvas() const noexcept { return canvas_; }
    const FloatingTile& plan() const noexcept { return plan_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileActionsModel& actions_;
    const ComparisonGridModel& model_;
    platform::Uuid assetID_;
    FloatingTile plan_;
    bool shown_ = false;
    QColor shownText_;
    QPushButton* pendingKeep_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* words_ = nullptr;
    QPushButton* reference_ = nullptr;
    FloatingLensCanvas* canvas_ = nullptr;
    std::vector<QPushButton*> decisions_;
    QLabel* decision_ = nullptr;
};

}  // namespace selvarin::ui
