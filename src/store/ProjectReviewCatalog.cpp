#include "store/ProjectReviewCatalog.h"

#include "model/TextCase.h"

namespace selvarin {

namespace {

int representativeRank(const AssetRecord& asset) {
    const std::string ext = text::lowercased(asset.ext);
    if (ext == "arw") return 2;
    if (ext == "jpg" || ext == "jpeg") return 1;
    return 0;
}

}  // namespace

ProjectReviewCatalog::ProjectReviewCatalog(const ProjectRecord& project) {
    for (const auto& asset : project.assets) {
        const auto [it, inserted] = representatives.try_emplace(asset.shotID, asset);
        if (!inserted && representativeRank(asset) > representativeRank(it->second)) it->second = asset;
    }
}

}  // namespace selvarin
