/*
 * Turns the Lightroom link's state at the moment of the call into the text and button state of a
 * status panel and a one-line menu entry. The panel is built around a single assessment, so its
 * title, symbol and confirmation agree; a remembered confirmation is shown when that assessment
 * carries none. The button hands the drawn choice back to the link, which decides whether the
 * press starts a hand-over or stops one.
 */
#include "lightroom/screens/LightroomSyncStatusPanelModel.h"

#include "lightroom/screens/LightroomLinkSettingsModel.h"

#include "lightroom/store/LightroomLink.h"
#include "store/core/StoreCore.h"

namespace selvarin::lightroom {

// Only the title tells the two kinds apart: a previous confirmation gets a fixed text without a
// file count, while counts, time and catalog are filled the same way for both.
LightroomConfirmationBlock LightroomSyncStatusPanelModel::block(const LightroomSyncConfirmation& confirmation,
                                                                bool previous) {
    LightroomConfirmationBlock out;
    out.title = previous ? LightroomSyncStatusTexts::kPreviousTitle
                         : "受信確認：全" + std::to_string(confirmation.applied) + "ファイル";
    out.counts = "採用 " + std::to_string(confirmation.keep) + " ・ 不採用 " + std::to_string(confirmation.reject) +
                 " ・ 未確認 " + std::to_string(confirmation.unreviewed) + " ・ 保留 " +
                 std::to_string(confirmation.hold);
    out.checkedAt = confirmation.checkedAt;
    out.catalog = "応答元カタログ：" + confirmation.catalog;
    return out;
}

LightroomSyncStatusPanelContent LightroomSyncStatusPanelModel::content() const {
    const LightroomLinkState& state = link_.state();
    const auto& project = link_.core().project();
    const LightroomSyncAssessment assessment = link_.lightroomSyncAssessment();
    LightroomSyncStatusPanelContent out;
    out.title = assessment.title;
    out.symbol = assessment.confirmation ? "checkmark.circle.fill" : "clock.arrow.circlepath";
    out.detail = assessment.detail;
    if (project) {
        // Held and unreviewed photos show up only in the total. With 10 assets, 4 kept and 3
        // rejected, the line reads 10, 4 and 3.
        std::size_t keep = 0;
        std::size_t reject = 0;
        for (const AssetRecord& asset : project->assets) {
            if (asset.review == ReviewState::keep) ++keep;
            if (asset.review == ReviewState::reject) ++reject;
        }
        out.counts = "Selvarin：全" + std::to_string(project->assets.size()) + "・採用" + std::to_string(keep) +
                     "・不採用" + std::to_string(reject);
    }
    const bool adding = state.settings.addMissingPhotos;
    // A hand-over in force decides the label before the setting does, because a press then stops
    // it whatever choice is passed along.
    out.buttonLabel = link_.explicitLightroomSyncActive() ? LightroomSyncStatusTexts::kStop
                      : adding                            ? LightroomSyncStatusTexts::kAddAndReflect
                                                          : LightroomSyncStatusTexts::kReflectRegistered;
    out.buttonEnabled = state.autoEnabled && project.has_value();
    // With the link off and no project open, the link is named first; the project reason appears
    // once the link is on.
    if (!state.autoEnabled)
        out.buttonReason = LightroomSettingsTexts::kNeedsAutoReason;
    else if (!project)
        out.buttonReason = LightroomSyncStatusTexts::kNeedsProjectReason;
    // The view passes this back through press(), so the request asks for what the label said when
    // it was drawn.
    out.buttonIncludesUnregistered = adding;
    out.note = state.explicitLease && state.explicitLease->automaticCompletion ? LightroomSyncStatusTexts::kAutomaticNote
               : adding ? LightroomSyncStatusTexts::kAddingNote
                        : LightroomSyncStatusTexts::kRegisteredNote;
    if (assessment.confirmation) {
        out.confirmation = block(*assessment.confirmation, false);
    } else if (const auto previous = link_.lightroomPreviousConfirmation()) {
        out.confirmation = block(*previous, true);
    }
    return out;
}

std::string LightroomSyncStatusPanelModel::menuStatus() const {
    return "Lightroom：" + link_.lightroomSyncAssessment().title;
}

void LightroomSyncStatusPanelModel::press(bool includeUnregistered) {
    link_.requestExplicitLightroomSync(includeUnregistered);
}

}  // namespace selvarin::lightroom
