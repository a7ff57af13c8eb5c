// The store's change notification, for the views and view-models that only
// subscribe: one bit per published group of fields, and the subscription
// through which an observer is told, once per main-loop turn, the union of the
// bits that changed since its last notification. The store's core implements
// it (store/core/StoreCore.h); a widget that only redraws on a change takes
// this and nothing more. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace selvarin {

// One bit per published group of fields.
enum class StoreChange : std::uint32_t {
    project = 1u << 0,           // the open project record
    companionRecords = 1u << 1,  // the extension and version-1.2 records
    localWorkflow = 1u << 2,
    displayPreferences = 1u << 3,
    view = 1u << 4,              // the per-machine view fields other than the selection
    selection = 1u << 5,         // selectedGroupID, selectedAssetIDs
    review = 1u << 6,            // the review screen's own flags
    saveStatus = 1u << 7,
    viewSaveState = 1u << 8,
    unconfirmedSaves = 1u << 9,
    activity = 1u << 10,
    errorMessage = 1u << 11,
    opening = 1u << 12,          // isOpeningProject, isRestoringLocalView, openingDetail, showingStartBoard
    scanSummary = 1u << 13,
    presentation = 1u << 14,     // presentation, inspectionAdvanceRequested
    fileOperation = 1u << 15,    // isFileOperationRunning
    startup = 1u << 16,          // startupRestorePhase, startupRestoreMessage
    recentProjects = 1u << 17,
    imageMetadata = 1u << 18,    // no field: a shown photo's size and display texts arrived
    comparisonPreparation = 1u << 19,  // the comparison preview preparation's monitor
    recoveryOffer = 1u << 20,          // catalogRecoveryOffer
    storageMessage = 1u << 21,
    faceMode = 1u << 22,               // detectedFaces, manualFaceChoices, faceStatus
    faceReview = 1u << 23,             // the face review's report, proposal, status, progress and busy flag
    agent = 1u << 24,                  // the agent link's switch, status line and AI culling state
    overviewBoard = 1u << 25,          // the overview board's state
    lightroom = 1u << 26,              // the Lightroom link's switch, status, settings, lease, monitor and export
    workspace = 1u << 27,              // the workspace commands' and display controls' published fields
    recordTransfer = 1u << 28,         // the record transfers' progress
    inspection = 1u << 29,             // the inspection mode's fields and the coordinator's readiness counter
    guidance = 1u << 30,               // the getting-started actions' pending flag
};
using StoreChanges = std::uint32_t;
constexpr StoreChanges bit(StoreChange change) { return static_cast<StoreChanges>(change); }

class StoreObservation {
public:
    using Observer = std::function<void(StoreChanges)>;
    using ObserverID = std::uint64_t;

    // `observer` is called on the main thread, once per main-loop turn in
    // which published fields were assigned, with the union of their change bits.
    virtual ObserverID subscribe(Observer observer) = 0;
    virtual void unsubscribe(ObserverID id) = 0;
    // The notifications begun so far, the one being delivered included: a
    // view that drew itself while the number stood at n has seen every change
    // told in notification n.
    virtual std::uint64_t notificationNumber() const noexcept = 0;

protected:
    ~StoreObservation() = default;
};

}  // namespace selvarin
