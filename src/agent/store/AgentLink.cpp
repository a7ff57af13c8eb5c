// The store's agent link slice: the application as the agent link sees it,
// the switch, the user's photo libraries and package export, the face
// review's report as the agent reads it, and the AI visual culling and
// grouping repair state.
#include "agent/store/AgentLink.h"

#include "agent/AgentPhotoLibrary.h"
#include "agent/CullingAgentPackage.h"
#include "agent/screens/GroupingPanels.h"
#include "agent/visual/VisualFaceIdentity.h"
#include "faces/FaceCullPlanner.h"
#include "faces/FaceCullProposal.h"
#include "faces/store/FaceReview.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewService.h"
#include "faces/FaceReviewSources.h"
#include "faces/FaceReviewStorage.h"
#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/Error.h"
#include "platform/JsonTree.h"
#include "platform/MainQueue.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathText.h"
#include "store/StoreEnvironment.h"
#include "store/StoreSlices.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/display/LoupeDisplay.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "store/recovery/RecordRecovery.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace selvarin {

// What a reload of the visual inspection display found.
struct VisualReloadOutcome {
    std::vector<VisualInspectionEntry> entries;
    std::optional<VisualCullSession> session;
    // The revision the stored session could stand for, when one was read:
    // at any other the reload finds no session.
    std::optional<std::int64_t> sessionRevision;
    // Set when the identity check or the inspection report throws. A session that cannot be used
    // leaves it false, so the entries are still shown.
    bool failed = false;
};

namespace {

constexpr const char* kBackgroundQueueName = "Selvarin.visual-inspection-refresh";
constexpr const char* kUserWorkQueueName = "Selvarin.agent-user-work";

// Whether the reload gives the same entries (or the same failure) for `a` and
// `b` in one folder: all it reads of a record is its identity, the paths the
// identity check resolves and which photo belongs to which shot. A decision
// changes none of them.
bool sameInspectionInputs(const ProjectRecord& a, const ProjectRecord& b) {
    // Outputs are compared in order and by path alone. The form of std::equal that takes both ends
    // gives false for lists of different length, so an added or removed output, or an added photo
    // in the outer comparison, counts as a change.
    const auto samePaths = [](const AssetRecord& x, const AssetRecord& y) {
        return x.id == y.id && x.shotID == y.shotID && x.originalRelativePath == y.originalRelativePath &&
               x.currentRelativePath == y.currentRelativePath &&
               std::equal(x.outputRecords.begin(), x.outputRecords.end(), y.outputRecords.begin(),
                          y.outputRecords.end(), [](const OutputRecord& p, const OutputRecord& q) {
                              return p.outputRelativePath == q.outputRelativePath;
                          });
    };
    return a.projectID == b.projectID && a.projectRootPath == b.projectRootPath &&
           a.allDataRelativePath == b.allDataRelativePath && a.selectedRelativePath == b.selectedRelativePath &&
           a.recordsRelativePath == b.recordsRelativePath &&
           std::equal(a.assets.begin(), a.assets.end(), b.assets.begin(), b.assets.end(), samePaths);
}

// Runs away from the main thread on the given snapshot and lets no exception out. The two try
// blocks are separate on purpose: a failure in the first ends the reload without entries, while a
// failure in the second drops only the session.
VisualReloadOutcome loadVisualInspection(const ProjectRecord& snapshot, const ActiveProjectContext& context,
                                         const VisualStorageServices& visual) {
    VisualReloadOutcome outcome;
    try {
        context.validateIdentity(snapshot);
        const VisualInspectionReport report = VisualInspectionStorage(visual).load(snapshot);
        outcome.entries = report.currentEntries(snapshot, context.root());
        // The check is repeated after the read, so an identity that stopped matching in the
        // meantime discards the entries just read instead of showing them.
        context.validateIdentity(snapshot);
    } catch (...) {
        outcome.entries.clear();
        outcome.failed = true;
        return outcome;
    }
    // A missing, damaged or outdated session is no failure: the entries still show.
    try {
        std::optional<VisualCullSession> session = VisualCullSessionStorage(visual).load(snapshot.projectID);
        if (session) {
            // Noted before validate, which may throw. A refused session thus still leaves its
            // revision behind, and the reload logic uses it to decide whether a project at that
            // revision has to be read again.
            outcome.sessionRevision = session->standingRevision();
            session->validate(snapshot, context.root(), !session->savedOperationID.has_value());
            outcome.session = std::move(session);
        }
    } catch (...) {
        // Only the session is dropped; `sessionRevision` keeps its value if it was already set.
        outcome.session.reset();
    }
    return outcome;
}

}  // namespace

// The face review's report of the open project, in the form the link reads:
// the store holds one report, which the user's runs, confirmations and
// exclusions change, and the agent reads that one.
class AgentLink::HeldFaceReport final : public AgentFaceReport {
public:
    // Keeps a reference to the review and no copy of the report, so each call reads the report
    // held at that moment. The review has to outlive this object.
    explicit HeldFaceReport(const FaceReviewService& review) : review_(review) {}

    std::size_t assetCount() const override { return report().assets.size(); }
    void validateSources(const ProjectRecord& project, const ActiveProjectContext& context) const override {
        FaceReviewSources::validate(report(), project, context);
    }
    std::string reportKey() const override {
        // The review's own key is taken when it has one. Otherwise the key is computed once per
        // report serial: a second call with the same serial returns the stored text, and a new
        // serial replaces it.
        if (const std::string* known = review_.knownReportKey()) return *known;
        if (!key_ || key_->first != review_.reportSerial()) key_.emplace(review_.reportSerial(), FaceCullPlanner::reportKey(report()));
        return key_->second;
    }
    platform::Json assets(std::size_t offset, std::size_t count) const override {
        platform::Json out = platform::Json::array();
        const platform::JsonCoding coding = platform::JsonCoding::platformDefault();
        const FaceReviewReport& held = report();
        // `i - offset < count` cannot overflow, as `offset + count` could for a huge count. With
        // 10 assets, offset 8 and count 5 give the assets 8 and 9; an offset past the end gives an
        // empty array.
        for (std::size_t i = offset; i < held.assets.size() && i - offset < count; ++i) {
            out.push_back(held.assets[i].toJson(coding));
        }
        return out;
    }
    platform::Json policy() const override { return report().policy.toJson(platform::JsonCoding::platformDefault()); }

private:
    // Only asked for while the review publishes a report (faceReviewReport()).
    const FaceReviewReport& report() const { return *review_.state().report; }

    const FaceReviewService& review_;
    // Mutable because the const reportKey() fills it on demand.
    mutable std::optional<std::pair<std::uint64_t, std::string>> key_;  // report serial → its key
};

AgentLink::AgentLink(const StoreSlices& slices, FaceReview& faceReview, AgentLinkSliceServices services)
    : core_(slices.core),
      opening_(slices.opening),
      recovery_(slices.recovery),
      decisions_(slices.decisions),
      navigation_(slices.navigation),
      loupe_(slices.loupe),
      inspection_(slices.inspection),
      faceReview_(faceReview),
      services_(std::move(services)),
      heldReport_(std::make_unique<HeldFaceReport>(faceReview)) {
    // Thrown before the subscription below, so a failed construction leaves no observer behind
    // that points to a destroyed object.
    if (!services_.bookmarks) throw std::invalid_argument("AgentLink needs the bookmark service");
    // Serves whenFaceAnalysisEnds(): a change of the face review that leaves it no longer busy
    // releases the waiting callbacks. Other changes, and changes while the analysis still runs,
    // leave the list alone.
    faceReviewObserver_ = core_.subscribe([this](StoreChanges changes) {
        if ((changes & bit(StoreChange::faceReview)) == 0 || faceReview_.state().busy || analysisWaiters_.empty())
            return;
        // The list is emptied before the callbacks are handed over, so each runs for one analysis
        // only and a callback that waits again lands in a fresh list. They are posted, not called,
        // which keeps them out of the store's change notification.
        for (std::function<void()>& ended : std::exchange(analysisWaiters_, {})) services_.link.mainQueue->post(std::move(ended));
    });
}

AgentLink::~AgentLink() {
    // Comes first because the observer captured `this`; a change announced during the rest of the
    // teardown must not reach it.
    core_.unsubscribe(faceReviewObserver_);
    // The receiver goes with its lock released; the background reload finds no slice.
    switch_.reset();
    ownBackground_.reset();
    ownUserWork_.reset();
}

// Builds the slice in two steps, because the switch needs a weak pointer to the slice and the
// constructor cannot supply one. Until this function has set `switch_`, the members that
// dereference it must not be called, which is why slices are to be made here and not by the
// constructor alone.
std::shared_ptr<AgentLink> AgentLink::make(const StoreSlices& slices, FaceReview& faceReview,
                                           AgentLinkSliceServices services) {
    auto slice = std::make_shared<AgentLink>(slices, faceReview, std::move(services));
    AgentLinkSwitch::FolderChooser chooser = slice->services_.chooser;
    if (!chooser) {
        StoreCore* core = &slices.core;
        // The default chooser goes through the store's input hooks and drops the title, since
        // chooseFolder is given only the message. It captures the core, not the slice, so it does
        // not keep the slice alive.
        chooser = [core](const std::string& /*title*/, const std::string& message,
                         std::function<void(std::optional<std::filesystem::path>)> chosen) {
            core->links().input().chooseFolder(message, std::nullopt, std::move(chosen));
        };
    }
    // A copy is kept for askFolder() before the original is moved into the switch.
    slice->chooser_ = chooser;
    slice->switch_ = std::make_unique<AgentLinkSwitch>(std::weak_ptr<AgentApplication>(slice),
                                                       slice->services_.link, *slice->services_.bookmarks,
                                                       std::move(chooser));
    slices.core.links().linkAgent(slice->link());
    return slice;
}

void AgentLink::plugInto(StoreEnvironment& environment, AgentLinkSliceServices services) {
    // The services are captured by value and copied for each slice, so the environment can make
    // more than one slice from the same set.
    environment.makeAgentLink = [services = std::move(services)](const StoreSlices& slices, FaceReview& faceReview) {
        return make(slices, faceReview, services);
    };
}

void AgentLink::changed() { core_.markChanged(StoreChange::agent); }

// --- The switch ----------------------------------------------------------------------

void AgentLink::startAgentConnection(bool restore) {
    switch_->startAgentConnection(restore);
    changed();
}

void AgentLink::chooseAgentFolder() { switch_->chooseAgentFolder(); }

void AgentLink::useChosenFolder(const std::filesystem::path& folder) {
    switch_->useChosenFolder(folder);
    changed();
}

void AgentLink::stopAgentConnection() {
    switch_->stopAgentConnection();
    changed();
}

void AgentLink::setAgentAutoConnect(bool on) {
    // Only stores the preference. A connection that is running now is neither started nor stopped
    // by it.
    services_.link.preferences->setValue(AgentLinkSwitch::kAutoConnectKey, on);
    changed();
}

void AgentLink::stopReceiver() {
    // Stops just the receiver, and does nothing to it when there is none; stopAgentConnection()
    // goes through the switch instead.
    if (const auto& receiver = switch_->automationService()) receiver->stop();
    changed();
}

// --- The photo libraries and the package -------------------------------------------

void AgentLink::askFolder(const std::string& title, const std::string& message,
                          std::function<void(AgentLink&, const std::filesystem::path&)> then) {
    // The dialog may answer after the slice is gone, so the callback holds a weak reference and
    // looks again. A cancelled dialog gives no folder, and then `then` is not called at all.
    const std::weak_ptr<AgentLink*> alive = alive_;
    chooser_(title, message, [alive, then = std::move(then)](std::optional<std::filesystem::path> chosen) {
        const auto slice = alive.lock();
        if (slice && chosen) then(**slice, *chosen);
    });
}

void AgentLink::chooseAgentPhotoLibrary() {
    askFolder(AgentPhotoLibraryStore::kPanelTitle, AgentPhotoLibraryStore::kPanelMessage,
              [](AgentLink& self, const std::filesystem::path& folder) {
                  const AgentPhotoLibraryServices libraries{self.services_.link.preferences, self.services_.bookmarks,
                                                            std::nullopt};
                  // The work gets copies of the services and the folder and touches no member of
                  // the slice. Its result is a step that runs later on the main thread, where the
                  // status or the error can be set.
                  self.offMainThread(&AgentLink::runUserWork, [libraries, folder]() -> MainThreadStep {
                      try {
                          AgentPhotoLibraryStore::add(folder, libraries);
                      } catch (...) {
                          // The exception is carried over as a pointer and put into words on the
                          // main thread, because the catch block has ended by the time the step
                          // runs.
                          return [failure = std::current_exception()](AgentLink& slice) {
                              slice.setErrorMessage(describeError(failure));
                          };
                      }
                      return [](AgentLink& slice) { slice.setAgentStatus(AgentPhotoLibraryStore::kAddedStatus); };
                  });
              });
}

void AgentLink::exportCullingAgentPlugin() {
    const auto resources = core_.environment().resourceFolder ? core_.environment().resourceFolder() : std::nullopt;
    // Both the link folder and the resource folder are needed for the export, so a missing one is
    // reported before the user is asked for a destination.
    if (switch_->agentFolderPath().empty() || !resources) {
        setErrorMessage(CullingAgentPackage::kNoLinkFolderMessage);
        return;
    }
    const std::filesystem::path source = *resources / CullingAgentPackage::kResourceFolder;
    askFolder(CullingAgentPackage::kPanelTitle, CullingAgentPackage::kPanelMessage,
              [source, resources](AgentLink& self, const std::filesystem::path& chosen) {
                  const std::filesystem::path parent(pathtext::standardized(chosen));
                  const std::filesystem::path connection(self.switch_->agentFolderPath());
                  // The application's own folders and the open photo folder never take the package.
                  std::vector<std::filesystem::path> protecting{*resources};
                  const std::filesystem::path program(self.services_.link.application.bundlePath);
                  // An empty bundle path is left out, so the list gets no empty folder. Otherwise
                  // the folder that contains the bundle is protected, not just the bundle itself.
                  if (!program.empty()) protecting.push_back(program.parent_path());
                  if (const auto context = self.activeContext()) protecting.push_back(context->root());
                  // Both folders stay accessible until the export has ended.
                  auto parentLease =
                      ProjectAccessLease::make(parent, self.services_.bookmarks->startAccess(parent));
                  // Shared ownership keeps this lease alive for the export even if the switch lets
                  // go of its own one meanwhile.
                  std::shared_ptr<ProjectAccessLease> linkLease = self.switch_->agentLease();
                  platform::FileSystem* files = self.services_.link.files;
                  // Captures copies of everything, including both leases and the raw file service
                  // pointer, because the surrounding callback has returned before the work ends.
                  // `self` must not be used inside.
                  self.offMainThread(&AgentLink::runUserWork, [=]() -> MainThreadStep {
                      std::optional<std::filesystem::path> published;
                      std::exception_ptr failure;
                      try {
                          published =
                              CullingAgentPackage::exportPackage(*files, source, parent, connection, protecting);
                      } catch (...) {
                          failure = std::current_exception();
                      }
                      // The leases go with the step, once the outcome is shown.
                      return [published, failure, parentLease, linkLease](AgentLink& slice) {
                          // The failure is tested first because `published` is filled only when
                          // the export returned; dereferencing it after an exception would read an
                          // empty optional.
                          if (failure) return slice.setErrorMessage(describeError(failure));
                          slice.setAgentStatus(CullingAgentPackage::exportedStatus(*published));
                      };
                  });
              });
}

// An injected runner takes over completely, and without one the queue is made at first use. It is
// separate from the queue of runInBackground(), so an export or a new library does not have to
// wait in line behind a reload of the inspection display.
void AgentLink::runUserWork(platform::Work work) {
    if (services_.runUserWork) return services_.runUserWork(std::move(work));
    if (!ownUserWork_) ownUserWork_ = std::make_unique<platform::OperationQueue>(kUserWorkQueueName, 1);
    ownUserWork_->add([work = std::move(work)](const platform::Operation&) { work(); },
                      platform::OperationPriority::high);
}

void AgentLink::Hooks::schedulePoll() {
    if (const auto& receiver = slice_.switch_->automationService()) receiver->schedulePoll();
}

std::optional<platform::Uuid> AgentLink::Hooks::currentVisualCullSessionID() const {
    const VisualCullSession* held = slice_.currentVisualCullSession();
    return held ? std::optional(held->id) : std::nullopt;
}

// Gives the board a reduced copy of the current session and reuses it as long as generation,
// project and revision are the same. The test for a current session comes first, so an outdated
// one gives null even if a copy is still stored.
std::shared_ptr<const OverviewCullSession> AgentLink::Hooks::currentVisualCullSession() const {
    const VisualCullSession* held = slice_.currentVisualCullSession();
    if (!held) return nullptr;
    const auto& project = slice_.core_.project();
    // Every hand-over of a session renews the generation; a commit raises the revision.
    const platform::Uuid generation = slice_.state_.overviewEvidenceGeneration;
    const std::optional<platform::Uuid> projectID = project ? std::optional(project->projectID) : std::nullopt;
    const std::int64_t revision = project ? project->revision : 0;
    if (shared_ && shared_->generation == generation && shared_->projectID == projectID &&
        shared_->revision == revision)
        return shared_->session;
    // A new object is made each time instead of changing the stored one, so a caller that still
    // holds the previous pointer keeps an unchanged session.
    auto made = std::make_shared<OverviewCullSession>();
    OverviewCullSession& session = *made;
    session = OverviewCullSession{held->id, held->projectID, held->revision, held->savedRevision, {}, {}};
    session.groups.reserve(held->groups.size());
    for (const VisualCullGroup& group : held->groups) {
        std::vector<OverviewCullChoice>& choices = session.groups.emplace_back();
        choices.reserve(group.choices.size());
        for (const VisualCullChoice& choice : group.choices)
            choices.push_back({choice.shotID, choice.verdict, choice.rank, choice.reason});
    }
    // Only the shots that failed are carried over, without the details of the failure.
    for (const auto& [shot, failure] : held->failures) session.failures.insert(shot);
    shared_ = SharedSession{generation, projectID, revision, made};
    return made;
}

std::vector<OverviewInspectionEntry> AgentLink::Hooks::currentVisualInspectionEntries() const {
    std::vector<OverviewInspectionEntry> entries;
    for (const VisualInspectionEntry& entry : slice_.currentVisualInspectionEntries()) {
        OverviewInspectionEntry& shown = entries.emplace_back();
        shown.shotID = entry.shotID;
        shown.acknowledgedAt = entry.acknowledgedAt;
        shown.revision = entry.revision;
        // The judgment is preferred as the summary and the note stands in when it is empty; both
        // are also passed on separately below.
        shown.summary = entry.judgment.empty() ? entry.note : entry.judgment;
        shown.id = entry.id;
        shown.level = entry.level;
        if (entry.region)
            shown.region = OverviewInspectionRegion{entry.region->x, entry.region->y, entry.region->width,
                                                    entry.region->height};
        shown.sourceQuality = entry.sourceQuality;
        shown.note = entry.note;
        shown.judgment = entry.judgment;
    }
    return entries;
}

// A held session is current only for its own project and at the revision it stands for, so a
// commit that raises the revision makes this null without the session being removed. The pointer
// leads into `state_` and must not be kept across a change of the session.
const VisualCullSession* AgentLink::currentVisualCullSession() const {
    const auto& project = core_.project();
    const auto& held = state_.visualCullSession;
    if (!project || !held || held->projectID != project->projectID) return nullptr;
    return held->standingRevision() == project->revision ? &*held : nullptr;
}

// Unlike the session, the plan is not tested for its revision. A finished plan or one from an
// earlier revision is still returned, and the grouping panels describe it as a past record.
const GroupingRepairPlan* AgentLink::currentGroupingRepairPlan() const {
    const auto& project = core_.project();
    const auto& plan = state_.groupingRepairPlan;
    return project && plan && plan->projectID == project->projectID ? &*plan : nullptr;
}

// Collects the conditions from the store, the opening and the receiver at the moment of the call
// and judges none of them. The order in which they are weighed is set by unavailableReason(), so a
// new condition has to be added in both places.
GroupingAssistanceConditions AgentLink::groupingAssistanceConditions() const {
    const AgentWorkState work = workState();
    GroupingAssistanceConditions c;
    c.projectOpen = core_.project().has_value();
    c.hasUnconfirmedSave = core_.hasUnconfirmedSave();
    c.startupRestorePending = opening_.startupRestorePending();
    c.isOpeningProject = core_.openRequest().isOpeningProject;
    c.explicitDecisionsStaged = work.explicitDecisionsStaged;
    c.liveExposureChanging = work.liveExposureChanging;
    c.draftUndoPending = work.draftUndoPending;
    c.singletonReview = work.singletonReview;
    c.fileOperationRunning = work.fileOperationRunning;
    c.faceReviewBusy = work.faceReviewBusy;
    c.faceCullProposalPending = work.faceCullProposalPending;
    c.preparingOutput = work.outputPreparationRunning;
    c.outputPlanShown = work.outputPlanShown;
    c.finishCheckShown = work.finishCheckShown;
    const auto& receiver = switch_->automationService();
    // An existing but idle receiver does not count: an operation has to be in progress.
    c.agentOperationActive = receiver && receiver->activeID().has_value();
    return c;
}

std::optional<std::string> AgentLink::groupingAssistanceUnavailableReason() const {
    return groupingAssistanceConditions().unavailableReason();
}

// --- The application ----------------------------------------------------------------

const ProjectRecord* AgentLink::project() const { return core_.project() ? &*core_.project() : nullptr; }

std::shared_ptr<const ActiveProjectContext> AgentLink::activeContext() const { return core_.open().activeContext; }

bool AgentLink::isOpeningProject() const { return core_.openRequest().isOpeningProject; }

bool AgentLink::startupRestorePending() const { return opening_.startupRestorePending(); }

bool AgentLink::isBundledSample() const { return core_.isBundledSample(); }

// Takes a fresh reading of what is going on in the other slices. Besides the grouping conditions,
// it is part of the view of the application that the link works with, so a flag changed here
// affects both.
AgentWorkState AgentLink::workState() const {
    AgentWorkState work;
    const StoreLinks& links = core_.links();
    work.faceReviewBusy = links.faceReview().isFaceReviewBusy();
    // The project is tested first, so the workflow is asked for only while one is open.
    work.singletonReview = core_.project() && core_.workflowInForce().singletonReview;
    work.fileOperationRunning = core_.isFileOperationRunning();
    work.outputPreparationRunning = links.outputLink().isPreparingOutput();
    work.faceCullProposalPending = links.faceReview().hasFaceCullProposal();
    work.outputPlanShown = links.outputLink().hasOutputPlan();
    work.finishCheckShown = navigation_.state().showingFinishCheck;
    work.liveExposureChanging = loupe_.liveLoupe().exposure().has_value();
    work.draftUndoPending = !inspection_.state().draftUndo.empty();
    work.explicitDecisionsStaged = core_.hasExplicitDecisions();
    return work;
}

const ProjectV12Record* AgentLink::v12Record() const {
    return core_.open().v12Record ? &*core_.open().v12Record : nullptr;
}

void AgentLink::setAgentStatus(std::string status) {
    // An equal text returns early, so repeating a status does not announce a change.
    if (status == state_.agentStatus) return;
    core_.assign(state_.agentStatus, std::move(status), StoreChange::agent);
}

void AgentLink::setErrorMessage(std::string message) { core_.setErrorMessage(std::move(message)); }

platform::Uuid AgentLink::faceReviewGeneration() const { return faceReview_.state().generation; }

void AgentLink::cancelFaceReview() {
    faceReview_.cancelFaceReview();
    changed();
}

// Returns the adapter over the review, not the report itself, and null when there is no report or
// it belongs to another project. The adapter dereferences the report without a test of its own, so
// callers have to ask here again after the review may have changed.
const AgentFaceReport* AgentLink::faceReviewReport() const {
    const auto& report = faceReview_.state().report;
    if (!report || !core_.project() || report->projectID != core_.project()->projectID) return nullptr;
    return heldReport_.get();
}

platform::Uuid AgentLink::scanRequest() const { return core_.openRequest().scanRequest; }

void AgentLink::cancelAutomationOpen(const platform::Uuid& generation) { opening_.cancelAutomationOpen(generation); }

void AgentLink::openAutomatically(const std::filesystem::path& url, std::shared_ptr<ActiveProjectContext> context) {
    opening_.open(url, std::move(context), true);
}

bool AgentLink::openingOfferPending() const {
    return opening_.state().storageMigrationOffer.has_value() || recovery_.state().catalogRecoveryOffer.has_value();
}

std::optional<std::string> AgentLink::shownErrorMessage() const { return core_.save().errorMessage; }

void AgentLink::clearErrorMessage() { core_.setErrorMessage(std::nullopt); }

void AgentLink::closeFaceReview() { faceReview_.closeFaceReview(); }

// Puts together one reading of face review, opening, input and session state. It only reads, apart
// from the optional window hook, which receives the half-filled inputs and completes them.
AgentStatusInputs AgentLink::statusInputs() const {
    AgentStatusInputs inputs;
    inputs.faceReviewProgress = faceReview_.state().progress;
    inputs.faceReviewStatus = faceReview_.state().status;
    inputs.hasUnconfirmedSave = core_.hasUnconfirmedSave();
    const OpeningState& opening = opening_.state();
    inputs.startupRestorePhase = opening.startupRestorePhase;
    inputs.startupRestoreMessage = opening.startupRestoreMessage;
    inputs.startupRestoredProjectID = opening.startupRestoredProjectID;
    StoreInputHooks& input = core_.links().input();
    // The hook gives one answer for sheets and modal windows together, so both flags below carry
    // the same value.
    const bool modal = input.hasModalWindowOrSheet();
    inputs.reviewInput.attachedSheet = modal;
    inputs.reviewInput.modalWindow = modal;
    // Keyboard shortcuts are reported as available only with an open project, no modal window or
    // sheet, and no text being edited.
    inputs.reviewInput.workspaceKeyboardAvailable = core_.project() && !modal && !input.isEditingText();
    inputs.reviewInput.chooseThenEnter = core_.view().viewExplicitBatchMode;
    inputs.reviewInput.pendingKeeps = core_.view().viewPendingKeepIDs.size();
    inputs.reviewInput.pendingRejects = core_.view().viewPendingRejectIDs.size();
    // Called after the fields above are set, so the hook may replace them; the session below is
    // filled in afterwards and is out of its reach.
    if (services_.windowStatus) services_.windowStatus(inputs);
    // The session is reported as held, without the project and revision test of
    // currentVisualCullSession(). Its project and both revisions go with it, so the reader can
    // compare them.
    if (state_.visualCullSession) {
        const VisualCullSession& session = *state_.visualCullSession;
        inputs.visualCullSession = AgentVisualCullSessionState{session.projectID, session.revision,
                                                               session.savedRevision, session.summary().dump()};
    }
    return inputs;
}

// --- Face review, as the agent's proposals need it -----------------------------------

void AgentLink::holdFaceReport(FaceReviewReport report, std::string status) {
    // The review may refuse the report, and that refusal is turned into the busy failure. The
    // three methods below all pass through here, so each of them can throw it.
    if (!faceReview_.holdReport(std::move(report), std::move(status))) throw SelvarinAgentFailure::busy();
}

// Makes sure the agent has a face report to refer to, in order of preference: the one already
// held, the saved one, and last a report made only from the photos' identity. A report already
// held is left untouched, so repeated calls cost nothing.
void AgentLink::prepareVisualFaceReport() {
    if (faceReviewReport()) return;
    const ProjectRecord* open = project();
    const auto context = activeContext();
    if (!open || !context) throw std::runtime_error(FaceReviewFailure::staleProposal().message());
    std::optional<FaceReviewReport> saved;
    if (services_.faceReports) saved = services_.faceReports->load(*open);
    if (saved) return holdFaceReport(std::move(*saved), AgentLinkTexts::kSavedFaceReport);
    holdFaceReport(identityFaceReport(*open, context->root(), core_.environment().now()),
                   AgentLinkTexts::kIdentityFaceReport);
}

// The lenient variant: without a report service, an open project or a saved report it returns
// quietly and makes up no substitute.
void AgentLink::loadSavedFaceReport() {
    if (faceReviewReport() || !services_.faceReports || !project()) return;
    std::optional<FaceReviewReport> saved = services_.faceReports->load(*project());
    if (saved) holdFaceReport(std::move(*saved), AgentLinkTexts::kSavedFaceReport);
}

void AgentLink::holdProjectFaceReport() {
    if (faceReviewReport()) return;
    const ProjectRecord* open = project();
    // Throws the failure itself, while prepareVisualFaceReport() wraps the same message in a
    // runtime_error; a caller that catches by type has to know the difference.
    if (!open || !activeContext()) throw FaceReviewFailure::staleProposal();
    std::optional<FaceReviewReport> saved;
    if (services_.faceReports) saved = services_.faceReports->load(*open);
    if (saved) return holdFaceReport(std::move(*saved), AgentLinkTexts::kSavedFaceReport);
    // The last resort is an empty report with the text that no analysis has been made yet, not the
    // identity report that visual culling uses.
    holdFaceReport(FaceReviewReport::empty(*open, core_.environment().now()), FaceReviewText::kNoAnalysisYet);
}

void AgentLink::analyzeAllFaces() { faceReview_.analyzeAllFaces(); }

std::optional<platform::Uuid> AgentLink::faceReviewLastCompletedGeneration() const {
    return faceReview_.state().lastCompletedGeneration;
}

void AgentLink::whenFaceAnalysisEnds(std::function<void()> ended) {
    // While the analysis runs the callback is kept for the observer set up in the constructor.
    // Otherwise it is posted at once, so in both cases it goes through the main queue and is not
    // called from inside this method.
    if (faceReview_.state().busy) return analysisWaiters_.push_back(std::move(ended));
    services_.link.mainQueue->post(std::move(ended));
}

FaceCullProposal AgentLink::planFaceCullProposal() const {
    const ProjectRecord* open = project();
    const auto context = activeContext();
    if (!open || !context || !faceReviewReport()) throw FaceReviewFailure::staleProposal();
    const FaceReviewReport& report = *faceReview_.state().report;
    // The sources are checked before planning, so no proposal is made from a report that no longer
    // fits the project or its folder.
    FaceReviewSources::validate(report, *open, *context);
    return FaceCullPlanner::make(*open, report);
}

void AgentLink::validateFaceCullProposal(const FaceCullProposal& proposal) const {
    const ProjectRecord* open = project();
    const auto context = activeContext();
    if (!open || !context || !faceReviewReport()) throw FaceReviewFailure::staleProposal();
    const FaceReviewReport& report = *faceReview_.state().report;
    FaceReviewSources::validate(report, *open, *context);
    // Goes further than planning does: after the sources, the proposal itself is checked against
    // the project, the report and the folder as they are now. It returns nothing, so a refusal
    // shows only as an exception.
    FaceCullPlanner::validate(proposal, *open, report, context->root());
}

// Works in a fixed order: narrow the proposal to the wanted kinds, check it again, change a copy
// of the project, record the undo step, and commit once. Each way out before the commit shows its
// reason in the face review and returns false, and no exception from the checks gets out.
bool AgentLink::applyFaceCullProposal(const FaceCullProposal& proposal, bool includeHolds, bool includeRejects,
                                      const platform::Uuid& operationID) {
    const auto decline = [this](std::string status) {
        faceReview_.showStatus(std::move(status));
        return false;
    };
    // Everything after this uses `working`, not `proposal`: checks, decisions and the shot count
    // in the messages all cover only the part that was selected.
    const FaceCullProposal working = FaceCullPlanner::selected(proposal, includeHolds, includeRejects);
    if (working.decisions.empty()) return decline(FaceReviewText::kNothingToApply);

    // The checks run again at the commit: the project may have moved on since the caller's.
    std::map<platform::Uuid, ReviewState> changes;
    try {
        validateFaceCullProposal(working);
        // Kept inside the same try, so a proposal that cannot be turned into photo decisions is
        // also reported as not applied instead of throwing to the caller.
        changes = FaceCullPlanner::photoDecisions(working);
    } catch (...) {
        return decline(FaceReviewText::notApplied(describeError(std::current_exception())));
    }

    // The decisions go into this local copy. The store receives it, together with the history,
    // only through the commit below.
    ProjectRecord edited = core_.editableProject();
    FaceCullPlanner::AppliedDecisions applied = FaceCullPlanner::applyDecisions(edited, changes);
    const std::size_t shots = working.decisions.size();
    // Group and photos are read before the commit and given to the undo entry as both the earlier
    // and the later selection, since applying a proposal does not move the selection.
    const auto group = core_.view().selectedGroupID;
    const auto shown = core_.view().selectedAssetIDs;
    ProjectV12Record history = core_.companionForNewStep(edited);
    // One entry holds the states before and after for all shots, so a single undo takes back the
    // whole proposal. The number of dropped entries is kept for after the commit.
    const std::size_t dropped = core_.recordUndoStep(
        history, FastUndoEntry::recorded(FaceReviewText::undoLabel(shots, working.source, operationID),
                                         std::move(applied.before), std::move(applied.after), group, group, shown,
                                         shown));
    if (!core_.commitProjectDomainMutation(std::move(edited), std::move(history), std::nullopt, std::nullopt,
                                           std::move(applied.touched)))
        return decline(FaceReviewText::kCommitRefused);
    // Reported only once the commit has succeeded; after a refusal the shortened history was not
    // taken over and there is nothing to tell.
    core_.noteTrimmedHistory(dropped);
    faceReview_.showStatus(FaceReviewText::applied(shots));
    return true;
}

// --- AI visual culling ---------------------------------------------------------------

void AgentLink::setVisualCullSession(std::optional<VisualCullSession> session) {
    // Tells a reload under way that something newer was published. visualReloadEnded() compares
    // this counter with the value at the start and reads again instead of overwriting the session
    // set here.
    ++visualPublications_;
    core_.assign(state_.visualCullSession, std::move(session), StoreChange::agent);
    // The board rebuilds with the new verdicts.
    renewOverviewEvidenceGeneration();
}

void AgentLink::setVisualInspection(const platform::Uuid& projectID, std::vector<VisualInspectionEntry> entries,
                                    std::string message) {
    // Raised for the same reason as in setVisualCullSession(): a reload that started earlier must
    // not replace these entries with older ones.
    ++visualPublications_;
    state_.visualInspectionProjectID = projectID;
    state_.visualInspectionEntries = std::move(entries);
    state_.visualInspectionMessage = std::move(message);
    changed();
    renewOverviewEvidenceGeneration();
}

// A random id serves as a mark of change: it is compared only for equality. Whoever changes
// entries or session in `state_` directly has to call this, otherwise the board's hook goes on
// handing out its stored session.
void AgentLink::renewOverviewEvidenceGeneration() {
    core_.assign(state_.overviewEvidenceGeneration, platform::Uuid::random(), StoreChange::agent);
}

// Entries are returned only for the project they were set for. The empty list is static because a
// reference is returned. With no project and no id the two sides are equal, which is harmless
// because each place that resets the id also clears the entries.
const std::vector<VisualInspectionEntry>& AgentLink::currentVisualInspectionEntries() const {
    static const std::vector<VisualInspectionEntry> none;
    const std::optional<platform::Uuid> open =
        core_.project() ? std::optional<platform::Uuid>(core_.project()->projectID) : std::nullopt;
    return state_.visualInspectionProjectID == open ? state_.visualInspectionEntries : none;
}

// Built like runUserWork(), but with low priority and its own queue, since a reload of the display
// is nothing the user is waiting on directly.
void AgentLink::runInBackground(platform::Work work) {
    if (services_.runInBackground) return services_.runInBackground(std::move(work));
    if (!ownBackground_) ownBackground_ = std::make_unique<platform::OperationQueue>(kBackgroundQueueName, 1);
    ownBackground_->add([work = std::move(work)](const platform::Operation&) { work(); },
                        platform::OperationPriority::low);
}

// Sends `work` to the chosen runner and its result back to the main thread. `work` must bring its
// own data and not capture the slice, which may be destroyed while it runs; only the returned step
// is given the slice.
void AgentLink::offMainThread(void (AgentLink::*runner)(platform::Work), std::function<MainThreadStep()> work) {
    const std::weak_ptr<AgentLink*> alive = alive_;
    // Fetched now, because the slice can no longer be asked for it once the work has ended.
    platform::MainQueue* mainQueue = &core_.mainQueue();
    (this->*runner)([alive, mainQueue, work = std::move(work)] {
        // `step = work()` is evaluated while this closure is being built, so the work runs on the
        // runner's thread and only the returned step runs on the main thread. Moving the call into
        // the body would put the slow part on the main thread.
        mainQueue->post([alive, step = work()] {
            if (const auto slice = alive.lock()) step(**slice);
        });
    });
}

// Decides between four cases: nothing open, a display that still holds, a reload already running,
// and a new reload. The order matters: the test for a display that still holds comes before the
// one for a running reload, so a mere decision does not force that reload to be repeated.
void AgentLink::refreshVisualInspection() {
    const auto context = core_.open().activeContext;
    if (!core_.project() || !context) {
        state_.visualInspectionEntries.clear();
        renewOverviewEvidenceGeneration();
        return;
    }
    // Asked again for a project moved on only in what the reload does not read
    // (a decision): what the display shows, or the reload under way will
    // show, still holds. Asked again for the same project: read again.
    if (visualReload_ && visualReload_->context == context && !visualReload_->failed &&
        visualReload_->generation != core_.open().overviewProjectGeneration &&
        visualReload_->sessionRevision != core_.project()->revision &&
        sameInspectionInputs(*visualReload_->snapshot, *core_.project())) {
        // Only the kept record moves on. A reload still under way carries its own copy with the
        // old generation, so at its end it is recognised as read for an earlier state.
        visualReload_->generation = core_.open().overviewProjectGeneration;
        return;
    }
    if (visualReload_ && visualReload_->running) {
        // One reload at a time: the one under way is read again once it ends.
        visualReload_->pending = true;
        // The old entries are taken away at once, since the running reload was started for a state
        // that no longer counts.
        showInspectionLoading();
        return;
    }
    startVisualReload();
}

// Clears the display without raising `visualPublications_`. startVisualReload() notes that counter
// just before calling this, so raising it here would make each reload look overtaken at its end
// and start the next one without end.
void AgentLink::showInspectionLoading() {
    state_.visualInspectionEntries.clear();
    state_.visualInspectionProjectID.reset();
    state_.visualCullSession.reset();
    state_.visualInspectionMessage = AgentLinkTexts::kInspectionLoading;
    renewOverviewEvidenceGeneration();
}

void AgentLink::startVisualReload() {
    // The open project's shared value: no copy of it here.
    VisualReload reload;
    reload.snapshot = core_.projectSnapshot();
    reload.generation = core_.open().overviewProjectGeneration;
    reload.context = core_.open().activeContext;
    reload.publications = visualPublications_;
    // Marks this reload as the latest; the end of an earlier one no longer matches and is ignored.
    reload.serial = ++visualReloads_;
    visualReload_ = reload;
    showInspectionLoading();

    // The closure takes its own copies of the reload record and the storage services, so it needs
    // no member of the slice while it reads. The snapshot and context stay alive through it until
    // the outcome has been delivered.
    offMainThread(&AgentLink::runInBackground, [reload, visual = services_.visual]() -> MainThreadStep {
        // Held through a shared pointer, so copying the step does not copy the entries. The step
        // runs once and moves the content out.
        auto outcome =
            std::make_shared<VisualReloadOutcome>(loadVisualInspection(*reload.snapshot, *reload.context, visual));
        return [reload, outcome](AgentLink& self) { self.visualReloadEnded(reload, std::move(*outcome)); };
    });
}

// Back on the main thread, an outcome is ignored, repeated or shown. It is shown only if nothing
// relevant changed while it was read; otherwise a new reload starts for the project as it is now,
// or the record is dropped when nothing is open.
void AgentLink::visualReloadEnded(const VisualReload& reload, VisualReloadOutcome outcome) {
    // A reload for another project, begun after this one: that one's outcome stands.
    if (!visualReload_ || visualReload_->serial != reload.serial) return;
    const auto& project = core_.project();
    // Suppose the reload began at revision 7 and a decision has since led to revision 8 with a new
    // generation. `asLoaded` is then false, yet the entries are kept if the inputs are the same
    // and the stored session does not stand for 8. If it does stand for 8, it has to be read
    // again.
    const bool asLoaded = project && core_.open().overviewProjectGeneration == reload.generation;
    // Unchanged context, no entries or session published meanwhile, and a
    // record that gives the same entries and (at its revision) the same session.
    const bool holds = project && !visualReload_->pending && core_.open().activeContext == reload.context &&
                       visualPublications_ == reload.publications &&
                       (asLoaded || (outcome.sessionRevision != project->revision &&
                                     sameInspectionInputs(*reload.snapshot, *project)));
    if (!holds) {
        // Loaded again for what is open now, so the display never stays on the loading text.
        if (project && core_.open().activeContext)
            startVisualReload();
        else
            visualReload_.reset();
        return;
    }
    // What is shown now stands for the project as it is.
    visualReload_->generation = core_.open().overviewProjectGeneration;
    visualReload_->running = false;
    // Kept so that the next refresh does not take a failed display as still valid but reads again.
    visualReload_->failed = outcome.failed;
    visualReload_->sessionRevision = outcome.sessionRevision;
    if (outcome.failed) {
        // The session needs no clearing here: showInspectionLoading() removed it at the start, and
        // one set since then would have led to a new reload above.
        state_.visualInspectionEntries.clear();
        state_.visualInspectionMessage = AgentLinkTexts::kInspectionUnavailable;
        renewOverviewEvidenceGeneration();
        return;
    }
    // A session read for an earlier revision stands for none now.
    if (asLoaded) state_.visualCullSession = std::move(outcome.session);
    state_.visualInspectionEntries = std::move(outcome.entries);
    state_.visualInspectionProjectID = reload.snapshot->projectID;
    // Tests the entries in `state_`, because those of `outcome` have just been moved away.
    state_.visualInspectionMessage = state_.visualInspectionEntries.empty() ? AgentLinkTexts::kInspectionNone
                                                                            : AgentLinkTexts::kInspectionShown;
    renewOverviewEvidenceGeneration();
}

void AgentLink::projectReplaced() {
    // With the record gone, a reload still running for the old project finds no matching serial at
    // its end and its outcome is dropped.
    visualReload_.reset();
    state_.groupingRepairPlan.reset();
    state_.visualInspectionEntries.clear();
    state_.visualInspectionProjectID.reset();
    state_.visualCullSession.reset();
    state_.visualInspectionMessage = AgentLinkTexts::kInspectionNotLoaded;
    renewOverviewEvidenceGeneration();
    // The new project is installed after this: its display is loaded once it stands.
    const std::weak_ptr<AgentLink*> alive = alive_;
    // The posted step looks for the slice again, since it may be gone by then. Calling
    // refreshVisualInspection() directly would still see the project that is being replaced.
    core_.mainQueue().post([alive] {
        if (const auto slice = alive.lock()) (*slice)->refreshVisualInspection();
    });
}

// --- AI grouping repair -------------------------------------------------------------

const GroupingRepairPlan* AgentLink::groupingRepairPlan() const {
    // Gives the plan as held, without the project test of currentGroupingRepairPlan(); a caller
    // has to compare the project itself.
    return state_.groupingRepairPlan ? &*state_.groupingRepairPlan : nullptr;
}

void AgentLink::setGroupingRepairPlan(std::optional<GroupingRepairPlan> plan) {
    core_.assign(state_.groupingRepairPlan, std::move(plan), StoreChange::agent);
}

std::string AgentLink::saveStatus() const { return core_.saveStatus(); }

std::optional<platform::Uuid> AgentLink::selectedGroupID() const { return core_.view().selectedGroupID; }

std::vector<platform::Uuid> AgentLink::selectedAssetIDs() const { return core_.view().selectedAssetIDs; }

std::optional<platform::Uuid> AgentLink::activeAssetID() const { return core_.activeAssetID(); }

bool AgentLink::commitProjectDomainMutation(ProjectRecord changed, ProjectV12Record history) {
    return core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt);
}

void AgentLink::showGroup(std::optional<platform::Uuid> groupID, std::vector<platform::Uuid> photos) {
    core_.showCommittedPage(groupID, photos);
}

bool AgentLink::undoReview() {
    // Without a project, a history record or an entry in it there is nothing to undo, and the
    // decisions slice is not called.
    if (!core_.project() || !core_.open().v12Record || core_.open().v12Record->undoHistory.empty()) return false;
    const std::int64_t before = core_.project()->revision;
    decisions_.undoReview();
    // The undo call reports no result here, so success is read from the revision: starting at 12,
    // only exactly 13 counts. An unchanged revision means it did not take place, and the project
    // is tested again because the call may have changed what is open.
    return core_.project() && core_.project()->revision == before + 1;
}

}  // namespace selvarin
