/*
 * Joins the help centre to the rest of the application: it reads the store, the transfer and
 * inspection parts and a set of optional services, and either hands the state out as small records
 * or passes an action on to the part that performs it. The object gives itself to actions_ and
 * export_, so the export's questions and messages come back to methods here. A service may be
 * unset; its use is tested first and falls back to nothing, a default or a message.
 */
#include "help/store/HelpDesk.h"

#include "help/SupportContact.h"

#include "agent/store/AgentLink.h"
#include "help/ReleaseInformation.h"
#include "platform/Folders.h"
#include "platform/JsonTree.h"
#include "storage/locations/ExternalStorage.h"
#include "store/StoreSlices.h"
#include "store/core/StoreCore.h"
#include "store/StoreEnvironment.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"
#include "store/opening/ProjectOpening.h"
#include "store/transfer/RecordTransfer.h"

#include <thread>
#include <tuple>
#include <utility>

namespace selvarin {

// export_ takes its system function from services_, since the parameter has been moved from by
// then. Members are initialised in the order the class declares them, so services_ has to be
// declared before export_. Handing over this so early works because the export's constructor only
// stores the pointer. The null file system makes the export use the system's own.
HelpDesk::HelpDesk(const StoreSlices& slices, RecordTransfer& transfer, const InspectionReview& inspection,
                   const AgentLink* agent, HelpDeskServices services)
    : slices_(std::make_unique<StoreSlices>(slices)),
      transfer_(transfer),
      inspection_(inspection),
      agent_(agent),
      services_(std::move(services)),
      actions_(*this, slices.core.mainQueue()),
      export_(SupportDiagnosticsExport::Services{this, &slices.core.mainQueue(), nullptr, services_.system}) {}

HelpDesk::~HelpDesk() = default;

// Leaves a factory in the environment instead of a desk, because the slices exist only when the
// factory is called. The services are kept in the closure and copied into each desk it makes.
void HelpDesk::plugInto(StoreEnvironment& environment, HelpDeskServices services) {
    environment.makeHelpDesk = [services = std::move(services)](const StoreSlices& slices, RecordTransfer& transfer,
                                                                const InspectionReview& inspection,
                                                                const AgentLink* agent) {
        return std::make_shared<HelpDesk>(slices, transfer, inspection, agent, services);
    };
}

bool HelpDesk::canBeginGettingStarted(GettingStartedAction action) const {
    if (action == GettingStartedAction::storage && !storageSwitchOffered()) return false;
    return actions_.canBegin(action);
}

bool HelpDesk::beginGettingStarted(GettingStartedAction action, const std::function<void()>& close,
                                   GettingStartedActions::Schedule schedule) {
    // The same condition as in canBeginGettingStarted, tested again because a caller may begin
    // without asking first. Here the refusal also puts its reason in the activity line.
    if (action == GettingStartedAction::storage && !storageSwitchOffered()) {
        setActivity(kStorageSwitchUnavailable);
        return false;
    }
    return actions_.begin(action, close, std::move(schedule));
}

void HelpDesk::exportSupportDiagnostics() { export_.run(); }

std::optional<std::string> HelpDesk::agentStatus() const {
    if (agent_ == nullptr) return std::nullopt;
    return agent_->state().agentStatus;
}

// None when the environment has no resource folder function or when that function knows no folder;
// informationDictionary passes this on as it is.
std::optional<std::filesystem::path> HelpDesk::resources() const {
    const auto& folder = slices().core.environment().resourceFolder;
    return folder ? folder() : std::nullopt;
}

// False without a storage service. The answer goes into diagnosticsSource, where it chooses
// between "external" and "local" in the record and decides whether the export asks for the
// external folder to protect.
bool HelpDesk::externalStorageConfigured() const { return services_.storage && services_.storage->configured(); }

std::vector<StorageDiagnosticRequest> HelpDesk::storageDiagnosticRequests() const {
    StoreCore& core = slices().core;
    StorageDiagnosticInputs inputs;
    if (services_.storage) {
        inputs.configuration = services_.storage->diagnosticConfiguration();
    } else {
        // Without a storage service there is no external folder to describe, so the configuration
        // is stated as local.
        inputs.configuration.mode = DiagnosticStorageConfiguration::Mode::local;
    }
    inputs.project = core.project() ? &*core.project() : nullptr;
    inputs.isBundledSample = core.project() && core.isBundledSample();
    inputs.activeContext = core.open().activeContext;
    // True only for an open project that has no portable revision yet; without a project there is
    // nothing to wait for.
    inputs.awaitsFirstPortableSave = core.project() && !core.save().lastPortableRevision;
    if (services_.folders) inputs.localProjects = StorageDiagnostics::localProjectsFolder(*services_.folders);
    return StorageDiagnostics::requests(inputs);
}

StorageDiagnosticReader::Services HelpDesk::readerServices() const {
    StorageDiagnosticReader::Services out;
    out.mainQueue = &slices().core.mainQueue();
    out.background = services_.background;
    // The default is used only when the services bring no runner of their own. The thread is
    // detached, so nothing here waits for it and the work must own or keep alive what it uses.
    if (!out.background) {
        // Two probes of a few system calls each: one short-lived thread per refresh.
        out.background = [](platform::Work work) { std::thread(std::move(work)).detach(); };
    }
    return out;
}

// Gathers what can hold the getting started actions back. The transfer's conditions are read once
// into t, so the fields copied from it belong to one reading; the draft undo, the open project and
// the transfer permission are added from their own sources.
GettingStartedConditions HelpDesk::gettingStartedConditions() const {
    const TransferConditions t = transfer_.conditions();
    GettingStartedConditions c;
    c.hasUnconfirmedSave = t.hasUnconfirmedSave;
    c.startupRestorePending = t.startupRestorePending;
    c.isOpeningProject = t.isOpeningProject;
    c.isFileOperationRunning = t.isFileOperationRunning;
    c.faceReviewBusy = t.faceReviewBusy;
    c.isPreparingOutput = t.isPreparingOutput;
    c.hasOutputPlan = t.hasOutputPlan;
    c.showingFinishCheck = t.showingFinishCheck;
    c.hasExplicitDecisions = t.hasExplicitDecisions;
    c.exposureBeingDragged = t.hasLiveExposureChange;
    // Either draft with steps to undo holds the actions back: the inspection
    // page's and the choose-then-Enter draft's.
    c.hasInspectionDraftUndo = !inspection_.state().draftUndo.empty() || t.hasDraftUndo;
    c.hasStorageMigrationOffer = t.hasStorageMigrationOffer;
    c.hasCatalogRecoveryOffer = t.hasCatalogRecoveryOffer;
    c.projectOpen = slices().core.project().has_value();
    c.canTransferSavedRecords = transfer_.canTransferSavedRecords();
    return c;
}

// The mark pairs the project's identity with its revision, so a mark kept from earlier differs
// after another project is opened and also after the same one gets a new revision.
std::optional<OpenProjectMark> HelpDesk::openProject() const {
    const auto& project = slices().core.project();
    if (!project) return std::nullopt;
    return OpenProjectMark{project->projectID, project->revision};
}

bool HelpDesk::sheetOrModalWindowUp() const { return slices().core.links().input().hasModalWindowOrSheet(); }

void HelpDesk::setActivity(std::string text) { slices().core.setActivity(std::move(text)); }

// The value itself is not passed on: the store is only told that the guidance changed, and whoever
// shows it has to ask for the current state.
void HelpDesk::gettingStartedPendingChanged(bool /*pending*/) { slices().core.markChanged(StoreChange::guidance); }

void HelpDesk::chooseProject() { slices().opening.chooseProject(); }

void HelpDesk::openBundledSample() { slices().opening.openBundledSample(); }

void HelpDesk::chooseExternalStorage() {
    // Tested here too, so a call that does not come through beginGettingStarted still gets the
    // message instead of calling an empty function.
    if (!services_.chooseExternalStorage) return setActivity(kStorageSwitchUnavailable);
    services_.chooseExternalStorage();
}

void HelpDesk::importStateBackup() { transfer_.importStateBackup(); }

// The project is passed as a pointer into the store, not as a copy, so the result is for use at
// once and not for keeping. SupportDiagnosticsExport::run reads it before it shows the panel and
// keeps only the finished record.
SupportDiagnosticsSource HelpDesk::diagnosticsSource() const {
    const StoreCore& core = slices().core;
    SupportDiagnosticsSource source;
    source.project = core.project() ? &*core.project() : nullptr;
    source.externalStorageConfigured = externalStorageConfigured();
    source.saveStatus = core.saveStatus();
    source.errorPresent = core.save().errorMessage.has_value();
    source.isOpeningProject = core.openRequest().isOpeningProject;
    source.isFileOperationRunning = core.isFileOperationRunning();
    // Without this service both flags keep their default of false, and the record says "off".
    if (services_.lightroomStatus)
        std::tie(source.lightroomAutoEnabled, source.lightroomConfirmed) = services_.lightroomStatus();
    return source;
}

platform::Json HelpDesk::informationDictionary() const { return readReleaseInformationDictionary(resources()); }

std::optional<std::filesystem::path> HelpDesk::activeProjectRoot() const {
    const auto& context = slices().core.open().activeContext;
    if (!context) return std::nullopt;
    return context->root();
}

// Empty text makes a path that is not absolute, so protectedFolders adds nothing for it.
std::string HelpDesk::externalStorageDisplayPath() const {
    return services_.storage ? services_.storage->displayPath() : std::string();
}

void HelpDesk::showFolderPanel(const DiagnosticsFolderPanel& panel, DiagnosticsFolderChosen chosen) {
    // Without a panel service the callback is dropped uncalled, so no folder is chosen and nothing
    // is written.
    if (!services_.showFolderPanel) return;
    services_.showFolderPanel(panel, std::move(chosen));
}

bool HelpDesk::isFileOperationRunning() const { return slices().core.isFileOperationRunning(); }

bool HelpDesk::isOpeningProject() const { return slices().core.openRequest().isOpeningProject; }

void HelpDesk::setErrorMessage(std::string message) { slices().core.setErrorMessage(std::move(message)); }

std::optional<std::string> HelpDesk::supportContactAddress() const {
    return SupportContact::address(informationDictionary());
}

bool HelpDesk::openWebPage(const std::string& url) {
    // The https rule is applied here again, although supportContactAddress has applied it already,
    // because this method takes a URL from its caller. A refused URL and a missing opener both
    // return false, which SupportContactItem::open turns into its failure text.
    const std::optional<std::string> checked = ReleaseInformation::https(url);
    if (!checked || !services_.openURL) return false;
    return services_.openURL(*checked);
}

}  // namespace selvarin
