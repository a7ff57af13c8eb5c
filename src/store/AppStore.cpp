#include "store/AppStore.h"

#include "imaging/PressureStallMemorySource.h"
#include "platform/JsonTree.h"
#include "platform/ParallelChunks.h"
#include "platform/SystemInfo.h"
#include "storage/locations/AppServices.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/persistence/BrowseFavoritesFile.h"
#include "store/ComparisonPageInputs.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace selvarin {

namespace {

// Photos copied by one thread of `editableProject` at least: for fewer,
// starting the thread is a fair share of the copy.
constexpr std::size_t kPhotosPerCopyChunk = 2048;

template <class Hook>
Hook& hookOr(Hook* plugged, Hook& fallback) {
    return plugged ? *plugged : fallback;
}
template <class Hook, class Own>
Hook& hookOr(Hook* plugged, Own& fallback) {
    return plugged ? *plugged : static_cast<Hook&>(fallback);
}

// The record `slot` holds (an empty one when none), leaving the slot empty.
template <class Record>
Record takeOut(std::optional<Record>& slot) {
    Record out = slot ? std::move(*slot) : Record{};
    slot.reset();
    return out;
}

constexpr const char* kPreferInstantDecisionsKey = "Selvarin.preferInstantDecisions";

double uptimeSeconds() {
    return std::chrono::duration<double>(platform::systemUptime()).count();
}

}  // namespace

AppStore::Environment AppStore::Environment::of(AppServices& services, platform::MainQueue& mainQueue,
                                                AppStoreHooks hooks) {
    Environment environment;
    environment.persistence = services.persistence();
    environment.mainQueue = &mainQueue;
    environment.hooks = hooks;
    environment.now = services.now();
    environment.recentProjectsFile = RecentProjectRegistry::defaultURL(services.storage());
    environment.browseFavoritesFile = BrowseFavoritesFile::defaultURL(services.folders());
    imaging::PressureStallMemorySource::Options pressure;
    pressure.mainQueue = &mainQueue;
    pressure.files = imaging::PressureStallMemorySource::systemFiles();
    environment.memoryPressure = std::make_shared<imaging::PressureStallMemorySource>(std::move(pressure));
    ExternalStorage* storage = &services.storage();
    const platform::Folders folders = services.folders();
    imaging::PreparedPreviewStore::Location previews;
    previews.cacheSupport = [storage, folders] {
        return storage->mode().local() ? folders.cacheFolder() : AppStorageLocations::cacheSupport(*storage);
    };
    previews.selectionKey = [storage] { return storage->previewSelectionKey(); };
    environment.preparedPreviews = std::make_shared<imaging::PreparedPreviewStores>(previews, services.files());
    return environment;
}
AppStore::AppStore(Environment environment)
    : environment_(std::move(environment)),
      loupe_(hookOr(environment_.hooks.loupe, defaultLoupe_)),
      inspection_(hookOr(environment_.hooks.inspection, defaultInspection_)),
      lightroom_(hookOr(environment_.hooks.lightroom, defaultLightroom_)),
      output_(hookOr(environment_.hooks.output, defaultOutput_)),
      images_(hookOr(environment_.hooks.images, defaultImages_)),
      agent_(hookOr(environment_.hooks.agent, defaultAgent_)),
      startup_(hookOr(environment_.hooks.startup, defaultStartup_)),
      comparison_(hookOr(environment_.hooks.comparison, defaultComparison_)),
      settings_(hookOr(environment_.hooks.settings, defaultSettings_)),
      faces_(hookOr(environment_.hooks.faces, defaultFaces_)),
      input_(hookOr(environment_.hooks.input, defaultInput_)),
      persistence_(std::make_unique<PersistenceService>(environment_.persistence)),
      viewStore_(environment_.persistence),
      gate_(*this),
      alive_(std::make_shared<AppStore*>(this)) {
    if (!environment_.mainQueue) throw std::invalid_argument("AppStore needs a main queue");
    if (!environment_.now) throw std::invalid_argument("AppStore needs a clock");
    // The state groups start at their declared initial values; the presentation
    // stamp is the moment of construction.
    presentation_.presentationStamp = uptimeSeconds();
    loadStoredPreferences();
    browseFavorites_ = environment_.browseFavoritesFile ? BrowseFavorites::atFile(*environment_.persistence.files, *environment_.browseFavoritesFile)
                                                        : BrowseFavorites::unsaved();
    installImageWork();

    // With every field set, the work that needs the finished store, in this order.
    lightroom_.installLightroomInteractionTracking();
    assign(opening_.startupRestorePhase, StartupRestorePhase::scheduled, StoreChange::startup);
    agent_.startAgentConnection(true);
    restoreLastProjectOnLaunch();
}

void AppStore::loadStoredPreferences() {
    loadWorkspacePreferences();
    if (const auto& defaults = environment_.persistence.defaults) {
        if (const auto stored = defaults->value(kPreferInstantDecisionsKey); stored && stored->ifBool())
            workflowState_.preferInstantDecisions = *stored->ifBool();
        if (const auto stored = defaults->value(kOverviewSortOrderKey); stored && stored->ifString())
            review_.overviewSortOrder =
                overviewSortOrderFromRawText(*stored->ifString()).value_or(OverviewSortOrder::chronological);
        if (const auto stored = defaults->value(kOverviewThumbnailSizeKey); stored) {
            if (const double* number = stored->ifDouble()) review_.overviewThumbnailSize = *number;
            if (const std::int64_t* number = stored->ifInteger())
                review_.overviewThumbnailSize = static_cast<double>(*number);
        }
    }
    if (environment_.recentProjectsFile && environment_.persistence.files) {
        opening_.recentProjects =
            RecentProjectRegistry::load(environment_.recentProjectsFile, *environment_.persistence.files);
        std::stable_sort(opening_.recentProjects.begin(), opening_.recentProjects.end(),
                         [](const RecentProjectEntry& a, const RecentProjectEntry& b) {
                             return a.openedAt.secondsSince1970() > b.openedAt.secondsSince1970();
                         });
    }
}

void AppStore::setRecentProjects(std::vector<RecentProjectEntry> entries) {
    assign(opening_.recentProjects, std::move(entries), StoreChange::recentProjects);
}

AppStore::~AppStore() {
    // The open under way stops at its next check; its queue finishes it first.
    if (opening_.openingCancellation) opening_.openingCancellation->cancel();
    openQueue_.reset();
    // A face run under way stops before its next photo; its result finds no store.
    if (faceMode_.faceOperation) faceMode_.faceOperation->cancel();
    ownFaceQueue_.reset();
    tearDownImageWork();
    if (save_.saveWork) save_.saveWork->cancel();
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
}

// --- Observation -------------------------------------------------------------

AppStore::ObserverID AppStore::subscribe(Observer observer) {
    const ObserverID id = nextObserverID_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void AppStore::unsubscribe(ObserverID id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void AppStore::markChanged(StoreChange change) {
    const bool first = pendingChanges_ == 0;
    pendingChanges_ |= bit(change);
    if (!first) return;
    const std::weak_ptr<AppStore*> weak = alive_;
    environment_.mainQueue->post([weak] {
        if (const auto alive = weak.lock()) (**alive).deliverChanges();
    });
}

void AppStore::deliverChanges() {
    const StoreChanges changes = pendingChanges_;
    pendingChanges_ = 0;
    if (changes == 0) return;
    // An observer may subscribe or unsubscribe while it is told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) {
        const bool stillSubscribed =
            std::any_of(observers_.begin(), observers_.end(), [id = id](const auto& e) { return e.first == id; });
        if (stillSubscribed) observer(changes);
    }
}

// --- Setters -------------------------------------------------------------------

AppStore::PreparedInstall AppStore::prepareInstall(const ProjectRecord& changed) {
    PreparedInstall prepared;
    const bool sameIdentity = project_ && project_->projectID == changed.projectID &&
                              project_->projectRootPath == changed.projectRootPath;
    prepared.samePages = sameIdentity && sameComparisonPageInputs(*project_, changed);
    if (prepared.samePages && reviewCatalogCache_) {
        prepared.catalogTouched = true;
        prepared.catalogCurrent = reviewCatalogCache_->update(*project_, changed);
    }
    return prepared;
}

void AppStore::setProject(std::optional<ProjectRecord> project, std::optional<PreparedInstall> prepared) {
    const bool bothAbsent = !project_ && !project;
    const bool sameIdentity = project_ && project && project_->projectID == project->projectID &&
                              project_->projectRootPath == project->projectRootPath;
    if (prepared && !sameIdentity) {
        if (prepared->catalogTouched) reviewCatalogCache_.reset();
        prepared.reset();
    }
    const bool samePages =
        prepared ? prepared->samePages : sameIdentity && sameComparisonPageInputs(*project_, *project);
    std::optional<ProjectRecord> replaced = std::exchange(project_, std::move(project));
    // A copy of the record replaced, let go beside; the commit that installs its own sets it after.
    if (readyProject_) platform::disposeBeside(*std::exchange(readyProject_, std::nullopt));
    markChanged(StoreChange::project);
    if (prepared ? !prepared->catalogCurrent
                 : !samePages || !reviewCatalogCache_ || !reviewCatalogCache_->update(*replaced, *project_))
        reviewCatalogCache_.reset();
    if (!samePages) comparisonPagesCache_.reset();
    if (sameIdentity)
        spareProject_ = std::move(replaced);
    else
        spareProject_.reset();
    open_.overviewProjectGeneration = platform::Uuid::random();
    const bool identityChanged = !bothAbsent && !sameIdentity;
    lightroom_.projectAssigned(project_, identityChanged);
    if (!identityChanged) return;
    // Another project or none: a draft save scheduled for the old one must not run.
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
    save_.draftSaveToken.reset();
    setViewSaveState(ViewSaveState::idle);
}

void AppStore::setViewSaveState(ViewSaveState state) {
    gate_.setViewSaveState(state);
    markChanged(StoreChange::viewSaveState);
}

void AppStore::setExtensionRecord(std::optional<ProjectExtensionRecord> record) {
    assign(open_.extensionRecord, std::move(record), StoreChange::companionRecords);
}
void AppStore::setV12Record(std::optional<ProjectV12Record> record) {
    const bool none = !record;
    std::optional<ProjectV12Record> replaced = std::exchange(open_.v12Record, std::move(record));
    if (readyHistory_) platform::disposeBeside(*std::exchange(readyHistory_, std::nullopt));
    markChanged(StoreChange::companionRecords);
    // The replaced record's lists keep their storage for the next `editableHistory`.
    if (none) spareHistory_.reset();
    else if (replaced) spareHistory_ = std::move(replaced);
}
void AppStore::setLocalWorkflow(std::optional<FocusWorkflowRecord> workflow) {
    assign(open_.localWorkflow, std::move(workflow), StoreChange::localWorkflow);
}
void AppStore::setLocalDisplayPreferences(std::optional<LocalDisplayPreferences> preferences) {
    assign(open_.localDisplayPreferences, std::move(preferences), StoreChange::displayPreferences);
}
void AppStore::setScanSummary(std::optional<ScanSummary> summary) {
    assign(open_.scanSummary, std::move(summary), StoreChange::scanSummary);
}

void AppStore::setSelectedGroupID(std::optional<platform::Uuid> id) {
    assign(view_.selectedGroupID, std::move(id), StoreChange::selection);
}
void AppStore::setSelectedAssetIDs(std::vector<platform::Uuid> ids) {
    const bool changed = ids != view_.selectedAssetIDs;
    assign(view_.selectedAssetIDs, std::move(ids), StoreChange::selection);
    if (changed) resetLiveHover();
}
void AppStore::setViewReferenceAssetID(std::optional<platform::Uuid> id) {
    assign(view_.viewReferenceAssetID, std::move(id), StoreChange::view);
}
void AppStore::setViewActiveAssetID(std::optional<platform::Uuid> id) {
    assign(view_.viewActiveAssetID, std::move(id), StoreChange::view);
}
void AppStore::setViewABMode(bool on) { assign(view_.viewABMode, on, StoreChange::view); }
void AppStore::setViewABActiveAssetID(std::optional<platform::Uuid> id) {
    assign(view_.viewABActiveAssetID, std::move(id), StoreChange::view);
}
void AppStore::setViewActivePositionSetID(std::optional<platform::Uuid> id) {
    assign(view_.viewActivePositionSetID, std::move(id), StoreChange::view);
}
void AppStore::setViewBatchMode(bool on) { assign(view_.viewBatchMode, on, StoreChange::view); }
void AppStore::setViewExplicitBatchMode(bool on) { assign(view_.viewExplicitBatchMode, on, StoreChange::view); }
// A plain field: nobody is told.
void AppStore::setViewInstantReturnGroupID(std::optional<platform::Uuid> id) {
    view_.viewInstantReturnGroupID = std::move(id);
}
void AppStore::setViewPendingRejectIDs(std::set<platform::Uuid> ids) {
    assign(view_.viewPendingRejectIDs, std::move(ids), StoreChange::view);
}
void AppStore::setViewFaceMode(bool on) { assign(view_.viewFaceMode, on, StoreChange::view); }
void AppStore::setViewEyesOnly(bool on) { assign(view_.viewEyesOnly, on, StoreChange::view); }
void AppStore::setViewFastBestMode(bool on) { assign(view_.viewFastBestMode, on, StoreChange::view); }
void AppStore::setViewPendingKeepIDs(std::set<platform::Uuid> ids) {
    assign(view_.viewPendingKeepIDs, std::move(ids), StoreChange::view);
}
void AppStore::setViewPendingRejectAll(bool on) { assign(view_.viewPendingRejectAll, on, StoreChange::view); }
void AppStore::setViewScopedExposurePreview(std::map<platform::Uuid, double> preview) {
    assign(view_.viewScopedExposurePreview, std::move(preview), StoreChange::view);
}
void AppStore::setPersonIndex(std::int64_t index) { assign(view_.personIndex, index, StoreChange::view); }
// A plain field: nobody is told.
void AppStore::setFaceMemoryKey(std::optional<std::string> key) { view_.faceMemoryKey = std::move(key); }

void AppStore::setComparisonFinished(bool finished) {
    assign(review_.comparisonFinished, finished, StoreChange::review);
}
void AppStore::setSidebarSelectedGroupIDs(std::set<platform::Uuid> ids) {
    assign(review_.sidebarSelectedGroupIDs, std::move(ids), StoreChange::review);
}
void AppStore::setOnlyPendingGroups(bool on) { assign(review_.onlyPendingGroups, on, StoreChange::review); }
void AppStore::setGroupSearch(std::string text) { assign(review_.groupSearch, std::move(text), StoreChange::review); }
void AppStore::setShowingAutoKeptSingletonGroups(bool on) {
    assign(review_.showingAutoKeptSingletonGroups, on, StoreChange::review);
}
void AppStore::setShowingFinishCheck(bool on) { assign(review_.showingFinishCheck, on, StoreChange::review); }
void AppStore::setShowingOverviewBoard(bool on) { assign(review_.showingOverviewBoard, on, StoreChange::review); }
void AppStore::setAnchorEditing(bool on) { assign(review_.anchorEditing, on, StoreChange::review); }
void AppStore::setShowingStartBoard(bool on) { assign(opening_.showingStartBoard, on, StoreChange::opening); }
void AppStore::setInspectionAdvanceRequested(bool requested) {
    assign(presentation_.inspectionAdvanceRequested, requested, StoreChange::presentation);
}

void AppStore::setProjectSaveStatus(SaveStatus status) {
    assign(save_.projectSaveStatus, status, StoreChange::saveStatus);
}
void AppStore::setErrorMessage(std::optional<std::string> message) {
    assign(save_.errorMessage, std::move(message), StoreChange::errorMessage);
}
void AppStore::setActivity(std::string text) { assign(save_.activity, std::move(text), StoreChange::activity); }

void AppStore::noteUnconfirmedSave(const std::exception_ptr& error, const platform::Uuid& projectID) noexcept {
    if (!SaveConfirmationGate::isUnconfirmed(error)) return;
    gate_.noteUnconfirmedSave(error, projectID);
    try {
        markChanged(StoreChange::unconfirmedSaves);
    } catch (...) {
        // The mark is in place; a notification that cannot be posted only informs.
    }
}

// --- Derived views ---------------------------------------------------------------

ProjectSettings AppStore::displaySettings() const {
    ProjectSettings settings = project_ ? project_->settings : ProjectSettings{};
    return open_.localDisplayPreferences ? open_.localDisplayPreferences->laidOver(settings) : settings;
}

FocusWorkflowRecord AppStore::workflow() const {
    if (open_.localWorkflow) return *open_.localWorkflow;
    if (open_.v12Record && open_.v12Record->focusWorkflow) return *open_.v12Record->focusWorkflow;
    return FocusWorkflowRecord{};
}

void AppStore::copyProjectInto(ProjectRecord& copy, const ProjectRecord& from, bool inPieces) {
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
    photos.resize(assets.size());
    const auto copyRange = [&](std::size_t lower, std::size_t upper) {
        std::copy(assets.begin() + static_cast<std::ptrdiff_t>(lower),
                  assets.begin() + static_cast<std::ptrdiff_t>(upper),
                  photos.begin() + static_cast<std::ptrdiff_t>(lower));
    };
    if (inPieces) platform::forEachChunk(assets.size(), kPhotosPerCopyChunk, copyRange);
    else copyRange(0, assets.size());
    copy.assets = std::move(photos);
}

ProjectRecord AppStore::editableProject() {
    // The copy the last commit made while its snapshot was written, when it is still of the open record.
    if (readyProject_) return takeOut(readyProject_);
    ProjectRecord copy = takeOut(spareProject_);
    copyProjectInto(copy, *project_, true);
    return copy;
}

ProjectV12Record AppStore::editableHistory() {
    if (readyHistory_) return takeOut(readyHistory_);
    ProjectV12Record copy = takeOut(spareHistory_);
    // Each entry assigned over the spare's, whose lists keep their storage.
    copy = *open_.v12Record;
    return copy;
}

AppStore::ReadyCopies AppStore::takeSpares(bool history) {
    ReadyCopies copies;
    copies.project = takeOut(spareProject_);
    if (history) copies.history = takeOut(spareHistory_);
    return copies;
}

void AppStore::fillCopies(ReadyCopies& copies, const ProjectRecord& project,
                          const std::optional<ProjectV12Record>& history) {
    copyProjectInto(*copies.project, project, false);
    if (history) *copies.history = *history;
    else copies.history.reset();
}

void AppStore::keepAsSpares(ReadyCopies copies) {
    if (copies.project && !spareProject_) spareProject_ = std::move(copies.project);
    if (copies.history && !spareHistory_) spareHistory_ = std::move(copies.history);
}

ProjectV12Record& AppStore::historyInPlace() {
    readyHistory_.reset();
    return *open_.v12Record;
}

const ProjectReviewCatalog* AppStore::reviewCatalog() { return cachedReviewCatalog(); }

const ProjectReviewCatalog* AppStore::cachedReviewCatalog() const {
    if (!project_) return nullptr;
    if (!reviewCatalogCache_) reviewCatalogCache_.emplace(*project_);
    return &*reviewCatalogCache_;
}

bool AppStore::isBundledSample() const {
    if (!open_.activeContext) return false;
    if (open_.activeContext->role() == ActiveProjectContext::Role::bundleSample) return true;
    if (!environment_.resourceFolder) return false;
    const auto resources = environment_.resourceFolder();
    if (!resources) return false;
    const auto standardized = [](const std::filesystem::path& path) {
        std::error_code ignored;  // without a working folder the path is compared as given
        std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        std::filesystem::path normal = (absolute.empty() ? path : absolute).lexically_normal();
        if (!normal.has_filename()) normal = normal.parent_path();  // a trailing "/" names the same folder
        return normal;
    };
    return standardized(open_.activeContext->root()).native() == standardized(*resources / "SampleData").native();
}

void AppStore::setStorageBusy(bool busy) {
    assign(isFileOperationRunning_, busy, StoreChange::fileOperation);
    if (!busy) return;
    if (save_.saveWork) save_.saveWork->cancel();
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
}

std::optional<platform::Uuid> AppStore::openProjectID() const {
    if (!project_) return std::nullopt;
    return project_->projectID;
}

void AppStore::cancelScheduledPortableSave() {
    if (save_.saveWork) save_.saveWork->cancel();
    save_.saveWork.reset();
}

void AppStore::pauseLightroomAfterUnconfirmedSave() { lightroom_.pauseLightroomAfterUnconfirmedSave(); }

bool AppStore::externalConfigured() { return persistence_->locations().externalConfigured(); }

}  // namespace selvarin
