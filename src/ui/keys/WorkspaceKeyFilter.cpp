#include "ui/keys/WorkspaceKeyFilter.h"

#include "platform/SystemInfo.h"
#include "store/commands/WorkspaceCommands.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace selvarin::ui {

namespace {

// The Caps Lock bit of the X11 and xkb modifier state.
constexpr quint32 kNativeCapsLock = 0x2;

bool takesText(const QObject* object) {
    if (!object) return false;
    if (qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
        qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
        qobject_cast<const QAbstractSlider*>(object))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(object);
    return combo && combo->isEditable();
}

double uptimeSeconds() { return std::chrono::duration<double>(platform::systemUptime()).count(); }

}  // namespace

WorkspaceKeyFilter::WorkspaceKeyFilter(StoreCore& core, WorkspaceCommands& commands, QObject* parent)
    : QObject(parent), router_(core, commands) {}

WorkspaceKeyEvent WorkspaceKeyFilter::keyEvent(const QKeyEvent& event) {
    WorkspaceKeyEvent out;
    const Qt::KeyboardModifiers m = event.modifiers();
    const bool keypad = m.testFlag(Qt::KeypadModifier);
    switch (event.key()) {
    case Qt::Key_Return: out.key = WorkspaceKeyCode::returnKey; break;
    case Qt::Key_Enter: out.key = WorkspaceKeyCode::keypadEnter; break;
    case Qt::Key_Escape: out.key = WorkspaceKeyCode::escape; break;
    case Qt::Key_Space: out.key = WorkspaceKeyCode::space; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: out.key = WorkspaceKeyCode::tab; break;
    case Qt::Key_Left: out.key = WorkspaceKeyCode::leftArrow; break;
    case Qt::Key_Right: out.key = WorkspaceKeyCode::rightArrow; break;
    case Qt::Key_0: out.key = keypad ? WorkspaceKeyCode::keypadZero : WorkspaceKeyCode::other; break;
    default: out.key = WorkspaceKeyCode::other; break;
    }
    if (m.testFlag(Qt::ShiftModifier)) out.modifiers |= key_modifier::kShift;
    if (m.testFlag(Qt::ControlModifier)) out.modifiers |= key_modifier::kCommand;
    if (m.testFlag(Qt::AltModifier)) out.modifiers |= key_modifier::kOption;
    if (m.testFlag(Qt::MetaModifier)) out.modifiers |= key_modifier::kControl;
    if (keypad) out.modifiers |= key_modifier::kNumericPad;
    if (event.nativeModifiers() & kNativeCapsLock) out.modifiers |= key_modifier::kCapsLock;

    // The characters without Ctrl, Alt and Super: a letter or digit by its
    // key (Ctrl+A types a control character), else the typed text.
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char letter = static_cast<char>('a' + (key - Qt::Key_A));
        out.characters = std::string(1, m.testFlag(Qt::ShiftModifier) ? static_cast<char>(letter - 'a' + 'A') : letter);
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        out.characters = std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    } else {
        const QString text = event.text();
        if (!text.isEmpty() && text.at(0).isPrint()) out.characters = text.toStdString();
    }
    out.isRepeat = event.isAutoRepeat();
    out.timestamp = keyEventUptime(event.timestamp(), uptimeSeconds());
    return out;
}

int WorkspaceKeyFilter::openMenus() {
    // Counted from the windows themselves, so that a menu destroyed while
    // open can never leave the keys blocked.
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(widget) && widget->isVisible()) ++open;
    if (open == 0 && qobject_cast<QMenu*>(QApplication::activePopupWidget())) open = 1;
    return open;
}

bool WorkspaceKeyFilter::isMenuTracking() const { return openMenus() > 0; }

bool WorkspaceKeyFilter::hasModalWindowOrSheet() { return QApplication::activeModalWidget() != nullptr; }

bool WorkspaceKeyFilter::isEditingText() { return takesText(QApplication::focusWidget()); }

WorkspaceInputContext WorkspaceKeyFilter::context(QObject* receiver) const {
    WorkspaceInputContext context;
    context.hasApplication = QCoreApplication::instance() != nullptr;
    context.menuDepth = openMenus();
    context.modalOrSheet = hasModalWindowOrSheet();
    // Keys go to the focus widget; without one, to the widget they were sent to.
    QObject* holder = QApplication::focusWidget();
    if (!holder) holder = qobject_cast<QWidget*>(receiver);
    context.firstResponder = !holder ? KeyboardHolder::none
                             : takesText(holder) ? KeyboardHolder::textInput
                                                 : KeyboardHolder::other;
    return context;
}

bool WorkspaceKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // The key as delivered to a widget (the focus widget, else the
        // window's); the window system's delivery to the window comes first
        // and is left alone.
        if (watched->isWidgetType()) return handleKey(watched, static_cast<QKeyEvent&>(*event));
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

bool WorkspaceKeyFilter::handleKey(QObject* watched, QKeyEvent& event) {
    const Seen key{event.key(), static_cast<int>(event.modifiers()), static_cast<quint64>(event.timestamp()), false};
    if (seen_ && seen_->key == key.key && seen_->modifiers == key.modifiers && seen_->timestamp == key.timestamp) {
        // The same key again: the press after its shortcut check, or either
        // handed on to a parent widget. It was handed over once, to the
        // widget that had the keyboard.
        if (seen_->taken && event.type() == QEvent::ShortcutOverride) event.accept();
        return seen_->taken;
    }
    const WorkspaceKeyEvent workspaceEvent = keyEvent(event);
    const WorkspaceInputContext inputContext = context(watched);
    current_ = InputGuard::storeEvent(workspaceEvent, inputContext);
    const bool taken = router_.keyDown(workspaceEvent, inputContext);
    seen_ = Seen{key.key, key.modifiers, key.timestamp, taken};
    // Both belong to this key only; the next turn of the event loop forgets them.
    QTimer::singleShot(0, this, [this] {
        current_.reset();
        seen_.reset();
    });
    // Accepting the shortcut check keeps menu accelerators from taking the key.
    if (taken && event.type() == QEvent::ShortcutOverride) event.accept();
    return taken;
}

}  // namespace selvarin::ui
