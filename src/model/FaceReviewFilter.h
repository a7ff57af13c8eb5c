// The face and eye review's reason filter, stored by its raw text (also inside
// browse favourites). A plain value.
#pragma once

#include "model/RawTextEnum.h"

namespace selvarin {

enum class FaceReviewFilter { all, attention, eyes, people, quality, notAnalyzed, failures, unreviewed, proposed, decided };

template <>
struct RawTextEnum<FaceReviewFilter> {
    static constexpr std::array<std::pair<FaceReviewFilter, std::string_view>, 10> cases{{
        {FaceReviewFilter::all, "全写真"},
        {FaceReviewFilter::attention, "要確認すべて"},
        {FaceReviewFilter::eyes, "目元の確認"},
        {FaceReviewFilter::people, "顔・人数の確認"},
        {FaceReviewFilter::quality, "撮影品質の確認"},
        {FaceReviewFilter::notAnalyzed, "未解析"},
        {FaceReviewFilter::failures, "解析失敗"},
        {FaceReviewFilter::unreviewed, "未確認の写真"},
        {FaceReviewFilter::proposed, "AIの採用候補"},
        {FaceReviewFilter::decided, "既存判定あり"},
    }};
};

}  // namespace selvarin
