#include "ui/lightroom/LightroomMenuStatus.h"

#include "lightroom/store/LightroomLink.h"

namespace selvarin::ui {

LightroomSyncAssessment LightroomMenuStatus::lightroomSyncAssessment() const {
    const lightroom::LightroomSyncAssessment assessment = link_.lightroomSyncAssessment();
    return {assessment.title, assessment.detail, assessment.confirmation.has_value()};
}

}  // namespace selvarin::ui
