#include "agent/visual/VisualFaceIdentity.h"

#include "model/ProjectRecord.h"

namespace selvarin {

FaceReviewReport identityFaceReport(const ProjectRecord& project, const std::filesystem::path& root,
                                    platform::Date now) {
    FaceReviewReport report = FaceReviewReport::empty(project, now);
    for (const AssetRecord& asset : project.assets) {
        FaceAssetReview review;
        review.id = asset.id;
        review.source = FaceSourceStamp::read(asset, root);
        review.failure = kVisualIdentityFailure;
        report.assets.push_back(std::move(review));
    }
    return report;
}

}  // namespace selvarin
