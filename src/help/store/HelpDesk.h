// The store's help desk slice: what the getting-started guide, the help
// centre and the support path ask of the application, answered over the
// store's slices. It owns the guided actions (their pending flag, published
// under StoreChange::guidance, and the wait for the sheet) and the
// diagnostics export command, and it answers their hosts: the conditions that
// hold a guided action back, the four store operations the actions end in,
// the diagnostics record's sources and the folders it must not be written
// into, the storage requests of the status screen, and the browser, which
// opens only https addresses that pass the release information's strict
// check. Made by the maker `plugInto` sets in the store's environment and
// owned by the store. Main thread only; the storage probes run on the
// background runner it hands to the status screen's reader.
#pragma once

#include "help/GettingStartedActions.h"
#include "help/HelpCentreHost.h"
#include "help/StorageDiagnosticReader.h"
#include "help/StorageDiagnostics.h"
#include "help/SupportDiagnosticsExport.h"
#include "workspace/sheets/GettingStartedGuideSource.h"

#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class AgentLink;
class ExternalStorage;
class InspectionReview;
class RecordTransfer;
struct StoreEnvironment;
struct StoreSlices;

namespace platform {
class Folders;
}

// What the desk works with beyond the store; each must outlive the store.
struct HelpDeskServices {
    // The data folder service; none: records stay in this computer's support folder.
    ExternalStorage* storage = nullptr;
    // Where the local projects folder is; none: it cannot be located.
    const platform::Folders* folders = nullptr;
    // Shows the diagnostics folder panel and returns at once; none: no panel
    // can be shown, so the export asks nothing and writes nothing.
    std::function<void(const DiagnosticsFolderPanel&, DiagnosticsFolderChosen)> showFolderPanel;
    // Asks the desktop to open an https address; false when it could not.
    // None: nothing can be opened.
    std::function<bool(const std::string& url)> openURL;
    // Switches the data folder to one the user chooses (the storage
    // switching's own panel and refusals); none: the switch is not offered in
    // this build, so the guided action is disabled and refuses.
    std::function<void()> chooseExternalStorage;
    // Whether the Lightroom link hands decisions over on its own and whether
    // its latest hand-over is confirmed; none: no Lightroom link (both off).
    std::function<std::pair<bool, bool>()> lightroomStatus;
    // Runs the status screen's storage probes off the main thread; none: a
    // thread of their own for each refresh.
    std::function<void(platform::Work)> background;
    // The machine facts of the diagnostics; none: this computer's.
    std::function<SystemFacts()> system;
};

class HelpDesk final : public GettingStartedHost, public SupportDiagnosticsHost, public HelpCentreHost {
public:
    static constexpr const char* kStorageSwitchUnavailable = GettingStartedGuideSource::kStorageSwitchUnavailable;

    // The slices must outlive the desk.
    HelpDesk(const StoreSlices& slices, RecordTransfer& transfer, const InspectionReview& inspection,
             const AgentLink* agent, HelpDeskServices services);
    ~HelpDesk() override;
    HelpDesk(const HelpDesk&) = delete;
    HelpDesk& operator=(const HelpDesk&) = delete;

    // Sets the environment's maker of this slice, which the store calls once its own slices stand.
    static void plugInto(StoreEnvironment& environment, HelpDeskServices services);

    // The store's gettingStartedActionPending.
    bool gettingStartedActionPending() const { return actions_.pending(); }
    // Whether `action` may begin now; the data folder choice also needs the switch to be offered.
    bool canBeginGettingStarted(GettingStartedAction action) const;
    // Begins `action` (see GettingStartedActions::begin); `close` hides the guide.
    bool beginGettingStarted(GettingStartedAction action, const std::function<void()>& close,
                             GettingStartedActions::Schedule schedule = {});
    // The data folder can be switched in this build.
    bool storageSwitchOffered() const { return static_cast<bool>(services_.chooseExternalStorage); }

    // Replaces the desktop's browser (tests answer it themselves).
    void setURLOpener(std::function<bool(const std::string& url)> opener) { services_.openURL = std::move(opener); }

    // "診断情報を保存…": the record captured now, the folder panel, the export and its one-line outcome.
    void exportSupportDiagnostics();

    // The agent link's status line; none without an agent link.
    std::optional<std::string> agentStatus() const;

    // The application's resources folder; none when it has none.
    std::optional<std::filesystem::path> resources() const;
    // An external data folder is selected, failed to activate or is being switched to.
    bool externalStorageConfigured() const;

    // The status screen's storage requests for the project open now.
    std::vector<StorageDiagnosticRequest> storageDiagnosticRequests() const;
    // What the status screen's reader runs on.
    StorageDiagnosticReader::Services readerServices() const;

    // GettingStartedHost
    GettingStartedConditions gettingStartedConditions() const override;
    std::optional<OpenProjectMark> openProject() const override;
    bool sheetOrModalWindowUp() const override;
    void setActivity(std::string text) override;
    void gettingStartedPendingChanged(bool pending) override;
    void chooseProject() override;
    void openBundledSample() override;
    void chooseExternalStorage() override;
    void importStateBackup() override;

    // SupportDiagnosticsHost
    SupportDiagnosticsSource diagnosticsSource() const override;
    platform::Json informationDictionary() const override;
    std::optional<std::filesystem::path> activeProjectRoot() const override;
    std::string externalStorageDisplayPath() const override;
    void showFolderPanel(const DiagnosticsFolderPanel& panel, DiagnosticsFolderChosen chosen) override;

    // HelpCentreHost (setErrorMessage serves both hosts)
    bool isFileOperationRunning() const override;
    bool isOpeningProject() const override;
    void setErrorMessage(std::string message) override;
    // Opens `url` only when it passes the strict https check; false otherwise.
    bool openWebPage(const std::string& url) override;
    // Reads the release information of the resources folder.
    std::optional<std::string> supportContactAddress() const override;

private:
    const StoreSlices& slices() const { return *slices_; }

    std::unique_ptr<StoreSlices> slices_;
    RecordTransfer& transfer_;
    const InspectionReview& inspection_;
    const AgentLink* agent_;
    HelpDeskServices services_;
    GettingStartedActions actions_;
    SupportDiagnosticsExport export_;
};

}  // namespace selvarin
