#include "ui/faces/FaceEvidenceView.h"

#include "faces/sheet/FaceEvidenceLoad.h"
#include "ui/canvas/ImageDrawing.h"
#include "ui/faces/FaceReviewColours.h"

#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>

namespace selvarin::ui {

FaceEvidenceView::FaceEvidenceView(Obtain obtain, QWidget* parent) : QWidget(parent), obtain_(std::move(obtain)) {
    busy_ = new QProgressBar(this);
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(48, 6);
    refresh();
}

void FaceEvidenceView::refresh() {
    busy_->setVisible(!load_ || load_->loading());
    update();
}

void FaceEvidenceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    busy_->move((width() - busy_->width()) / 2, (height() - busy_->height()) / 2);
}

void FaceEvidenceView::paintEvent(QPaintEvent*) {
    if (!load_) {
        load_ = &obtain_();
        busy_->setVisible(load_->loading());
    }
    QPainter painter(this);
    if (const auto& image = load_->image(); image && !image->empty()) {
        // Fitted with its aspect kept: letterboxed, never cut.
        const QImage pixels = wrap(*image);
        const QSizeF fitted = QSizeF(pixels.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, pixels);
        return;
    }
    if (const auto& failure = load_->failure()) {
        QFont font = painter.font();
        font.setPointSizeF(font.pointSizeF() * 0.8);
        painter.setFont(font);
        painter.setPen(kFaceReviewOrange);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromStdString(*failure));
    }
}

}  // namespace selvarin::ui
