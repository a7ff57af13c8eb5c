// The application's single window, object name "main". Main thread only.
#pragma once

#include <QMainWindow>

namespace selvarin::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace selvarin::ui
