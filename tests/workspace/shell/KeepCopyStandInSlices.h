// Every slice of a store as the screens take them, with a test's stand-in in
// the keep-copy and organisation slice's place.
#pragma once

#include "workspace/shell/WorkspaceSlices.h"

namespace selvarin::testing {

template <class Store>
WorkspaceSlices workspaceSlicesWithKeepCopy(Store& store, KeepCopyControls& keepCopy) {
    const WorkspaceSlices s = WorkspaceSlices::of(store);
    return {s, s.faceMode, keepCopy, s.board, s.faceReview, s.storageSwitching, s.transfer};
}

}  // namespace selvarin::testing
