/*
 * Builds a popup list of looks entirely in its constructor: a heading, one block with a divider
 * for each look, and a footnote, inside a scroll area of fixed outer size. The texts are put into
 * labels at once and no reference to the content is kept, so later changes to it need a new
 * popover.
 */
#include "ui/agent/VisualInspectionBadgePopover.h"

#include "ui/agent/AgentPanelLabels.h"
#include "ui/widgets/QtStrings.h"
#include "ui/appearance/ThemePalette.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

using AgentPanelLabels::caption;

}  // namespace

VisualInspectionBadgePopover::VisualInspectionBadgePopover(const VisualInspectionBadgeContent& content,
                                                           QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName("overview.visualInspection.popover");
    // Closing also destroys the object, so it belongs on the heap and callers must not use it
    // after it closes.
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
    // Blocks appear in the order of looks; an empty list leaves the heading directly above the
    // footnote.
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
        // A look without a region gets no label, so no empty row or extra spacing appears.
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
        column->addWidget(dividerLine(body));
    }
    auto* footnote = caption(body, 2, true);
    footnote->setText(qs(VisualInspectionBadgeContent::kFootnote));
    column->addWidget(footnote);
    // Absorbs leftover height below the footnote and keeps the blocks packed at the top.
    column->addStretch(1);
    // The layout is already on the body, as QScrollArea requires before it takes the widget over.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    setFixedSize(360, 360);
}

}  // namespace selvarin::ui
