// One shot as the AI visual culling and the grouping repair see a project:
// every photo that shares one shotID (a RAW and JPEG pair of one exposure,
// or a single file), with its place in the project's ordered shot list, its
// group, its members, the photo that stands for it on contact sheets and
// crops, its decision and whether that decision is protected. Scene triage
// reads its place, group and shot ID. A plain value; its JSON has one key per
// field, all required, UUIDs written upper case.
#pragma once

#include "model/ReviewState.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <vector>

namespace selvarin::VisualSelection {

struct Shot {
    std::int64_t index = 0;        // 1-based place in the project-wide list; consecutive shots, consecutive indexes
    std::int64_t groupNumber = 0;  // 1-based place of groupID in the project's groups; 0: none
    platform::Uuid groupID;        // the groupID of the shot's first visited photo
    platform::Uuid shotID;
    std::vector<platform::Uuid> assetIDs;  // every photo of the shot, in asset order
    platform::Uuid representativeID;       // drawn on sheets, cropped for details
    ReviewState review = ReviewState::unreviewed;
    bool protectedDecision = false;  // a member is decided, or has a manual origin

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static Shot fromJson(const platform::JsonReader& reader);
    friend bool operator==(const Shot&, const Shot&) = default;
};

}  // namespace selvarin::VisualSelection
