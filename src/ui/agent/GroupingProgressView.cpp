/*
 * Lays out a column of labels and a thin bar once, then lets show() fill them from the content it
 * is given. Optional parts are hidden when absent, and no content is kept beyond what the widgets
 * hold, so show() can be called again at each change.
 */
#include "ui/agent/GroupingProgressView.h"

#include "ui/agent/AgentPanelLabels.h"
#include "ui/widgets/QtStrings.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {

namespace {

using AgentPanelLabels::fixed;
using AgentPanelLabels::text;

}  // namespace

GroupingProgressView::GroupingProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName("overview.grouping.progress");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    title_ = text(this, 1, false, true);
    column->addWidget(title_);
    counts_ = text(this, 1);
    counts_->setObjectName("overview.grouping.counts");
    column->addWidget(counts_);
    flagged_ = text(this, 2, true);
    column->addWidget(flagged_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("overview.grouping.bar");
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    column->addWidget(bar_);
    status_ = text(this, 1, true);
    column->addWidget(status_);
    guide_ = text(this, 2, true);
    column->addWidget(guide_);
    column->addWidget(fixed(this, GroupingProgressContent::kFootnote, 2, true));
}

// Hides QWidget::show() by name: to make the panel itself visible, use setVisible() or call
// through QWidget.
void GroupingProgressView::show(const GroupingProgressContent& content) {
    title_->setText(qs(content.title));
    counts_->setText(qs(content.counts));
    flagged_->setVisible(content.flaggedLine.has_value());
    flagged_->setText(content.flaggedLine ? qs(*content.flaggedLine) : QString());
    bar_->setVisible(content.bar.has_value());
    if (content.bar) {
        // The range is set before the value because QProgressBar ignores a value outside its
        // current range.
        bar_->setRange(0, static_cast<int>(std::min<std::int64_t>(content.bar->total, 1'000'000)));
        // Held between 0 and total: with a total of 200, a value of 250 becomes 200 and -3 becomes
        // 0.
        bar_->setValue(static_cast<int>(std::clamp<std::int64_t>(content.bar->value, 0, content.bar->total)));
    }
    status_->setText(qs(content.status));
    guide_->setVisible(content.guide.has_value());
    guide_->setText(content.guide ? qs(*content.guide) : QString());
}

}  // namespace selvarin::ui
