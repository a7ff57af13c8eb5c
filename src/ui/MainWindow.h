// The application's single window, object name "main", over the services the
// application built at start-up. Main thread only.
#pragma once

#include <QMainWindow>

namespace selvarin {
class AppServices;
}

namespace selvarin::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `services` must outlive the window.
    explicit MainWindow(AppServices& services, QWidget* parent = nullptr);

    AppServices& services() const noexcept { return services_; }

private:
    AppServices& services_;
};

}  // namespace selvarin::ui
