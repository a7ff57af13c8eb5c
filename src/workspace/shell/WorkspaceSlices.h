// Every slice of the application's store at once, as the composition root
// hands them to the screens that work over most of the store (the shell's
// root, the review screen and its panels, the simple workspace): the store's
// own slices, the face-mode, face review and keep-copy slices above it and
// the switch of the data folder. A view-model
// that needs a few slices takes those, not this. References only; the store
// owns every slice and outlives the screens. Main thread only.
#pragma once

#include "store/StoreSlices.h"

namespace selvarin {

class FaceMode;
class FaceReview;
class FileOperations;
class InspectionReview;
class OverviewBoard;
class StorageSwitching;

struct WorkspaceSlices : StoreSlices {
    FaceMode& faceMode;
    FileOperations& fileOperations;
    OverviewBoard& board;
    InspectionReview& inspection;
    FaceReview& faceReview;
    StorageSwitching& storageSwitching;

    // The slices of `store` (the application's store, or any owner that
    // hands out the same slices by the same names).
    template <class Store>
    static WorkspaceSlices of(Store& store) {
        return {store.slices(),      store.faceMode(),   store.fileOperations(),
                store.board(),       store.inspection(), store.faceReview(),
                store.storageSwitching()};
    }
};

}  // namespace selvarin
