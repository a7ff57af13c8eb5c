// What the screens of the workspace use of the face and eye review slice,
// which sits above them (faces/FaceReview.h implements it): opening its sheet
// and telling it the sheet went away. Its busy flag is read through the
// review navigation, its progress through the screens' own face status.
// Main thread only.
#pragma once

namespace selvarin {

class FaceReviewControls {
public:
    virtual ~FaceReviewControls() = default;
    // Shows the review, reading the open project's saved report when it has
    // none yet. Nothing while no project is open or one is being opened.
    virtual void openFaceReview() = 0;
    // The sheet went away.
    virtual void closeFaceReview() = 0;
};

}  // namespace selvarin
