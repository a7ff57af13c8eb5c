/*
 * Drops cached group shapes once what they were made from changes, and matches each new sidebar
 * row with the previous row of the same group.
 */
#include "workspace/comparison/SidebarGroupShapes.h"

namespace selvarin {

void SidebarGroupShapes::keepFor(std::uint64_t filesGeneration, const std::optional<std::filesystem::path>& folder) {
    if (generation_ == filesGeneration && folder_ == folder) return;
    shapes_.clear();
    generation_ = filesGeneration;
    folder_ = folder;
}

std::optional<std::size_t> SidebarRowsBefore::take(const platform::Uuid& group, std::size_t position) {
    std::size_t at = position;
    if (position >= groups_.size() || groups_[position] != group) {
        if (!indexed_) {
            places_.reserve(groups_.size());
            for (std::size_t i = 0; i < groups_.size(); ++i) places_.emplace(groups_[i], i);
            indexed_ = true;
        }
        const auto found = places_.find(group);
        if (found == places_.end()) return std::nullopt;
        at = found->second;
    }
    // With previous rows A, B, C, asking for C at 0 misses, builds the index and gives 2; asking
    // for C again gives none.
    if (taken_[at]) return std::nullopt;
    taken_[at] = true;
    return at;
}

}  // namespace selvarin
