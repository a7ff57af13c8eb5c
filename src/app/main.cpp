// Program entry: starts Qt and shows the single main window.
#include "app/SelvarinApp.h"

int main(int argc, char** argv) {
    return selvarin::app::runSelvarinApp(argc, argv);
}
