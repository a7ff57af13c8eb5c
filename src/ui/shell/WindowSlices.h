// The slices the window is composed over: every slice the workspace's screens
// take (WorkspaceSlices, where the face review and the keep-copy appear only
// through their narrow store-level interfaces), and those two slices whole:
// the face review for the sheets of its own folder (faces/), the keep-copy for
// the part its screens take beside KeepCopyControls (its external keep-copy)
// and the settings' file actions. References only; the store owns every slice
// and outlives the window. Main thread only.
#pragma once

#include "workspace/shell/WorkspaceSlices.h"

namespace selvarin {

class FaceReview;
class FileOperations;

struct WindowSlices : WorkspaceSlices {
    FaceReview& faceReviewSlice;
    FileOperations& fileOperationsSlice;

    // The slices of `store`, as WorkspaceSlices::of takes them.
    template <class Store>
    static WindowSlices of(Store& store) {
        return {WorkspaceSlices::of(store), store.faceReview(), store.fileOperations()};
    }
};

}  // namespace selvarin
