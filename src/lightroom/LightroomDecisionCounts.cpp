/*
 * Tallies a project's assets by review state in one pass, taking the photo total from the list's
 * size instead of summing the four tallies.
 */
#include "lightroom/LightroomDecisionCounts.h"

namespace selvarin::lightroom {

LightroomDecisionCounts LightroomDecisionCounts::of(const ProjectRecord& project) {
    LightroomDecisionCounts counts;
    counts.photos = static_cast<std::int64_t>(project.assets.size());
    for (const AssetRecord& asset : project.assets) {
        // An asset in none of these four states would count in photos alone, leaving the four sums
        // short of it.
        switch (asset.review) {
            case ReviewState::keep:
                ++counts.keep;
                break;
            case ReviewState::reject:
                ++counts.reject;
                break;
            case ReviewState::hold:
                ++counts.hold;
                break;
            case ReviewState::unreviewed:
                ++counts.unreviewed;
                break;
        }
    }
    return counts;
}

}  // namespace selvarin::lightroom
