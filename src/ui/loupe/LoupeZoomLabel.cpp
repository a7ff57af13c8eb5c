#include "ui/loupe/LoupeZoomLabel.h"

#include "store/core/StoreCore.h"
#include "store/display/LoupeDisplay.h"
#include "ui/widgets/QtStrings.h"

namespace selvarin::ui {

LoupeZoomLabel::LoupeZoomLabel(StoreCore& core, LoupeDisplay& loupe, QWidget* parent)
    : QLabel(parent), core_(core), reading_(core, loupe) {
    setObjectName("loupe.zoomLabel");
    setTextFormat(Qt::PlainText);
    reading_.setOnChange([this] { refresh(); });
    observer_ = core_.subscribe([this](StoreChanges) { refresh(); });
    refresh();
}

LoupeZoomLabel::~LoupeZoomLabel() { core_.unsubscribe(observer_); }

void LoupeZoomLabel::refresh() { setText(qs(LoupeMagnificationText::zoomLabel(reading_.effective()))); }

}  // namespace selvarin::ui
