/*
 * Lays out a guidance text beside a button that asks for the next original-size check. The
 * constructor builds both and fills them through refresh(), which reads the model anew each time.
 * The click handler does not refresh the line itself, so its result shows at the next refresh().
 */
#include "ui/inspection/InspectionProgressLine.h"

#include "store/inspection/InspectionReview.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/WidgetFonts.h"
#include "workspace/inspection/InspectionPhotoControlsModel.h"
#include "ui/widgets/WrappedLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace selvarin::ui {

InspectionProgressLine::InspectionProgressLine(InspectionReview& inspection, QWidget* parent)
    : QWidget(parent), inspection_(inspection) {
    setObjectName("inspection.progress");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    guidance_ = new WrappedLabel(this);
    guidance_->setObjectName("inspection.progress.guidance");
    guidance_->setProperty("secondary", true);
    guidance_->setFont(scaledFont(font(), 0.85));
    guidance_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(guidance_, 1);
    next_ = new QPushButton(qs(InspectionProgressControl::kNextOriginalCheck), this);
    next_->setObjectName(InspectionProgressControl::kNextOriginalCheckIdentifier);
    next_->setToolTip(qs(InspectionProgressControl::kNextOriginalCheckHelp));
    next_->setFocusPolicy(Qt::NoFocus);
    connect(next_, &QPushButton::clicked, this, [this] { InspectionProgressControl::nextOriginalCheck(inspection_); });
    layout->addWidget(next_);
    // Last, because refresh() uses both the label and the button.
    refresh();
}

void InspectionProgressLine::refresh() {
    const InspectionProgressControl model = InspectionProgressControl::of(inspection_);
    // At most two lines: a longer guidance is cut at the second line's end.
    const QFontMetrics metrics(guidance_->font());
    // Taken from the label's own font: a line spacing of 16 and two lines give 32.
    guidance_->setMaximumHeight(metrics.lineSpacing() * InspectionProgressControl::kGuidanceLines);
    guidance_->setText(qs(model.guidance));
    // The tooltip keeps the whole text readable when the label is cut.
    guidance_->setToolTip(qs(model.guidance));
    next_->setVisible(model.showsNextOriginalCheck);
}

}  // namespace selvarin::ui
