/*
 * Builds a scrolling page of fixed and changing labels once, in the constructor, and afterwards
 * only rewrites the changing ones. refresh() asks Source for a new content value and puts its
 * parts into the labels, hiding those whose optional part is absent; the constructor ends with it,
 * so the page is filled before it is first shown. The button runs copy(), which keeps the outcome
 * in copyMessage_ and calls refresh() to display it. paintStatusBox() is reached from refresh()
 * and from palette or style changes.
 */
#include "ui/agent/GroupingAssistanceView.h"

#include "ui/agent/AgentPanelLabels.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/QtStrings.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

using AgentPanelLabels::fixed;
using AgentPanelLabels::text;

}  // namespace

// source.content is called before the constructor returns, through the closing refresh(), so it
// must be callable by then; source.unavailableReason is first called by copy().
GroupingAssistanceView::GroupingAssistanceView(Source source, QWidget* parent)
    : QScrollArea(parent), source_(std::move(source)) {
    setObjectName(GroupingAssistanceContent::kPageIdentifier);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // A bar that is there whether needed or not keeps the width the labels wrap to from changing
    // when the request unfolds.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* title = fixed(page, GroupingAssistanceContent::kTitle);
    QFont titleFont = title->font();
    // Relative to the label's own font: 13 points give a title of 18.
    titleFont.setPointSizeF(titleFont.pointSizeF() + 5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(fixed(page, GroupingAssistanceContent::kIntro));

    statusBox_ = new QWidget(page);
    statusBox_->setObjectName("grouping.assistance.status");
    statusBox_->setAttribute(Qt::WA_StyledBackground);
    auto* box = new QVBoxLayout(statusBox_);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(8);
    statusTitle_ = text(statusBox_, 0, false, true);
    statusTitle_->setObjectName("grouping.assistance.status.title");
    box->addWidget(statusTitle_);
    statusDetail_ = text(statusBox_);
    box->addWidget(statusDetail_);
    record_ = text(statusBox_, 1, true);
    record_->setObjectName("grouping.assistance.record");
    box->addWidget(record_);
    guide_ = text(statusBox_, 1, true);
    box->addWidget(guide_);
    // The preview's rows share one container so that refresh() can hide them, divider and heading
    // included, with a single call.
    preview_ = new QWidget(statusBox_);
    auto* previewRows = new QVBoxLayout(preview_);
    previewRows->setContentsMargins(0, 0, 0, 0);
    previewRows->setSpacing(6);
    previewRows->addWidget(dividerLine(preview_));
    previewRows->addWidget(fixed(preview_, GroupingAssistanceContent::kPreviewHeading, 0, false, true));
    previewSummary_ = text(preview_, 1);
    previewSummary_->setObjectName("grouping.assistance.preview");
    previewRows->addWidget(previewSummary_);
    previewLargest_ = text(preview_, 1, true);
    previewRows->addWidget(previewLargest_);
    previewRows->addWidget(fixed(preview_, GroupingAssistanceContent::kPreviewUnsaved, 1, true));
    box->addWidget(preview_);
    column->addWidget(statusBox_);

    column->addWidget(fixed(page, GroupingAssistanceContent::kCues, 1, true));
    column->addWidget(fixed(page, GroupingAssistanceContent::kSteps, 0, false, true));
    column->addWidget(fixed(page, GroupingAssistanceContent::kScope));
    copy_ = new QPushButton(qs(GroupingAssistanceContent::kCopyButton), page);
    copy_->setObjectName(GroupingAssistanceContent::kCopyIdentifier);
    connect(copy_, &QPushButton::clicked, this, [this] { copy(); });
    column->addWidget(copy_, 0, Qt::AlignLeft);
    reason_ = text(page, 1, true);
    reason_->setObjectName("grouping.assistance.reason");
    column->addWidget(reason_);
    copyResult_ = text(page, 1);
    copyResult_->setObjectName(GroupingAssistanceContent::kCopyResultIdentifier);
    column->addWidget(copyResult_);

    disclosure_ = new QToolButton(page);
    disclosure_->setObjectName("grouping.assistance.request.disclosure");
    disclosure_->setText(qs(GroupingAssistanceContent::kRequestDisclosure));
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setAutoRaise(true);
    disclosure_->setCheckable(true);
    disclosure_->setArrowType(Qt::RightArrow);
    column->addWidget(disclosure_, 0, Qt::AlignLeft);
    request_ = fixed(page, GroupingAssistanceContent::kRequest);
    request_->setObjectName("grouping.assistance.request");
    request_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Starts folded, in step with the unchecked button and its right arrow; the handler below
    // changes arrow and text together.
    request_->setVisible(false);
    column->addWidget(request_);
    connect(disclosure_, &QToolButton::toggled, this, [this](bool on) {
        disclosure_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        request_->setVisible(on);
    });

    column->addWidget(dividerLine(page));
    column->addWidget(fixed(page, GroupingAssistanceContent::kLinkHeading, 0, false, true));
    column->addWidget(fixed(page, GroupingAssistanceContent::kLinkSetup));
    column->addWidget(fixed(page, GroupingAssistanceContent::kSending, 1, true));
    linkLine_ = text(page, 1, true);
    linkLine_->setObjectName("grouping.assistance.link");
    column->addWidget(linkLine_);
    column->addWidget(fixed(page, GroupingAssistanceContent::kNothingRuns, 1, true));
    column->addStretch(1);
    // Comes after the page has its layout, as QScrollArea requires: a layout added later would
    // leave the page unseen. The scroll area owns the page from here.
    setWidget(page);
    refresh();
}

void GroupingAssistanceView::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    // The sheet holds the colour as fixed text, so a new palette or style needs it built again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) paintStatusBox();
}

void GroupingAssistanceView::paintStatusBox() {
    // The dots of the object name are escaped because a bare dot in a selector starts a class
    // name. Selecting by id keeps the background off the widgets inside the box.
    const QString sheet = QStringLiteral("#grouping\\.assistance\\.status { background: %1; border-radius: 12px; }")
                              .arg(currentTheme()(SelvarinColorRole::panel).name());
    // Setting a sheet makes Qt restyle the box and its children, so an unchanged one is skipped.
    if (statusBox_->styleSheet() != sheet) statusBox_->setStyleSheet(sheet);
}

void GroupingAssistanceView::refresh() {
    paintStatusBox();
    const GroupingAssistanceContent content = source_.content();
    statusTitle_->setText(qs(content.presentation.title));
    statusDetail_->setText(qs(content.presentation.detail));
    record_->setVisible(content.recordLine.has_value());
    // The absent case empties the label too, so no line from an earlier refresh stays behind in
    // it.
    record_->setText(content.recordLine ? qs(*content.recordLine) : QString());
    guide_->setVisible(content.guide.has_value());
    guide_->setText(content.guide ? qs(*content.guide) : QString());
    preview_->setVisible(content.preview.has_value());
    // Without a preview these two labels keep their former texts, which the hidden container
    // covers.
    if (content.preview) {
        previewSummary_->setText(qs(content.preview->summary));
        previewLargest_->setText(qs(content.preview->largest));
    }
    copy_->setEnabled(content.copyEnabled);
    reason_->setVisible(content.reason.has_value());
    reason_->setText(content.reason ? qs(*content.reason) : QString());
    // This text is not part of content: it comes from the last copy(), and the label stays hidden
    // while it is empty.
    copyResult_->setVisible(!copyMessage_.isEmpty());
    copyResult_->setText(copyMessage_);
    linkLine_->setText(qs(content.linkLine));
}

void GroupingAssistanceView::copy() {
    // The reason is asked for at the click, not remembered from the last refresh. The lambda is
    // the writer handed to copyRequest(), and its result says whether the clipboard holds the
    // request.
    const std::string message =
        GroupingAssistanceContent::copyRequest(source_.unavailableReason(), [](const std::string& request) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (!clipboard) return false;
            // Emptied first so that the same request left by an earlier copy cannot pass the
            // comparison below if the new text is not taken.
            clipboard->clear();
            const QString wanted = QString::fromStdString(request);
            clipboard->setText(wanted);
            // setText() returns nothing, so reading the text back is how a failed write is
            // noticed.
            return clipboard->text() == wanted;
        });
    copyMessage_ = qs(message);
    refresh();
}

}  // namespace selvarin::ui
