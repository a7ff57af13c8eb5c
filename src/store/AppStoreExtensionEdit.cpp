/*
 * Edits the project's extension record: checklist items, comparison position sets and the preset
 * name. Each edit hands a lambda to updateExtension, which runs it on a copy, compares the copy
 * with the old record and commits a difference together with one undo step. A lambda that returns
 * without changing anything thus makes the whole edit report false and records no step. Without an
 * open project the lambda is not run at all.
 */
#include "store/AppStore.h"

#include "model/TextCase.h"

#include <algorithm>
#include <array>

namespace selvarin {

namespace {

constexpr std::size_t kMaxPositionSets = 3;
constexpr std::size_t kChecklistTitleLength = 60;
constexpr std::size_t kPositionSetNameLength = 40;
constexpr const char* kDefaultPositionSetName = "位置";
constexpr const char* kPositionSetNamePrefix = "位置 ";

struct ChecklistPreset {
    const char* name;
    std::array<const char*, 3> items;
};
constexpr std::array<ChecklistPreset, 2> kChecklistPresets{{
    {"ニューボーン", {"赤ちゃんの全体", "手足の寄り", "家族"}},
    {"家族・人物", {"全体", "個人", "グループ"}},
}};

}  // namespace

bool AppStore::updateExtension(const std::function<void(ProjectExtensionRecord&)>& edit) {
    if (!project_) return false;
    const ProjectExtensionRecord before =
        open_.extensionRecord ? *open_.extensionRecord : ProjectExtensionRecord::bootstrap(*project_);
    ProjectExtensionRecord edited = before;
    edit(edited);
    if (edited == before) return false;

    ProjectV12Record history = open_.v12Record ? *open_.v12Record : ProjectV12Record::bootstrap(*project_);
    FastUndoEntry entry = FastUndoEntry::recorded(undo_text::kExtensionChange, {}, {}, view_.selectedGroupID,
                                                  view_.selectedGroupID, view_.selectedAssetIDs, view_.selectedAssetIDs);
    entry.createdAt = environment_.now();
    entry.beforeExtension = before;
    entry.afterExtension = edited;
    const std::size_t dropped = recordUndoStep(history, std::move(entry));

    // Read before the commit: `edited` is moved from there, and its active set could no longer be
    // relied on.
    const std::optional<platform::Uuid> activeSet = edited.activePositionSetID;
    if (!commitProjectDomainMutation(*project_, std::move(history), std::move(edited), std::nullopt)) return false;
    noteTrimmedHistory(dropped);
    if (activeSet != before.activePositionSetID) setViewActivePositionSetID(activeSet);
    // A failed save reports itself; the commit stands.
    persistLocalViewResume();
    return true;
}

bool AppStore::addChecklistItem(const std::string& title) {
    const std::string trimmed = text::trimmedWhiteSpace(title);
    if (trimmed.empty()) return false;
    return updateExtension([&](ProjectExtensionRecord& record) {
        record.checklistItems.push_back(
            ChecklistItem{platform::Uuid::random(), text::prefixCharacters(trimmed, kChecklistTitleLength), std::nullopt});
    });
}

// Without an active set, or with an active id that matches no set, the record stays as it was and
// the result is false. An empty name falls back to "位置"; a longer one is cut to 40 characters.
bool AppStore::renameActivePositionSet(const std::string& name) {
    return updateExtension([&](ProjectExtensionRecord& record) {
        if (!record.activePositionSetID) return;
        for (auto& set : record.positionSets) {
            if (set.id != *record.activePositionSetID) continue;
            set.name = name.empty() ? kDefaultPositionSetName : text::prefixCharacters(name, kPositionSetNameLength);
            return;
        }
    });
}

bool AppStore::addPositionSet() {
    return updateExtension([&](ProjectExtensionRecord& record) {
        if (record.positionSets.size() >= kMaxPositionSets) return;
        ComparisonPositionSet set;
        set.id = platform::Uuid::random();
        // Numbered from the current count: with two sets stored, the new one is "位置 3".
        set.name = kPositionSetNamePrefix + std::to_string(record.positionSets.size() + 1);
        set.groupID = view_.selectedGroupID;
        set.referenceAssetID = project_->settings.referenceAssetID;
        set.coordinateVersion = 1;
        record.activePositionSetID = set.id;
        record.positionSets.push_back(std::move(set));
    });
}

bool AppStore::applyPreset(const std::string& name) {
    return updateExtension([&](ProjectExtensionRecord& record) {
        // Stored even if the name matches no preset or the checklist already has items. Only an
        // empty checklist is filled, so existing entries are not replaced.
        record.presetName = name;
        if (!record.checklistItems.empty()) return;
        for (const auto& preset : kChecklistPresets) {
            if (name != preset.name) continue;
            for (const char* item : preset.items)
                record.checklistItems.push_back(ChecklistItem{platform::Uuid::random(), item, std::nullopt});
        }
    });
}

}  // namespace selvarin
