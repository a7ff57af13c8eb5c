// The commit of a grouping repair: makes the revised project the open one in
// one undoable step, after proving that it differs from the open project only
// in its groups, each photo's group and the display exposures those groups
// inherit, so no decision, rotation or shown brightness can change. It picks
// the group and photos to show afterwards, records one undo entry labelled
// with the agent's operation and hands project and history to the store's
// single commit path (AgentApplication::commitProjectDomainMutation). Main
// thread only.
#pragma once

#include "platform/Date.h"
#include "platform/Uuid.h"

#include <optional>
#include <vector>

namespace selvarin {

class AgentApplication;
struct ProjectRecord;

namespace GroupingRepairCommit {

inline constexpr const char* kLabel = "AIで類似グループを調整";

// What to show after a repair.
struct View {
    std::optional<platform::Uuid> groupID;
    std::vector<platform::Uuid> photos;
    friend bool operator==(const View&, const View&) = default;
};

// Whether `revised` differs from `current` only in the groups, the photos'
// groups and exposures that the groups inherit. Pure.
bool changesOnlyGroups(const ProjectRecord& revised, const ProjectRecord& current);

// The group of the anchor photo (the active one, else the first shown one)
// in `revised`, else its first group; the shown photos of that group, then a
// representative (its RAW when it has one) of each further shot of the
// group, at most the project's comparison count. Pure.
View viewAfter(const ProjectRecord& revised, const std::optional<platform::Uuid>& activeAssetID,
               const std::vector<platform::Uuid>& selectedAssetIDs);

// Commits `revised` for the agent operation `operationID` at `now`; false,
// with nothing changed, when no project is open, the proof fails (no message
// of its own) or the commit path refuses (it reports why). On success the
// view shows viewAfter's group and photos and the view position is saved.
bool commit(AgentApplication& store, const ProjectRecord& revised, const platform::Uuid& operationID,
            platform::Date now);

}  // namespace GroupingRepairCommit
}  // namespace selvarin
