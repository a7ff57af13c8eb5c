#include "workspace/inspection/InspectionPositionMenu.h"

#include "model/IndependentLoupePosition.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"

namespace selvarin {

InspectionPositionMenu InspectionPositionMenu::of(const StoreCore& core, const platform::Uuid& shotID) {
    const InspectionCoordinator& coordinator = core.inspectionCoordinator();
    InspectionPositionMenu menu;
    const auto position = coordinator.positions.find(shotID);
    menu.current =
        position != coordinator.positions.end() ? position->second.locationSource : IndependentLoupePosition::kCenterSource;
    if (const auto found = coordinator.faces.find(shotID); found != coordinator.faces.end())
        for (const DetectedFace& face : found->second) {
            Item item;
            item.title = "顔" + std::to_string(face.id + 1) + (face.eyes ? "・目元" : "・顔中心");
            item.point = face.eyes ? *face.eyes : NormalizedPoint{face.bounds.midX(), face.bounds.midY()};
            menu.faces.push_back(std::move(item));
        }
    return menu;
}

void InspectionPositionMenu::choose(StoreCore& core, const PresentationSlot& slot, const NormalizedPoint& point) {
    if (!core.workflowInForce().singletonReview) return;
    core.inspectionCoordinator().move(point, slot.shotID, slot.fingerprint);
    core.scheduleInspectionDraft();
}

}  // namespace selvarin
