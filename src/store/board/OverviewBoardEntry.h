// One photo file of the overview board: which photo, its shot and the group
// that lists it, where it was on disk when the board was made, its decision,
// capture date and the group's place in the project. The store takes it back
// when the user opens the photo. A plain value compared field by field.
#pragma once

#include "model/ReviewState.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace selvarin {

struct OverviewBoardEntry {
    // The place of an entry whose group is not among the project's groups.
    static constexpr std::int64_t kNoGroupOrder = std::numeric_limits<std::int64_t>::max();
    static constexpr const char* kNoGroupTitle = "グループ未設定";

    platform::Uuid assetID;
    platform::Uuid shotID;
    // The group that lists the photo, else the photo's own group ID.
    platform::Uuid groupID;
    std::string groupTitle = kNoGroupTitle;
    std::string originalName;
    std::string currentRelativePath;
    ReviewState review = ReviewState::unreviewed;
    std::optional<DecisionOrigin> decisionOrigin;
    // The listing group's photos make exactly one shot.
    bool isSinglePhoto = false;
    // The parsed capture time, else the camera's clock text read at offset zero.
    std::optional<platform::Date> captureDate;
    // The position of the first group with `groupID`; kNoGroupOrder without one.
    std::int64_t groupOrder = kNoGroupOrder;

    friend bool operator==(const OverviewBoardEntry&, const OverviewBoardEntry&) = default;
};

}  // namespace selvarin
