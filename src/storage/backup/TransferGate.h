// Whether the user may move saved records by hand now: the state backup and
// legacy imports, the state backup export and the catalog backup export and
// import all need the application to have nothing in flight. The store reads
// its own state into TransferConditions on the main thread and asks here;
// the record-transfer menu items are enabled by the same answer. Pure.
#pragma once

#include <optional>

namespace selvarin {

// The application state the gate looks at. Each flag is true while that
// thing is pending.
struct TransferConditions {
    bool hasUnconfirmedSave = false;        // a save of the open project has an unknown outcome
    bool startupRestorePending = false;     // the start-up restore is scheduled or running
    bool isOpeningProject = false;
    bool isFileOperationRunning = false;    // a transfer (or another file operation) works in the background
    bool faceReviewBusy = false;
    bool hasFaceCullProposal = false;
    bool isPreparingOutput = false;         // an output preparation can still be cancelled
    bool hasOutputPlan = false;             // a prepared output waits for confirmation
    bool showingFinishCheck = false;
    bool hasLiveExposureChange = false;     // the loupe's exposure is being changed live
    bool hasDraftUndo = false;              // the decision draft's own undo list holds something
    bool hasExplicitDecisions = false;      // staged keeps or rejects wait for Enter
    bool singletonReview = false;           // the one-shot inspection mode of the current workflow is on
    bool hasStorageMigrationOffer = false;
    bool hasCatalogRecoveryOffer = false;
};

// The conditions in the order they are checked.
enum class TransferBlocker {
    unconfirmedSave,
    startupRestore,
    openingProject,
    fileOperation,
    faceReview,
    faceCullProposal,
    outputPreparation,
    outputPlan,
    finishCheck,
    liveExposure,
    draftUndo,
    explicitDecisions,
    singletonReview,
    storageMigrationOffer,
    catalogRecoveryOffer,
};

// The first condition that holds, in the order above; none when the records may be moved.
std::optional<TransferBlocker> firstTransferBlocker(const TransferConditions& conditions);

inline bool canTransferSavedRecords(const TransferConditions& conditions) {
    return !firstTransferBlocker(conditions).has_value();
}

}  // namespace selvarin
