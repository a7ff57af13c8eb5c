#include "workspace/comparison/SidebarGroupShapes.h"

namespace selvarin {

void SidebarGroupShapes::keepFor(std::uint64_t filesGeneration, const std::optional<std::filesystem::path>& folder) {
    if (generation_ == filesGeneration && folder_ == folder) return;
    shapes_.clear();
    generation_ = filesGeneration;
    folder_ = folder;
}

const SidebarGroupShapes::Shape& SidebarGroupShapes::of(const GroupRecord& group,
                                                        const std::function<Shape(const GroupRecord&)>& make) {
    const auto found = shapes_.find(group.id);
    if (found != shapes_.end() && found->second.assetIDs == group.assetIDs) return found->second;
    Shape shape = make(group);
    shape.assetIDs = group.assetIDs;
    return shapes_.insert_or_assign(group.id, std::move(shape)).first->second;
}

}  // namespace selvarin
