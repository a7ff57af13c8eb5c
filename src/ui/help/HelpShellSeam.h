// The menus' and the simple header's way to the help desk: the diagnostics
// export and the support contact's address, which is offered only when it
// passes the strict https check. Idle (nothing to export, no address) until
// the application gives it the store's help desk. Main thread only.
#pragma once

#include "workspace/shell/ShellSeams.h"

namespace selvarin {
class HelpDesk;
}

namespace selvarin::ui {

class HelpShellSeam final : public ShellHelpSeam {
public:
    // `desk` (none: idle) must outlive the seam.
    void setDesk(HelpDesk* desk) noexcept { desk_ = desk; }
    HelpDesk* desk() const noexcept { return desk_; }

    void exportSupportDiagnostics() override;
    std::optional<std::string> supportContactURL() const override;

private:
    HelpDesk* desk_ = nullptr;
};

}  // namespace selvarin::ui
