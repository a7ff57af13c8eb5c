// One photo's tile of the floating-loupe comparison page: the pending keep
// button of number-key batch mode, the face menu of face mode, its info bar
// (the number, the name, the state words and the reference button), its
// photo canvas with the lens's outline, the photo information overlay and
// the decision and "表示中" badges, the keep and reject buttons that stage for
// Enter as the docked tiles' do, the state bar (hold, unreviewed and the
// decision's word) and its frame in the decision's colour. The photo's
// command menu is a button at the end of the info bar, and a secondary click
// on the photo opens the docked tiles' context menu. refresh() draws it from
// the comparison grid's plan of the tile and the tile actions; its controls
// call them. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/comparison/TileActionsModel.h"
#include "workspace/loupe/ComparisonGridModel.h"

#include <QColor>
#include <QFrame>

#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace selvarin {
class StagedDecisions;
class DisplaySettings;
class LoupeDisplay;
class PhotoCanvasServices;
class StoreCore;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class FloatingLensCanvas;
class PhotoDecisionButtons;

// One photo's tile.
class FloatingTileWidget final : public QFrame {
public:
    // Every reference must outlive the tile; the core, the display settings and the loupe slice are its canvas's.
    FloatingTileWidget(ComparisonGridModel& model, TileActionsModel& actions, StagedDecisions& staged,
                       const StoreCore& core, const DisplaySettings& display, const LoupeDisplay& loupe,
                       PhotoCanvasServices& canvas, platform::MainQueue& mainQueue, platform::Uuid assetID,
                       QWidget* parent);
    // The tile stands for the photo `assetID` from now on; the next refresh draws it whole.
    void showPhoto(const platform::Uuid& assetID);
    // `count`: the number of tiles on the page.
    void refresh(const FloatingTile& tile, const AssetRecord& asset, std::size_t count);
    const platform::Uuid& assetID() const noexcept { return assetID_; }
    FloatingLensCanvas* canvas() const noexcept { return canvas_; }
    const FloatingTile& plan() const noexcept { return plan_; }
    const TileActions& actions() const noexcept { return shownActions_; }
    PhotoDecisionButtons* decisionButtons() const noexcept { return decisions_; }
    QToolButton* faceMenuButton() const noexcept { return faceMenu_; }
    QToolButton* photoMenuButton() const noexcept { return photoMenu_; }
    const std::vector<QPushButton*>& stateButtons() const noexcept { return states_; }
    // The photo's context menu as a secondary click on it opens it.
    std::unique_ptr<QMenu> contextMenu();
    // The height the rows around the photo take as shown now (the frame's margins included).
    int chromeHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TileActionsModel& actions_;
    ComparisonGridModel& model_;
    platform::Uuid assetID_;
    FloatingTile plan_;
    TileActions shownActions_;
    bool shown_ = false;
    QColor shownText_;
    QPushButton* pendingKeep_ = nullptr;
    QWidget* faceRow_ = nullptr;
    QToolButton* faceMenu_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* words_ = nullptr;
    QPushButton* reference_ = nullptr;
    FloatingLensCanvas* canvas_ = nullptr;
    PhotoDecisionButtons* decisions_ = nullptr;
    QWidget* stateBar_ = nullptr;
    std::vector<QPushButton*> states_;  // hold, then unreviewed
    QLabel* decision_ = nullptr;
    QToolButton* photoMenu_ = nullptr;
    // The style sheets set on the state buttons and the decision's word (setting one costs a polish) and the
    // colours their icons were drawn in.
    std::vector<QString> stateStyles_;
    std::vector<QColor> stateIconColours_;
    QString decisionStyle_;
};

}  // namespace selvarin::ui
