// The face review's image views: FaceEvidenceView shows what one evidence
// load holds (the pixels fitted into its frame, letterboxed and never cut;
// the failure text in orange; a busy indicator while loading), and
// FaceReviewPhotoView shows a whole photo with a numbered box over every
// analysed face, a press on a box choosing that face. Neither loads anything
// itself: the sheet keeps the loads. Main thread only.
#pragma once

#include "faces/FaceReviewRecords.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QProgressBar;

namespace selvarin {
class FaceEvidenceLoad;
}

namespace selvarin::ui {

class FaceEvidenceView final : public QWidget {
public:
    // Gives the view its load, asked once the view is first drawn (so that a
    // view never brought into sight starts none); the load must outlive the view.
    using Obtain = std::function<const FaceEvidenceLoad&()>;
    FaceEvidenceView(Obtain obtain, QWidget* parent = nullptr);
    // The load changed: repaint, the busy indicator shown while it loads.
    void refresh();
    // Null until the view was first drawn.
    const FaceEvidenceLoad* load() const noexcept { return load_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Obtain obtain_;
    const FaceEvidenceLoad* load_ = nullptr;
    QProgressBar* busy_ = nullptr;
};

// One face's box over the whole photo: a rounded outline with the face's number.
class FaceBoxButton final : public QAbstractButton {
public:
    FaceBoxButton(std::int64_t face, bool selected, QWidget* parent);
    std::int64_t face() const noexcept { return face_; }
    bool selected() const noexcept { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t face_;
    bool selected_;
};

class FaceReviewPhotoView final : public QWidget {
public:
    // `load` gives the whole photo's load; `result` none: no boxes.
    FaceReviewPhotoView(FaceEvidenceView::Obtain load, std::optional<FaceAssetReview> result,
                        std::optional<std::int64_t> selectedFace, std::function<void(std::int64_t)> choose,
                        QWidget* parent = nullptr);
    FaceEvidenceView& image() const noexcept { return *image_; }
    const std::vector<FaceBoxButton*>& boxes() const noexcept { return boxes_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBoxes();

    FaceEvidenceView* image_ = nullptr;
    std::optional<FaceAssetReview> result_;
    std::vector<FaceBoxButton*> boxes_;
};

}  // namespace selvarin::ui
