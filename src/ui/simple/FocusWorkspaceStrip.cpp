/*
 * Passes button presses to the strip's model and redraws the buttons and the guide pop-over from
 * the model's content. Whether the pop-over shows depends on two things: the model's open state
 * and the shown flag the caller passes to refresh(). The flag is kept in shown_, so that refreshes
 * started by the strip's own callbacks reuse the caller's last value.
 */
#include "ui/simple/FocusWorkspaceStrip.h"

#include "ui/simple/ReviewFlowGuideView.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimplePopover.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/simple/FocusWorkspaceStripModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

using M = FocusWorkspaceStripModel;

FocusWorkspaceStrip::FocusWorkspaceStrip(const ReviewFlowGuideSlices& guide, SimpleWorkspaceContext& context,
                                         QWidget* parent)
    : QFrame(parent), model_(std::make_unique<FocusWorkspaceStripModel>(guide, context)) {
    setObjectName(M::kIdentifier);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    const int padding = static_cast<int>(M::kPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addStretch(1);
    overview_ = new QPushButton(this);
    overview_->setObjectName(M::kOverviewIdentifier);
    overview_->setFlat(true);
    scaleFont(overview_, 0.85);
    connect(overview_, &QPushButton::clicked, this, [this] { model_->pressOverview(); });
    layout->addWidget(overview_);
    guide_ = new QPushButton(this);
    guide_->setObjectName(M::kGuideIdentifier);
    guide_->setFlat(true);
    scaleFont(guide_, 0.85);
    // The press changes the model, not the pop-over; the refresh then presents or hides it to
    // match.
    connect(guide_, &QPushButton::clicked, this, [this] {
        model_->pressGuide();
        refresh(shown_);
    });
    layout->addWidget(guide_);

    guidePopover_ = new SimplePopover(guide_, "focusWorkspace.reviewGuidePopover");
    auto* guideLayout = new QVBoxLayout(guidePopover_);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    guideView_ = new ReviewFlowGuideView(model_->guide(), guidePopover_);
    guideLayout->addWidget(guideView_);
    // The model is told first, because refresh() takes the open state from its content and not
    // from the pop-over.
    guidePopover_->setDismiss([this] {
        model_->guide().dismiss();
        refresh(shown_);
    });
    // Starts as not shown, so the pop-over stays closed until a caller passes true.
    refresh(false);
}

// Deleted here, before the members are destroyed, so that the guide view goes while the model
// whose guide() it was given still exists.
FocusWorkspaceStrip::~FocusWorkspaceStrip() { delete guidePopover_; }

void FocusWorkspaceStrip::refresh(bool shown) {
    shown_ = shown;
    const FocusStripContent content = model_->content();
    const QColor text = currentTheme()(SelvarinColorRole::text);
    overview_->setText(qs(content.overview.title));
    overview_->setIcon(simpleSymbolIcon(qs(content.overview.symbol), 14, text));
    overview_->setEnabled(content.overview.enabled);
    overview_->setToolTip(qs(content.overview.help));
    guide_->setText(qs(content.guide.title));
    guide_->setIcon(simpleSymbolIcon(qs(content.guide.symbol), 14, text));
    guide_->setEnabled(content.guide.enabled);
    // With shown false the pop-over is hidden but the model is not told to dismiss the guide, so
    // refresh(true) can bring it back if the model still has it open.
    const bool open = shown && content.guide.open;
    // Redrawn before it is presented, so that it appears with current content; a closed guide is
    // left alone.
    if (open) guideView_->refresh();
    guidePopover_->present(open);
}

}  // namespace selvarin::ui
