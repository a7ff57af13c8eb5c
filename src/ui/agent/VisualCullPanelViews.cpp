/*
 * Holds three widgets that turn ready-made content values into labels. The progress panel and the
 * inspection summary build their rows in the constructor and are refilled by show(), while the
 * popover takes its content in the constructor and is not updated afterwards. The progress panel
 * switches between a single line and a container of rows, depending on whether the content has
 * progress. In the summary, clicks and setExpanded() calls end in the same code, which keeps the
 * button, its arrow and the details in agreement. Small text in the three comes from the local
 * caption().
 */
#include "ui/agent/VisualCullPanelViews.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {

namespace {

// A plain-text label `step` points below the window's font, secondary or not.
QLabel* caption(QWidget* parent, double step, bool secondary, bool wrap = true) {
    // Plain text format keeps content that looks like markup from being interpreted; it is shown
    // as written.
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    // With a 13 point font a step of 2 gives 11; with 8 points it would give 6, so the floor makes
    // it 7.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - step));
    label->setFont(font);
    // Only marks the label with a dynamic property; no colour is set here.
    if (secondary) label->setProperty("secondary", true);
    return label;
}

}  // namespace

VisualCullProgressView::VisualCullProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(VisualCullProgressContent::kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    notStarted_ = caption(this, 1, true);
    notStarted_->setText(qs(VisualCullProgressContent::kNotStarted));
    column->addWidget(notStarted_);

    // The rows that need progress sit in one container, so show() can swap them for notStarted_ in
    // one step.
    progress_ = new QWidget(this);
    auto* rows = new QVBoxLayout(progress_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(5);
    auto* header = new QHBoxLayout;
    counts_ = caption(progress_, 1, false, false);
    counts_->setObjectName("overview.visualCull.counts");
    QFont bold = counts_->font();
    bold.setBold(true);
    // Only a hint: Qt turns to it when the font's own family is not available, so the usual family
    // stays in use.
    bold.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    counts_->setFont(bold);
    header->addWidget(counts_);
    // The stretch pushes the remaining line to the right edge, away from the counts.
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

    // A child of the panel, not of progress_, so it stays in view before any progress too.
    auto* footnote = caption(this, 2, true);
    footnote->setText(qs(VisualCullProgressContent::kFootnote));
    column->addWidget(footnote);
}

void VisualCullProgressView::show(const VisualCullProgressContent& content) {
    // Exactly one of the two is switched on, since both follow the same optional.
    notStarted_->setVisible(!content.progress);
    progress_->setVisible(content.progress.has_value());
    // The rows keep their former values here; they are hidden, and the next content with progress
    // overwrites them.
    if (!content.progress) return;
    const auto& p = *content.progress;
    counts_->setText(qs(p.counts));
    remaining_->setText(qs(p.remaining));
    mode_->setText(qs(p.mode));
    // Must precede setValue(), which drops values outside the range in force at the time.
    bar_->setRange(0, static_cast<int>(std::min<std::int64_t>(p.total, 1'000'000)));
    // A value of 12 with a total of 10 is drawn as 10, and a negative one as 0.
    bar_->setValue(static_cast<int>(std::clamp<std::int64_t>(p.value, 0, p.total)));
    state_->setText(qs(p.state));
    rule_->setText(qs(p.rule));
}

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
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
    disclosure_->setFont(font);
    column->addWidget(disclosure_, 0, Qt::AlignLeft);

    details_ = new QWidget(this);
    auto* rows = new QVBoxLayout(details_);
    // The left margin of 18 indents the details under the disclosure.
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
    // Matches the unchecked button and right arrow set above; connecting afterwards means
    // construction itself triggers no toggle.
    details_->setVisible(false);
    connect(disclosure_, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
}

void VisualInspectionSummaryView::show(const VisualInspectionSummaryContent& content) {
    disclosure_->setText(qs(content.label));
    // Colour and pixel ratio are read at this moment and baked into the pixmap, so the icon keeps
    // them until the next show().
    disclosure_->setIcon(QIcon(symbolPixmap(QStringLiteral("eye"), 14, currentTheme()(SelvarinColorRole::text),
                                            devicePixelRatioF())));
    message_->setText(qs(content.message));
}

// Asks the widget itself: isVisible() is true only while the ancestors are shown as well.
bool VisualInspectionSummaryView::expanded() const { return details_->isVisible(); }

void VisualInspectionSummaryView::setExpanded(bool on) {
    // setChecked() emits toggled, which calls this method again with the same value; by then the
    // button agrees, so the nested call skips this line and the recursion ends. A click arrives
    // here already checked. The lines below may run twice, with the same result.
    if (disclosure_->isChecked() != on) disclosure_->setChecked(on);
    disclosure_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(on);
}

VisualInspectionBadgePopover::VisualInspectionBadgePopover(const VisualInspectionBadgeContent& content,
                                                           QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName("overview.visualInspection.popover");
    // The popover deletes itself when closed, so it must be created with new and no pointer to it
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(qs(VisualInspectionBadgeContent::kHeading), body);
    heading->setTextFormat(Qt::PlainText);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    heading->setFont(headline);
    column->addWidget(heading);
    // With no looks the body has only the heading and the footnote.
    for (const auto& look : content.looks) {
        auto* entry = new QWidget(body);
        auto* rows = new QVBoxLayout(entry);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        auto* kind = new QLabel(qs(look.kind), entry);
        kind->setTextFormat(Qt::PlainText);
        QFont strong = kind->font();
        strong.setBold(true);
        kind->setFont(strong);
        rows->addWidget(kind);
        auto* generation = caption(entry, 2, true);
        generation->setText(qs(look.generation));
        rows->addWidget(generation);
        if (look.region) {
            auto* region = caption(entry, 2, false);
            region->setText(qs(*look.region));
            rows->addWidget(region);
        }
        auto* note = new QLabel(qs(look.note), entry);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        rows->addWidget(note);
        column->addWidget(entry);
        // Follows the last look as well, where it sets the footnote apart.
        column->addWidget(dividerLine(body));
    }
    auto* footnote = caption(body, 2, true);
    footnote->setText(qs(VisualInspectionBadgeContent::kFootnote));
    column->addWidget(footnote);
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    // Called once the body has its layout, which QScrollArea needs in order to show it; ownership
    // passes to the scroll area.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // The size does not depend on the number of looks; a longer list scrolls inside it.
    setFixedSize(360, 360);
}

}  // namespace selvarin::ui
