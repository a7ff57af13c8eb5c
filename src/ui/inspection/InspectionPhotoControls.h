// The inspection page's small controls drawn from their models: the keep and
// reject strip under one photo of the page (hold and back-to-unreviewed in its
// context menu) and the page's progress line with the jump to the next kept
// shot still waiting for its original-size check. refresh() redraws from the
// store; every press calls one inspection operation. Main thread only.
#pragma once

#include "platform/Uuid.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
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
};

class InspectionProgressLine final : public QWidget {
public:
    // `inspection` must outlive the line.
    explicit InspectionProgressLine(InspectionReview& inspection, QWidget* parent = nullptr);
    void refresh();

private:
    InspectionReview& inspection_;
    QLabel* guidance_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace selvarin::ui
