// Saving the store's current view as the project's per-machine view position,
// and putting saved inspection loupe positions back after an open. These are
// the store's operations; the store hands in the state they read and the
// places they write. Main thread only.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/IndependentLoupePosition.h"
#include "model/LocalViewResume.h"
#include "model/ProjectRecord.h"
#include "model/ProjectSettings.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "store/core/SaveConfirmationGate.h"
#include "store/core/ScreenViewState.h"

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// The fields of the workflow a view position carries: read from the store's
// workflow without copying its pages and verdicts.
struct WorkflowViewFields {
    bool singletonReview = FocusWorkflowRecord{}.singletonReview;
    std::int64_t comparisonPolicy = FocusWorkflowRecord{}.comparisonPolicy;
    std::int64_t singletonBatchSize = FocusWorkflowRecord{}.singletonBatchSize;
    LoupeDestination destination = FocusWorkflowRecord{}.destination;
    std::optional<platform::Uuid> selectedShotID;  // the inspection session's, when there is one

    static WorkflowViewFields of(const FocusWorkflowRecord& workflow);
};

// Everything a view position is composed from.
struct StoreViewState {
    ScreenViewState screen;
    WorkflowViewFields workflow;
    ProjectSettings displaySettings;  // the project's settings with the display preferences laid over
    std::map<platform::Uuid, IndependentLoupePosition> inspectionPositions;  // the inspection coordinator's
    std::optional<std::vector<platform::Uuid>> inspectionBatchShotIDs;       // the current batch, in page order
};

// The record the store's state gives, starting from `start` (the current view
// position, or the project's default one).
LocalViewResume composeLocalViewResume(const LocalViewResume& start, const StoreViewState& state);

// The view position the store's state gives for `project`, validated and
// kept within the stored record's bound where that needs only shedding what
// is safe to shed (see ViewResumeBound.h); none when it does not fit the
// project. Does not touch the disk. `photos`, when given, answers for the
// project's photos (see LocalViewResume::validated). `encoded`, when given,
// receives the record's stored form (which may be over the bound).
std::optional<LocalViewResume> preparedLocalViewResume(const ProjectRecord& project,
                                                       const std::optional<LocalViewResume>& localResume,
                                                       const StoreViewState& state,
                                                       const ProjectPhotoLookup* photos = nullptr,
                                                       std::string* encoded = nullptr);

// A view position write failed with `error`: the message shown through `sink`
// (the storage failure's own in external mode) and the view state `failed`.
void reportViewSaveFailure(const std::exception_ptr& error, SaveConfirmationGate& gate, SaveConfirmationSink& sink,
                           bool externalMode);

// Stores the store's state as the open project's view position. True when it
// was stored: `localResume` becomes the stored record and the gate's view
// state `saved`. False with nothing changed when no project is open or the
// record does not fit it; false with the view state `failed` and the error
// shown through `sink` when the write fails. Touches the disk.
bool persistLocalViewResume(const ProjectRecord* project, std::optional<LocalViewResume>& localResume,
                            const StoreViewState& state, LocalViewResumeStore& store, SaveConfirmationGate& gate,
                            SaveConfirmationSink& sink, bool externalMode,
                            const ProjectPhotoLookup* photos = nullptr);

// The fingerprint of an asset's photo file under the open photo folder `root`
// (none: no open folder): "<ID>:<relative path>:<size>:<modification time>",
// or "missing" when the file cannot be examined. Reads file attributes.
std::string sourceFingerprint(const AssetRecord& asset, const std::optional<std::filesystem::path>& root);
// The same for the photo `assetID` at `relativePath` under `root`. Reads file attributes.
std::string sourceFingerprint(const platform::Uuid& assetID, const std::string& relativePath,
                              const std::filesystem::path& root);

// Puts back every saved inspection position whose shot's representative photo
// still has the fingerprint it was saved with. Other entries of `positions`
// stay. Reads file attributes through `fingerprint`.
void restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume, const ProjectRecord* project,
                                     const std::map<platform::Uuid, const AssetRecord*>& representatives,
                                     const std::function<std::string(const AssetRecord&)>& fingerprint,
                                     std::map<platform::Uuid, IndependentLoupePosition>& positions);

}  // namespace selvarin
