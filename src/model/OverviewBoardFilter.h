// The overview board's category choice, stored by its raw text (also inside
// browse favourites). A plain value.
#pragma once

#include "model/RawTextEnum.h"

namespace selvarin {

enum class OverviewBoardFilter { all, duplicate, single };

template <>
struct RawTextEnum<OverviewBoardFilter> {
    static constexpr std::array<std::pair<OverviewBoardFilter, std::string_view>, 3> cases{{
        {OverviewBoardFilter::all, "すべて"},
        {OverviewBoardFilter::duplicate, "重複写真"},
        {OverviewBoardFilter::single, "1枚選別"},
    }};
};

}  // namespace selvarin
