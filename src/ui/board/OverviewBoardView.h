// The overview board's window content: the header (title, subtitle, close),
// the control block (on the review board the AI filter, the review chips,
// the reason photos cannot be opened, the scope and the browse filter; on
// both the sort order, the tile size, the counts and the legend), the grid
// with its loading mark and empty state, the intake board's session buttons,
// and the lightbox over it all. Thin over OverviewBoardModel: it draws what
// the model says and forwards to it. The scope, browse filter, order and
// size controls flow into further rows on a narrow window. Main thread only.
#pragma once

#include "ui/board/OverviewLightboxView.h"
#include "workspace/board/OverviewBoardModel.h"
#include "workspace/board/OverviewImageLoader.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace selvarin {
class AgentLink;
class BrowseSettings;
}

namespace selvarin::ui {

class BrowseFilterButton;
class GroupingProgressView;
class OverviewGridView;
class ReviewFilterChipsView;
class SimpleSegmentedControl;
class VisualCullProgressView;
class VisualInspectionSummaryView;

class OverviewBoardView final : public QWidget {
public:
    // The slices and the services' queues must outlive the view. The board
    // shown is the slice's purpose when the view is made.
    // `agent`, when the agent link is there, gives the review board its AI
    // panels (the grouping repair's progress, the visual cull's progress and
    // what the agent has looked at) and the tiles their inspection badges.
    OverviewBoardView(OverviewBoard& board, ReviewNavigation& navigation, StoreCore& core, BrowseSettings& browse,
                      OverviewImageLoader::Services images, const AgentLink* agent = nullptr,
                      QWidget* parent = nullptr);
    ~OverviewBoardView() override;

    void refresh();
    // The purpose the board was made for; a board of the other purpose is a new view.
    bool madeForIntake() const noexcept { return intake_; }
    OverviewBoardModel& model() noexcept { return *model_; }
    OverviewGridView* grid() const { return grid_; }
    OverviewLightboxView* lightbox() const { return lightbox_; }
    BrowseFilterButton* browseButton() const { return browseButton_; }
    GroupingProgressView* groupingProgress() const { return groupingProgress_; }
    VisualCullProgressView* cullProgress() const { return cullProgress_; }
    VisualInspectionSummaryView* inspectionSummary() const { return inspectionSummary_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOverlays();

    std::unique_ptr<OverviewBoardModel> model_;
    const AgentLink* agent_ = nullptr;
    bool intake_ = false;
    OverviewImageLoader::Services images_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* close_ = nullptr;
    GroupingProgressView* groupingProgress_ = nullptr;
    VisualCullProgressView* cullProgress_ = nullptr;
    VisualInspectionSummaryView* inspectionSummary_ = nullptr;
    QComboBox* aiFilter_ = nullptr;
    ReviewFilterChipsView* chips_ = nullptr;
    QLabel* reason_ = nullptr;
    SimpleSegmentedControl* category_ = nullptr;
    BrowseFilterButton* browseButton_ = nullptr;
    QComboBox* sortOrder_ = nullptr;
    QLabel* photoMark_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QSlider* size_ = nullptr;
    QLabel* counts_ = nullptr;
    OverviewGridView* grid_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* empty_ = nullptr;
    QPointer<OverviewLightboxView> lightbox_;
    bool refreshing_ = false;
};

}  // namespace selvarin::ui
