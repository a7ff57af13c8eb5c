#include "store/core/UndoHistoryBound.h"

#include "platform/JsonParts.h"
#include "platform/JsonTree.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/persistence/RecoveryWorkflowTexts.h"
#include "storage/persistence/StateMigration.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

namespace {

// An entry of a history array stands two levels deep in the companion record:
// every line of its own pretty text is indented by four more spaces. Four
// bytes more cover the comma and line break after it and the line breaks and
// indentation the array takes once it is not empty.
constexpr std::size_t kNestedIndent = 4;
constexpr std::size_t kSeparator = 4;

// A decision list's elements stand at this depth of a step's own pretty text.
constexpr int kChangeDepth = 2;

// The text and line breaks a part of a step's pretty text takes.
struct TextSize {
    std::size_t bytes = 0;
    std::size_t breaks = 0;
    TextSize& operator+=(const TextSize& other) {
        bytes += other.bytes;
        breaks += other.breaks;
        return *this;
    }
};

TextSize sizeOf(const std::string& text) {
    return {text.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))};
}

// What a decision list of these elements adds to the step's text over the
// empty list "[]": each element on a line of its own, four spaces in, with a
// comma after all but the last, and the closing bracket on a line of its own
// two spaces in.
TextSize listGrowth(std::size_t elements, const TextSize& elementText) {
    if (elements == 0) return {};
    return {elementText.bytes + elements * 6 + 2, elementText.breaks + elements + 1};
}

// The text of a decision in a step, by its fields but its photo's id (whose
// text always takes the same bytes): every kind measured once.
class ChangeSizes {
public:
    static const TextSize& of(const ReviewChange& change) {
        static const ChangeSizes sizes;
        return sizes.sizes_[key(change.review, option(change.origin), option(change.suppressed),
                                option(change.exactDecisionMetadata))];
    }

private:
    static constexpr std::size_t kReviews = 4, kOrigins = 5, kFlags = 3;
    template <class T>
    static std::size_t option(const std::optional<T>& value) {
        return value ? static_cast<std::size_t>(*value) + 1 : 0;
    }
    static std::size_t key(ReviewState review, std::size_t origin, std::size_t suppressed, std::size_t exact) {
        return ((static_cast<std::size_t>(review) * kOrigins + origin) * kFlags + suppressed) * kFlags + exact;
    }
    template <class T>
    static std::optional<T> valueOf(std::size_t option) {
        return option == 0 ? std::nullopt : std::optional<T>(static_cast<T>(option - 1));
    }

    ChangeSizes() {
        sizes_.resize(kReviews * kOrigins * kFlags * kFlags);
        for (std::size_t review = 0; review < kReviews; ++review)
            for (std::size_t origin = 0; origin < kOrigins; ++origin)
                for (std::size_t suppressed = 0; suppressed < kFlags; ++suppressed)
                    for (std::size_t exact = 0; exact < kFlags; ++exact) {
                        const ReviewChange change{platform::Uuid::random(), static_cast<ReviewState>(review),
                                                  valueOf<DecisionOrigin>(origin), valueOf<bool>(suppressed),
                                                  valueOf<bool>(exact)};
                        sizes_[key(change.review, origin, suppressed, exact)] =
                            sizeOf(platform::writeJsonNested(change.toJson(PersistenceService::coding()), kChangeDepth,
                                                             platform::JsonWriteOptions::portable()));
                    }
    }

    std::vector<TextSize> sizes_;
};

// What a workflow adds to a step's text as its member `key`: a comma and a
// line break after the member before it, two spaces, the quoted key, " : "
// and the workflow's text one level in, measured from the compact text the
// recovery snapshot writes (encoded once, its unchanged parts spliced from the
// workflow before it) rather than from a pretty text written for the count.
TextSize workflowMember(std::string_view key, const FocusWorkflowRecord& workflow) {
    const platform::JsonTextSize text = RecoveryWorkflowTexts::shared().prettySize(workflow, 1);
    return {text.bytes + key.size() + 9, text.breaks + 1};
}

// The bytes `entry` takes in its own pretty text, with the line breaks it
// holds. A step with few decisions and no workflow is encoded whole; a long
// decision list is measured from the sizes of its kinds of decision without
// encoding it, and a workflow met just before is not encoded again.
TextSize encodedSize(const FastUndoEntry& entry) {
    constexpr std::size_t kMeasuredByShape = 64;
    const bool longLists = entry.before.size() + entry.after.size() >= kMeasuredByShape;
    if (!longLists && !entry.beforeWorkflow && !entry.afterWorkflow)
        return sizeOf(PersistenceService::portableBytes(entry.toJson(PersistenceService::coding())));
    // The step without the parts measured on their own (its id keeps it an
    // object that is never empty). A step that carries a workflow is read from
    // its frame, the workflows' members taken out, so that the workflows
    // (thousands of pages and verdicts in a long session) are not copied to
    // be dropped; an absent member is written as no member at all.
    platform::Json rest;
    if (entry.beforeWorkflow || entry.afterWorkflow) {
        rest = entry.toJsonFrame(PersistenceService::coding());
        rest.erase("beforeWorkflow");
        rest.erase("afterWorkflow");
        if (longLists) {
            rest["before"] = platform::Json::array();
            rest["after"] = platform::Json::array();
        }
    } else {
        FastUndoEntry lists = entry;
        lists.before.clear();
        lists.after.clear();
        rest = lists.toJson(PersistenceService::coding());
    }
    TextSize total = sizeOf(PersistenceService::portableBytes(rest));
    if (entry.beforeWorkflow) total += workflowMember("beforeWorkflow", *entry.beforeWorkflow);
    if (entry.afterWorkflow) total += workflowMember("afterWorkflow", *entry.afterWorkflow);
    if (longLists) {
        for (const auto* list : {&entry.before, &entry.after}) {
            TextSize elements;
            for (const ReviewChange& change : *list) elements += ChangeSizes::of(change);
            total += listGrowth(list->size(), elements);
        }
    }
    return total;
}

}  // namespace

std::size_t UndoHistoryBound::budgetBytes() { return StateMigration::kMaxRecordBytes / 2; }

std::size_t UndoHistoryBound::measuredSize(const FastUndoEntry& entry) {
    const auto known = sizes_.find(entry.id);
    if (known != sizes_.end()) return known->second;
    const TextSize text = encodedSize(entry);
    const std::size_t size = text.bytes + (text.breaks + 1) * kNestedIndent + kSeparator;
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
