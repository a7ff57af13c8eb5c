// How each review decision is named and coloured on screen: the one table of
// the words 採用 / 不採用 / 保留 / 未判定, the palette role of text drawn in a
// decision's colour, and the fixed colour of the photo tiles' frames, badges
// and decision buttons (none for 未判定, drawn in the system grey). Menus,
// buttons, labels and undo texts all read it. Plain values; any thread.
#pragma once

#include "model/ReviewState.h"
#include "model/SelvarinTheme.h"

#include <cstdint>
#include <optional>

namespace selvarin {

struct DecisionLook {
    ReviewState state;
    const char* word;
    SelvarinColorRole color;
    std::optional<std::uint32_t> tileColour;  // 0xRRGGBB
};

// In the order of ReviewState: keep, reject, hold, unreviewed.
inline constexpr DecisionLook kDecisionLooks[] = {
    {ReviewState::keep, "採用", SelvarinColorRole::keep, 0x9ED3B2},
    {ReviewState::reject, "不採用", SelvarinColorRole::reject, 0xE9AA8F},
    {ReviewState::hold, "保留", SelvarinColorRole::hold, 0xCDB9EA},
    {ReviewState::unreviewed, "未判定", SelvarinColorRole::secondaryText, std::nullopt},
};

constexpr const DecisionLook& decisionLook(ReviewState state) { return kDecisionLooks[static_cast<int>(state)]; }
constexpr const char* reviewStateWord(ReviewState state) { return decisionLook(state).word; }
constexpr SelvarinColorRole reviewStateColor(ReviewState state) { return decisionLook(state).color; }

static_assert(decisionLook(ReviewState::keep).state == ReviewState::keep &&
                  decisionLook(ReviewState::reject).state == ReviewState::reject &&
                  decisionLook(ReviewState::hold).state == ReviewState::hold &&
                  decisionLook(ReviewState::unreviewed).state == ReviewState::unreviewed,
              "one row per decision, in the order of ReviewState");

}  // namespace selvarin
