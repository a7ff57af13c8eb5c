// The small thumbnail of one photo file in lists: the image once the image
// cache has decoded its preview off the main thread, a quiet placeholder
// with a small busy indicator until then (and for a file that cannot be
// read). A view reused for another file shows the placeholder at once and
// never the old file's late result. The caller gives it its size. Main thread only.
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

namespace selvarin::imaging {
class AsyncThumbnail;
class ImageCache;
}  // namespace selvarin::imaging

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class AsyncThumbnailView final : public QWidget {
public:
    // `cache` and `mainQueue` must outlive the view.
    AsyncThumbnailView(imaging::ImageCache& cache, platform::MainQueue& mainQueue, std::filesystem::path url,
                       int maxPixel, QWidget* parent = nullptr);
    ~AsyncThumbnailView() override;

    void setURL(std::filesystem::path url);
    const imaging::AsyncThumbnail& state() const { return *thumbnail_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<imaging::AsyncThumbnail> thumbnail_;
    int spin_ = 0;
    int timer_ = 0;
};

}  // namespace selvarin::ui
