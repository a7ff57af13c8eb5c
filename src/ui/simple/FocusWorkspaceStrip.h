// The strip over the review area in the focus view, drawn from its model: a
// flexible space, then the review overview button and the review flow guide
// button with the guide's pop-over. refresh() redraws it; `shown` says
// whether the focus view is up, since the pop-over belongs to it only.
// Main thread only.
#pragma once

#include <QFrame>

#include <memory>

class QPushButton;

namespace selvarin {
class FocusWorkspaceStripModel;
class SimpleWorkspaceContext;
struct ReviewFlowGuideSlices;
}  // namespace selvarin

namespace selvarin::ui {

class ReviewFlowGuideView;
class SimplePopover;

class FocusWorkspaceStrip final : public QFrame {
    Q_OBJECT
public:
    // The slices of `guide` (the flow guide's) and `context` must outlive the strip.
    FocusWorkspaceStrip(const ReviewFlowGuideSlices& guide, SimpleWorkspaceContext& context, QWidget* parent = nullptr);
    ~FocusWorkspaceStrip() override;

    void refresh(bool shown);
    FocusWorkspaceStripModel& model() noexcept { return *model_; }
    QPushButton* overviewButton() const { return overview_; }
    QPushButton* guideButton() const { return guide_; }

private:
    std::unique_ptr<FocusWorkspaceStripModel> model_;
    QPushButton* overview_ = nullptr;
    QPushButton* guide_ = nullptr;
    SimplePopover* guidePopover_ = nullptr;
    ReviewFlowGuideView* guideView_ = nullptr;
    bool shown_ = false;
};

}  // namespace selvarin::ui
