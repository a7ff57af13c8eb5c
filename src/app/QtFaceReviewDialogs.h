// The face review's hand-off panels under Qt: a save panel and an open panel
// for one JSON file, each a file dialog of its own that answers once, on the
// main thread, when it ends. Main thread only.
#pragma once

#include "faces/FaceReviewHost.h"

namespace selvarin::app {

class QtFaceReviewDialogs final : public FaceReviewDialogs {
public:
    void chooseSaveLocation(const FaceReviewSavePanel& panel, Chosen chosen) override;
    void chooseFile(const FaceReviewOpenPanel& panel, Chosen chosen) override;
};

}  // namespace selvarin::app
