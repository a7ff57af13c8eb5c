/*
 * Builds the environment that connects a store to the rig's fakes, and gives tests short ways to
 * open, change and inspect a project. Most callbacks put work or requests into the rig's lists,
 * where they wait until a test runs or answers them. The callbacks hold a pointer to the rig and
 * read its members when called, so a test can change the clock or the grouping after the store is
 * built, and no store may outlive its rig. Some helpers go through the store's normal commit,
 * while others set records directly or read the files on disk.
 */
#include "store/StoreTestRig.h"

#include "faces/store/FaceReview.h"
#include "faces/FaceReviewStorage.h"
#include "output/store/FileOperations.h"
#include "platform/JsonTree.h"
#include "platform/PreferenceStore.h"
#include "storage/persistence/LocalViewResumeStore.h"

namespace selvarin::testing {

RecordingHooks::RecordingHooks() = default;
RecordingHooks::~RecordingHooks() = default;

// Each `this` converts to the interface its slot expects, so one object hears all seven kinds of
// call and `calls` keeps them in a single order. The object must outlive the stores that use it.
AppStoreHooks RecordingHooks::all() {
    return AppStoreHooks{this, this, this, this, this, this, this};
}

// Both values must be in place before the members declared after them are made: the image cache
// takes the memory size, and the store's initializer calls environment(), which runs `adjust`.
StoreRig::StoreRig(std::uint64_t memory, std::function<void(AppStore::Environment&)> adjust)
    : physicalMemory(memory), adjustEnvironment(std::move(adjust)) {}
StoreRig::StoreRig(TempMedium medium) : folder(medium), physicalMemory(8ULL << 30) {}
StoreRig::~StoreRig() = default;

// Runs while the rig is still being constructed, from the initializer of `store`, so every member
// used here must be declared above `store` in the class. Tests also call it to build further
// stores, which then share the rig's fakes and lists.
AppStore::Environment StoreRig::environment() {
    AppStore::Environment environment;
    environment.persistence = persistence.services();
    environment.mainQueue = &loop;
    environment.hooks = hooks.all();
    environment.reopenLastProjectAtLaunch = false;
    FaceReview::Parts faceReview;
    faceReview.storage = std::make_shared<FaceReviewStorage>(
        FaceReviewStorage::Services{platform::Folders::under(folder.path() / "home"), &platform::realFileSystem()});
    FaceReview::plugInto(environment, std::move(faceReview));
    FileOperations::plugInto(environment);
    environment.now = [this] { return clock; };
    environment.resourceFolder = [this] { return std::optional<std::filesystem::path>(resources); };
    environment.imageCache = imageCache;
    environment.memoryPressure = pressure;
    environment.browseFavoritesFile = favoritesFile;
    environment.regrouping.grouping = [this](std::vector<AssetRecord>& assets, const RegroupOptions& options) {
        if (!grouping) throw std::runtime_error("no grouping");
        return grouping(assets, options);
    };
    environment.regrouping.runInBackground = [this](platform::Work work) { background.push_back(std::move(work)); };
    environment.preparedPreviews = preparedPreviews;
    environment.runComparisonPreparation = [this](platform::Work work) { preparations.push_back(std::move(work)); };
    environment.overviewSnapshots = overviewSnapshots;
    environment.uptime = [this] { return uptime; };
    environment.recovery.showOpenPanel = [this](const RecoveryOpenPanel& panel, RecoveryOpenPanelDone done) {
        recoveryPanels.emplace_back(panel, std::move(done));
    };
    environment.recovery.runInBackground = [this](platform::Work work) { background.push_back(std::move(work)); };
    environment.recovery.reopen = [this](const std::filesystem::path& photo,
                                         std::shared_ptr<ActiveProjectContext> context) {
        reopened.emplace_back(photo, std::move(context));
    };
    // Comes last so that a test can replace anything set above. The recovery writer is the
    // exception for the rig's own store, since withRigWriter() sets it afterwards.
    if (adjustEnvironment) adjustEnvironment(environment);
    return environment;
}

// Applied to the rig's own store only, because the fallback writes through `store`'s persistence
// service. The callback is made before `store` exists and touches it only when a snapshot is
// written.
AppStore::Environment StoreRig::withRigWriter(AppStore::Environment environment) {
    environment.recoveryWriter = [this](const ProjectRecord& project,
                                        const std::optional<ProjectExtensionRecord>& extension,
                                        const std::optional<ProjectV12Record>& history) {
        if (recoveryWriter) {
            recoveryWriter(project, extension, history);
        } else {
            AppStoreTestAccess::persistence(store.core()).saveRecovery(project, extension, history);
        }
    };
    return environment;
}

void StoreRig::runBackground() {
    // The list is moved out first because running work may hand off more, and adding to the vector
    // being walked would invalidate the loop. Such new work waits for the next call.
    std::vector<platform::Work> work = std::move(background);
    background.clear();
    for (auto& item : work) item();
    loop.runUntilIdle();
}

ProjectRecord StoreRig::makeProject(const std::string& name, int photos) {
    const auto root = folder.path() / name;
    std::filesystem::create_directories(root);
    persistence.access->addRoot(root);
    return sampleProject(root, photos);
}

// Makes new companion records on each call, so opening a project again does not bring back earlier
// edits to them. The scan request is the one the core holds at that moment.
void StoreRig::open(const ProjectRecord& project, std::optional<std::int64_t> portableRevision) {
    store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                               ProjectV12Record::bootstrap(project),
                     std::nullopt, portableRevision, false, store.core().openRequest().scanRequest, nullptr);
}

// Changes a copy, so the open project stays as it was until the result is committed. Needs an open
// project with at least one photo.
ProjectRecord StoreRig::decided(ReviewState review) const {
    ProjectRecord changed = *store.core().project();
    changed.assets[0].review = review;
    return changed;
}

bool StoreRig::commit(ReviewState review) {
    return store.core().commitProjectDomainMutation(decided(review), store.core().open().v12Record, std::nullopt,
                                                    std::nullopt);
}

// The edited copy becomes the local workflow, so from then on it hides the one in the project's
// version history record, even in fields the edit left alone.
void StoreRig::editWorkflow(const std::function<void(FocusWorkflowRecord&)>& edit) {
    FocusWorkflowRecord workflow = store.core().workflow();
    edit(workflow);
    store.core().setLocalWorkflow(workflow);
}

// Needs an open project, as does editHistory(): the record is taken from its optional without a
// check.
void StoreRig::editExtension(const std::function<void(ProjectExtensionRecord&)>& edit) {
    ProjectExtensionRecord record = *store.core().open().extensionRecord;
    edit(record);
    store.core().setExtensionRecord(record);
}

void StoreRig::editHistory(const std::function<void(ProjectV12Record&)>& edit) {
    ProjectV12Record record = *store.core().open().v12Record;
    edit(record);
    store.core().setV12Record(record);
}

std::shared_ptr<ActiveProjectContext> StoreRig::contextAt(const std::filesystem::path& root) {
    std::filesystem::create_directories(root);
    return std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(root, false), std::nullopt,
                                                  ActiveProjectContext::Role::external, std::nullopt, std::nullopt,
                                                  accessServices.services().access());
}

std::string StoreRig::status() const { return std::string(saveStatusText(store.core().save().projectSaveStatus)); }

// Fills up to eight shots with a 2040-character text each: eight give 16,320 characters before IDs
// and coordinates, while the default six photos give 12,240. A shot with several files counts
// once, since emplace keeps the first entry.
void StoreRig::makeViewUnstorable() {
    LocalViewResume resume = *store.core().open().localResume;
    auto& positions = resume.inspectionPositions.emplace();
    for (const auto& asset : store.core().project()->assets)
        if (positions.size() < 8)
            positions.emplace(asset.shotID, IndependentLoupePosition{std::string(2040, 'f'), {0.5, 0.5}, true,
                                                                     IndependentLoupePosition::kManualSource});
    AppStoreTestAccess::setLocalResume(store.core(), resume);
}

// Uses the resume store's own encoding and key, so the record reads back like one the application
// saved. It writes to the preferences only; a store that has already opened the project is not
// told.
void StoreRig::storeView(const LocalViewResume& resume) {
    const std::string bytes = LocalViewResumeStore::encode(resume);
    persistence.defaults->setValue(
        LocalViewResumeStore::defaultsKey(resume.projectID),
        platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
}

// Reads the file afresh on each call, so the result shows what was really written and not what the
// store holds in memory. A recovery save must have happened before.
RecoverySnapshot StoreRig::snapshot(const ProjectRecord& project) {
    const auto file = PersistenceService::recoveryFile(persistence.locations->projects(), project.projectID);
    return RecoverySnapshot::fromJson(
        platform::JsonReader(platform::parseJson(readFile(file)), platform::JsonCoding::iso8601()));
}

// No file gives an empty result, which lets a test tell a project never saved to its folder from
// one saved at revision 0.
std::optional<std::int64_t> StoreRig::portableRevision(const ProjectRecord& project) {
    const auto file = std::filesystem::path(project.projectRootPath) / project.recordsRelativePath / "project.json";
    if (!std::filesystem::exists(file)) return std::nullopt;
    return platform::parseJson(readFile(file)).at("revision").get<std::int64_t>();
}

}  // namespace selvarin::testing
