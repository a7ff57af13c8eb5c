/*
 * Sets a marker property on a window and gives it a quit shortcut, owned by the window, that runs
 * the given callback.
 */
#include "ui/shell/WelcomeTerminationMarker.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace selvarin::ui {

void WelcomeTerminationMarker::attach(QWidget& window, std::function<void()> requestQuit) {
    window.setProperty(kProperty, true);
    auto* quit = new QShortcut(QKeySequence::Quit, &window);
    quit->setObjectName("quitShortcut");
    quit->setContext(Qt::WindowShortcut);
    QObject::connect(quit, &QShortcut::activated, &window, [requestQuit = std::move(requestQuit)] {
        // Calling an empty std::function would throw, so without a callback the key does nothing.
        if (requestQuit) requestQuit();
    });
}

}  // namespace selvarin::ui
