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

}  // namespace selvarin::ui
