// One undoable step of a project: a label, the decision state before and after
// of every photo it touched, the page shown before and after, and optional
// before and after copies of whatever else it changed. Undo uses only the
// before halves, redo only the after halves. Plain values.
#pragma once

#include "model/FacePageMemory.h"
#include "model/FocusWorkflowRecord.h"
#include "model/GroupRecord.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectSettings.h"
#include "model/ReviewState.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;

// The decision state of one photo at one moment.
struct ReviewChange {
    platform::Uuid assetID;
    ReviewState review = ReviewState::unreviewed;
    std::optional<DecisionOrigin> origin;
    std::optional<bool> suppressed;
    // True when origin and suppressed are an exact copy, absent values included.
    std::optional<bool> exactDecisionMetadata;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static ReviewChange fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ReviewChange&, const ReviewChange&) = default;
};

struct FastUndoEntry {
    platform::Uuid id = platform::Uuid::random();
    std::string label;
    std::vector<ReviewChange> before;
    std::vector<ReviewChange> after;
    std::optional<platform::Uuid> beforeGroupID;
    std::optional<platform::Uuid> afterGroupID;
    std::vector<platform::Uuid> beforeVisibleAssetIDs;
    std::vector<platform::Uuid> afterVisibleAssetIDs;
    platform::Date createdAt = platform::Date::now();
    std::optional<bool> explicitBatchMode;
    std::optional<bool> beforeExplicitDecisionMode;
    std::optional<bool> afterExplicitDecisionMode;
    std::optional<platform::Uuid> beforeInstantReturnGroupID;
    std::optional<platform::Uuid> afterInstantReturnGroupID;
    std::optional<std::vector<platform::Uuid>> beforePendingRejectIDs;
    std::optional<std::vector<platform::Uuid>> afterPendingRejectIDs;
    std::optional<std::vector<platform::Uuid>> beforePendingKeepIDs;
    std::optional<std::vector<platform::Uuid>> afterPendingKeepIDs;
    std::optional<bool> beforePendingRejectAll;
    std::optional<bool> afterPendingRejectAll;
    std::optional<ProjectSettings> beforeSettings;
    std::optional<ProjectSettings> afterSettings;
    std::optional<ProjectExtensionRecord> beforeExtension;
    std::optional<ProjectExtensionRecord> afterExtension;
    std::optional<std::map<std::string, FacePageMemory>> beforeFacePages;
    std::optional<std::map<std::string, FacePageMemory>> afterFacePages;
    std::optional<std::vector<GroupRecord>> beforeGroups;
    std::optional<std::vector<GroupRecord>> afterGroups;
    std::optional<FocusWorkflowRecord> beforeWorkflow;
    std::optional<FocusWorkflowRecord> afterWorkflow;

    // The suffix that marks a step made for an agent operation:
    // " [ChatGPT:" + the operation's upper-case UUID + "]".
    static std::string agentLabelSuffix(const platform::Uuid& operation);

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FastUndoEntry fromJson(const platform::JsonReader& reader);

    friend bool operator==(const FastUndoEntry&, const FastUndoEntry&) = default;
};

// Applies a change list (an entry's `before` for undo, `after` for redo) to the
// project's assets, change by change: a change naming no asset is skipped; the
// first asset with the id takes the decision; with exactDecisionMetadata true
// its origin and suppressed flag are copied, absent values clearing the
// asset's; otherwise only present values are set.
void applyReviewChanges(ProjectRecord& project, const std::vector<ReviewChange>& changes);

// Replaces the project's groups with a snapshot and points every asset at the
// first group that lists it; an asset no group lists keeps its groupID.
void applyGroupsSnapshot(ProjectRecord& project, const std::vector<GroupRecord>& groups);

}  // namespace selvarin
