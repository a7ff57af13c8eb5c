#include "ui/simple/SimpleSelectionBar.h"

#include "ui/simple/DecisionModePicker.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimplePopover.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/inspection/InspectionProgressLine.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/simple/SimpleSelectionBarModel.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {

SimpleSelectionBar::SimpleSelectionBar(const SimpleSelectionBarSlices& store, SimpleWorkspaceContext& context,
                                       QWidget* parent)
    : QWidget(parent), model_(std::make_unique<SimpleSelectionBarModel>(store, context)), context_(context) {
    setObjectName("simpleSelectionBar");
    // Pop-overs of the window stop short of the bar, so its controls stay in reach.
    setProperty(SimplePopover::kKeepClear, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    inspectionRow_ = new QWidget(this);
    inspectionRow_->setObjectName("simpleSelectionBar.inspection");
    inspectionRow_->setAttribute(Qt::WA_StyledBackground);
    auto* inspection = new QHBoxLayout(inspectionRow_);
    inspection->setContentsMargins(20, 4, 20, 4);
    inspection->setSpacing(12);
    auto* keepAll = new QPushButton(qs(SimpleSelectionBarContent::kKeepAll), inspectionRow_);
    keepAll->setObjectName(SimpleSelectionBarContent::kKeepAllIdentifier);
    connect(keepAll, &QPushButton::clicked, this, [this] { model_->keepAllVisible(); });
    inspection->addWidget(keepAll);
    auto* rejectAll = new QPushButton(qs(SimpleSelectionBarContent::kRejectAll), inspectionRow_);
    rejectAll->setObjectName(SimpleSelectionBarContent::kRejectAllIdentifier);
    rejectAll->setToolTip(qs(SimpleSelectionBarContent::kRejectAllHelp));
    connect(rejectAll, &QPushButton::clicked, this, [this] { model_->rejectAllVisible(); });
    inspection->addWidget(rejectAll);
    inspectionProgress_ = new InspectionProgressLine(store.inspection, inspectionRow_);
    inspection->addWidget(inspectionProgress_, 1);
    layout->addWidget(inspectionRow_);

    pendingRow_ = new QWidget(this);
    pendingRow_->setObjectName("simpleSelectionBar.pending");
    pendingRow_->setAttribute(Qt::WA_StyledBackground);
    auto* pending = new QHBoxLayout(pendingRow_);
    pending->setContentsMargins(20, 5, 20, 5);
    pendingLine_ = plainLabel(pendingRow_, "simpleSelectionBar.pendingLine");
    scaleFont(pendingLine_, 0.9);
    pending->addWidget(pendingLine_, 1);
    cancelPending_ = new QPushButton(qs(SimpleSelectionBarContent::kCancelPending), pendingRow_);
    cancelPending_->setObjectName(SimpleSelectionBarContent::kCancelPendingIdentifier);
    cancelPending_->setToolTip(qs(SimpleSelectionBarContent::kCancelPendingHelp));
    connect(cancelPending_, &QPushButton::clicked, this, [this] { model_->cancelPending(); });
    pending->addWidget(cancelPending_);
    layout->addWidget(pendingRow_);

    auto* decisions = new QWidget(this);
    decisions->setObjectName(SimpleSelectionBarContent::kDecisionsIdentifier);
    decisions->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(decisions);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(10);
    undo_ = new QPushButton(decisions);
    undo_->setObjectName("simpleSelectionBar.undo");
    undo_->setToolTip(qs(SimpleSelectionBarContent::kUndoHelp));
    undo_->setFlat(true);
    connect(undo_, &QPushButton::clicked, this, [this] { model_->undo(); });
    row->addWidget(undo_);
    menuButton_ = new QToolButton(decisions);
    menuButton_->setObjectName("simpleSelectionBar.operations");
    menuButton_->setText(qs(SimpleSelectionBarContent::kMenuTitle));
    menuButton_->setToolTip(qs(SimpleSelectionBarContent::kMenuHelp));
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setAutoRaise(true);
    menu_ = new QMenu(menuButton_);
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        fillSimpleMenu(*menu_, model_->content().menu, [this](const std::string& id) { model_->activate(id); });
    });
    menuButton_->setMenu(menu_);
    row->addWidget(menuButton_);
    // The decision-mode switch of comparison: instant choice or choose-then-Enter.
    decisionMode_ = new DecisionModePicker(store.core, store.staged, [this] { return context_.showsShortcutHints(); },
                                           decisions);
    row->addWidget(decisionMode_);
    row->addStretch(1);
    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(3);
    status_ = plainLabel(decisions, "simpleSelectionBar.status", true);
    status_->setAlignment(Qt::AlignRight);
    scaleFont(status_, 0.9);
    statusColumn->addWidget(status_);
    statusDetail_ = plainLabel(decisions, "simpleSelectionBar.statusDetail", true);
    statusDetail_->setAlignment(Qt::AlignRight);
    scaleFont(statusDetail_, 0.8);
    statusColumn->addWidget(statusDetail_);
    row->addLayout(statusColumn);
    reject_ = new QPushButton(decisions);
    reject_->setObjectName("simpleSelectionBar.reject");
    setFriendlyStyle(*reject_, FriendlyForm::ordinary, FriendlyTone::reject);
    connect(reject_, &QPushButton::clicked, this, [this] { model_->reject(); });
    row->addWidget(reject_);
    keep_ = new QPushButton(decisions);
    keep_->setObjectName("simpleSelectionBar.keep");
    setFriendlyStyle(*keep_, FriendlyForm::prominent);
    connect(keep_, &QPushButton::clicked, this, [this] { model_->keep(); });
    row->addWidget(keep_);
    next_ = new QPushButton(decisions);
    next_->setObjectName("simpleSelectionBar.next");
    setFriendlyStyle(*next_, FriendlyForm::ordinary);
    connect(next_, &QPushButton::clicked, this, [this] { model_->next(); });
    row->addWidget(next_);
    for (QPushButton* button : {reject_, keep_, next_}) button->setMinimumWidth(96);
    layout->addWidget(decisions);
    refresh();
}

SimpleSelectionBar::~SimpleSelectionBar() = default;

void SimpleSelectionBar::refresh() {
    const SimpleSelectionBarContent content = model_->content();
    const ThemeColors& colors = currentTheme();
    inspectionRow_->setVisible(content.showsInspectionRow);
    if (content.showsInspectionRow) inspectionProgress_->refresh();
    pendingRow_->setVisible(content.pendingLine.has_value());
    QColor tint = colors(SelvarinColorRole::accent);
    tint.setAlphaF(0.13f);
    pendingRow_->setStyleSheet(QStringLiteral("QWidget#simpleSelectionBar\\.pending { background: rgba(%1,%2,%3,%4); }")
                                   .arg(tint.red())
                                   .arg(tint.green())
                                   .arg(tint.blue())
                                   .arg(tint.alphaF()));
    pendingLine_->setText(qs(content.pendingLine.value_or("")));
    cancelPending_->setEnabled(content.cancelPendingEnabled);

    undo_->setIcon(simpleSymbolIcon(QStringLiteral("arrow.uturn.backward"), 20, colors(SelvarinColorRole::secondaryText)));
    undo_->setText(content.undoKeyHint ? qs(*content.undoKeyHint) : QString());
    undo_->setEnabled(content.undoEnabled);
    menuButton_->setIcon(simpleSymbolIcon(QStringLiteral("ellipsis.circle"), 16, colors(SelvarinColorRole::text)));
    decisionMode_->setVisible(content.showsDecisionModePicker);
    if (content.showsDecisionModePicker) decisionMode_->refresh();
    status_->setVisible(content.status.has_value());
    status_->setText(qs(content.status.value_or("")));
    statusDetail_->setVisible(content.statusDetail.has_value());
    statusDetail_->setText(qs(content.statusDetail.value_or("")));
    setGuidedFace(*reject_, content.reject.title, content.reject.systemImage, content.reject.keyHint);
    reject_->setToolTip(qs(content.rejectHelp));
    setGuidedFace(*keep_, content.keep.title, content.keep.systemImage, content.keep.keyHint);
    keep_->setToolTip(qs(content.keepHelp));
    setGuidedFace(*next_, content.next.title, content.next.systemImage, content.next.keyHint);
}

}  // namespace selvarin::ui
