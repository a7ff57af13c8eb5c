// The decision of a photo and how it came about, stored as their raw texts.
#pragma once

#include "model/RawTextEnum.h"

namespace selvarin {

enum class ReviewState { keep, reject, hold, unreviewed };

template <>
struct RawTextEnum<ReviewState> {
    static constexpr std::array<std::pair<ReviewState, std::string_view>, 4> cases{{
        {ReviewState::keep, "keep"},
        {ReviewState::reject, "reject"},
        {ReviewState::hold, "hold"},
        {ReviewState::unreviewed, "unreviewed"},
    }};
};

enum class DecisionOrigin { fresh, manual, singleton, legacyUnknown };

template <>
struct RawTextEnum<DecisionOrigin> {
    static constexpr std::array<std::pair<DecisionOrigin, std::string_view>, 4> cases{{
        {DecisionOrigin::fresh, "fresh"},
        {DecisionOrigin::manual, "manual"},
        {DecisionOrigin::singleton, "singleton"},
        {DecisionOrigin::legacyUnknown, "legacyUnknown"},
    }};
};

}  // namespace selvarin
