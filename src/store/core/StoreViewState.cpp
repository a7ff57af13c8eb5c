/*
 * Turns the store's live screen, workflow and inspection state into one bounded view record,
 * writes it, and later puts saved loupe positions back. A save composes the record, narrows its
 * keeps and scoped exposures, validates it against the project and shrinks it toward the byte
 * limit; the text encoded on the way goes to the store with it. Failures reach the user through
 * the sink, and the gate holds the resulting state. Fingerprints built from file attributes decide
 * whether a saved loupe position still belongs to its photo.
 */
#include "store/core/StoreViewState.h"

#include "storage/failures/StorageFailure.h"
#include "store/core/ViewResumeBound.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

namespace selvarin {

namespace {

// Caps on what one record holds: 12 ids in each id list, the first 8 shots of an inspection batch
// and 128 scoped exposures.
constexpr std::size_t kMaxIDs = 12;
constexpr std::size_t kMaxInspectionShots = 8;
constexpr std::size_t kMaxScopedExposures = 128;

// Gives the shortest text that reads back as the same double. Whole numbers get ".0" unless an
// exponent is already there: 1700000001 gives "1700000001.0", while 1700000000 gives "1.7e+09"
// because that is shorter. Saved fingerprints are compared as text, so another format here would
// stop them from matching.
std::string decimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, result.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

}  // namespace

WorkflowViewFields WorkflowViewFields::of(const FocusWorkflowRecord& workflow) {
    return {workflow.singletonReview, workflow.comparisonPolicy, workflow.singletonBatchSize, workflow.destination,
            workflow.inspectionSession ? workflow.inspectionSession->selectedShotID : std::nullopt};
}

// Overwrites a copy of `start`, so whatever is not assigned here carries over from the earlier
// record. Outside singleton review that includes the selected shot and the inspection positions.
LocalViewResume composeLocalViewResume(const LocalViewResume& start, const StoreViewState& state) {
    const ScreenViewState& screen = state.screen;
    LocalViewResume out = start;
    out.groupID = screen.selectedGroupID;
    out.visibleAssetIDs.assign(screen.selectedAssetIDs.begin(),
                               screen.selectedAssetIDs.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(kMaxIDs, screen.selectedAssetIDs.size())));
    out.referenceAssetID = screen.viewReferenceAssetID;
    out.activeAssetID = screen.viewActiveAssetID;
    out.abMode = screen.viewABMode;
    out.abActiveAssetID = screen.viewABActiveAssetID;
    out.activePositionSetID = screen.viewActivePositionSetID;
    out.batchMode = screen.viewBatchMode;
    // Outside explicit batch mode the three optionals are cleared, since `start` may still hold
    // values from an earlier batch. Inside it an empty reject set is stored as an empty list,
    // which differs from no list.
    if (screen.viewExplicitBatchMode) {
        out.explicitBatchMode = true;
        out.instantReturnGroupID = screen.viewInstantReturnGroupID;
        // A set of UUIDs iterates in byte order, the order of their upper-case texts.
        std::vector<platform::Uuid> rejects;
        for (const auto& id : screen.viewPendingRejectIDs) {
            if (rejects.size() == kMaxIDs) break;
            rejects.push_back(id);
        }
        out.pendingRejectIDs = std::move(rejects);
    } else {
        out.explicitBatchMode.reset();
        out.instantReturnGroupID.reset();
        out.pendingRejectIDs.reset();
    }
    out.faceMode = screen.viewFaceMode;
    out.eyesOnly = screen.viewEyesOnly;
    out.fastBestMode = screen.viewFastBestMode;
    out.pendingKeepIDs.clear();
    for (const auto& id : screen.viewPendingKeepIDs) {
        if (out.pendingKeepIDs.size() == kMaxIDs) break;
        out.pendingKeepIDs.push_back(id);
    }
    out.pendingRejectAll = screen.viewPendingRejectAll;
    out.personIndex = screen.personIndex;
    out.facePageKey = screen.faceMemoryKey;
    out.scopedExposurePreview = screen.viewScopedExposurePreview;
    out.singletonReview = state.workflow.singletonReview;
    out.comparisonCount = state.workflow.comparisonPolicy;
    out.singletonBatchSize = state.workflow.singletonBatchSize;
    out.destination = state.workflow.destination;
    out.display = LocalDisplayPreferences::from(state.displaySettings);
    if (state.workflow.singletonReview) {
        out.selectedShotID = state.workflow.selectedShotID;
        std::map<platform::Uuid, IndependentLoupePosition> positions;
        // The limit counts shots of the batch, not positions found: with 10 shots the last two are
        // left out, even if some of the first eight have no position. Without a batch the saved
        // map becomes empty.
        if (state.inspectionBatchShotIDs) {
            const auto& shots = *state.inspectionBatchShotIDs;
            for (std::size_t i = 0; i < shots.size() && i < kMaxInspectionShots; ++i) {
                const auto it = state.inspectionPositions.find(shots[i]);
                if (it != state.inspectionPositions.end()) positions.insert(*it);
            }
        }
        out.inspectionPositions = std::move(positions);
    }
    return out;
}

std::optional<LocalViewResume> preparedLocalViewResume(const ProjectRecord& project,
                                                       const std::optional<LocalViewResume>& localResume,
                                                       const StoreViewState& state,
                                                       const ProjectPhotoLookup* photos, std::string* encoded) {
    const LocalViewResume start = localResume ? *localResume : LocalViewResume::forProject(project);
    LocalViewResume composed = composeLocalViewResume(start, state);
    // Through a long session the record keeps what the screen needs now: the
    // shown page's pending keeps, and the scoped exposure of the current group
    // and of the groups nearest to it.
    const auto& currentGroup = state.screen.selectedGroupID;
    // Composing took the first 12 keeps in set order, whatever page they belong to, so that list
    // is replaced before validation.
    composed.pendingKeepIDs = shownPendingKeeps(state.screen.viewPendingKeepIDs, state.screen.selectedAssetIDs, kMaxIDs);
    composed.scopedExposurePreview =
        nearestScopedExposures(state.screen.viewScopedExposurePreview, project, currentGroup, kMaxScopedExposures);
    auto checked = composed.validated(project, photos);
    if (!checked) return std::nullopt;
    // Shrinking works on the validated copy, and `encoded` may be null when the caller has no use
    // for the text.
    fitViewResumeWithin(*checked, project, currentGroup, LocalViewResumeStore::kMaxBytes, encoded);
    return checked;
}

void reportViewSaveFailure(const std::exception_ptr& error, SaveConfirmationGate& gate, SaveConfirmationSink& sink,
                           bool externalMode) {
    std::string message;
    // An unconfirmed save outranks the view error in either mode, so its message is the one shown.
    if (gate.hasUnconfirmedSave()) {
        message = StorageFailure::messageFor(StorageFailure::Case::unconfirmed);
    } else if (externalMode) {
        try {
            std::rethrow_exception(StorageFailure::mapped(error));
        } catch (const std::exception& mapped) {
            message = mapped.what();
        }
    } else {
        message = "表示・編集位置を保存できません。以前の正常記録は保持しています";
    }
    sink.showSaveError(message);
    gate.setViewSaveState(ViewSaveState::failed);
}

bool persistLocalViewResume(const ProjectRecord* project, std::optional<LocalViewResume>& localResume,
                            const StoreViewState& state, LocalViewResumeStore& store, SaveConfirmationGate& gate,
                            SaveConfirmationSink& sink, bool externalMode, const ProjectPhotoLookup* photos) {
    if (!project) return false;
    std::string encoded;
    const auto checked = preparedLocalViewResume(*project, localResume, state, photos, &encoded);
    if (!checked) return false;
    try {
        store.saveChecked(*checked, *project, photos, &encoded);
    } catch (...) {
        reportViewSaveFailure(std::current_exception(), gate, sink, externalMode);
        return false;
    }
    // Replaced only after the write returned, so a failed save leaves the earlier record as the
    // start of the next composition.
    localResume = *checked;
    gate.setViewSaveState(ViewSaveState::saved);
    return true;
}

std::string sourceFingerprint(const AssetRecord& asset, const std::optional<std::filesystem::path>& root) {
    if (!root) return "missing";
    return sourceFingerprint(asset.id, asset.currentRelativePath, *root);
}

std::string sourceFingerprint(const platform::Uuid& assetID, const std::string& relativePath,
                              const std::filesystem::path& root) {
    const std::filesystem::path file = root / relativePath;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return "missing";
    // At present-day times a double resolves about a quarter of a microsecond, so smaller
    // differences do not show in the fingerprint.
    const double modified =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    return assetID.text() + ":" + relativePath + ":" + std::to_string(status.st_size) + ":" + decimal(modified);
}

void restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume, const ProjectRecord* project,
                                     const std::map<platform::Uuid, const AssetRecord*>& representatives,
                                     const std::function<std::string(const AssetRecord&)>& fingerprint,
                                     std::map<platform::Uuid, IndependentLoupePosition>& positions) {
    if (!resume || !resume->inspectionPositions || !project) return;
    for (const auto& [shot, position] : *resume->inspectionPositions) {
        const auto it = representatives.find(shot);
        if (it == representatives.end() || !it->second) continue;
        // A change of representative, path, size or time leaves the saved position out; a match
        // overwrites the position the shot already has.
        if (fingerprint(*it->second) != position.fingerprint) continue;
        positions.insert_or_assign(shot, position);
    }
}

}  // namespace selvarin
