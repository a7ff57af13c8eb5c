/*
 * Builds the short status text, choosing its wording by the confirmation's preserved count.
 */
#include "lightroom/LightroomSyncAssessment.h"

namespace selvarin::lightroom {

std::string LightroomSyncAssessment::compactTitle() const {
    if (!confirmation) return title;
    // Zero kept items would read oddly in the second form.
    if (confirmation->preserved < 1) return "Lightroomに連携済み（" + std::to_string(confirmation->applied) + "枚）";
    return "連携済み・既存評価" + std::to_string(confirmation->preserved) + "項目を維持";
}

}  // namespace selvarin::lightroom
