#include "store/core/ComparisonPageInputs.h"

#include <algorithm>

namespace selvarin {

bool sameComparisonPageInputs(const ProjectRecord& a, const ProjectRecord& b) {
    const auto sameFile = [](const AssetRecord& x, const AssetRecord& y) {
        return x.id == y.id && x.shotID == y.shotID && x.ext == y.ext &&
               x.captureTime.parsed == y.captureTime.parsed && x.currentRelativePath == y.currentRelativePath;
    };
    const auto sameGroup = [](const GroupRecord& x, const GroupRecord& y) {
        return x.id == y.id && x.assetIDs == y.assetIDs;
    };
    return std::equal(a.assets.begin(), a.assets.end(), b.assets.begin(), b.assets.end(), sameFile) &&
           std::equal(a.groups.begin(), a.groups.end(), b.groups.begin(), b.groups.end(), sameGroup);
}

bool sameOriginalNames(const ProjectRecord& a, const ProjectRecord& b) {
    return std::equal(a.assets.begin(), a.assets.end(), b.assets.begin(), b.assets.end(),
                      [](const AssetRecord& x, const AssetRecord& y) { return x.originalName == y.originalName; });
}

}  // namespace selvarin
