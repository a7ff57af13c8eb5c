#include "ui/help/HelpShellSeam.h"

#include "help/ReleaseInformation.h"
#include "help/SupportContact.h"
#include "help/store/HelpDesk.h"

namespace selvarin::ui {

void HelpShellSeam::exportSupportDiagnostics() {
    if (desk_) desk_->exportSupportDiagnostics();
}

std::optional<std::string> HelpShellSeam::supportContactURL() const {
    if (!desk_) return std::nullopt;
    return desk_->supportContactAddress();
}

bool HelpShellSeam::canBeginGettingStarted(GettingStartedAction action) const {
    return desk_ && desk_->canBeginGettingStarted(action);
}

void HelpShellSeam::beginGettingStarted(GettingStartedAction action, const std::function<void()>& close) {
    if (desk_) desk_->beginGettingStarted(action, close);
}

bool HelpShellSeam::storageSwitchOffered() const { return desk_ && desk_->storageSwitchOffered(); }

bool HelpShellSeam::externalStorageConfigured() const { return desk_ && desk_->externalStorageConfigured(); }

std::string HelpShellSeam::externalStorageDisplayPath() const {
    return desk_ ? desk_->externalStorageDisplayPath() : std::string();
}

}  // namespace selvarin::ui
