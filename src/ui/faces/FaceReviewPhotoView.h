// The face review's whole photo with a numbered box over every analysed
// face, a press on a box choosing that face; the photo itself is a
// FaceEvidenceView over the sheet's load. Main thread only.
#pragma once

#include "faces/FaceReviewRecords.h"
#include "ui/faces/FaceBoxButton.h"
#include "ui/faces/FaceEvidenceView.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace selvarin::ui {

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
