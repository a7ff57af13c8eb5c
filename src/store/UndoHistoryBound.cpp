#include "store/UndoHistoryBound.h"

#include "platform/JsonTree.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/persistence/StateMigration.h"

#include <algorithm>
#include <string>

namespace selvarin {

namespace {

// An entry of a history array stands two levels deep in the companion record:
// every line of its own pretty text is indented by four more spaces. Four
// bytes more cover the comma and line break after it and the line breaks and
// indentation the array takes once it is not empty.
constexpr std::size_t kNestedIndent = 4;
constexpr std::size_t kSeparator = 4;

}  // namespace

std::size_t UndoHistoryBound::budgetBytes() { return StateMigration::kMaxRecordBytes / 2; }

std::size_t UndoHistoryBound::measuredSize(const FastUndoEntry& entry) {
    const auto known = sizes_.find(entry.id);
    if (known != sizes_.end()) return known->second;
    const std::string text = PersistenceService::portableBytes(entry.toJson(PersistenceService::coding()));
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const std::size_t size = text.size() + lines * kNestedIndent + kSeparator;
    sizes_.emplace(entry.id, size);
    return size;
}

std::size_t UndoHistoryBound::trim(ProjectV12Record& history) {
    std::size_t total = 0;
    for (const auto& entry : history.redoHistory) total += measuredSize(entry);
    for (const auto& entry : history.undoHistory) total += measuredSize(entry);
    std::size_t dropped = 0;
    while (total > budget_ && history.undoHistory.size() - dropped > 1) {
        total -= measuredSize(history.undoHistory[dropped]);
        ++dropped;
    }
    history.undoHistory.erase(history.undoHistory.begin(),
                              history.undoHistory.begin() + static_cast<std::ptrdiff_t>(dropped));

    std::unordered_map<platform::Uuid, std::size_t> held;
    held.reserve(history.undoHistory.size() + history.redoHistory.size());
    for (const auto* list : {&history.undoHistory, &history.redoHistory})
        for (const auto& entry : *list)
            if (const auto it = sizes_.find(entry.id); it != sizes_.end()) held.emplace(entry.id, it->second);
    sizes_ = std::move(held);
    return dropped;
}

std::string undoHistoryTrimNote(std::size_t dropped) {
    if (dropped == 0) return {};
    return "（古い取り消し履歴" + std::to_string(dropped) + "件を整理しました）";
}

}  // namespace selvarin
