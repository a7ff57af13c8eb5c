// Scene triage of one overview page for the grouping repair: the shots inside
// a group where the scene seems to change, found by comparing each shot's
// visual scene signature with the shot before it and with the shot that opened
// its scene (the anchor), which is carried from page to page. Pure functions
// of their inputs; any thread.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"
#include "project/VisualSceneSignature.h"
#include "project/VisualSelection.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace selvarin {

// The shot that opened the current scene of a group. A plain value.
struct GroupingSceneAnchor {
    platform::Uuid groupID;
    platform::Uuid shotID;
    std::int64_t shotIndex = 0;
    VisualSceneSignature signature;

    // {"groupID", "shotID", "shotIndex", "signature"}; the signature is validated when read.
    platform::Json toJson() const;
    static GroupingSceneAnchor fromJson(const platform::JsonReader& reader);

    friend bool operator==(const GroupingSceneAnchor&, const GroupingSceneAnchor&) = default;
};

namespace GroupingSceneTriage {

struct Result {
    std::vector<std::int64_t> boundaries;  // indexes of the shots that start a new scene, in page order
    std::optional<GroupingSceneAnchor> anchor;  // for the next page: the anchor of the last shot's group

    friend bool operator==(const Result&, const Result&) = default;
};

// `signatures` by shot ID; a shot without one takes no part. `anchor` is the
// one returned for the previous page; it counts only when it stands for the
// group of the page's first shot. Never fails.
Result analyze(const std::vector<VisualSelection::Shot>& page,
               const std::unordered_map<platform::Uuid, VisualSceneSignature>& signatures,
               const std::optional<GroupingSceneAnchor>& anchor);

}  // namespace GroupingSceneTriage
}  // namespace selvarin
