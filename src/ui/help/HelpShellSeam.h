// The window's way to the help desk: for the menus and the simple header,
// the diagnostics export and the support contact's address, which is offered
// only when it passes the strict https check; for the getting-started guide,
// the guided actions and the data folder set up. Idle (nothing to export, no
// address, no action may begin) until the application gives it the store's
// help desk. Main thread only.
#pragma once

#include "workspace/sheets/GettingStartedGuideSource.h"
#include "workspace/shell/ShellSeams.h"

namespace selvarin {
class HelpDesk;
}

namespace selvarin::ui {

class HelpShellSeam final : public ShellHelpSeam, public GettingStartedDesk {
public:
    // `desk` (none: idle) must outlive the seam.
    void setDesk(HelpDesk* desk) noexcept { desk_ = desk; }
    HelpDesk* desk() const noexcept { return desk_; }

    void exportSupportDiagnostics() override;
    std::optional<std::string> supportContactURL() const override;

    bool canBeginGettingStarted(GettingStartedAction action) const override;
    void beginGettingStarted(GettingStartedAction action, const std::function<void()>& close) override;
    bool storageSwitchOffered() const override;
    bool externalStorageConfigured() const override;
    std::string externalStorageDisplayPath() const override;

private:
    HelpDesk* desk_ = nullptr;
};

}  // namespace selvarin::ui
