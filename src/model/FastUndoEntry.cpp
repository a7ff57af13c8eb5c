#include "model/FastUndoEntry.h"

#include "model/ProjectRecord.h"
#include "model/RecordJson.h"

#include <unordered_map>

namespace selvarin {

platform::Json ReviewChange::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["assetID"] = assetID.text();
    out["review"] = json::encode(review, coding);
    json::putOptional(out, "origin", origin, coding);
    json::putOptional(out, "suppressed", suppressed, coding);
    json::putOptional(out, "exactDecisionMetadata", exactDecisionMetadata, coding);
    return out;
}

ReviewChange ReviewChange::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    ReviewChange out;
    out.assetID = reader.get<platform::Uuid>("assetID");
    out.review = reader.get<ReviewState>("review");
    out.origin = reader.getOptional<DecisionOrigin>("origin");
    out.suppressed = reader.getOptional<bool>("suppressed");
    out.exactDecisionMetadata = reader.getOptional<bool>("exactDecisionMetadata");
    return out;
}

FastUndoEntry FastUndoEntry::recorded(std::string label, std::vector<ReviewChange> before,
                                      std::vector<ReviewChange> after, std::optional<platform::Uuid> beforeGroupID,
                                      std::optional<platform::Uuid> afterGroupID,
                                      std::vector<platform::Uuid> beforeVisibleAssetIDs,
                                      std::vector<platform::Uuid> afterVisibleAssetIDs) {
    FastUndoEntry e;
    e.id = platform::Uuid::random();
    e.label = std::move(label);
    e.before = std::move(before);
    e.after = std::move(after);
    e.beforeGroupID = beforeGroupID;
    e.afterGroupID = afterGroupID;
    e.beforeVisibleAssetIDs = std::move(beforeVisibleAssetIDs);
    e.afterVisibleAssetIDs = std::move(afterVisibleAssetIDs);
    e.createdAt = platform::Date::now();
    return e;
}

std::string FastUndoEntry::agentLabelSuffix(const platform::Uuid& operation) {
    return " [ChatGPT:" + operation.text() + "]";
}

platform::Json FastUndoEntry::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["id"] = id.text();
    out["label"] = label;
    out["before"] = json::encode(before, coding);
    out["after"] = json::encode(after, coding);
    json::putOptional(out, "beforeGroupID", beforeGroupID, coding);
    json::putOptional(out, "afterGroupID", afterGroupID, coding);
    out["beforeVisibleAssetIDs"] = json::encode(beforeVisibleAssetIDs, coding);
    out["afterVisibleAssetIDs"] = json::encode(afterVisibleAssetIDs, coding);
    out["createdAt"] = platform::encodeDate(createdAt, coding);
    json::putOptional(out, "explicitBatchMode", explicitBatchMode, coding);
    json::putOptional(out, "beforeExplicitDecisionMode", beforeExplicitDecisionMode, coding);
    json::putOptional(out, "afterExplicitDecisionMode", afterExplicitDecisionMode, coding);
    json::putOptional(out, "beforeInstantReturnGroupID", beforeInstantReturnGroupID, coding);
    json::putOptional(out, "afterInstantReturnGroupID", afterInstantReturnGroupID, coding);
    json::putOptional(out, "beforePendingRejectIDs", beforePendingRejectIDs, coding);
    json::putOptional(out, "afterPendingRejectIDs", afterPendingRejectIDs, coding);
    json::putOptional(out, "beforePendingKeepIDs", beforePendingKeepIDs, coding);
    json::putOptional(out, "afterPendingKeepIDs", afterPendingKeepIDs, coding);
    json::putOptional(out, "beforePendingRejectAll", beforePendingRejectAll, coding);
    json::putOptional(out, "afterPendingRejectAll", afterPendingRejectAll, coding);
    json::putOptional(out, "beforeSettings", beforeSettings, coding);
    json::putOptional(out, "afterSettings", afterSettings, coding);
    json::putOptional(out, "beforeExtension", beforeExtension, coding);
    json::putOptional(out, "afterExtension", afterExtension, coding);
    json::putOptional(out, "beforeFacePages", beforeFacePages, coding);
    json::putOptional(out, "afterFacePages", afterFacePages, coding);
    json::putOptional(out, "beforeGroups", beforeGroups, coding);
    json::putOptional(out, "afterGroups", afterGroups, coding);
    json::putOptional(out, "beforeWorkflow", beforeWorkflow, coding);
    json::putOptional(out, "afterWorkflow", afterWorkflow, coding);
    return out;
}

FastUndoEntry FastUndoEntry::fromJson(const platform::JsonReader& reader) {
    using platform::Uuid;
    using Ids = std::vector<Uuid>;
    using Pages = std::map<std::string, FacePageMemory>;
    reader.requireObject();
    FastUndoEntry e;
    e.id = reader.get<Uuid>("id");
    e.label = reader.get<std::string>("label");
    e.before = reader.get<std::vector<ReviewChange>>("before");
    e.after = reader.get<std::vector<ReviewChange>>("after");
    e.beforeGroupID = reader.getOptional<Uuid>("beforeGroupID");
    e.afterGroupID = reader.getOptional<Uuid>("afterGroupID");
    e.beforeVisibleAssetIDs = reader.get<Ids>("beforeVisibleAssetIDs");
    e.afterVisibleAssetIDs = reader.get<Ids>("afterVisibleAssetIDs");
    e.createdAt = reader.get<platform::Date>("createdAt");
    e.explicitBatchMode = reader.getOptional<bool>("explicitBatchMode");
    e.beforeExplicitDecisionMode = reader.getOptional<bool>("beforeExplicitDecisionMode");
    e.afterExplicitDecisionMode = reader.getOptional<bool>("afterExplicitDecisionMode");
    e.beforeInstantReturnGroupID = reader.getOptional<Uuid>("beforeInstantReturnGroupID");
    e.afterInstantReturnGroupID = reader.getOptional<Uuid>("afterInstantReturnGroupID");
    e.beforePendingRejectIDs = reader.getOptional<Ids>("beforePendingRejectIDs");
    e.afterPendingRejectIDs = reader.getOptional<Ids>("afterPendingRejectIDs");
    e.beforePendingKeepIDs = reader.getOptional<Ids>("beforePendingKeepIDs");
    e.afterPendingKeepIDs = reader.getOptional<Ids>("afterPendingKeepIDs");
    e.beforePendingRejectAll = reader.getOptional<bool>("beforePendingRejectAll");
    e.afterPendingRejectAll = reader.getOptional<bool>("afterPendingRejectAll");
    e.beforeSettings = reader.getOptional<ProjectSettings>("beforeSettings");
    e.afterSettings = reader.getOptional<ProjectSettings>("afterSettings");
    e.beforeExtension = reader.getOptional<ProjectExtensionRecord>("beforeExtension");
    e.afterExtension = reader.getOptional<ProjectExtensionRecord>("afterExtension");
    e.beforeFacePages = reader.getOptional<Pages>("beforeFacePages");
    e.afterFacePages = reader.getOptional<Pages>("afterFacePages");
    e.beforeGroups = reader.getOptional<std::vector<GroupRecord>>("beforeGroups");
    e.afterGroups = reader.getOptional<std::vector<GroupRecord>>("afterGroups");
    e.beforeWorkflow = reader.getOptional<FocusWorkflowRecord>("beforeWorkflow");
    e.afterWorkflow = reader.getOptional<FocusWorkflowRecord>("afterWorkflow");
    return e;
}

namespace undo_text {

std::string decisionWord(ReviewState state) {
    switch (state) {
        case ReviewState::keep: return "採用";
        case ReviewState::reject: return "不採用";
        case ReviewState::hold: return "保留";
        case ReviewState::unreviewed: return "未判定";
    }
    return {};
}

std::string decisionOnOnePhoto(const std::string& originalName, ReviewState state) {
    return "「" + originalName + "」を" + decisionWord(state);
}

std::string decisionOnPhotos(std::size_t count, ReviewState state) {
    return std::to_string(count) + "ショットを" + decisionWord(state);
}

std::string restartGroups(std::size_t count) { return std::to_string(count) + "候補の選別をやり直す"; }

std::string undoneStatus(const std::string& label) { return "取り消し: " + label; }
std::string redoneStatus(const std::string& label) { return "やり直し: " + label; }

std::string hint(const std::vector<FastUndoEntry>& undoHistory, const std::vector<FastUndoEntry>& redoHistory) {
    if (!undoHistory.empty()) return "Ctrl+Z：" + undoHistory.back().label + "を取り消す";
    if (!redoHistory.empty()) return "Shift+Ctrl+Z：" + redoHistory.back().label + "をやり直す";
    return "Ctrl+Z：取り消せる操作はありません";
}

}  // namespace undo_text

void applyReviewChanges(ProjectRecord& project, const std::vector<ReviewChange>& changes) {
    // A group edit lists every photo of the project, so find assets by index.
    std::unordered_map<platform::Uuid, std::size_t> firstIndex;
    firstIndex.reserve(project.assets.size());
    for (std::size_t i = 0; i < project.assets.size(); ++i) firstIndex.emplace(project.assets[i].id, i);
    for (const auto& change : changes) {
        const auto found = firstIndex.find(change.assetID);
        if (found == firstIndex.end()) continue;
        AssetRecord* asset = &project.assets[found->second];
        asset->review = change.review;
        if (change.exactDecisionMetadata.value_or(false)) {
            asset->decisionOrigin = change.origin;
            asset->singletonSuppressed = change.suppressed;
        } else {
            if (change.origin) asset->decisionOrigin = change.origin;
            if (change.suppressed) asset->singletonSuppressed = change.suppressed;
        }
    }
}

void applyGroupsSnapshot(ProjectRecord& project, const std::vector<GroupRecord>& groups) {
    project.groups = groups;
    std::unordered_map<platform::Uuid, platform::Uuid> firstGroup;
    for (const auto& group : project.groups)
        for (const auto& assetID : group.assetIDs) firstGroup.emplace(assetID, group.id);
    for (auto& asset : project.assets)
        if (auto it = firstGroup.find(asset.id); it != firstGroup.end()) asset.groupID = it->second;
}

}  // namespace selvarin
