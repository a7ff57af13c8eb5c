/*
 * Turns the state of the external keep-copy into the content of its panel, and button presses into
 * calls on it. Both presses build the content afresh and act only on what it would offer now, so a
 * press that arrives after its button went away or was disabled does nothing.
 */
#include "output/ExternalCopyStatusModel.h"

#include "output/store/ExternalKeepCopy.h"
#include "store/core/StoreCore.h"

namespace selvarin {

ExternalCopyStatusContent ExternalCopyStatusModel::content() const {
    ExternalCopyStatusContent content;
    if (!core_.externalConfigured() || !core_.project()) return content;
    const ExternalKeepCopyState& state = external_.state();
    content.visible = true;
    if (!state.externalCopyStatus.empty()) content.status = state.externalCopyStatus;
    if (!state.records.lastPath.empty()) content.lastPath = ExternalCopyRun::lastPathLine(state.records.lastPath);
    // Returning here keeps the stop button and the resume buttons from ever being offered
    // together.
    if (state.externalCopyCancellation) {
        content.showsCancel = true;
        return content;
    }
    // The refusal is asked for once and holds for the whole list: the buttons are all enabled, or
    // all disabled with the same reason.
    const std::optional<std::string> refusal = external_.resumeRefusal();
    for (const auto& journal : state.records.pending)
        content.resumes.push_back(
            {journal.id, ExternalCopyRun::resumeLabel(journal), !refusal, refusal.value_or(std::string())});
    return content;
}

void ExternalCopyStatusModel::cancel() {
    if (content().showsCancel) external_.cancelExternalOutput();
}

void ExternalCopyStatusModel::resume(const platform::Uuid& journalID) {
    const ExternalCopyStatusContent shown = content();
    for (const auto& button : shown.resumes) {
        if (button.journalID != journalID || !button.enabled) continue;
        for (const auto& journal : external_.state().records.pending) {
            if (journal.id != journalID) continue;
            const ExternalCopyJournal chosen = journal;  // the list may be republished meanwhile
            external_.prepareExternalOutput(chosen);
            return;
        }
        return;
    }
}

}  // namespace selvarin
