// What the benchmarks over the real window offscreen wait for: the event loop
// run until a condition holds, the sheets a start presents closed, and every
// tile of the page drawn with its photo. Main thread only.
#pragma once

#include "app/SelvarinApp.h"
#include "store/AppStore.h"
#include "ui/shell/MainWindow.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/comparison/WorkspaceView.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

#include <functional>

namespace selvarin::bench {

// Runs the event loop until `done` answers true; false when `milliseconds` passed first.
inline bool settle(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Dismisses the sheets the window presents at a start (the first-launch ones among them).
inline void closeSheets(app::SelvarinApp& application) {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        if (QDialog* sheet = application.window().root().presentedSheet()) sheet->reject();
    }
}

// Every tile on screen is one of the page now presented and has drawn its photo.
inline bool tilesDrawn(app::SelvarinApp& application) {
    const auto& tiles = application.window().root().workspace()->grid()->tiles();
    const auto& presentation = application.store().core().presentation().presentation;
    if (tiles.empty() || tiles.size() != presentation.slots.size()) return false;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const ui::PhotoCanvasWidget* canvas = tiles[i]->canvas();
        if (canvas->slot() != presentation.slots[i] || canvas->view().generation != presentation.generation)
            return false;
        const auto& plan = canvas->drawnPlan();
        if (!plan || plan->image == CanvasImage::none) return false;
    }
    return true;
}

}  // namespace selvarin::bench
