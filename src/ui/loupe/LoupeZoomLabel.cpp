/*
 * Writes the reading's effective magnification into the label, once at construction and again
 * whenever the store or the live reading reports a change.
 */
#include "ui/loupe/LoupeZoomLabel.h"

#include "store/display/LoupeDisplay.h"
#include "ui/widgets/QtStrings.h"

namespace selvarin::ui {

LoupeZoomLabel::LoupeZoomLabel(StoreObservation& observation, const StoreCore& core, LoupeDisplay& loupe,
                               QWidget* parent)
    : QLabel(parent), observation_(observation), reading_(core, loupe) {
    setObjectName("loupe.zoomLabel");
    setTextFormat(Qt::PlainText);
    reading_.setOnChange([this] { refresh(); });
    observer_ = observation_.subscribe([this](StoreChanges) { refresh(); });
    refresh();
}

// The subscribed callback captures this label, so it must not outlive it.
LoupeZoomLabel::~LoupeZoomLabel() { observation_.unsubscribe(observer_); }

void LoupeZoomLabel::refresh() { setText(qs(LoupeMagnificationText::zoomLabel(reading_.effective()))); }

}  // namespace selvarin::ui
