// The simple interface's header: the review-way picker, the number-key
// option of the single-shot check, the review overview and flow guide
// buttons, the photo display button and the "ツール" menu, each with its
// pop-over. Drawn from the header model; refresh() redraws it. Main thread only.
#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QMenu;
class QPushButton;
class QToolButton;

namespace selvarin {
class ReviewFlowGuideModel;
class ReviewOverviewButtonModel;
class SimpleWorkspaceContext;
class SimpleWorkspaceHeaderModel;
}  // namespace selvarin

namespace selvarin::ui {

class ReviewFlowGuideView;
class SimplePopover;
class WorkspaceAdjustmentPanel;

class SimpleWorkspaceHeader final : public QWidget {
    Q_OBJECT
public:
    explicit SimpleWorkspaceHeader(SimpleWorkspaceContext& context, QWidget* parent = nullptr);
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
