// The keep and reject strip under one photo of the inspection page, drawn
// from its model (hold and back-to-unreviewed in its context menu); show()
// redraws it from the store; every press calls one inspection operation.
// Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/inspection/InspectionPhotoControlsModel.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QMenu;
class QPushButton;

namespace selvarin {
class InspectionReview;
class StoreCore;
}  // namespace selvarin

namespace selvarin::ui {

class InspectionDecisionStrip final : public QWidget {
public:
    // `core` and `inspection` must outlive the strip.
    InspectionDecisionStrip(const StoreCore& core, InspectionReview& inspection, QWidget* parent = nullptr);
    // Shows the decision of `shotID` (another shot than before changes the identifiers).
    void show(const platform::Uuid& shotID);
    // The strip's context menu, as a right click opens it.
    std::unique_ptr<QMenu> contextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const StoreCore& core_;
    InspectionReview& inspection_;
    platform::Uuid shotID_;
    std::array<QPushButton*, 2> buttons_{};
    // What each button shows now, its identifier aside; none before the first show().
    std::array<std::optional<InspectionDecisionButton>, 2> shown_{};
};

}  // namespace selvarin::ui
