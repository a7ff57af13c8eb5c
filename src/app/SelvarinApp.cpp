#include "app/SelvarinApp.h"

#include "ui/MainWindow.h"

#include <QApplication>

namespace selvarin::app {

int runSelvarinApp(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Selvarin");
    QApplication::setOrganizationName("Selvarin");
    ui::MainWindow window;
    window.show();
    return QApplication::exec();
}

}  // namespace selvarin::app
