// Every slice of the application's store at once, as the composition root
// hands them to the screens that work over most of the store (the shell's
// root, the review screen and its panels, the simple workspace): the store's
// own slices with face mode, the overview board, the record transfers and the
// switch of the data folder, and what the screens use of the face review and
// keep-copy slices above them, through their narrow store-level interfaces.
// A view-model that needs a few slices takes those, not this. References
// only; the store owns every slice and outlives the screens. Main thread only.
#pragma once

#include "store/StoreSlices.h"

namespace selvarin {

class FaceMode;
class FaceReviewControls;
class KeepCopyControls;
class OverviewBoard;
class RecordTransfer;
class StorageSwitching;

struct WorkspaceSlices : StoreSlices {
    FaceMode& faceMode;
    KeepCopyControls& fileOperations;  // the keep-copy and organisation slice (output/store/FileOperations.h)
    OverviewBoard& board;
    FaceReviewControls& faceReview;    // the face review slice (faces/FaceReview.h)
    StorageSwitching& storageSwitching;
    RecordTransfer& transfer;          // the saved records' backup and the older layouts' imports

    // The slices of `store` (the application's store, or any owner that
    // hands out the same slices by the same names).
    template <class Store>
    static WorkspaceSlices of(Store& store) {
        return {store.slices(),       store.faceMode(),         store.keepCopyControls(), store.board(),
                store.faceReviewControls(), store.storageSwitching(), store.transfer()};
    }
};

}  // namespace selvarin
