/*
 * Holds the open project with its companion records and screen state, and changes them through
 * setters that mark what changed. Marks collect until the main queue delivers them to the
 * observers in one call. Installing a project goes through `setProject`, which also decides which
 * derived values (review catalog, file index, shared snapshot, ready and spare copies) survive. A
 * commit can do the costly comparison early with `prepareInstall` and pass the result along.
 * Opening a project writes a first snapshot before `installOpened` replaces the old state.
 */
#include "store/core/StoreCore.h"

#include "platform/Error.h"
#include "platform/ParallelChunks.h"
#include "platform/QuickWorkers.h"
#include "platform/SystemInfo.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/StorageFailure.h"
#include "storage/persistence/LocalViewResumeWriter.h"
#include "storage/persistence/PersistenceService.h"
#include "store/core/ComparisonPageInputs.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/core/StoreViewState.h"
#include "store/links/StoreLinks.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace selvarin {

namespace {

// Photos copied by one thread of `editableProject` at least: for fewer,
// starting the thread is a fair share of the copy.
constexpr std::size_t kPhotosPerCopyChunk = 2048;

// The record `slot` holds (an empty one when none), leaving the slot empty.
template <class Record>
Record takeOut(std::optional<Record>& slot) {
    Record out = slot ? std::move(*slot) : Record{};
    // Moving out of an optional leaves it engaged with an emptied record, which would later pass
    // for a usable copy; the reset prevents that.
    slot.reset();
    return out;
}

double uptimeSeconds() {
    return std::chrono::duration<double>(platform::systemUptime()).count();
}

}  // namespace

// The parameter is moved into `environment_` first and the later initialisers read the member, so
// `environment_` must stay declared before the members built from it. `alive_` holds the pointer
// that queued deliveries test.
StoreCore::StoreCore(Environment environment, StoreCoreFollowers& followers)
    : environment_(std::move(environment)),
      links_(std::make_unique<StoreLinks>(environment_.hooks)),
      followers_(followers),
      inspectionCoordinator_(std::make_unique<InspectionCoordinator>()),
      persistence_(std::make_unique<PersistenceService>(environment_.persistence)),
      viewStore_(std::make_unique<LocalViewResumeStore>(environment_.persistence)),
      gate_(*this),
      alive_(std::make_shared<StoreCore*>(this)) {
    if (!environment_.mainQueue) throw std::invalid_argument("AppStore needs a main queue");
    if (!environment_.now) throw std::invalid_argument("AppStore needs a clock");
    // The state groups start at their declared initial values; the presentation
    // stamp is the moment of construction.
    presentation_.presentationStamp = uptimeSeconds();
}

// Deliveries already queued need no cancelling: once `alive_` is gone their weak pointer no longer
// locks and they do nothing.
StoreCore::~StoreCore() { cancelScheduledSaves(); }

void StoreCore::cancelScheduledSaves() noexcept {
    if (save_.saveWork) save_.saveWork->cancel();
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
}

// --- Observation -------------------------------------------------------------

StoreCore::ObserverID StoreCore::subscribe(Observer observer) {
    const ObserverID id = nextObserverID_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void StoreCore::unsubscribe(ObserverID id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

// Gathers changes into one delivery: the first mark posts it, later ones only add their bit.
// Marking the project and then the selection in the same turn gives observers one call with both
// bits set.
void StoreCore::markChanged(StoreChange change) {
    const bool first = pendingChanges_ == 0;
    pendingChanges_ |= bit(change);
    if (!first) return;
    // The queue may run the task after the store is destroyed, so it holds a weak pointer instead
    // of `this`.
    const std::weak_ptr<StoreCore*> weak = alive_;
    environment_.mainQueue->post([weak] {
        if (const auto alive = weak.lock()) (**alive).deliverChanges();
    });
}

void StoreCore::deliverChanges() {
    const StoreChanges changes = pendingChanges_;
    // Cleared before any observer runs, so a change that an observer marks posts a new delivery
    // instead of being lost with this one.
    pendingChanges_ = 0;
    if (changes == 0) return;
    ++notifications_;
    // An observer may subscribe or unsubscribe while it is told.
    const auto observers = observers_;
    // The loop walks the copy but checks each ID against the live list. An observer removed by an
    // earlier one is not called, and one added meanwhile waits for the next delivery.
    for (const auto& [id, observer] : observers) {
        const bool stillSubscribed =
            std::any_of(observers_.begin(), observers_.end(), [id = id](const auto& e) { return e.first == id; });
        if (stillSubscribed) observer(changes);
    }
}

// Does the comparisons of a coming `setProject` ahead of time and already moves the catalog on to
// `changed`. Until that `setProject` runs, the catalog describes the new record while `project_`
// is still the old one, so the result has to be passed on with the same record.
StoreCore::PreparedInstall StoreCore::prepareInstall(const ProjectRecord& changed) {
    PreparedInstall prepared;
    const bool sameIdentity = project_ && project_->projectID == changed.projectID &&
                              project_->projectRootPath == changed.projectRootPath;
    prepared.samePages = sameIdentity && sameComparisonPageInputs(*project_, changed);
    // Names are compared only when the pages match; otherwise the answer stays false without the
    // work.
    prepared.sameNames = prepared.samePages && sameOriginalNames(*project_, changed);
    if (sameIdentity && reviewCatalogCache_) {
        // Recorded before the catalog is altered, so that `setProject` can tell a catalog that ran
        // ahead from one that still fits `project_`.
        prepared.catalogTouched = true;
        // A differing page input skips the update. A refused update leaves the catalog as it was,
        // and both cases lead to the rebuild below.
        prepared.catalogCurrent = prepared.samePages && reviewCatalogCache_->update(*project_, changed);
        // A change the catalog cannot follow (a step over many shots, another
        // list of files): the screens ask for the catalog on the commit's own
        // turn, so the old one is let go and the new one built here instead.
        if (!prepared.catalogCurrent) {
            reviewCatalogCache_.reset();
            buildReviewCatalog(changed);
            prepared.catalogCurrent = true;
        }
    }
    return prepared;
}

// Installs, replaces or removes the open record and drops each derived value that no longer fits
// it. With `prepared` the comparisons are not repeated; without it they are made here against the
// record being replaced.
void StoreCore::setProject(std::optional<ProjectRecord> project, std::optional<PreparedInstall> prepared) {
    const bool bothAbsent = !project_ && !project;
    // The folder counts as part of the identity: the same project ID under another root path is
    // treated as another project.
    const bool sameIdentity = project_ && project && project_->projectID == project->projectID &&
                              project_->projectRootPath == project->projectRootPath;
    // Results prepared for another identity do not apply. If the catalog was already moved on for
    // them, it fits neither record and is dropped.
    if (prepared && !sameIdentity) {
        if (prepared->catalogTouched) reviewCatalogCache_.reset();
        prepared.reset();
    }
    const bool samePages =
        prepared ? prepared->samePages : sameIdentity && sameComparisonPageInputs(*project_, *project);
    const bool sameNames = prepared ? prepared->sameNames : samePages && sameOriginalNames(*project_, *project);
    // The old record is kept to the end: the catalog update needs it for comparison, and its
    // storage may become the next spare.
    std::optional<ProjectRecord> replaced = std::exchange(project_, std::move(project));
    // A copy of the record replaced, let go beside; the commit that installs its own sets it after.
    if (readyProject_) platform::disposeBeside(*std::exchange(readyProject_, std::nullopt));
    markChanged(StoreChange::project);
    // A catalog that no longer describes the project is let go beside.
    if ((prepared ? !prepared->catalogCurrent
                  : !samePages || !reviewCatalogCache_ || !reviewCatalogCache_->update(*replaced, *project_)) &&
        reviewCatalogCache_)
        platform::disposeBeside(*std::exchange(reviewCatalogCache_, std::nullopt));
    if (!samePages) {
        // The index refers into the project's list of files, so it may outlive an install only
        // when that list has the same files.
        assetIndexCache_.reset();
        ++filesGeneration_;
        // Another list of files: the folder's answers kept per file go with the old list.
        if (environment_.persistence.access) environment_.persistence.access->forgetKeptReads();
    } else if (!sameNames) {
        // A file renamed: what is drawn from the files alone may name or order them otherwise.
        ++filesGeneration_;
    }
    // Only a record of the same project is worth keeping as a spare, since its lists already have
    // about the right size for the next copy.
    if (sameIdentity)
        spareProject_ = std::move(replaced);
    else
        spareProject_.reset();
    // A fresh ID marks this state of the record; `projectSnapshot` compares it to see whether its
    // shared copy is still current.
    open_.overviewProjectGeneration = platform::Uuid::random();
    // The shared value of the replaced project goes (beside: its readers may hold the last reference).
    if (sharedProject_) platform::disposeBeside(std::exchange(sharedProject_, nullptr));
    // Starts anew with each install, so a commit prepares a shared copy ahead only if someone
    // asked for one since the last install.
    sharedAsked_ = false;
    // None to none is no change of identity; opening, closing and switching are. Lightroom is told
    // of every assignment, with this flag.
    const bool identityChanged = !bothAbsent && !sameIdentity;
    links_->lightroom().projectAssigned(project_, identityChanged);
    if (!identityChanged) return;
    // Another project or none: a draft save scheduled for the old one must not run.
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
    save_.draftSaveToken.reset();
    setViewSaveState(ViewSaveState::idle);
}

// The value lives in the gate, which composes the status line from it; the mark is set even when
// the state is the same as before.
void StoreCore::setViewSaveState(ViewSaveState state) {
    gate_.setViewSaveState(state);
    markChanged(StoreChange::viewSaveState);
}

void StoreCore::setExtensionRecord(std::optional<ProjectExtensionRecord> record) {
    assign(open_.extensionRecord, std::move(record), StoreChange::companionRecords);
}

// Replaces the companion record. The workflow comparison comes after the exchange, because
// `noteWorkflowReplaced` reads the new workflow from the store and is handed only the old one.
void StoreCore::setV12Record(std::optional<ProjectV12Record> record) {
    // Read before the move, since a moved-from optional still reports a value.
    const bool none = !record;
    std::optional<ProjectV12Record> replaced = std::exchange(open_.v12Record, std::move(record));
    // The companion record's workflow is in force only without a local copy.
    if (!open_.localWorkflow) {
        static const FocusWorkflowRecord defaults;
        noteWorkflowReplaced(replaced && replaced->focusWorkflow ? *replaced->focusWorkflow : defaults);
    }
    // The ready copy was made of the record just replaced; left in place, the next
    // `editableHistory` would hand out old contents.
    if (readyHistory_) platform::disposeBeside(*std::exchange(readyHistory_, std::nullopt));
    markChanged(StoreChange::companionRecords);
    // The replaced record's lists keep their storage for the next `editableHistory`.
    if (none) spareHistory_.reset();
    else if (replaced) spareHistory_ = std::move(replaced);
}

// The workflow that was in force before is the old local copy, or, without one, the companion
// record's or the defaults. That one is compared with what is in force now.
void StoreCore::setLocalWorkflow(std::optional<FocusWorkflowRecord> workflow) {
    std::optional<FocusWorkflowRecord> replaced = std::exchange(open_.localWorkflow, std::move(workflow));
    if (replaced) {
        noteWorkflowReplaced(*replaced);
    } else {
        static const FocusWorkflowRecord defaults;
        noteWorkflowReplaced(open_.v12Record && open_.v12Record->focusWorkflow ? *open_.v12Record->focusWorkflow
                                                                               : defaults);
    }
    markChanged(StoreChange::localWorkflow);
}

// Raises the generation only when the batches or the workflow's records differ, or a session
// appeared or went away. Moving from one batch to the next within the same session leaves the
// number as it is. Must be called after the new workflow is in place.
void StoreCore::noteWorkflowReplaced(const FocusWorkflowRecord& before) {
    const FocusWorkflowRecord& now = workflowInForce();
    const bool samePages = before.inspectionSession.has_value() == now.inspectionSession.has_value() &&
                           (!now.inspectionSession || before.inspectionSession->batches == now.inspectionSession->batches);
    if (!samePages || before.records != now.records) ++workflowVerdictsGeneration_;
}

void StoreCore::setLocalDisplayPreferences(std::optional<LocalDisplayPreferences> preferences) {
    assign(open_.localDisplayPreferences, std::move(preferences), StoreChange::displayPreferences);
}

void StoreCore::setScanSummary(std::optional<ScanSummary> summary) {
    assign(open_.scanSummary, std::move(summary), StoreChange::scanSummary);
}

void StoreCore::setSelectedGroupID(std::optional<platform::Uuid> id) {
    assign(view_.selectedGroupID, std::move(id), StoreChange::selection);
}

void StoreCore::setSelectedAssetIDs(std::vector<platform::Uuid> ids) {
    // Compared before the move empties `ids`; the followers are told only of a real change, and
    // only once the new selection can be read.
    const bool changed = ids != view_.selectedAssetIDs;
    assign(view_.selectedAssetIDs, std::move(ids), StoreChange::selection);
    if (changed) followers_.shownPhotosReplaced();
}

void StoreCore::setViewReferenceAssetID(std::optional<platform::Uuid> id) {
    assign(view_.viewReferenceAssetID, std::move(id), StoreChange::view);
}

void StoreCore::setViewActiveAssetID(std::optional<platform::Uuid> id) {
    assign(view_.viewActiveAssetID, std::move(id), StoreChange::view);
}

void StoreCore::setViewABMode(bool on) { assign(view_.viewABMode, on, StoreChange::view); }

void StoreCore::setViewABActiveAssetID(std::optional<platform::Uuid> id) {
    assign(view_.viewABActiveAssetID, std::move(id), StoreChange::view);
}

void StoreCore::setViewActivePositionSetID(std::optional<platform::Uuid> id) {
    assign(view_.viewActivePositionSetID, std::move(id), StoreChange::view);
}

void StoreCore::setViewBatchMode(bool on) { assign(view_.viewBatchMode, on, StoreChange::view); }

void StoreCore::setViewExplicitBatchMode(bool on) { assign(view_.viewExplicitBatchMode, on, StoreChange::view); }

// A plain field: nobody is told.
void StoreCore::setViewInstantReturnGroupID(std::optional<platform::Uuid> id) {
    view_.viewInstantReturnGroupID = std::move(id);
}

void StoreCore::setViewPendingRejectIDs(std::set<platform::Uuid> ids) {
    assign(view_.viewPendingRejectIDs, std::move(ids), StoreChange::view);
}

void StoreCore::setViewFaceMode(bool on) { assign(view_.viewFaceMode, on, StoreChange::view); }

void StoreCore::setViewEyesOnly(bool on) { assign(view_.viewEyesOnly, on, StoreChange::view); }

void StoreCore::setViewFastBestMode(bool on) { assign(view_.viewFastBestMode, on, StoreChange::view); }

void StoreCore::setViewPendingKeepIDs(std::set<platform::Uuid> ids) {
    assign(view_.viewPendingKeepIDs, std::move(ids), StoreChange::view);
}

void StoreCore::setViewPendingRejectAll(bool on) { assign(view_.viewPendingRejectAll, on, StoreChange::view); }

void StoreCore::setViewScopedExposurePreview(std::map<platform::Uuid, double> preview) {
    assign(view_.viewScopedExposurePreview, std::move(preview), StoreChange::view);
}

void StoreCore::setPersonIndex(std::int64_t index) { assign(view_.personIndex, index, StoreChange::view); }

// A plain field: nobody is told.
void StoreCore::setFaceMemoryKey(std::optional<std::string> key) { view_.faceMemoryKey = std::move(key); }

void StoreCore::setInspectionAdvanceRequested(bool requested) {
    assign(presentation_.inspectionAdvanceRequested, requested, StoreChange::presentation);
}

void StoreCore::setProjectSaveStatus(SaveStatus status) {
    assign(save_.projectSaveStatus, status, StoreChange::saveStatus);
}

void StoreCore::setErrorMessage(std::optional<std::string> message) {
    assign(save_.errorMessage, std::move(message), StoreChange::errorMessage);
}

void StoreCore::setActivity(std::string text) { assign(save_.activity, std::move(text), StoreChange::activity); }

void StoreCore::noteUnconfirmedSave(const std::exception_ptr& error, const platform::Uuid& projectID) noexcept {
    // Tested here as well as in the gate, so that an ordinary write failure does not send
    // observers a notice about marks.
    if (!SaveConfirmationGate::isUnconfirmed(error)) return;
    gate_.noteUnconfirmedSave(error, projectID);
    try {
        markChanged(StoreChange::unconfirmedSaves);
    } catch (...) {
        // The mark is in place; a notification that cannot be posted only informs.
    }
}

// Local preferences are laid over the project's settings in a copy; the record itself is not
// touched. Without a project they lie over the default settings.
ProjectSettings StoreCore::displaySettings() const {
    ProjectSettings settings = project_ ? project_->settings : ProjectSettings{};
    return open_.localDisplayPreferences ? open_.localDisplayPreferences->laidOver(settings) : settings;
}

// A local copy comes before the companion record's workflow, and the defaults stand in when
// neither exists. The reference points into the store's own state, so it must not be kept across a
// change of either record; the defaults are static and stay valid.
const FocusWorkflowRecord& StoreCore::workflowInForce() const noexcept {
    static const FocusWorkflowRecord defaults;
    if (open_.localWorkflow) return *open_.localWorkflow;
    if (open_.v12Record && open_.v12Record->focusWorkflow) return *open_.v12Record->focusWorkflow;
    return defaults;
}

// Overwrites `copy` completely, whatever it held before. `copy` and `from` must be different
// objects, because the target's photos are moved out before the source's are read.
void StoreCore::copyProjectInto(ProjectRecord& copy, const ProjectRecord& from, bool inPieces) {
    // Assigned over the target's strings and lists, which keep their storage.
    // The binding names every field of the record, so a field added to it
    // stops the build here until it is copied too.
    const auto& [schemaVersion, projectID, revision, originalProjectName, projectRootPath, allDataRelativePath,
                 selectedRelativePath, recordsRelativePath, createdAt, updatedAt, assets, groups, settings] = from;
    copy.schemaVersion = schemaVersion;
    copy.projectID = projectID;
    copy.revision = revision;
    copy.originalProjectName = originalProjectName;
    copy.projectRootPath = projectRootPath;
    copy.allDataRelativePath = allDataRelativePath;
    copy.selectedRelativePath = selectedRelativePath;
    copy.recordsRelativePath = recordsRelativePath;
    copy.createdAt = createdAt;
    copy.updatedAt = updatedAt;
    copy.groups = groups;
    copy.settings = settings;
    // The photos, most of the work, in a few pieces at once when asked.
    std::vector<AssetRecord> photos = std::move(copy.assets);
    // Sized before the copying starts, so the pieces assign to existing elements and the list is
    // not reallocated under them. A spare of 900 photos filled from 1000 gains 100 empty ones
    // first; a longer one is cut.
    photos.resize(assets.size());
    const auto copyRange = [&](std::size_t lower, std::size_t upper) {
        std::copy(assets.begin() + static_cast<std::ptrdiff_t>(lower),
                  assets.begin() + static_cast<std::ptrdiff_t>(upper),
                  photos.begin() + static_cast<std::ptrdiff_t>(lower));
    };
    // Each piece writes only its own range of `photos`. All of them must be done when this call
    // returns, because the list is moved into `copy` next.
    if (inPieces) platform::forEachChunk(assets.size(), kPhotosPerCopyChunk, copyRange);
    else copyRange(0, assets.size());
    copy.assets = std::move(photos);
}

// Returns a read-only copy that holders may keep after the store moves on to another revision. It
// is made on the first request after an install and shared by later ones; none without a project.
std::shared_ptr<const ProjectRecord> StoreCore::projectSnapshot() const {
    if (!project_) return nullptr;
    if (!sharedProject_ || sharedGeneration_ != open_.overviewProjectGeneration) {
        sharedProject_ = std::make_shared<const ProjectRecord>(*project_);
        sharedGeneration_ = open_.overviewProjectGeneration;
    }
    // Tells the next `takeSpares` that snapshots are in use, so the commit can build the shared
    // copy of its new record in advance.
    sharedAsked_ = true;
    return sharedProject_;
}

// Hands out a full copy of the open record to edit, leaving `project_` unchanged until the edit is
// installed. A ready copy costs nothing; otherwise the spare, or an empty record, is filled. A
// project must be open.
ProjectRecord StoreCore::editableProject() {
    // The copy the last commit made while its snapshot was written, when it is still of the open record.
    if (readyProject_) return takeOut(readyProject_);
    ProjectRecord copy = takeOut(spareProject_);
    copyProjectInto(copy, *project_, true);
    return copy;
}

// The counterpart for the companion record, which must be present unless a ready copy is.
ProjectV12Record StoreCore::editableHistory() {
    if (readyHistory_) return takeOut(readyHistory_);
    ProjectV12Record copy = takeOut(spareHistory_);
    // Each entry assigned over the spare's, whose lists keep their storage.
    copy = *open_.v12Record;
    return copy;
}

// Hands the spare storage to a commit, to be filled by `fillCopies`. `project` holds a record even
// when there was no spare, an empty one then, so it can be filled without a test. `history` does
// so only when asked for.
StoreCore::ReadyCopies StoreCore::takeSpares(bool history) {
    ReadyCopies copies;
    copies.project = takeOut(spareProject_);
    if (history) copies.history = takeOut(spareHistory_);
    copies.shareProject = sharedAsked_ && sharedProject_ && sharedGeneration_ == open_.overviewProjectGeneration;
    return copies;
}

// Touches nothing but its arguments, so it needs no store state while it runs. A `history` may be
// given only if `takeSpares` was asked for one, since its slot is written through unchecked.
void StoreCore::fillCopies(ReadyCopies& copies, const ProjectRecord& project,
                          const std::optional<ProjectV12Record>& history) {
    // Copied in one piece here, without starting further threads.
    copyProjectInto(*copies.project, project, false);
    if (copies.shareProject) copies.shared = std::make_shared<const ProjectRecord>(project);
    if (history) *copies.history = *history;
    else copies.history.reset();
}

// Takes back copies that were not installed. Only their storage matters now, so their contents may
// be out of date; a slot that already has a spare keeps it.
void StoreCore::keepAsSpares(ReadyCopies copies) {
    if (copies.project && !spareProject_) spareProject_ = std::move(copies.project);
    if (copies.history && !spareHistory_) spareHistory_ = std::move(copies.history);
    if (copies.shared) platform::disposeBeside(std::move(copies.shared));
}

// For edits made directly in the stored record. The ready copy would miss such an edit and is
// dropped first. No change is marked here, and the record must exist.
ProjectV12Record& StoreCore::historyInPlace() {
    readyHistory_.reset();
    return *open_.v12Record;
}

// Built on first use and kept. The pointer is good until a project is installed or an install is
// prepared, as both may update or drop the catalog.
const ProjectReviewCatalog* StoreCore::reviewCatalog() const {
    if (!project_) return nullptr;
    if (!reviewCatalogCache_) buildReviewCatalog(*project_);
    return &*reviewCatalogCache_;
}

void StoreCore::buildReviewCatalog(const ProjectRecord& project) const {
    reviewCatalogCache_.emplace(project);
    ++reviewCatalogBuilds_;
}

const WorkflowQueue::AssetIndex* StoreCore::assetIndex() const {
    if (!project_) return nullptr;
    // The index refers to `project_`'s list, which stays the same object across commits.
    if (!assetIndexCache_) assetIndexCache_.emplace(*project_);
    return &*assetIndexCache_;
}

// Never builds: null means that no catalog exists yet, not that no project is open.
const ProjectReviewCatalog* StoreCore::builtReviewCatalog() const noexcept {
    return reviewCatalogCache_ ? &*reviewCatalogCache_ : nullptr;
}

// True for a context with the sample role, or for one whose root is the `SampleData` folder among
// the resources. Without a context or a resource folder to compare with, the answer is no.
bool StoreCore::isBundledSample() const {
    if (!open_.activeContext) return false;
    if (open_.activeContext->role() == ActiveProjectContext::Role::bundleSample) return true;
    if (!environment_.resourceFolder) return false;
    const auto resources = environment_.resourceFolder();
    if (!resources) return false;
    // Makes two spellings of one folder compare equal: "/a/b/../c/" becomes "/a/c/" and then
    // "/a/c". This works on the text of the path, so symbolic links are not followed.
    const auto standardized = [](const std::filesystem::path& path) {
        std::error_code ignored;  // without a working folder the path is compared as given
        std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        std::filesystem::path normal = (absolute.empty() ? path : absolute).lexically_normal();
        if (!normal.has_filename()) normal = normal.parent_path();  // a trailing "/" names the same folder
        return normal;
    };
    return standardized(open_.activeContext->root()).native() == standardized(*resources / "SampleData").native();
}

// Sets the same flag as `setFileOperationRunning`, but also cancels a scheduled draft save.
// Clearing the flag does not schedule the cancelled saves again.
void StoreCore::setStorageBusy(bool busy) {
    assign(isFileOperationRunning_, busy, StoreChange::fileOperation);
    if (!busy) return;
    if (save_.saveWork) save_.saveWork->cancel();
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
}

void StoreCore::setFileOperationRunning(bool running) {
    assign(isFileOperationRunning_, running, StoreChange::fileOperation);
    if (running && save_.saveWork) save_.saveWork->cancel();
}

// The scheduled save is cancelled first, because `savePortable` is called directly once the new
// record is in place.
void StoreCore::installSavedRevision(ProjectRecord saved) {
    cancelScheduledPortableSave();
    setProject(std::move(saved));
    savePortable(save_.lastPortableRevision);
}

std::optional<platform::Uuid> StoreCore::openProjectID() const {
    if (!project_) return std::nullopt;
    return project_->projectID;
}

// Also forgets the handle, unlike `cancelScheduledSaves`, so nothing appears scheduled afterwards.
void StoreCore::cancelScheduledPortableSave() {
    if (save_.saveWork) save_.saveWork->cancel();
    save_.saveWork.reset();
}

void StoreCore::pauseLightroomAfterUnconfirmedSave() { links_->lightroom().pauseLightroomAfterUnconfirmedSave(); }

bool StoreCore::externalConfigured() { return persistence_->locations().externalConfigured(); }

void StoreCore::beginOpen(std::filesystem::path root, std::optional<platform::Uuid> projectID) {
    environment_.mainQueue->assertMainThread("StoreCore::beginOpen");
    // A new ID for each open lets work begun for an earlier one be told apart. `endOpen` leaves it
    // standing and clears only the folder, the project ID and the flag.
    openRequest_.scanRequest = platform::Uuid::random();
    openRequest_.openingRoot = std::move(root);
    openRequest_.openingProjectID = projectID;
    assign(openRequest_.isOpeningProject, true, StoreChange::opening);
}

void StoreCore::endOpen() {
    openRequest_.openingRoot.reset();
    openRequest_.openingProjectID.reset();
    assign(openRequest_.isOpeningProject, false, StoreChange::opening);
}

// Stores the incoming records before anything of the open project is replaced. On failure it
// reports the reason and returns false, so the caller can leave the previous project in place.
bool StoreCore::writeFirstSnapshot(const ProjectRecord& project, const ProjectExtensionRecord& extension,
                                   const ProjectV12Record& history) {
    try {
        SnapshotWrite first;
        // A marked project is reopened through this very write, and its mark is lifted only later
        // in `installOpened`; requiring a confirmed save here would shut it out for good.
        first.requireConfirmed = false;
        writeRecoverySnapshot(project, extension, history, std::move(first));
        return true;
    } catch (...) {
        const auto error = std::current_exception();
        // A full or write-protected disk names the save location in use.
        setErrorMessage(StorageFailure::userText(error, externalConfigured()));
        setProjectSaveStatus(SaveStatus::firstSnapshotFailed);
        return false;
    }
}

void StoreCore::closeOpenProject() {
    // Ending the inspection is skipped for a marked project, for which nothing further may be
    // written.
    if (workflowInForce().singletonReview && !hasUnconfirmedSave()) followers_.endInspection();
    if (save_.lastPortableRevision && (!project_ || project_->revision != *save_.lastPortableRevision))
        savePortable(save_.lastPortableRevision);
    // Comes after the direct save above, so a save still scheduled cannot run once the project is
    // closed.
    cancelScheduledPortableSave();
    links_->loupeScreen().stopLoupeDisplay();
    followers_.stopImageWork();
}

// Replaces the open project with one whose first snapshot is already written, and returns the view
// position stored for it, if any. The caller has to apply that position; here it is only loaded.
std::optional<LocalViewResume> StoreCore::installOpened(std::shared_ptr<ActiveProjectContext> context,
                                                        ProjectRecord project, ProjectExtensionRecord extension,
                                                        ProjectV12Record history, std::optional<ScanSummary> summary,
                                                        std::optional<std::int64_t> portableRevision) {
    // Reopening the same folder may hand in the context that is already open.
    if (open_.activeContext && open_.activeContext != context) open_.activeContext->stopAccepting();
    setActiveContext(std::move(context));
    setProject(std::move(project));
    // The parameter has been moved from, so the later steps read the installed record.
    const ProjectRecord& opened = *project_;
    setExtensionRecord(std::move(extension));
    setV12Record(std::move(history));
    setScanSummary(std::move(summary));
    // With an external data folder the portable copy counts as up to date from the start.
    // Otherwise the caller's revision is taken, and none means there is no portable revision to
    // compare with.
    save_.lastPortableRevision = externalConfigured() ? std::optional<std::int64_t>(opened.revision) : portableRevision;
    gate_.confirmOpened(opened.projectID);
    markChanged(StoreChange::unconfirmedSaves);
    // `setProject` resets this only for a change of identity; reopening the same project needs it
    // here.
    setViewSaveState(ViewSaveState::idle);
    // A view position still being written behind is on disk before it is read back.
    if (viewWriter_) viewWriter_->flush();
    return viewStore_->load(opened);
}

// Replaces all screen fields at once and reports a view change alone. Unlike
// `setSelectedAssetIDs`, it does not tell the followers that the photos were replaced.
void StoreCore::setScreenView(ScreenViewState view) { assign(view_, std::move(view), StoreChange::view); }

// None without a session, without a current batch ID, or when that ID matches no batch. The
// pointer refers into the workflow in force and ends with it.
const InspectionBatch* StoreCore::currentInspectionBatch() const noexcept {
    const auto& session = workflowInForce().inspectionSession;
    if (!session || !session->currentBatchID) return nullptr;
    for (const auto& batch : session->batches)
        if (batch.id == *session->currentBatchID) return &batch;
    return nullptr;
}

// The selection may name a group that the project does not hold, which gives null just like no
// selection. The pointer refers into `project_` and must not be kept across an install.
const GroupRecord* StoreCore::selectedGroup() const {
    if (!project_ || !view_.selectedGroupID) return nullptr;
    const auto& groups = project_->groups;
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const GroupRecord& g) { return g.id == *view_.selectedGroupID; });
    return found == groups.end() ? nullptr : &*found;
}

}  // namespace selvarin
