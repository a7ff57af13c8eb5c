// Face mode's detection half: switching the mode, the background run that
// finds the faces of the shown page, and the page memory's current person.
#include "store/AppStore.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kDetecting = "このコンピュータで顔・目元を検出中…";
constexpr const char* kPersonsPrefix = "基準写真：";
constexpr const char* kPersonsSuffix = "人／対応は位置の推定です。各枠で確認してください";
constexpr const char* kNoReferenceFace = "基準写真で顔を検出できません。手動位置合わせを利用してください";
constexpr const char* kFailuresPrefix = "／";
constexpr const char* kFailuresSuffix = "枚の検出に失敗";
constexpr const char* kFaceQueueName = "Selvarin.face-detection";

// One photo of a run: its asset and its file.
struct FaceRunPhoto {
    platform::Uuid assetID;
    std::filesystem::path url;
};

}  // namespace

void AppStore::OwnComparisonWorkflow::detectVisibleFaces(bool force) { store_.detectVisibleFaces(force); }
void AppStore::OwnComparisonWorkflow::movePerson(std::int64_t step) { store_.movePerson(step); }
void AppStore::OwnComparisonWorkflow::setEyePoint(const NormalizedPoint& point, const platform::Uuid& assetID) {
    store_.setEyePoint(point, assetID);
}
void AppStore::OwnComparisonWorkflow::restoreFaceMemory(const std::string& key) { store_.restoreFaceMemory(key); }

void AppStore::setDetectedFaces(std::map<platform::Uuid, std::vector<DetectedFace>> faces) {
    assign(faceMode_.detectedFaces, std::move(faces), StoreChange::faceMode);
}
void AppStore::setManualFaceChoices(std::map<platform::Uuid, std::int64_t> choices) {
    assign(faceMode_.manualFaceChoices, std::move(choices), StoreChange::faceMode);
}
void AppStore::setFaceStatus(std::string text) { assign(faceMode_.faceStatus, std::move(text), StoreChange::faceMode); }

// A queue supplied by the environment takes precedence. Otherwise the store creates its own on the
// first call and keeps it for later runs.
imaging::ImageWorkQueue& AppStore::faceQueue() {
    if (environment_.faceQueue) return *environment_.faceQueue;
    if (!ownFaceQueue_) ownFaceQueue_ = std::make_unique<imaging::OperationWorkQueue>(kFaceQueueName, 1);
    return *ownFaceQueue_;
}

// The photo that the others are matched against. The view's reference counts only while it is
// among the selected photos; otherwise the first selected one stands in. Without a selection there
// is none.
std::optional<platform::Uuid> AppStore::faceReferenceID() const {
    const auto& shown = view_.selectedAssetIDs;
    if (shown.empty()) return std::nullopt;
    if (view_.viewReferenceAssetID &&
        std::find(shown.begin(), shown.end(), *view_.viewReferenceAssetID) != shown.end())
        return view_.viewReferenceAssetID;
    return shown.front();
}

// Empty both when there is no reference photo and when nothing was found on it, so callers treat
// the two alike.
std::vector<DetectedFace> AppStore::referenceFaces() const {
    const auto reference = faceReferenceID();
    if (!reference) return {};
    const auto found = faceMode_.detectedFaces.find(*reference);
    return found == faceMode_.detectedFaces.end() ? std::vector<DetectedFace>{} : found->second;
}

// Empty only without an active context. Callers that dereference the result must have tested the
// context first.
std::optional<std::filesystem::path> AppStore::faceFileURL(const AssetRecord& asset) const {
    if (!open_.activeContext) return std::nullopt;
    return open_.activeContext->root() / asset.currentRelativePath;
}

// Identifies the shown page by its group, reference photo and visible photos with their files. The
// same key decides whether a detection is needed again and where the page's choices are stored.
std::optional<std::string> AppStore::shownFacePageKey() const {
    if (!environment_.faceDetection || !open_.activeContext) return std::nullopt;
    std::vector<FaceDetection::PagePhoto> photos;
    for (const AssetRecord& asset : visibleAssets()) photos.push_back({asset.id, *faceFileURL(asset)});
    return environment_.faceDetection->pageKey(view_.selectedGroupID, faceReferenceID(), photos);
}

// Switching on prepares the settings and the saved view before starting the detection. Switching
// off has to undo the run's bookkeeping as well, or a late result could still arrive and the next
// switch on could be taken for a repeat.
void AppStore::setFaceMode(bool on) {
    environment_.mainQueue->assertMainThread("AppStore::setFaceMode");
    if (!project_) return;
    resetLiveHover();
    setViewFaceMode(on);
    if (on) {
        updateSettings([](ProjectSettings& settings) {
            settings.zoom = ZoomLevel::one;
            settings.loupeEnabled = true;
            settings.loupePoint.reset();
        });
        setAnchorEditing(false);
        persistLocalViewResume();
        comparison_.detectVisibleFaces(false);
        return;
    }
    persistLocalViewResume();
    // A fresh token makes a result that is already on its way to the main thread stale, which
    // cancelling alone cannot do.
    faceWork_.faceRequest = platform::Uuid::random();
    if (faceMode_.faceOperation) faceMode_.faceOperation->cancel();
    faceMode_.faceOperation.reset();
    // Otherwise detectVisibleFaces would find the same page's signature on the next switch on and
    // return without a run.
    faceWork_.faceWorkSignature.reset();
    setFaceMemoryKey(std::nullopt);
    setFaceStatus(FaceModeState::kOff);
}

// Starts one background run for the shown page and replaces the one before it. The work reaches
// the store again only through deliverFaces on the main thread. `force` repeats the detection for
// a page whose key has not changed.
void AppStore::detectVisibleFaces(bool force) {
    environment_.mainQueue->assertMainThread("AppStore::detectVisibleFaces");
    if (workflow().singletonReview || !view_.viewFaceMode || !open_.activeContext || !project_) return;
    const std::optional<std::string> key = shownFacePageKey();
    if (!key) return;
    if (!force && faceWork_.faceWorkSignature == key) return;

    if (faceMode_.faceOperation) faceMode_.faceOperation->cancel();
    // Set at the start, not at delivery, so repeated calls for the same page while the run is
    // going do not restart it.
    faceWork_.faceWorkSignature = key;
    const platform::Uuid token = platform::Uuid::random();
    faceWork_.faceRequest = token;
    // Without a key the page edits refuse to work, so nothing can be recorded against faces that
    // are being replaced. deliverFaces sets the key again.
    setFaceMemoryKey(std::nullopt);
    setDetectedFaces({});
    setPersonIndex(0);
    setManualFaceChoices({});
    setFaceStatus(kDetecting);

    std::vector<FaceRunPhoto> photos;
    for (const AssetRecord& asset : visibleAssets()) photos.push_back({asset.id, *faceFileURL(asset)});
    // The run keeps the folder's context, and so its access, until it ends;
    // the store only weakly, through `alive`.
    std::shared_ptr<ActiveProjectContext> context = open_.activeContext;
    std::shared_ptr<FaceDetection> detection = environment_.faceDetection;
    const std::weak_ptr<AppStore*> alive = alive_;
    platform::MainQueue* mainQueue = environment_.mainQueue;
    // Captured now, to be compared on delivery with whatever project is open by then.
    const platform::Uuid projectID = project_->projectID;
    faceMode_.faceOperation = faceQueue().add(
        [photos = std::move(photos), context, detection, alive, mainQueue, token, projectID,
         key = *key](const imaging::ImageJob& job) mutable {
            std::map<platform::Uuid, std::vector<DetectedFace>> found;
            std::int64_t failures = 0;
            for (const FaceRunPhoto& photo : photos) {
                // Tested before each photo: a photo whose analysis has begun is finished first.
                if (job.isCancelled()) return;
                try {
                    found[photo.assetID] = detection->detect(photo.url);
                } catch (...) {
                    // A photo outside the folder, without a preview or whose analysis
                    // failed has no faces; the status counts it.
                    found[photo.assetID] = {};
                    ++failures;
                }
            }
            // The store's state belongs to the main thread, so the weak pointer is locked there
            // and not on the worker. A run cancelled during its last photo still posts; the token
            // check in deliverFaces then drops the result.
            mainQueue->post([alive, token, projectID, context, found = std::move(found), key = std::move(key),
                             failures]() mutable {
                if (const auto store = alive.lock())
                    (**store).deliverFaces(token, projectID, context, std::move(found), key, failures);
            });
        },
        platform::OperationPriority::high);
}

// Takes over a finished run if it still fits the present state. The faces go in before the page
// memory is restored, because restoreFaceMemory clamps the person to the number of faces on the
// reference photo.
void AppStore::deliverFaces(const platform::Uuid& token, const platform::Uuid& projectID,
                            const std::shared_ptr<ActiveProjectContext>& context,
                            std::map<platform::Uuid, std::vector<DetectedFace>> faces, const std::string& key,
                            std::int64_t failures) {
    // Stale: another request, the mode switched off, or another project or folder since.
    if (faceWork_.faceRequest != token || !view_.viewFaceMode) return;
    if (!project_ || project_->projectID != projectID || open_.activeContext != context) {
        faceWork_.faceWorkSignature.reset();  // so that the next request runs again
        return;
    }
    faceMode_.faceOperation.reset();
    setDetectedFaces(std::move(faces));
    resetLiveHover();
    restoreFaceMemory(key);
    const std::size_t persons = referenceFaces().size();
    // With two faces on the reference and one failed photo the text reads
    // "基準写真：2人／対応は位置の推定です。各枠で確認してください／1枚の検出に失敗".
    std::string status = persons > 0 ? kPersonsPrefix + std::to_string(persons) + kPersonsSuffix : kNoReferenceFace;
    if (failures > 0) status += kFailuresPrefix + std::to_string(failures) + kFailuresSuffix;
    setFaceStatus(std::move(status));
}

// Installs the page under `key` and picks its person: the local resume position if it belongs to
// this page, else the stored page's person, else the first. The order matters, since the choices
// are looked up by both the key and the person set here.
void AppStore::restoreFaceMemory(const std::string& key) {
    setFaceMemoryKey(key);
    std::int64_t index = 0;
    if (open_.localResume && open_.localResume->facePageKey == key) {
        index = open_.localResume->personIndex;
    } else if (open_.v12Record && open_.v12Record->facePages) {
        const auto entry = open_.v12Record->facePages->find(key);
        if (entry != open_.v12Record->facePages->end()) index = entry->second.personIndex;
    }
    const auto persons = static_cast<std::int64_t>(referenceFaces().size());
    // A stored index may exceed what the latest detection found: index 3 with two faces becomes 1.
    // Without faces it is 0, as clamp needs an upper bound not below the lower.
    setPersonIndex(persons == 0 ? 0 : std::clamp<std::int64_t>(index, 0, persons - 1));
    restoreCurrentFaceChoices();
}

// Rebuilds the choices in memory for the current person and the visible photos. The map is
// replaced as a whole, so choices of the previous person or page do not linger, and without a
// stored page it becomes empty.
void AppStore::restoreCurrentFaceChoices() {
    std::map<platform::Uuid, std::int64_t> choices;
    const FacePageMemory* page = nullptr;
    if (view_.faceMemoryKey && open_.v12Record && open_.v12Record->facePages) {
        const auto entry = open_.v12Record->facePages->find(*view_.faceMemoryKey);
        if (entry != open_.v12Record->facePages->end()) page = &entry->second;
    }
    if (page) {
        for (const AssetRecord& asset : visibleAssets()) {
            const auto chosen = page->choices.find(choiceKey(asset.id));
            if (chosen == page->choices.end()) continue;
            const auto found = faceMode_.detectedFaces.find(asset.id);
            if (found == faceMode_.detectedFaces.end()) continue;
            // A stored choice of a face the latest detection did not find stays stored, unused.
            const bool present = std::any_of(found->second.begin(), found->second.end(),
                                             [&](const DetectedFace& face) { return face.id == chosen->second; });
            if (present) choices[asset.id] = chosen->second;
        }
    }
    setManualFaceChoices(std::move(choices));
}

// Steps through the reference photo's faces and wraps at both ends. This changes the view only and
// records no undo step.
void AppStore::movePerson(std::int64_t step) {
    if (!view_.viewFaceMode) return;
    const auto persons = static_cast<std::int64_t>(referenceFaces().size());
    if (persons == 0) return;
    resetLiveHover();
    const std::int64_t remainder = step % persons;  // the sign of `step`
    // Adding `persons` keeps the sum from going negative. With three persons, step -1 from person
    // 0 gives (0 - 1 + 3) % 3 = 2; step -4 has the same remainder and the same result.
    setPersonIndex((view_.personIndex + remainder + persons) % persons);
    persistLocalViewResume();
    // Choices are kept per person, so they have to be looked up again once the index has changed.
    restoreCurrentFaceChoices();
    clearLiveLoupePoint();
}

// Per person and per file, unlike eyeKey: face ids come from the detection on one particular file.
std::string AppStore::choiceKey(const platform::Uuid& assetID) const {
    return FacePageMemory::choiceKey(view_.personIndex, assetID);
}

std::optional<std::string> AppStore::eyeKey(const platform::Uuid& assetID) const {
    if (!project_) return std::nullopt;
    const auto asset = std::find_if(project_->assets.begin(), project_->assets.end(),
                                    [&](const AssetRecord& a) { return a.id == assetID; });
    if (asset == project_->assets.end()) return std::nullopt;
    // Per shot: the RAW and the JPEG file of one exposure share their hand-set eye points.
    return FacePageMemory::eyePointKey(view_.personIndex, asset->shotID, displaySettings().eyeTarget);
}

}  // namespace selvarin
