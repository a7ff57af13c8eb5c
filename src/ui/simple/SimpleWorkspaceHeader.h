// The simple interface's header: the review-way picker, the number-key
// option of the single-shot check, the review overview and flow guide
// buttons, the photo display button and the "ツール" menu, each with its
// pop-over. Drawn from the header model; refresh() redraws it. Main thread only.
#pragma once

#include "workspace/comparison/WorkspaceAdjustmentPanelModel.h"
#include "workspace/simple/ReviewFlowGuideModel.h"
#include "workspace/simple/SimpleWorkspaceHeaderModel.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QMenu;
class QPushButton;
class QToolButton;

namespace selvarin {
class ReviewOverviewButtonModel;
class SimpleWorkspaceContext;
}  // namespace selvarin

namespace selvarin::ui {

// The slices the header's model, its flow guide and its photo display panel
// read and write; they outlive the header.
struct SimpleWorkspaceHeaderViewSlices {
    SimpleWorkspaceHeaderSlices header;
    ReviewFlowGuideSlices guide;
    WorkspaceAdjustmentSlices display;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static SimpleWorkspaceHeaderViewSlices of(const Slices& s) {
        return {SimpleWorkspaceHeaderSlices::of(s), ReviewFlowGuideSlices::of(s), WorkspaceAdjustmentSlices::of(s)};
    }
};

class ReviewFlowGuideView;
class SimplePopover;
class WorkspaceAdjustmentPanel;

class SimpleWorkspaceHeader final : public QWidget {
    Q_OBJECT
public:
    // The slices of `store` and `context` must outlive the header.
    SimpleWorkspaceHeader(const SimpleWorkspaceHeaderViewSlices& store, SimpleWorkspaceContext& context,
                          QWidget* parent = nullptr);
    ~SimpleWorkspaceHeader() override;
    void refresh();
    SimpleWorkspaceHeaderModel& model() { return *model_; }
    QMenu* toolsMenu() const { return tools_; }
    WorkspaceAdjustmentPanel* displayPanel() const { return displayPanel_; }

private:
    SimpleWorkspaceContext& context_;
    std::unique_ptr<SimpleWorkspaceHeaderModel> model_;
    std::unique_ptr<ReviewOverviewButtonModel> overviewModel_;
    std::unique_ptr<ReviewFlowGuideModel> guideModel_;
    QPushButton* compare_ = nullptr;
    QPushButton* oneByOne_ = nullptr;
    QCheckBox* numberKeep_ = nullptr;
    QPushButton* overview_ = nullptr;
    QPushButton* guide_ = nullptr;
    QPushButton* display_ = nullptr;
    QToolButton* toolsButton_ = nullptr;
    QMenu* tools_ = nullptr;
    SimplePopover* guidePopover_ = nullptr;
    ReviewFlowGuideView* guideView_ = nullptr;
    SimplePopover* displayPopover_ = nullptr;
    WorkspaceAdjustmentPanel* displayPanel_ = nullptr;
    SimplePopover* appearancePopover_ = nullptr;
};

}  // namespace selvarin::ui
