// A key-down event as the store's keyboard entry of workspace commands sees
// it: when it was pressed, and whether the input guard lets keys act on it
// (no menu open, not a repeat, no modal window or sheet, no text input or
// slider holding the keyboard). The key monitors of the workspace decide the
// guard's verdict from the event and the window's state. Any thread.
#pragma once

namespace selvarin {

struct WorkflowKeyEvent {
    // System uptime in seconds when the key was pressed; 0 when unknown, and
    // such an event is never taken as pressed before the page on screen.
    double timestamp = 0;
    bool allowedByInputGuard = true;

    friend bool operator==(const WorkflowKeyEvent&, const WorkflowKeyEvent&) = default;
};

}  // namespace selvarin
