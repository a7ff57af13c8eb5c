// What each group's sidebar row is drawn from that only the project's files
// and groups decide (its shots and the photo that stands for it), kept per
// group until the files, the open folder or the group's list change: a
// decision changes none of them, so a decision's refresh only counts the
// kept shots again. Main thread only.
#pragma once

#include "model/GroupRecord.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace selvarin {

class SidebarGroupShapes {
public:
    struct Shape {
        std::vector<platform::Uuid> assetIDs;  // the group's list it was made from
        std::vector<platform::Uuid> shots;     // its distinct shots
        std::optional<std::filesystem::path> thumbnail;
    };

    // Lets go of every shape when the files generation or the folder is not
    // the one they were made for.
    void keepFor(std::uint64_t filesGeneration, const std::optional<std::filesystem::path>& folder);
    // The kept shape of `group`, or the one `make` gives (its list is set
    // here) when there is none or the group's list changed.
    const Shape& of(const GroupRecord& group, const std::function<Shape(const GroupRecord&)>& make);

private:
    std::unordered_map<platform::Uuid, Shape> shapes_;
    std::uint64_t generation_ = 0;
    std::optional<std::filesystem::path> folder_;
};

}  // namespace selvarin
