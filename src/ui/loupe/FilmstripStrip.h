// The filmstrip of the floating-loupe comparison page: one cell per shot of
// the group, each with its thumbnail (made only for the cells the scroll area
// shows), its state word and the accent background of a photo chosen for
// comparison; a click on a cell goes to the comparison grid model. Main
// thread only.
#pragma once

#include "workspace/loupe/ComparisonGridModel.h"

#include <QWidget>

#include <vector>

namespace selvarin {
class StoreCore;
}

namespace selvarin::imaging {
class ImageCache;
}

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class AsyncThumbnailView;

class FilmstripStrip final : public QWidget {
public:
    // Every reference must outlive the strip.
    FilmstripStrip(ComparisonGridModel& model, const StoreCore& core, imaging::ImageCache& cache,
                   platform::MainQueue& mainQueue, QWidget* parent);
    ~FilmstripStrip() override;
    void refresh();
    // Makes the thumbnails of the cells now in view.
    void follow();
    const std::vector<FilmstripCell>& cells() const noexcept { return cells_; }
    std::size_t thumbnails() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ComparisonGridModel& model_;
    const StoreCore& core_;
    imaging::ImageCache& cache_;
    platform::MainQueue& mainQueue_;
    std::vector<FilmstripCell> cells_;
    std::vector<AsyncThumbnailView*> thumbnails_;
};

}  // namespace selvarin::ui
