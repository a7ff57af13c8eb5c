/*
 * Shows a checkable disclosure button with a details block that opens under it. show() replaces
 * the label, icon and message without touching whether the block is open. User clicks come through
 * the toggled signal into setExpanded(), which callers may also use directly, so both routes leave
 * button, arrow and block in the same state.
 */
#include "ui/agent/VisualInspectionSummaryView.h"

#include "ui/agent/AgentPanelLabels.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {

namespace {

using AgentPanelLabels::caption;

}  // namespace

VisualInspectionSummaryView::VisualInspectionSummaryView(QWidget* parent) : QWidget(parent) {
    setObjectName(VisualInspectionSummaryContent::kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    disclosure_ = new QToolButton(this);
    disclosure_->setObjectName("overview.visualInspection.disclosure");
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setAutoRaise(true);
    disclosure_->setCheckable(true);
    disclosure_->setArrowType(Qt::RightArrow);
    QFont font = disclosure_->font();
    // One point smaller than the button's own font: 12 becomes 11, while 7.5 stops at 7.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
    disclosure_->setFont(font);
    column->addWidget(disclosure_, 0, Qt::AlignLeft);

    details_ = new QWidget(this);
    auto* rows = new QVBoxLayout(details_);
    rows->setContentsMargins(18, 0, 0, 0);
    rows->setSpacing(5);
    message_ = caption(details_, 1, true);
    message_->setObjectName("overview.visualInspection.message");
    rows->addWidget(message_);
    auto* notCounted = caption(details_, 2, true);
    notCounted->setText(qs(VisualInspectionSummaryContent::kNotCounted));
    rows->addWidget(notCounted);
    auto* seen = caption(details_, 2, true);
    seen->setText(qs(VisualInspectionSummaryContent::kWhatIsSeen));
    rows->addWidget(seen);
    column->addWidget(details_);
    // Hidden explicitly, so showing the panel does not open the details.
    details_->setVisible(false);
    connect(disclosure_, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
}

void VisualInspectionSummaryView::show(const VisualInspectionSummaryContent& content) {
    disclosure_->setText(qs(content.label));
    // The pixmap is drawn for the theme and screen scale of this call; another show() is what
    // redraws it.
    disclosure_->setIcon(QIcon(symbolPixmap(QStringLiteral("eye"), 14, currentTheme()(SelvarinColorRole::text),
                                            devicePixelRatioF())));
    message_->setText(qs(content.message));
}

// False while the panel or a parent is hidden, even if the button is checked.
bool VisualInspectionSummaryView::expanded() const { return details_->isVisible(); }

void VisualInspectionSummaryView::setExpanded(bool on) {
    // Checking the button re-enters this method through toggled. The comparison is what ends that
    // loop: on the second pass the states match and only the arrow and details are set.
    if (disclosure_->isChecked() != on) disclosure_->setChecked(on);
    disclosure_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(on);
}

}  // namespace selvarin::ui
