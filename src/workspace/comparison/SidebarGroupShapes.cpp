#include "workspace/comparison/SidebarGroupShapes.h"

namespace selvarin {

void SidebarGroupShapes::keepFor(std::uint64_t filesGeneration, const std::optional<std::filesystem::path>& folder) {
    if (generation_ == filesGeneration && folder_ == folder) return;
    shapes_.clear();
    generation_ = filesGeneration;
    folder_ = folder;
}

}  // namespace selvarin
