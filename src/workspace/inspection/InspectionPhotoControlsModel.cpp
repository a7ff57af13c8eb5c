#include "workspace/inspection/InspectionPhotoControlsModel.h"

#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"

namespace selvarin {

InspectionPhotoDecisionButtons InspectionPhotoDecisionButtons::of(const StoreCore& core, const platform::Uuid& shotID) {
    std::optional<ReviewState> state;
    if (const ProjectReviewCatalog* catalog = core.reviewCatalog())
        if (const auto found = catalog->effectiveStates.find(shotID); found != catalog->effectiveStates.end())
            state = found->second;
    const auto button = [&](ReviewState decision, const char* title, const char* symbol, const char* name,
                            InspectionControlColour colour) {
        InspectionDecisionButton b;
        b.decision = decision;
        b.title = title;
        b.chosen = state == decision;
        b.symbol = std::string(symbol) + (b.chosen ? ".circle.fill" : "");
        b.identifier = std::string("inspection.photo.") + name + "." + shotID.text();
        b.colour = colour;
        b.fillOpacity = b.chosen ? 0.22 : 0.06;
        b.outlineOpacity = b.chosen ? 0.85 : 0.25;
        return b;
    };
    InspectionPhotoDecisionButtons out;
    out.shotID = shotID;
    out.buttons = {button(ReviewState::keep, "採用", "checkmark", "keep", {158, 211, 178}),
                   button(ReviewState::reject, "不採用", "xmark", "reject", {233, 170, 143})};
    return out;
}

void InspectionPhotoDecisionButtons::press(InspectionReview& inspection, const platform::Uuid& shotID,
                                           ReviewState state) {
    inspection.reviewInspectionPhoto(shotID, state);
}

InspectionProgressControl InspectionProgressControl::of(const InspectionReview& inspection) {
    const InspectionPageProgress progress = inspection.inspectionPageProgress();
    InspectionProgressControl out;
    out.guidance = progress.guidance();
    out.showsNextOriginalCheck = !progress.uninspectedRetains.empty();
    return out;
}

void InspectionProgressControl::nextOriginalCheck(InspectionReview& inspection) {
    inspection.focusNextUninspectedRetain();
}

}  // namespace selvarin
