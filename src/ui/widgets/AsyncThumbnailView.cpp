#include "ui/widgets/AsyncThumbnailView.h"

#include "imaging/AsyncThumbnail.h"

#include <QPainter>
#include <QPointer>
#include <QTimerEvent>

namespace selvarin::ui {

AsyncThumbnailView::AsyncThumbnailView(imaging::ImageCache& cache, platform::MainQueue& mainQueue,
                                       std::filesystem::path url, int maxPixel, QWidget* parent)
    : QWidget(parent) {
    setObjectName("asyncThumbnail");
    QPointer<AsyncThumbnailView> self(this);
    thumbnail_ = std::make_unique<imaging::AsyncThumbnail>(cache, mainQueue, std::move(url), maxPixel, [self] {
        if (self) self->update();
    });
    timer_ = startTimer(120);
}

AsyncThumbnailView::~AsyncThumbnailView() = default;

void AsyncThumbnailView::setURL(std::filesystem::path url) {
    thumbnail_->setURL(std::move(url));
    update();
}

void AsyncThumbnailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    thumbnail_->appear();
}

void AsyncThumbnailView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return QWidget::timerEvent(event);
    if (thumbnail_->image()) return;  // the indicator turns only while it is shown
    spin_ = (spin_ + 1) % 12;
    update();
}

void AsyncThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (const auto& image = thumbnail_->image(); image && !image->empty()) {
        const QImage wrapped(image->data(), image->width(), image->height(), static_cast<qsizetype>(image->stride()),
                             image->format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888
                                                                            : QImage::Format_RGB888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), wrapped);  // stretched to the frame the caller gives
        return;
    }
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08f);
    painter.fillRect(rect(), fill);
    // A mini busy indicator: twelve spokes, one brighter, turning.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect().center());
    for (int i = 0; i < 12; ++i) {
        QColor spoke = palette().color(QPalette::WindowText);
        spoke.setAlphaF(i == spin_ ? 0.7f : 0.2f);
        painter.setPen(QPen(spoke, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3), QPointF(0, -6));
        painter.rotate(30);
    }
}

}  // namespace selvarin::ui
