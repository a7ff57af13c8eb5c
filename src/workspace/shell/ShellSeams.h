// What the window's shell asks of the features whose screens it hosts but
// that are not part of it, one small interface per owning feature: the
// output and organisation runs (their plans, the organisation and keep-copy
// entries and runs, and the report of interrupted runs), the overview board,
// and the command router that menu items hand their command tokens to.
// Each default does nothing and reports that nothing of its kind is there,
// so the shell works, with those screens left empty, until the feature plugs
// itself in. Main thread only.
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

class ShellOutputSeam {
public:
    virtual ~ShellOutputSeam() = default;
    // The published plans; each opens its confirmation sheet while present.
    virtual std::optional<OrganizationPlan> organizationPlan() const { return std::nullopt; }
    virtual std::optional<OutputPlan> outputPlan() const { return std::nullopt; }
    // Closing a plan's sheet cancels the plan.
    virtual void clearOrganizationPlan() {}
    virtual void clearOutputPlan() {}
    // The entry to keep-copy output.
    virtual void prepareOutput() {}
    // The entry to the first organisation of the photo folder: its plan, once
    // made, opens the organisation sheet.
    virtual void prepareOrganization() {}
    // The confirmation sheets' confirm buttons: each runs its published plan
    // in the background (taking the plan, which closes the sheet).
    virtual void executeOrganization() {}
    virtual void executeOutput() {}
    // The application keeps its records in the external data folder.
    virtual bool externalDataMode() const { return false; }
    // The chosen destination folder of the keep-copy to an external place;
    // none until one is chosen (and always without the external keep-copy).
    virtual std::optional<std::filesystem::path> externalCopyDestinationRoot() const { return std::nullopt; }
    // Loads the journal's reports of interrupted file operations for the
    // report sheet; the sheet opens whether or not there are any.
    virtual void loadWaitingOperationReports() {}
    // The report sheet's re-check: the same reports loaded again, the sheet
    // closing when none is left.
    virtual void recheckOperationReports() {}
    // The report sheet's safe resume of one interrupted keep-copy.
    virtual void recoverOutputTransaction(const platform::Uuid& /*operationID*/) {}
    // The report sheet's "reviewed" choice: the keep-copy is no longer reported.
    virtual void stopTrackingOutputTransaction(const platform::Uuid& /*operationID*/) {}
    // Whether a keep-copy plan is being prepared.
    virtual bool isPreparingOutput() const { return false; }
};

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
