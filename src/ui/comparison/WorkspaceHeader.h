// The header and decision row of the review screen, drawn from its view-model
// (WorkspaceHeaderModel): one flowing line of
// items (wrapped onto more lines when it does not fit) drawn from the
// workspace controls model: the mode and key lines, the mode toggles, the
// dock share and comparison count sliders, the page strip, the loupe
// destination, redraw and information menus, the finish, focus, keyboard
// guide and settings buttons. Rebuilt from the store on every refresh; each
// item calls one operation. Main thread only.
#pragma once

#include "ui/comparison/FlowRow.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace selvarin {
class ComparisonPaging;
class ComparisonViewEdits;
class DisplaySettings;
class InspectionReview;
class LoupeDisplay;
class ReviewDecisions;
class StagedDecisions;
class WorkspaceControls;
class WorkspaceHeaderModel;
class WorkspaceLayoutModel;
struct WorkspaceSeams;
}

namespace selvarin::ui {

// The slices the header reads and writes; they outlive the view.
struct WorkspaceHeaderSlices {
    const StoreCore& core;
    const ComparisonPaging& paging;
    WorkspaceCommands& commands;
    DisplaySettings& display;
    const InspectionReview& inspection;
    StagedDecisions& staged;
    ReviewDecisions& decisions;
    ComparisonViewEdits& viewEdits;
    LoupeDisplay& loupe;
    ReviewOverviewSlices overview;  // the board button's rule and opening
};

class PageStrip;
class RealSlider;

class WorkspaceHeader final : public FlowRow {
    Q_OBJECT
public:
    // Every reference must outlive the view; `layoutChanged` is told when the dock share preview moves.
    WorkspaceHeader(const WorkspaceHeaderSlices& store, WorkspaceControls& controls, WorkspaceLayoutModel& layout,
                    WorkspaceSeams& seams, std::function<void()> layoutChanged, QWidget* parent = nullptr);
    ~WorkspaceHeader() override;
    void refresh();

private:
    WorkspaceHeaderSlices store_;
    WorkspaceControls& controls_;
    WorkspaceLayoutModel& layout_;
    WorkspaceSeams& seams_;
    std::function<void()> layoutChanged_;
    std::unique_ptr<WorkspaceHeaderModel> model_;
    QLabel* modeLine_ = nullptr;
    QLabel* keyLine_ = nullptr;
    // The single-shot check's decision items and page buttons.
    QPushButton* inspectionKeep_ = nullptr;
    QPushButton* inspectionReject_ = nullptr;
    QLabel* inspectionSelection_ = nullptr;
    QLabel* inspectionProgress_ = nullptr;
    QPushButton* inspectionBack_ = nullptr;
    QPushButton* inspectionPrevious_ = nullptr;
    QPushButton* inspectionNext_ = nullptr;
    QCheckBox* explicitToggle_ = nullptr;
    QCheckBox* rejectUnchosen_ = nullptr;
    QWidget* dockShare_ = nullptr;
    RealSlider* dockSlider_ = nullptr;
    QLabel* dockLabel_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* board_ = nullptr;
    QWidget* abButtons_ = nullptr;
    QWidget* count_ = nullptr;
    RealSlider* countSlider_ = nullptr;
    QLabel* countLabel_ = nullptr;
    PageStrip* pages_ = nullptr;
    QToolButton* destination_ = nullptr;
    QPushButton* refreshLoupe_ = nullptr;
    QToolButton* info_ = nullptr;
    QPushButton* finish_ = nullptr;
    QToolButton* focus_ = nullptr;
    QToolButton* guide_ = nullptr;
    QPushButton* simple_ = nullptr;
    QPushButton* settings_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace selvarin::ui
