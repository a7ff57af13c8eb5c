// One photo of the overview board as the board hands it to the store when the
// user opens it: which photo, its shot and group, and where it was on disk
// when the board was drawn. A plain value.
#pragma once

#include "platform/Uuid.h"

#include <string>

namespace selvarin {

struct OverviewBoardEntry {
    platform::Uuid assetID;
    platform::Uuid shotID;
    platform::Uuid groupID;
    std::string currentRelativePath;
    // The photo is the only shot of its group.
    bool isSinglePhoto = false;
};

}  // namespace selvarin
