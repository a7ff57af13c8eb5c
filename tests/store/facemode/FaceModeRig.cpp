/*
 * Builds a store with an open project for the face mode tests and replaces face detection with
 * scripted results. The constructor wires the scripted detection, its queue and a recovery writer
 * that can be made to fail into the environment, then opens a project with the requested groups
 * and selects the first one. Tests script faces by file name and then run the detection.
 */
#include "store/facemode/FaceModeRig.h"

namespace selvarin::testing {

std::vector<DetectedFace> ScriptedFaceDetection::detect(const std::filesystem::path& url) {
    const std::lock_guard lock(mutex_);
    // Noted before the failure check, so a photo whose detection fails counts as tried. A photo
    // without a script gives an empty list, not an error.
    detected_.push_back(url.filename().string());
    if (failing_.contains(url.filename().string())) throw FaceDetectionFailure::unreadable();
    const auto found = faces_.find(url.filename().string());
    return found == faces_.end() ? std::vector<DetectedFace>{} : found->second;
}

std::string ScriptedFaceDetection::pageKey(const std::optional<platform::Uuid>& group,
                                           const std::optional<platform::Uuid>& reference,
                                           const std::vector<PagePhoto>& photos) const {
    // The generation is part of the key, so raising it gives the same photos a new key.
    std::string text = (group ? group->text() : "") + "|" + (reference ? reference->text() : "") + "|" +
                       std::to_string(generation.load());
    for (const auto& photo : photos) text += "|" + photo.assetID.text() + ":" + photo.url.string();
    return text;
}

FaceModeRig::FaceModeRig(const std::vector<GroupShots>& groups) {
    AppStore::Environment environment = base.environment();
    environment.faceDetection = detection;
    environment.faceQueue = queue;
    // The writer uses store, which is assigned only below, so it must not be called while the
    // AppStore is being constructed.
    environment.recoveryWriter = [this](const ProjectRecord& project,
                                        const std::optional<ProjectExtensionRecord>& extension,
                                        const std::optional<ProjectV12Record>& history) {
        if (failRecovery) throw StorageFailure::conflict();
        AppStoreTestAccess::persistence(store->core()).saveRecovery(project, extension, history);
    };
    store = std::make_unique<AppStore>(environment);
    AppStoreTestAccess::setStartupRestorePhase(*store, StartupRestorePhase::idle);

    ProjectRecord project = base.makeProject("shoot", 0);
    root = project.projectRootPath;
    for (const auto& shots : groups) addGroup(project, shots);
    for (auto& asset : project.assets) asset.decisionOrigin = DecisionOrigin::fresh;
    store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                ProjectV12Record::bootstrap(project),
                      std::nullopt, std::nullopt, false, store->core().openRequest().scanRequest, nullptr);
    AppStoreTestAccess::setActiveContext(store->core(), base.contextAt(root));
    // Needs at least one group in the list given to the constructor.
    store->navigation().select(group(0).id);
    base.loop.runUntilIdle();
}

FaceModeRig::~FaceModeRig() = default;

}  // namespace selvarin::testing
