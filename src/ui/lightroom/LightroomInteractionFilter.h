// The input tracking of the Lightroom link's interaction gate: an event
// filter on the application that counts each key press (a modifier key alone
// does not count), click, drag and wheel turn that reaches one of the
// application's windows exactly once (at the window, before it is handed on
// to a widget and its parents), and passes every event on unchanged; and the
// application coming to the front or going to the background. Installed
// once, on the application, by the composition root. Main thread only.
#pragma once

#include "lightroom/LightroomInteractionGate.h"

#include <QObject>

#include <optional>

class QEvent;

namespace selvarin::lightroom {
class LightroomLink;
}

namespace selvarin::ui {

class LightroomInteractionFilter final : public QObject {
public:
    // `link` must outlive the filter. Tells the link at once whether the
    // application is in front.
    explicit LightroomInteractionFilter(lightroom::LightroomLink& link, QObject* parent = nullptr);

    // The kind of `event`, or none for events the gate never looks at.
    static std::optional<lightroom::LightroomInputEvent> kindOf(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    lightroom::LightroomLink& link_;
};

}  // namespace selvarin::ui
