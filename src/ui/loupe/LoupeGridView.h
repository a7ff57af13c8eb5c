// The loupes of the docked loupe area: one loupe canvas per presented slot
// under a header with its number and the magnification, in the columns the
// loupe grid layout chooses for the area; in single-shot review one large
// loupe of the shot the docked loupe follows, with its number, file name and
// decision, or a placeholder without one. It draws what its model says.
// Main thread only.
#pragma once

#include "model/PresentationSnapshot.h"
#include "platform/Uuid.h"
#include "workspace/loupe/LoupeGridModel.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace selvarin {
class DockLoupeOperations;
}

namespace selvarin::ui {

class PhotoCanvasWidget;
class WorkspaceCanvases;

class LoupeGridView final : public QWidget {
public:
    static constexpr int kCellHeader = 22;
    static constexpr int kSpacing = static_cast<int>(LoupeGridModel::kSpacing);

    LoupeGridView(WorkspaceCanvases& canvases, QWidget* parent = nullptr);
    void refresh();
    // The magnification labels follow a live zoom.
    void refreshZoom();

    struct Cell {
        PresentationSlot slot;
        QWidget* frame = nullptr;
        QLabel* number = nullptr;
        QLabel* zoom = nullptr;
        PhotoCanvasWidget* canvas = nullptr;
    };
    const std::vector<Cell>& cells() const noexcept { return cells_; }
    std::int64_t columns() const noexcept { return columns_; }
    PhotoCanvasWidget* singleCanvas() const { return single_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void refreshOverlays();

    WorkspaceCanvases& canvases_;
    LoupeGridModel model_;
    std::vector<Cell> cells_;
    std::int64_t columns_ = 1;
    // Single-shot review.
    QWidget* singleView_ = nullptr;
    QLabel* singleTitle_ = nullptr;
    QLabel* singleName_ = nullptr;
    QLabel* singleDecision_ = nullptr;
    QLabel* singleZoom_ = nullptr;
    PhotoCanvasWidget* single_ = nullptr;
    QWidget* placeholder_ = nullptr;
    bool singleMode_ = false;
};

}  // namespace selvarin::ui
