// Keeps a modal guide window (the getting-started guide, the help centre)
// from holding up the application's quit: while it is up, the quit key still
// asks the application to quit, as it does from the main window. The quit
// check itself still runs. Main thread only.
#pragma once

#include <functional>

class QWidget;

namespace selvarin::ui {

struct WelcomeTerminationMarker {
    static constexpr const char* kProperty = "selvarin.doesNotBlockQuit";
    // Marks `window` and gives it the quit key, which calls `requestQuit`.
    static void attach(QWidget& window, std::function<void()> requestQuit);
};

}  // namespace selvarin::ui
