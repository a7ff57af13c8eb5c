/*
 * Records, stores and applies the undoable steps of a project, and words them for the user. A step
 * is built by recorded, written whole or as a frame through one field table, and replayed by
 * handing one of its halves to applyReviewChanges or applyGroupsSnapshot, which alter the project
 * in place. The label does double duty: its end can carry an agent operation, which agentOperation
 * reads back, and undo_text turns it into status and hint texts.
 */
#include "model/FastUndoEntry.h"

#include "model/DecisionLook.h"
#include "model/ProjectRecord.h"
#include "model/RecordJson.h"
#include "platform/SortedIds.h"

#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace selvarin {

namespace {

constexpr auto reviewChangeFields = [](auto&& visit, auto&... records) {
    visit("assetID", records.assetID...);
    visit("review", records.review...);
    visit("origin", records.origin...);
    visit("suppressed", records.suppressed...);
    visit("exactDecisionMetadata", records.exactDecisionMetadata...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(ReviewChange, reviewChangeFields)

FastUndoEntry FastUndoEntry::recorded(std::string label, std::vector<ReviewChange> before,
                                      std::vector<ReviewChange> after, std::optional<platform::Uuid> beforeGroupID,
                                      std::optional<platform::Uuid> afterGroupID,
                                      std::vector<platform::Uuid> beforeVisibleAssetIDs,
                                      std::vector<platform::Uuid> afterVisibleAssetIDs) {
    // Id and time are made here, so two steps recorded from equal arguments still compare unequal.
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
    // agentOperation finds this suffix by its fixed length and opening, so the two must change
    // together.
    return " [ChatGPT:" + operation.text() + "]";
}

std::optional<platform::Uuid> FastUndoEntry::agentOperation() const {
    constexpr std::string_view opening = " [ChatGPT:";
    // The opening is 10 bytes, the UUID text 36 and the bracket 1, so a suffix is 47 long.
    constexpr std::size_t length = opening.size() + 36 + 1;
    // The length test comes first because the subtraction below would wrap round on a shorter
    // label.
    if (label.size() < length || !label.ends_with(']')) return std::nullopt;
    const std::string_view suffix = std::string_view(label).substr(label.size() - length);
    if (!suffix.starts_with(opening)) return std::nullopt;
    // Parsing is only half the test: the id is written out again and compared with the label's
    // end, so a spelling other than agentLabelSuffix's gives none, and an id returned here also
    // satisfies isAgentStep.
    const auto operation = platform::Uuid::parse(suffix.substr(opening.size(), 36));
    // The suffix is written in upper case only.
    if (!operation || !label.ends_with(agentLabelSuffix(*operation))) return std::nullopt;
    return operation;
}

namespace {

// Both the macro's JSON methods and toJsonFrame walk this table, so a field added here appears in
// the full object and in the frame alike.
constexpr auto fastUndoEntryFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("label", records.label...);
    visit("before", records.before...);
    visit("after", records.after...);
    visit("beforeGroupID", records.beforeGroupID...);
    visit("afterGroupID", records.afterGroupID...);
    visit("beforeVisibleAssetIDs", records.beforeVisibleAssetIDs...);
    visit("afterVisibleAssetIDs", records.afterVisibleAssetIDs...);
    visit("createdAt", records.createdAt...);
    visit("explicitBatchMode", records.explicitBatchMode...);
    visit("beforeExplicitDecisionMode", records.beforeExplicitDecisionMode...);
    visit("afterExplicitDecisionMode", records.afterExplicitDecisionMode...);
    visit("beforeInstantReturnGroupID", records.beforeInstantReturnGroupID...);
    visit("afterInstantReturnGroupID", records.afterInstantReturnGroupID...);
    visit("beforePendingRejectIDs", records.beforePendingRejectIDs...);
    visit("afterPendingRejectIDs", records.afterPendingRejectIDs...);
    visit("beforePendingKeepIDs", records.beforePendingKeepIDs...);
    visit("afterPendingKeepIDs", records.afterPendingKeepIDs...);
    visit("beforePendingRejectAll", records.beforePendingRejectAll...);
    visit("afterPendingRejectAll", records.afterPendingRejectAll...);
    visit("beforeSettings", records.beforeSettings...);
    visit("afterSettings", records.afterSettings...);
    visit("beforeExtension", records.beforeExtension...);
    visit("afterExtension", records.afterExtension...);
    visit("beforeFacePages", records.beforeFacePages...);
    visit("afterFacePages", records.afterFacePages...);
    visit("beforeGroups", records.beforeGroups...);
    visit("afterGroups", records.afterGroups...);
    visit("beforeWorkflow", records.beforeWorkflow...);
    visit("afterWorkflow", records.afterWorkflow...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(FastUndoEntry, fastUndoEntryFields)

platform::Json FastUndoEntry::toJsonFrame(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    fastUndoEntryFields(
        [&](const char* key, const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            // The match is by type, not by key: beforeWorkflow and afterWorkflow are the two
            // fields of this type, and another one added later would be emptied as well. An absent
            // workflow falls through to json::put like any other absent field.
            if constexpr (std::is_same_v<Value, std::optional<FocusWorkflowRecord>>) {
                if (value) {
                    out[key] = platform::Json::object();
                    return;
                }
            }
            json::put(out, key, value, coding);
        },
        *this);
    return out;
}

namespace undo_text {

std::string decisionWord(ReviewState state) { return reviewStateWord(state); }

std::string decisionOnOnePhoto(const std::string& originalName, ReviewState state) {
    return "「" + originalName + "」を" + decisionWord(state);
}

std::string decisionOnPhotos(std::size_t count, ReviewState state) {
    return std::to_string(count) + "ショットを" + decisionWord(state);
}

std::string restartGroups(std::size_t count) { return std::to_string(count) + "候補の選別をやり直す"; }

std::string undoneStatus(const std::string& label) { return "取り消し: " + label; }
std::string redoneStatus(const std::string& label) { return "やり直し: " + label; }

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A step's label as the object of "を取り消す" / "をやり直す", without a
// second "を": a decision ("…を採用") becomes "…の採用", any other label with
// its own "を" (a verb phrase such as "…をやり直す") is quoted.
std::string asObject(const std::string& label) {
    // The を belongs to the text searched for, which keeps 採用 apart from 不採用: "3ショットを不採用" ends with
    // 採用 but not with を採用, so it matches only the reject word and becomes "3ショットの不採用". A label
    // with an agent suffix ends in a bracket, matches no decision and is quoted below if it
    // contains を.
    for (const ReviewState state : {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed}) {
        const std::string decision = "を" + decisionWord(state);
        if (endsWith(label, decision) && label.size() > decision.size())
            return label.substr(0, label.size() - decision.size()) + "の" + decisionWord(state);
    }
    if (label.find("を") != std::string::npos) return "「" + label + "」";
    return label;
}

}  // namespace

std::string hint(const std::vector<FastUndoEntry>& undoHistory, const std::vector<FastUndoEntry>& redoHistory) {
    // The newest step stands last in each history. Redo is offered only when there is nothing to
    // undo.
    if (!undoHistory.empty()) return "Ctrl+Z：" + asObject(undoHistory.back().label) + "を取り消す";
    if (!redoHistory.empty()) return "Ctrl+Shift+Z：" + asObject(redoHistory.back().label) + "をやり直す";
    return "Ctrl+Z：取り消せる操作はありません";
}

}  // namespace undo_text

std::vector<platform::Uuid> photosOf(const std::vector<ReviewChange>& changes) {
    std::vector<platform::Uuid> photos;
    photos.reserve(changes.size());
    for (const auto& change : changes) photos.push_back(change.assetID);
    return photos;
}

void applyReviewChanges(ProjectRecord& project, const std::vector<ReviewChange>& changes) {
    // Each change applies to the first photo with its id. A decision names a
    // few photos: they are found in one pass against their sorted ids. A group
    // edit lists every photo of the project: those are found by a table.
    constexpr std::size_t kFew = 64;
    // Maps a photo's id to its index in project.assets. emplace does not overwrite, so with a
    // repeated id the first photo holds in both branches.
    std::unordered_map<platform::Uuid, std::size_t> firstIndex;
    if (changes.size() <= kFew) {
        std::vector<platform::Uuid> named;
        named.reserve(changes.size());
        for (const auto& change : changes) named.push_back(change.assetID);
        const platform::SortedIds wanted(named);
        // The scan stops as soon as the map holds as many ids as are wanted; an id the project
        // lacks makes it run to the end.
        for (std::size_t i = 0; i < project.assets.size() && firstIndex.size() < wanted.size(); ++i)
            if (wanted.contains(project.assets[i].id)) firstIndex.emplace(project.assets[i].id, i);
    } else {
        firstIndex.reserve(project.assets.size());
        for (std::size_t i = 0; i < project.assets.size(); ++i) firstIndex.emplace(project.assets[i].id, i);
    }
    // Changes apply in list order, so when two name the same photo the later review stands.
    for (const auto& change : changes) {
        const auto found = firstIndex.find(change.assetID);
        if (found == firstIndex.end()) continue;
        AssetRecord* asset = &project.assets[found->second];
        asset->review = change.review;
        // An absent flag counts as false. With origin absent, an exact change clears
        // decisionOrigin, while any other leaves the value the photo had.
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
    // An empty snapshot leaves the project without groups and each photo's groupID as it was.
    project.groups = groups;
    std::unordered_map<platform::Uuid, platform::Uuid> firstGroup;
    // emplace keeps the first entry, so a photo listed by two groups points to the earlier one in
    // the snapshot.
    for (const auto& group : project.groups)
        for (const auto& assetID : group.assetIDs) firstGroup.emplace(assetID, group.id);
    for (auto& asset : project.assets)
        if (auto it = firstGroup.find(asset.id); it != firstGroup.end()) asset.groupID = it->second;
}

}  // namespace selvarin
