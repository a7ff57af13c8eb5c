#include "ui/simple/ReviewFlowGuideView.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/simple/ReviewFlowGuideModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

ReviewFlowGuideView::ReviewFlowGuideView(ReviewFlowGuideModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(ReviewFlowGuideContent::kIdentifier);
    setFixedWidth(430);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* title = plainLabel(this, "reviewGuide.title");
    title->setText(qs(ReviewFlowGuideContent::kTitle));
    scaleFont(title, 1.1, true);
    layout->addWidget(title);
    mode_ = plainLabel(this, "reviewGuide.mode", false, true);
    layout->addWidget(mode_);
    layout->addWidget(dividerLine(this));
    grouping_ = new QPushButton(qs(ReviewFlowGuideContent::kGroupingButton), this);
    grouping_->setObjectName(ReviewFlowGuideContent::kGroupingIdentifier);
    grouping_->setToolTip(qs(ReviewFlowGuideContent::kGroupingHelp));
    grouping_->setFlat(true);
    scaleFont(grouping_, 0.9);
    connect(grouping_, &QPushButton::clicked, this, [this] { model_.openGroupingHelp(); });
    layout->addWidget(grouping_, 0, Qt::AlignLeft);
    auto* agentNote = plainLabel(this, "reviewGuide.agentComparison", false, true);
    agentNote->setText(qs(ReviewFlowGuideContent::kAgentComparison));
    scaleFont(agentNote, 0.9);
    layout->addWidget(agentNote);
    auto* analysisTitle = plainLabel(this, "reviewGuide.analysisTitle");
    analysisTitle->setText(qs(ReviewFlowGuideContent::kAnalysisTitle));
    scaleFont(analysisTitle, 1.0, true);
    layout->addWidget(analysisTitle);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("reviewGuide.progress");
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    analysis_ = plainLabel(this, "reviewGuide.analysis", false, true);
    scaleFont(analysis_, 0.9);
    layout->addWidget(analysis_);
    proposal_ = plainLabel(this, "reviewGuide.proposal", false, true);
    layout->addWidget(proposal_);
    agent_ = plainLabel(this, "reviewGuide.agentStatus", false, true);
    scaleFont(agent_, 0.9);
    layout->addWidget(agent_);
    auto* caution = plainLabel(this, "reviewGuide.caution", true, true);
    caution->setText(qs(ReviewFlowGuideContent::kCaution));
    scaleFont(caution, 0.85);
    layout->addWidget(caution);
    actions_ = new QWidget(this);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* faces = new QPushButton(qs(ReviewFlowGuideContent::kFaceScreen), actions_);
    faces->setObjectName("reviewGuide.faceReview");
    connect(faces, &QPushButton::clicked, this, [this] { model_.openFaceReview(); });
    row->addWidget(faces);
    row->addStretch(1);
    auto* list = new QPushButton(qs(ReviewFlowGuideContent::kUnreviewedList), actions_);
    list->setObjectName("reviewGuide.unreviewedList");
    list->setProperty("prominent", true);
    connect(list, &QPushButton::clicked, this, [this] { model_.openUnreviewedList(); });
    row->addWidget(list);
    layout->addWidget(actions_);
    refresh();
}

void ReviewFlowGuideView::refresh() {
    const ReviewFlowGuideContent content = model_.content();
    mode_->setText(qs(content.modeText));
    grouping_->setEnabled(content.groupingEnabled);
    grouping_->setIcon(simpleSymbolIcon(QStringLiteral("square.stack.3d.up"), 14, currentTheme()(SelvarinColorRole::accent)));
    grouping_->setStyleSheet(QStringLiteral("color: %1; border: none; text-align: left;")
                                 .arg(currentTheme()(SelvarinColorRole::accent).name()));
    progress_->setVisible(content.progress.has_value());
    if (content.progress) {
        progress_->setRange(0, static_cast<int>(content.progress->total));
        progress_->setValue(static_cast<int>(content.progress->value));
        analysis_->setText(qs(content.progress->status));
    } else if (content.noReport) {
        analysis_->setText(qs(*content.noReport));
    } else {
        analysis_->setText(qs(content.reportStatus.value_or("")));
    }
    analysis_->setVisible(!analysis_->text().isEmpty());
    proposal_->setVisible(content.proposalLine.has_value());
    proposal_->setText(qs(content.proposalLine.value_or("")));
    agent_->setVisible(content.agentStatus.has_value());
    agent_->setText(qs(content.agentStatus.value_or("")));
    actions_->setEnabled(content.actionsEnabled);
}

}  // namespace selvarin::ui
