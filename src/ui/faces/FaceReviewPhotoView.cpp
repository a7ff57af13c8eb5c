#include "ui/faces/FaceReviewPhotoView.h"

#include "faces/sheet/FaceReviewPixels.h"
#include "faces/sheet/FaceReviewSheetModel.h"

#include <QResizeEvent>

#include <algorithm>

namespace selvarin::ui {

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
