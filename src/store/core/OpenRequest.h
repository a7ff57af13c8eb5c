// The open under way, as the core holds it and publishes it (`opening`):
// most slices and screens only ask whether an open is under way or whether
// the token they started with is still the current one. A plain value; the
// core's beginOpen, endOpen and renewOpenToken change it. Main thread only.
#pragma once

#include "platform/Uuid.h"

#include <filesystem>
#include <optional>

namespace selvarin {

// The open under way: its token voids every earlier open and scheduled save,
// and while the flag is up no commit of the project it opens is taken.
struct OpenRequestState {
    bool isOpeningProject = false;                          // published: opening
    // This computer's view state of the project is being restored (published:
    // opening). No operation of this build raises it: the view position is
    // restored within the open's own main-thread turn.
    bool isRestoringLocalView = false;
    platform::Uuid scanRequest = platform::Uuid::random();  // the current open's token
    // The folder and, when known, the project of the open under way.
    std::optional<std::filesystem::path> openingRoot;
    std::optional<platform::Uuid> openingProjectID;
};

}  // namespace selvarin
