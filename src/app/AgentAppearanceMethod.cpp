/*
 * Applies a brightness mode to the attached shell session, then flushes the preferences and reads
 * the mode back before reporting success. The session is changed first, so a storage failure is
 * reported while the new mode remains in effect. Both the reply and the status snapshot take the
 * active flag and icon style from the session's appearance coordinator.
 */
#include "app/AgentAppearanceMethod.h"

#include "agent/SelvarinAgentRequest.h"
#include "agent/SelvarinAutomationService.h"
#include "model/ProjectRecord.h"
#include "model/SelvarinTheme.h"
#include "platform/JsonTree.h"
#include "platform/PreferenceStore.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "workspace/shell/ShellSession.h"

namespace selvarin::app {

namespace {

// Empty until an icon has been recorded; execute() reports that as "pending", while addStatus()
// passes the empty value on.
std::optional<std::string> iconStyle(const SelvarinAppearanceCoordinator& coordinator) {
    if (!coordinator.lastIcon) return std::nullopt;
    return *coordinator.lastIcon == SelvarinIconStyle::dark ? "dark" : "light";
}

}  // namespace

platform::Json AgentAppearanceMethod::execute(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                              AgentApplication& application) {
    const std::optional<std::string>& named = request.arguments.appearanceMode;
    const std::optional<SelvarinAppearance> mode = named ? appearanceFromRawValue(*named) : std::nullopt;
    // A missing mode, an unknown one and a detached session all end here, before anything is
    // changed.
    if (!mode || session_ == nullptr) throw SelvarinAgentFailure::invalid();

    session_->setAppearanceMode(*mode);
    // The mode stays applied on screen when its preference cannot be proven stored.
    try {
        preferences_.flush();
    } catch (...) {
        throw SelvarinAgentFailure::save();
    }
    // A flush that did not throw is not taken as proof; the stored value must equal the requested
    // mode.
    if (loadAppearance(preferences_) != *mode) throw SelvarinAgentFailure::save();

    // With no project open, the reply repeats the revision the request carried.
    const ProjectRecord* project = application.project();
    const SelvarinAppearanceCoordinator& coordinator = session_->appearanceCoordinator();
    const platform::Json record =
        receiver.job(request, "completed",
                     platform::Json{{"appearanceMode", std::string(rawValue(*mode))},
                                    {"preferenceSaved", true},
                                    {"appearanceActive", coordinator.active},
                                    {"dockIconStyle", iconStyle(coordinator).value_or("pending")},
                                    {"revision", project ? project->revision : request.revision},
                                    {"projectUnchanged", true}});
    receiver.publishJob(request, record);
    return record;
}

void AgentAppearanceMethod::addStatus(AgentStatusInputs& inputs) const {
    if (session_ == nullptr) return;
    const SelvarinAppearanceCoordinator& coordinator = session_->appearanceCoordinator();
    inputs.appearanceActive = coordinator.active;
    // Taken from the session's state, not from the stored preference, so it shows the mode in
    // effect even after a failed save.
    inputs.appearanceMode = std::string(rawValue(session_->state().appearanceMode));
    inputs.dockIconStyle = iconStyle(coordinator);
}

}  // namespace selvarin::app
