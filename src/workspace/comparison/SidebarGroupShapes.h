// What each group's sidebar row is drawn from that only the project's files
// and groups decide (its shots and the photo that stands for it), kept per
// group until the files (their list, paths, kinds, capture times or names),
// the groups' lists or the open folder change: a decision changes none of
// them, so a decision's refresh only counts the kept shots again. Main thread only.
#pragma once

#include "model/GroupRecord.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace selvarin {

class SidebarGroupShapes {
public:
    struct Shape {
        std::vector<platform::Uuid> shots;  // its distinct shots
        std::optional<std::filesystem::path> thumbnail;
    };

    // Lets go of every shape when the files generation or the folder is not
    // the one they were made for. The files generation moves with any change
    // of a group's list, so a group's ID stands for one list while it stays.
    void keepFor(std::uint64_t filesGeneration, const std::optional<std::filesystem::path>& folder);
    // The kept shape of `group`, or the one `make(group)` gives when there is none.
    template <class Make>
    const Shape& of(const GroupRecord& group, Make&& make) {
        const auto found = shapes_.find(group.id);
        if (found != shapes_.end()) return found->second;
        return shapes_.emplace(group.id, std::forward<Make>(make)(group)).first->second;
    }

private:
    std::unordered_map<platform::Uuid, Shape> shapes_;
    std::uint64_t generation_ = 0;
    std::optional<std::filesystem::path> folder_;
};

// Where each group's row was among the last rows a sidebar made, so that the
// next rows can take over those that stay: looked for at the same place
// first (the list in the same order, the common case), else among all of
// them by group (indexed at the first miss); each row taken once.
class SidebarRowsBefore {
public:
    SidebarRowsBefore() = default;  // no last rows
    explicit SidebarRowsBefore(std::vector<platform::Uuid> groups)
        : groups_(std::move(groups)), taken_(groups_.size(), false) {}

    // The place of `group`'s last row, looked for first at `position`; none
    // when it had none or that row was taken already.
    std::optional<std::size_t> take(const platform::Uuid& group, std::size_t position);

private:
    std::vector<platform::Uuid> groups_;
    std::vector<bool> taken_;
    std::unordered_map<platform::Uuid, std::size_t> places_;  // the first place of each group
    bool indexed_ = false;
};


}  // namespace selvarin
