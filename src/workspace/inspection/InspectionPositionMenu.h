// The "位置" menu of an inspection page's tile as plain values: a line naming
// where the shot's loupe stands now, then one item per face found on its
// photo ("顔 n・目元", or "顔 n・顔中心" without an eye point), each moving the
// shot's own loupe there. Derived from the store's inspection coordinator on
// every call. Main thread only.
#pragma once

#include "model/PresentationSnapshot.h"
#include "model/NormalizedPoint.h"

#include <string>
#include <vector>

namespace selvarin {

class StoreCore;

struct InspectionPositionMenu {
    static constexpr const char* kTitle = "位置";

    struct Item {
        std::string title;
        NormalizedPoint point;  // the face's eyes, else the centre of its box
        friend bool operator==(const Item&, const Item&) = default;
    };

    std::string current;  // the position's name, "中央" without one
    std::vector<Item> faces;

    static InspectionPositionMenu of(const StoreCore& core, const platform::Uuid& shotID);
    // Moves the slot's shot's loupe to `point` (a locked position of the same
    // file stays where it is) and schedules the draft save.
    static void choose(StoreCore& core, const PresentationSlot& slot, const NormalizedPoint& point);
    friend bool operator==(const InspectionPositionMenu&, const InspectionPositionMenu&) = default;
};

}  // namespace selvarin
