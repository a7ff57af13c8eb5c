// The numbered photos of the page on screen as the store last presented them.
// Held in memory only, never stored. Plain values; the snapshot's equality
// includes its generation.
#pragma once

#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct PresentationSlot {
    platform::Uuid shotID;
    platform::Uuid assetID;
    std::int64_t number = 0;  // 1-based position in the presented order
    std::string fingerprint;  // of the shot when presented; "missing" for an absent file

    friend bool operator==(const PresentationSlot&, const PresentationSlot&) = default;
};

struct PresentationSnapshot {
    platform::Uuid generation;
    std::optional<platform::Uuid> batchID;  // the inspection page, else the selected group
    std::vector<PresentationSlot> slots;

    friend bool operator==(const PresentationSnapshot&, const PresentationSnapshot&) = default;
};

}  // namespace selvarin
