// Face mode's detection half: switching the mode, the background run that
// finds the faces of the shown page, and the page memory's current person.
#include "store/facemode/FaceMode.h"

#include "platform/MainQueue.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kDetecting = "このコンピュータで顔・目元を検出中…";
// A finished run with three persons and one failed photo reads as kPersonsPrefix, 3,
// kPersonsSuffix, then kFailuresPrefix, 1, kFailuresSuffix.
constexpr const char* kPersonsPrefix = "基準写真：";
constexpr const char* kPersonsSuffix = "人／対応は位置の推定です。各枠で確認してください";
constexpr const char* kNoReferenceFace = "基準写真で顔を検出できません。手動位置合わせを利用してください";
constexpr const char* kFailuresPrefix = "／";
constexpr const char* kFailuresSuffix = "枚の検出に失敗";
constexpr const char* kFaceQueueName = "Selvarin.face-detection";

// One photo of a run: its asset and its file.
struct FaceRunPhoto {
    // Both values are copied out of the asset record, so the run needs no access to the store's
    // records while it works.
    platform::Uuid assetID;
    std::filesystem::path url;
};

}  // namespace

FaceMode::FaceMode(StoreCore& core, LoupeDisplay& loupe, ImageWork& images, DisplaySettings& display,
                   ReviewNavigation& navigation, FaceAnalysis analysis)
    : core_(core),
      loupeDisplay_(loupe),
      images_(images),
      display_(display),
      navigation_(navigation),
      analysis_(std::move(analysis)),
      alive_(std::make_shared<FaceMode*>(this)) {}

FaceMode::~FaceMode() {
    // Cancelled before the queue goes, so that a run on the slice's own queue can leave its loop
    // at the next photo instead of working through the rest of the page.
    if (state_.faceOperation) state_.faceOperation->cancel();
    ownFaceQueue_.reset();
}

// Cancelling alone would not do: a run past its last cancellation test may already have posted its
// faces. The new token makes deliverFaces drop them, and the cleared signature lets the same page
// key be detected again later.
void FaceMode::forgetFaceWork() {
    if (state_.faceOperation) state_.faceOperation->cancel();
    state_.faceOperation.reset();
    setDetectedFaces({});
    setManualFaceChoices({});
    work_.faceRequest = platform::Uuid::random();
    work_.faceWorkSignature.reset();
}

// Published values are written through the core's assign together with the change they belong to;
// writing the state field directly would bypass that.
void FaceMode::setDetectedFaces(std::map<platform::Uuid, std::vector<DetectedFace>> faces) {
    core_.assign(state_.detectedFaces, std::move(faces), StoreChange::faceMode);
}

void FaceMode::setManualFaceChoices(std::map<platform::Uuid, std::int64_t> choices) {
    core_.assign(state_.manualFaceChoices, std::move(choices), StoreChange::faceMode);
}

void FaceMode::setFaceStatus(std::string text) { core_.assign(state_.faceStatus, std::move(text),
                                                              StoreChange::faceMode); }

// A queue supplied with the analysis wins and stays its supplier's; otherwise one queue is made at
// the first request and reused for every later run.
imaging::ImageWorkQueue& FaceMode::faceQueue() {
    if (analysis_.queue) return *analysis_.queue;
    if (!ownFaceQueue_) ownFaceQueue_ = std::make_unique<imaging::OperationWorkQueue>(kFaceQueueName, 1);
    return *ownFaceQueue_;
}

std::optional<platform::Uuid> FaceMode::faceReferenceID() const {
    const auto& shown = core_.view().selectedAssetIDs;
    if (shown.empty()) return std::nullopt;
    // The reference must be among the shown photos, because only those are detected: with A and B
    // shown and C as the view's reference, C would have no faces and the page no persons, so A is
    // taken.
    if (core_.view().viewReferenceAssetID &&
        std::find(shown.begin(), shown.end(), *core_.view().viewReferenceAssetID) != shown.end())
        return core_.view().viewReferenceAssetID;
    return shown.front();
}

// Empty when nothing is shown, when the photo has no results yet and when it has no faces; callers
// treat all three as "no persons". The result is a copy, unaffected by the next detection.
std::vector<DetectedFace> FaceMode::referenceFaces() const {
    const auto reference = faceReferenceID();
    if (!reference) return {};
    const auto found = state_.detectedFaces.find(*reference);
    return found == state_.detectedFaces.end() ? std::vector<DetectedFace>{} : found->second;
}

std::optional<std::filesystem::path> FaceMode::faceFileURL(const AssetRecord& asset) const {
    // The open folder is the only condition for a path, so code that has already tested
    // activeContext may dereference the result directly, as shownFacePageKey and
    // detectVisibleFaces do.
    if (!core_.open().activeContext) return std::nullopt;
    return core_.open().activeContext->root() / asset.currentRelativePath;
}

std::optional<std::string> FaceMode::shownFacePageKey() const {
    if (!analysis_.detection || !core_.open().activeContext) return std::nullopt;
    std::vector<FaceDetection::PagePhoto> photos;
    for (const AssetRecord& asset : core_.visibleAssets()) photos.push_back({asset.id, *faceFileURL(asset)});
    return analysis_.detection->pageKey(core_.view().selectedGroupID, faceReferenceID(), photos);
}

void FaceMode::setFaceMode(bool on) {
    core_.environment().mainQueue->assertMainThread("FaceMode::setFaceMode");
    if (!core_.project()) return;
    loupeDisplay_.resetLiveHover();
    // The view's flag has to be set before detectVisibleFaces is called below, since that returns
    // at once while face mode is off.
    core_.setViewFaceMode(on);
    if (on) {
        display_.updateSettings([](ProjectSettings& settings) {
            settings.zoom = ZoomLevel::one;
            settings.loupeEnabled = true;
            settings.loupePoint.reset();
        });
        navigation_.setAnchorEditing(false);
        core_.persistLocalViewResume();
        // Not forced: switching on again while already on keeps the run or results of the same
        // page.
        detectVisibleFaces(false);
        return;
    }
    core_.persistLocalViewResume();
    // The new token voids faces already posted to the main thread, which cancelling cannot reach.
    // The cleared signature makes switching on again detect the same page anew. The faces and
    // choices found so far stay in the state until a new run or forgetFaceWork empties them.
    work_.faceRequest = platform::Uuid::random();
    if (state_.faceOperation) state_.faceOperation->cancel();
    state_.faceOperation.reset();
    work_.faceWorkSignature.reset();
    core_.setFaceMemoryKey(std::nullopt);
    setFaceStatus(FaceModeState::kOff);
}

void FaceMode::detectVisibleFaces(bool force) {
    core_.environment().mainQueue->assertMainThread("FaceMode::detectVisibleFaces");
    if (core_.workflowInForce().singletonReview || !core_.view().viewFaceMode || !core_.open().activeContext
        || !core_.project()) return;
    const std::optional<std::string> key = shownFacePageKey();
    if (!key) return;
    // The signature is noted when a run starts, not when it ends, so repeated requests for one
    // page during its run do not restart it.
    if (!force && work_.faceWorkSignature == key) return;

    if (state_.faceOperation) state_.faceOperation->cancel();
    work_.faceWorkSignature = key;
    const platform::Uuid token = platform::Uuid::random();
    // deliverFaces accepts only the token stored here, so of several runs started in quick
    // succession just the latest can install its faces.
    work_.faceRequest = token;
    // No page is installed while the run is under way: without a key, restoreCurrentFaceChoices
    // finds no stored choices to apply to the emptied faces. restoreFaceMemory sets the key again
    // when the faces arrive, along with the person reset below.
    core_.setFaceMemoryKey(std::nullopt);
    setDetectedFaces({});
    core_.setPersonIndex(0);
    setManualFaceChoices({});
    setFaceStatus(kDetecting);

    std::vector<FaceRunPhoto> photos;
    // The paths are resolved here, on the main thread; the background job works from this list and
    // never reads the store.
    for (const AssetRecord& asset : core_.visibleAssets()) photos.push_back({asset.id, *faceFileURL(asset)});
    // The run keeps the folder's context, and so its access, until it ends;
    // the store only weakly, through `alive`.
    std::shared_ptr<ActiveProjectContext> context = core_.open().activeContext;
    std::shared_ptr<FaceDetection> detection = analysis_.detection;
    const std::weak_ptr<FaceMode*> alive = alive_;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const platform::Uuid projectID = core_.project()->projectID;
    // The job captures everything by value and is mutable so that it can move the faces and the
    // key on to the main thread. A cancelled job returns without posting, so whoever cancelled it
    // must leave the status right.
    state_.faceOperation = faceQueue().add(
        [photos = std::move(photos), context, detection, alive, mainQueue, token, projectID,
         key = *key](const imaging::ImageJob& job) mutable {
            std::map<platform::Uuid, std::vector<DetectedFace>> found;
            std::int64_t failures = 0;
            for (const FaceRunPhoto& photo : photos) {
                // Tested before each photo: a photo whose analysis has begun is finished first.
                if (job.isCancelled()) return;
                // Caught per photo, so that one failure does not cost the others their faces: if
                // the second of three photos throws, all three still get an entry, the second an
                // empty one, and failures is 1.
                try {
                    found[photo.assetID] = detection->detect(photo.url);
                } catch (...) {
                    // A photo outside the folder, without a preview or whose analysis
                    // failed has no faces; the status counts it.
                    found[photo.assetID] = {};
                    ++failures;
                }
            }
            // The weak pointer is locked on the main thread, where the slice also lives, so the
            // slice cannot disappear between the lock and the call.
            mainQueue->post([alive, token, projectID, context, found = std::move(found), key = std::move(key),
                             failures]() mutable {
                if (const auto store = alive.lock())
                    (**store).deliverFaces(token, projectID, context, std::move(found), key, failures);
            });
        },
        platform::OperationPriority::high);
}

void FaceMode::deliverFaces(const platform::Uuid& token, const platform::Uuid& projectID,
                            const std::shared_ptr<ActiveProjectContext>& context,
                            std::map<platform::Uuid, std::vector<DetectedFace>> faces, const std::string& key,
                            std::int64_t failures) {
    // Stale: another request, the mode switched off, or another project or folder since.
    if (work_.faceRequest != token || !core_.view().viewFaceMode) return;
    // The context is compared by identity: the same project reopened under a new context also
    // counts as changed.
    if (!core_.project() || core_.project()->projectID != projectID || core_.open().activeContext != context) {
        work_.faceWorkSignature.reset();  // so that the next request runs again
        return;
    }
    // Cleared only once the token has matched; for a stale report the handle may already belong to
    // a newer run, which must remain cancellable.
    state_.faceOperation.reset();
    // The faces go in before restoreFaceMemory, which counts the persons and checks the stored
    // choices against them.
    setDetectedFaces(std::move(faces));
    loupeDisplay_.resetLiveHover();
    restoreFaceMemory(key);
    // Only the reference photo decides the count: if it has no face, the manual alignment message
    // appears even when other photos have faces.
    const std::size_t persons = referenceFaces().size();
    std::string status = persons > 0 ? kPersonsPrefix + std::to_string(persons) + kPersonsSuffix : kNoReferenceFace;
    if (failures > 0) status += kFailuresPrefix + std::to_string(failures) + kFailuresSuffix;
    setFaceStatus(std::move(status));
}

void FaceMode::restoreFaceMemory(const std::string& key) {
    // Installed first, because restoreCurrentFaceChoices looks the page up by the view's key.
    core_.setFaceMemoryKey(key);
    std::int64_t index = 0;
    // The local resume wins when it was saved for this very page; otherwise the companion record's
    // person is used, and without either the first person.
    if (core_.open().localResume && core_.open().localResume->facePageKey == key) {
        index = core_.open().localResume->personIndex;
    } else if (core_.open().v12Record && core_.open().v12Record->facePages) {
        const auto entry = core_.open().v12Record->facePages->find(key);
        if (entry != core_.open().v12Record->facePages->end()) index = entry->second.personIndex;
    }
    const auto persons = static_cast<std::int64_t>(referenceFaces().size());
    // The photo may now show fewer faces than when the index was stored: 4 with three persons
    // becomes 2. Zero persons is handled apart because clamp requires its upper bound not to be
    // below the lower one.
    core_.setPersonIndex(persons == 0 ? 0 : std::clamp<std::int64_t>(index, 0, persons - 1));
    restoreCurrentFaceChoices();
}

// Starts from an empty map and replaces the old one whole, so that a page or person without stored
// choices does not inherit those of the previous one.
void FaceMode::restoreCurrentFaceChoices() {
    std::map<platform::Uuid, std::int64_t> choices;
    const FacePageMemory* page = nullptr;
    if (core_.view().faceMemoryKey && core_.open().v12Record && core_.open().v12Record->facePages) {
        const auto entry = core_.open().v12Record->facePages->find(*core_.view().faceMemoryKey);
        if (entry != core_.open().v12Record->facePages->end()) page = &entry->second;
    }
    if (page) {
        for (const AssetRecord& asset : core_.visibleAssets()) {
            // The key contains the current person, so the person index must be set before this
            // function runs.
            const auto chosen = page->choices.find(choiceKey(asset.id));
            if (chosen == page->choices.end()) continue;
            const auto found = state_.detectedFaces.find(asset.id);
            if (found == state_.detectedFaces.end()) continue;
            // A stored choice of a face the latest detection did not find stays stored, unused.
            const bool present = std::any_of(found->second.begin(), found->second.end(),
                                             [&](const DetectedFace& face) { return face.id == chosen->second; });
            if (present) choices[asset.id] = chosen->second;
        }
    }
    setManualFaceChoices(std::move(choices));
}

void FaceMode::movePerson(std::int64_t step) {
    if (!core_.view().viewFaceMode) return;
    const auto persons = static_cast<std::int64_t>(referenceFaces().size());
    if (persons == 0) return;
    loupeDisplay_.resetLiveHover();
    const std::int64_t remainder = step % persons;  // the sign of `step`
    // Adding `persons` keeps the sum from going negative, as the remainder is always greater than
    // -persons. With three persons, index 0 and step -1 give (0 - 1 + 3) % 3 = 2; step 7 has
    // remainder 1 and gives 1.
    core_.setPersonIndex((core_.view().personIndex + remainder + persons) % persons);
    // Saved after the index has changed, so that the resume holds the new person.
    core_.persistLocalViewResume();
    restoreCurrentFaceChoices();
    loupeDisplay_.clearLiveLoupePoint();
}

std::string FaceMode::choiceKey(const platform::Uuid& assetID) const {
    return FacePageMemory::choiceKey(core_.view().personIndex, assetID);
}

std::optional<std::string> FaceMode::eyeKey(const platform::Uuid& assetID) const {
    if (!core_.project()) return std::nullopt;
    const auto asset = std::find_if(core_.project()->assets.begin(), core_.project()->assets.end(),
                                    [&](const AssetRecord& a) { return a.id == assetID; });
    // An ID from another project, or of an asset since removed, gets no key rather than one with a
    // made-up shot.
    if (asset == core_.project()->assets.end()) return std::nullopt;
    // Per shot: the RAW and the JPEG file of one exposure share their hand-set eye points.
    return FacePageMemory::eyePointKey(core_.view().personIndex, asset->shotID, core_.displaySettings().eyeTarget);
}

}  // namespace selvarin
