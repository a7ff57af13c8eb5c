// What the window's shell asks of the features whose screens it hosts but
// that are not part of it: the help centre's neighbours (whose defaults do
// nothing and report that nothing of their kind is there) and the command
// router that menu items hand their command tokens to. The keep-copy and
// organisation slice is reached as the store's other slices are
// (store/links/KeepCopyControls.h). Main thread only.
#pragma once

#include "model/OrganizationPlan.h"
#include "model/OutputPlan.h"
#include "platform/Uuid.h"

#include "model/FocusWorkflowRecord.h"
#include "storage/locations/RecentProjectRegistry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The help centre's neighbours: the diagnostics export and the support contact.
class ShellHelpSeam {
public:
    virtual ~ShellHelpSeam() = default;
    virtual void exportSupportDiagnostics() {}
    // The address of the support contact form; none while none is configured.
    virtual std::optional<std::string> supportContactURL() const { return std::nullopt; }
    // Said where the contact form would open, in a build without an address.
    static constexpr const char* kNoSupportContact =
        "このビルドには問い合わせ先が設定されていません。入手元の案内を確認してください。";
};

// Where a menu item's command token goes: the command router's menu entry,
// which tells a key equivalent from a mouse choice itself.
class MenuCommandSink {
public:
    virtual ~MenuCommandSink() = default;
    virtual void workflowMenuCommand(const std::string& token) = 0;
};

}  // namespace selvarin
