#include "ui/lightroom/LightroomInteractionFilter.h"

#include "lightroom/store/LightroomLink.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace selvarin::ui {

using lightroom::LightroomInputEvent;

namespace {

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_Mode_switch:
            return true;
        default:
            return false;
    }
}

}  // namespace

LightroomInteractionFilter::LightroomInteractionFilter(lightroom::LightroomLink& link, QObject* parent)
    : QObject(parent), link_(link) {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { link_.setApplicationActive(state == Qt::ApplicationActive); });
        link_.setApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    }
}

std::optional<LightroomInputEvent> LightroomInteractionFilter::kindOf(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return LightroomInputEvent::mouseDown;
        case QEvent::MouseMove: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            return mouse.buttons() != Qt::NoButton ? LightroomInputEvent::mouseDrag : LightroomInputEvent::mouseMove;
        }
        case QEvent::MouseButtonRelease:
            return LightroomInputEvent::mouseUp;
        case QEvent::KeyPress:
            return isModifierKey(static_cast<const QKeyEvent&>(event).key()) ? LightroomInputEvent::modifierKeyDown
                                                                              : LightroomInputEvent::keyDown;
        case QEvent::KeyRelease:
            return LightroomInputEvent::keyUp;
        case QEvent::Wheel:
            return LightroomInputEvent::wheel;
        case QEvent::NativeGesture:
        case QEvent::Gesture:
            return LightroomInputEvent::gesture;
        default:
            return std::nullopt;
    }
}

bool LightroomInteractionFilter::eventFilter(QObject* watched, QEvent* event) {
    // Every input event reaches its window first: counted there, it counts once.
    if (watched != nullptr && watched->isWindowType()) {
        const auto kind = kindOf(*event);
        if (kind && lightroom::countsAsInteraction(*kind)) link_.noteLightroomNativeInteraction();
    }
    return false;
}

}  // namespace selvarin::ui
