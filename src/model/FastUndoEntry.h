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
    platform::Uuid id;
    std::string label;
    std::vector<ReviewChange> before;
    std::vector<ReviewChange> after;
    std::optional<platform::Uuid> beforeGroupID;
    std::optional<platform::Uuid> afterGroupID;
    std::vector<platform::Uuid> beforeVisibleAssetIDs;
    std::vector<platform::Uuid> afterVisibleAssetIDs;
    platform::Date createdAt;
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

    // A step being recorded now: a fresh id, the current time, the label, the
    // decision changes and the group and page of both halves; every other
    // field absent.
    static FastUndoEntry recorded(std::string label, std::vector<ReviewChange> before,
                                  std::vector<ReviewChange> after, std::optional<platform::Uuid> beforeGroupID,
                                  std::optional<platform::Uuid> afterGroupID,
                                  std::vector<platform::Uuid> beforeVisibleAssetIDs,
                                  std::vector<platform::Uuid> afterVisibleAssetIDs);

    // The suffix that marks a step made for an agent operation:
    // " [ChatGPT:" + the operation's upper-case UUID + "]".
    static std::string agentLabelSuffix(const platform::Uuid& operation);
    bool isAgentStep(const platform::Uuid& operation) const {
        return label.ends_with(agentLabelSuffix(operation));
    }
    // The operation whose suffix ends the label, or none for a step of the user's.
    std::optional<platform::Uuid> agentOperation() const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    // The same object with `beforeWorkflow` and `afterWorkflow`, where they
    // are present, as empty objects: the frame into which a writer splices
    // the workflows it holds encoded.
    platform::Json toJsonFrame(const platform::JsonCoding& coding) const;
    static FastUndoEntry fromJson(const platform::JsonReader& reader);

    friend bool operator==(const FastUndoEntry&, const FastUndoEntry&) = default;
};

// The texts of undo and redo: labels of the common steps, the status texts
// and the hint line.
namespace undo_text {

// "採用", "不採用", "保留", "未判定".
std::string decisionWord(ReviewState state);
// "「" + name + "」を" + decision word.
std::string decisionOnOnePhoto(const std::string& originalName, ReviewState state);
// count + "ショットを" + decision word.
std::string decisionOnPhotos(std::size_t count, ReviewState state);
// count + "候補の選別をやり直す".
std::string restartGroups(std::size_t count);
inline constexpr const char* kSettingsChange = "案件設定・明示的な表示補正";
inline constexpr const char* kExtensionChange = "確認位置・比較設定";
inline constexpr const char* kGroupEdit = "グループ変更（採否は維持）";

// "取り消し: " + label, "やり直し: " + label.
std::string undoneStatus(const std::string& label);
std::string redoneStatus(const std::string& label);
inline constexpr const char* kNothingToUndo = "取り消せる操作はありません";
inline constexpr const char* kNothingToRedo = "やり直せる操作はありません";

// The hint for the next step: "Ctrl+Z：" + label + "を取り消す" for the last undo
// entry, else "Ctrl+Shift+Z：" + label + "をやり直す" for the last redo entry,
// else "Ctrl+Z：取り消せる操作はありません".
std::string hint(const std::vector<FastUndoEntry>& undoHistory, const std::vector<FastUndoEntry>& redoHistory);

}  // namespace undo_text

// Applies a change list (an entry's `before` for undo, `after` for redo) to the
// project's assets, change by change: a change naming no asset is skipped; the
// first asset with the id takes the decision; with exactDecisionMetadata true
// its origin and suppressed flag are copied, absent values clearing the
// asset's; otherwise only present values are set.
void applyReviewChanges(ProjectRecord& project, const std::vector<ReviewChange>& changes);
// The photos `changes` name, in their order.
std::vector<platform::Uuid> photosOf(const std::vector<ReviewChange>& changes);

// Replaces the project's groups with a snapshot and points every asset at the
// first group that lists it; an asset no group lists keeps its groupID.
void applyGroupsSnapshot(ProjectRecord& project, const std::vector<GroupRecord>& groups);

}  // namespace selvarin
