/*
 * Builds the progress panel's labels and bar once, then show() fills them from a content value.
 * Until the first show() the labels are empty and the panel has no colours of its own. Missing
 * optional parts hide their labels, which then take no room in the layout. Colours are read from
 * the current theme in show(), so a theme change needs another call.
 */
#include "ui/inspection/InspectionProgressPanel.h"

#include "ui/inspection/InspectionSidebarLabels.h"
#include "ui/widgets/QtStrings.h"
#include "ui/appearance/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

using R = SelvarinColorRole;
using InspectionSidebarLabels::line;

}  // namespace

InspectionProgressPanel::InspectionProgressPanel(QWidget* parent) : QFrame(parent) {
    // The style sheet in show() spells this name out in its selector, so the two must agree.
    setObjectName(InspectionProgressPanelContent::kIdentifier);
    setToolTip(qs(InspectionProgressPanelContent::kHelp));
    setAccessibleName(QStringLiteral("単独チェックの進み具合"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(7);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    title_ = line(this, "sidebar.inspection.progress.title", 0.85, QFont::DemiBold);
    top->addWidget(title_);
    top->addStretch(1);
    position_ = line(this, "sidebar.inspection.progress.position", 0.85, QFont::Normal);
    QFont digits = position_->font();
    // The hint steers Qt to another fixed-width font if the family is missing; equal digit widths
    // keep the position steady as numbers change.
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    position_->setFont(digits);
    top->addWidget(position_);
    layout->addLayout(top);
    decisions_ = line(this, "sidebar.inspection.progress.decisions", 0.75, QFont::Normal, true);
    layout->addWidget(decisions_);
    empty_ = line(this, "sidebar.inspection.progress.empty", 0.85, QFont::Normal, true);
    layout->addWidget(empty_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("sidebar.inspection.progress.bar");
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    layout->addWidget(bar_);
    completed_ = line(this, "sidebar.inspection.progress.completed", 0.75, QFont::Normal);
    layout->addWidget(completed_);
    // The sheet finds this label by its name to give it the accent colour.
    remaining_ = line(this, "sidebar.inspection.progress.remaining", 0.85, QFont::Medium);
    layout->addWidget(remaining_);
    held_ = line(this, "sidebar.inspection.progress.held", 0.75, QFont::Normal);
    layout->addWidget(held_);
}

// This hides QWidget::show(), so visibility is changed with setVisible().
void InspectionProgressPanel::show(const InspectionProgressPanelContent& content) {
    const ThemeColors& colors = currentTheme();
    const QColor panel = colors(R::panel);
    const QColor accent = colors(R::accent);
    // Set only when the colours change: a new sheet restyles every child.
    const QString sheet =
        QStringLiteral("QFrame#sidebar\\.inspection\\.progress { background: %1; border-radius: 10px; }"
                       "QProgressBar { background: %3; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }"
                       "QLabel#sidebar\\.inspection\\.progress\\.remaining { color: %2; }")
            .arg(panel.name(), accent.name(), colors(R::border).name());
    if (sheet != styleSheet()) setStyleSheet(sheet);
    title_->setVisible(content.title.has_value());
    // The position has no optional of its own and appears only together with the title.
    position_->setVisible(content.title.has_value());
    decisions_->setVisible(content.decisions.has_value());
    empty_->setVisible(content.emptyLine.has_value());
    // A missing part also clears the text, so a hidden label keeps nothing from the content
    // before.
    title_->setText(qs(content.title.value_or("")));
    position_->setText(qs(content.position));
    decisions_->setText(qs(content.decisions.value_or("")));
    empty_->setText(qs(content.emptyLine.value_or("")));
    // The range goes first because setValue() ignores a value outside it: going from 40 to 120
    // pages, a done count of 110 would be dropped. A total of 0 would turn the bar into a busy
    // indicator.
    bar_->setRange(0, static_cast<int>(content.barTotal));
    bar_->setValue(static_cast<int>(content.done));
    completed_->setText(qs(content.completedLine));
    remaining_->setText(qs(content.remainingLine));
    held_->setVisible(content.heldLine.has_value());
    held_->setText(qs(content.heldLine.value_or("")));
}

}  // namespace selvarin::ui
