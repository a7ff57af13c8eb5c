#include "ui/faces/FaceReviewImageViews.h"

#include "faces/sheet/FaceEvidenceLoad.h"
#include "ui/canvas/ImageDrawing.h"
#include "ui/faces/FaceReviewColours.h"
#include "faces/sheet/FaceReviewPixels.h"
#include "faces/sheet/FaceReviewSheetModel.h"

#include <QPainter>
#include <QPainterPath>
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

FaceBoxButton::FaceBoxButton(std::int64_t face, bool selected, QWidget* parent)
    : QAbstractButton(parent), face_(face), selected_(selected) {
    setObjectName(QStringLiteral("faceReview.box.%1").arg(face));
    // "顔 " + number + "を確認", joined without spaces.
    setAccessibleName(QStringLiteral("顔%1を確認").arg(face + 1));
    setCursor(Qt::PointingHandCursor);
}

void FaceBoxButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline = selected_ ? QColor::fromRgbF(0.62f, 0.83f, 0.70f) : QColor::fromRgbF(0.91f, 0.67f, 0.56f);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    // The number at the top-left corner, white and bold on black at 70 %.
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.75);
    font.setBold(true);
    painter.setFont(font);
    const QString number = QString::number(face_ + 1);
    const QRect text = QFontMetrics(font).boundingRect(number).adjusted(-3, -3, 3, 3);
    const QRect tag(0, 0, text.width(), text.height());
    painter.fillRect(tag, QColor(0, 0, 0, 179));
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, number);
}

FaceReviewPhotoView::FaceReviewPhotoView(FaceEvidenceView::Obtain load, std::optional<FaceAssetReview> result,
                                         std::optional<std::int64_t> selectedFace,
                                         std::function<void(std::int64_t)> choose, QWidget* parent)
    : QWidget(parent), result_(std::move(result)) {
    setObjectName("faceReview.wholePhoto");
    setToolTip(QString::fromUtf8(FaceReviewSheetText::kPhotoHelp));
    image_ = new FaceEvidenceView(std::move(load), this);
    if (result_ && result_->pixelWidth >= 1 && result_->pixelHeight >= 1) {
        for (const FaceReviewFace& face : result_->faces) {
            auto* box = new FaceBoxButton(face.id, selectedFace == face.id, this);
            QObject::connect(box, &QAbstractButton::clicked, this, [choose, id = face.id] { choose(id); });
            boxes_.push_back(box);
        }
    }
}

void FaceReviewPhotoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    image_->setGeometry(rect());
    placeBoxes();
}

void FaceReviewPhotoView::placeBoxes() {
    if (!result_ || boxes_.empty()) return;
    const std::vector<FaceReviewBox> placed = FaceReviewPixels::boxes(*result_, width(), height());
    for (std::size_t i = 0; i < placed.size() && i < boxes_.size(); ++i) {
        const FaceReviewBox& b = placed[i];
        // At least big enough for the number's tag.
        const double w = std::max(b.width, 14.0), h = std::max(b.height, 14.0);
        boxes_[i]->setGeometry(QRectF(b.centerX - w / 2, b.centerY - h / 2, w, h).toAlignedRect());
        boxes_[i]->raise();
    }
}

}  // namespace selvarin::ui
