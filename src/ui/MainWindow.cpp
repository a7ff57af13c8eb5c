#include "ui/MainWindow.h"

#include <QLabel>

namespace selvarin::ui {

MainWindow::MainWindow(AppServices& services, QWidget* parent) : QMainWindow(parent), services_(services) {
    setObjectName("main");
    setWindowTitle("Selvarin");
    resize(1280, 800);
    auto* placeholder = new QLabel(QStringLiteral("写真フォルダを開いてください"), this);
    placeholder->setObjectName("welcome.placeholder");
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

}  // namespace selvarin::ui
