// Draws a row of the face review sheet's photo list from its four lines: the
// name in bold (shortened in the middle), the detail, the issue in orange
// with its mark and the proposal in the keep colour when it keeps. Main
// thread only.
#pragma once

#include <QStyledItemDelegate>

namespace selvarin::ui {

class FaceReviewPhotoListModel;

class FaceReviewPhotoRowDelegate final : public QStyledItemDelegate {
public:
    // `rows` must outlive the delegate.
    FaceReviewPhotoRowDelegate(const FaceReviewPhotoListModel& rows, QObject* parent)
        : QStyledItemDelegate(parent), rows_(rows) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const FaceReviewPhotoListModel& rows_;
};

}  // namespace selvarin::ui
