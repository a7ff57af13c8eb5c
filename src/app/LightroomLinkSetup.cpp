/*
 * Connects the Lightroom link to the application in both directions: one function gathers the
 * services the link calls, the other copies the link's state into the agent's status inputs
 * without changing the link.
 */
#include "app/LightroomLinkSetup.h"

#include "storage/locations/AppServices.h"
#include "ui/lightroom/LightroomPanels.h"

namespace selvarin::app {

lightroom::LightroomLinkServices lightroomLinkServices(AppServices& services,
                                                      std::function<bool()> agentOperationActive) {
    lightroom::LightroomLinkServices out;
    out.bookmarks = &services.bookmarks();
    out.files = &services.files();
    // Kept as a callable, so the link can ask for the busy state at the time it needs it.
    out.agentOperationActive = std::move(agentOperationActive);
    out.chooseFolder = ui::LightroomPanels::chooseFolder;
    out.chooseFile = ui::LightroomPanels::chooseFile;
    return out;
}

void addLightroomStatus(const lightroom::LightroomLink& link, AgentStatusInputs& inputs) {
    const lightroom::LightroomLinkState& state = link.state();
    // Taken once, so that title, detail and confirmation all describe the same assessment.
    const lightroom::LightroomSyncAssessment assessment = link.lightroomSyncAssessment();
    AgentLightroomState& out = inputs.lightroom;
    out.title = assessment.title;
    out.detail = assessment.detail;
    // Without a confirmation in the assessment, the field keeps the value it came with.
    if (const auto& c = assessment.confirmation)
        out.confirmation = AgentLightroomConfirmation{c->projectID, c->revision, c->catalog, c->checkedAt, c->applied,
                                                      c->keep,      c->reject,   c->unreviewed, c->hold, c->preserved};
    out.onlyWhileInteracting = state.onlyWhileInteracting;
    out.holdReason = link.lightroomInteractionHoldReason();
    out.interactionPending = state.interactionPending;
    out.enabled = state.autoEnabled;
    out.mode = std::string(rawValue(state.settings.mode));
    out.preserveExisting = state.settings.preserveExisting;
    out.explicitRequestActive = link.explicitLightroomSyncActive();
    // Comes from the monitor, not from the assessment, so it can be filled even when the
    // confirmation above is not.
    if (const auto& last = link.monitor().lastConfirmation()) out.lastVerifiedRevision = last->revision;
    inputs.lightroomAutoStatus = state.autoStatus;
}

}  // namespace selvarin::app
