// What the screens of the workspace use of the keep-copy and organisation
// slice, which sits above them (output/FileOperations.h implements it): its
// state, the recovery sheet's flag and the explicit save of the records.
// Main thread only.
#pragma once

#include "store/links/FileOperationState.h"

namespace selvarin {

class KeepCopyControls {
public:
    virtual ~KeepCopyControls() = default;
    // The plans awaiting confirmation, the recovery reports and whether their sheet shows.
    virtual const FileOperationState& state() const noexcept = 0;
    // Shows or hides the recovery sheet; its reports stay.
    virtual void setShowingOperationRecovery(bool on) = 0;
    // Explicit save of the open project's records: a recovery snapshot with the
    // revision raised, then the portable records. Touches the disk.
    virtual void createPortableRecords() = 0;
};

}  // namespace selvarin
