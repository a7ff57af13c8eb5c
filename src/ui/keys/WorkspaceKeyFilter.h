// The workspace's keys under Qt: one application-wide event filter that sees
// every key before menus and widgets do. It only gathers the key event and
// the window's state (open menus, a modal window or sheet, the widget that
// has the keyboard) and hands them to the store's key monitors; a key they
// take is swallowed, before any menu accelerator, and every other key goes on
// untouched, so a text field keeps its typing and its Return and Esc. It also
// answers the store's questions about the event being handled, for menu items
// reached by their keys. Main thread only.
#pragma once

#include "store/links/WorkflowKeyEvent.h"
#include "workspace/keys/InputGuard.h"
#include "workspace/keys/WorkspaceKeyRouter.h"

#include <QObject>

#include <optional>

class QKeyEvent;

namespace selvarin {
class StoreCore;
class WorkspaceCommands;
}

namespace selvarin::ui {

class WorkspaceKeyFilter final : public QObject {
public:
    // The slices must outlive the filter. Install it on the application with
    // QCoreApplication::installEventFilter.
    WorkspaceKeyFilter(StoreCore& core, WorkspaceCommands& commands, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The window's state as the key monitors read it: menus open now (a
    // menu bar's or a context menu's, nested ones each counted), a modal
    // window or sheet, a text input or slider with the keyboard.
    static int openMenus();
    bool isMenuTracking() const;
    static bool hasModalWindowOrSheet();
    // Whether a text input or a slider has the keyboard.
    static bool isEditingText();
    // The key-down event being handled now, with the input guard's verdict; none between keys.
    std::optional<WorkflowKeyEvent> currentKeyDownEvent() const { return current_; }

    // The event as the monitors take it (Ctrl as Command, Alt as Option, Super as Control).
    static WorkspaceKeyEvent keyEvent(const QKeyEvent& event);
    // The window's state when a key goes to `receiver`.
    WorkspaceInputContext context(QObject* receiver) const;

private:
    bool handleKey(QObject* watched, QKeyEvent& event);

    WorkspaceKeyRouter router_;
    std::optional<WorkflowKeyEvent> current_;
    // The key a shortcut check already handed to the monitors, so that its
    // key press is not handed over again: its key, modifiers, time and whether it was taken.
    struct Seen {
        int key = 0;
        int modifiers = 0;
        quint64 timestamp = 0;
        bool taken = false;
    };
    std::optional<Seen> seen_;
};

}  // namespace selvarin::ui
