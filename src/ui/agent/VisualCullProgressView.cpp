/*
 * Shows either a single line or a container of progress rows, with a footnote below that both
 * states share. The constructor creates the two alternatives, and show() picks one by whether the
 * content has progress, filling the rows only in that case. Call show() after construction to make
 * the choice, since the constructor hides neither.
 */
#include "ui/agent/VisualCullProgressView.h"

#include "ui/agent/AgentPanelLabels.h"
#include "ui/widgets/QtStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {

namespace {

using AgentPanelLabels::caption;

}  // namespace

VisualCullProgressView::VisualCullProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(VisualCullProgressContent::kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    notStarted_ = caption(this, 1, true);
    notStarted_->setText(qs(VisualCullProgressContent::kNotStarted));
    column->addWidget(notStarted_);

    // Parent of the changing rows, so hiding it hides the header, bar and captions with it.
    progress_ = new QWidget(this);
    auto* rows = new QVBoxLayout(progress_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(5);
    auto* header = new QHBoxLayout;
    // Not wrapped, unlike the captions below, so the header stays on one line.
    counts_ = caption(progress_, 1, false, false);
    counts_->setObjectName("overview.visualCull.counts");
    QFont bold = counts_->font();
    bold.setBold(true);
    bold.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    counts_->setFont(bold);
    header->addWidget(counts_);
    header->addStretch(1);
    remaining_ = caption(progress_, 1, false, false);
    header->addWidget(remaining_);
    rows->addLayout(header);
    mode_ = caption(progress_, 2, true);
    rows->addWidget(mode_);
    bar_ = new QProgressBar(progress_);
    bar_->setObjectName("overview.visualCull.bar");
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    rows->addWidget(bar_);
    state_ = caption(progress_, 1, true);
    rows->addWidget(state_);
    rule_ = caption(progress_, 2, true);
    rows->addWidget(rule_);
    column->addWidget(progress_);

    auto* footnote = caption(this, 2, true);
    footnote->setText(qs(VisualCullProgressContent::kFootnote));
    column->addWidget(footnote);
}

// Shares its name with QWidget::show() and hides it for callers holding this type.
void VisualCullProgressView::show(const VisualCullProgressContent& content) {
    notStarted_->setVisible(!content.progress);
    progress_->setVisible(content.progress.has_value());
    // Nothing below can be read without progress; the hidden rows are left as they were.
    if (!content.progress) return;
    const auto& p = *content.progress;
    counts_->setText(qs(p.counts));
    remaining_->setText(qs(p.remaining));
    mode_->setText(qs(p.mode));
    // The new range has to be in place first, or a value beyond the old maximum would be ignored.
    bar_->setRange(0, static_cast<int>(std::min<std::int64_t>(p.total, 1'000'000)));
    // For a total of 40, a value of 45 is drawn as 40 and -1 as 0.
    bar_->setValue(static_cast<int>(std::clamp<std::int64_t>(p.value, 0, p.total)));
    state_->setText(qs(p.state));
    rule_->setText(qs(p.rule));
}

}  // namespace selvarin::ui
