// How the store's core and the slices built before the inspection mode reach
// it: the inspection slice answering the store's inspection interface. Main
// thread only.
#pragma once

#include "store/links/AppStoreHooks.h"
#include "store/inspection/InspectionReview.h"

namespace selvarin {

// Answers the store's inspection interface by handing calls to one InspectionReview, so callers
// need to know only the interface. Most methods pass their arguments straight on; the others turn
// the slice's batch and prefetch results into the interface's own types, check a page index, or
// choose between resuming and starting a session. It keeps no state besides a reference that it
// does not own, so the InspectionReview must outlive it.
class InspectionLink final : public StoreInspectionHooks {
public:
    explicit InspectionLink(InspectionReview& inspection) : inspection_(inspection) {}

    void checkpointInspectionResume(bool forUpdate) override { inspection_.checkpointInspectionResume(forUpdate); }
    void saveInspectionDraft() override { inspection_.saveInspectionDraft(); }
    void endInspection() override { inspection_.endInspection(); }
    // The saved session when it still fits, else a new one over every single shot on `shot`.
    void resumeInspection(const std::optional<platform::Uuid>& shot) override {
        if (!inspection_.restoreSavedInspectionSession(shot)) inspection_.startInspection(true, shot);
    }
    // An empty optional means there is no current batch; a batch without shots still gives a list,
    // an empty one. Callers must keep the two apart.
    std::optional<std::vector<platform::Uuid>> inspectionBatchShotIDs() const override {
        const auto batch = inspection_.inspectionBatch();
        return batch ? std::optional(batch->shotIDs) : std::nullopt;
    }
    std::optional<InspectionBatchView> inspectionBatch() const override {
        const auto batch = inspection_.inspectionBatch();
        return batch ? std::optional(InspectionBatchView{batch->id, batch->shotIDs}) : std::nullopt;
    }
    void clearDrawn() override { inspection_.forgetDrawnMarks(); }
    void restorePositions(const std::map<platform::Uuid, IndependentLoupePosition>& positions) override {
        inspection_.restorePositions(positions);
    }
    // Returns once the jobs are queued, before any new face is known. The positions arrive later
    // on the main thread, and the coordinator then notifies for the shot.
    void prepareIndependentFaces(const std::vector<PresentationSlot>& slots) override {
        inspection_.prepareIndependentFaces(slots);
    }
    void moveInspectionPage(std::int64_t offset) override { inspection_.moveInspectionPage(offset); }
    void selectInspectionShot(const platform::Uuid& shotID) override { inspection_.selectInspectionShot(shotID); }
    std::optional<platform::Uuid> inspectionBatchFirstGroupID() const override {
        return inspection_.inspectionBatchFirstGroupID();
    }
    void startSingleShotSession() override { inspection_.startSingleShotSession(); }
    void clearInspectionSelection() override { inspection_.clearInspectionSelection(); }
    // Looks only at the undo stack. True does not promise that undoInspectionDraft succeeds, since
    // that also needs a running inspection and a current batch.
    bool hasInspectionDraftUndo() const override { return !inspection_.state().draftUndo.empty(); }
    bool undoInspectionDraft() override { return inspection_.undoInspectionDraft(); }
    bool redoInspectionDraft() override { return inspection_.redoInspectionDraft(); }
    std::optional<InspectionPrefetchWindow> inspectionPrefetchWindow(const InspectionSession& session,
                                                                      std::int64_t current) const override {
        // The slice passes the index on unchecked, so the range is enforced here. With 4 batches,
        // 0 to 3 go through while -1 and 4 give no window; a session without batches never gives
        // one. The cast keeps the comparison signed.
        if (current < 0 || current >= static_cast<std::int64_t>(session.batches.size())) return std::nullopt;
        InspectionPrefetchPages window = inspection_.inspectionPrefetchWindow(session, current);
        // The index comes from the computed window, not from the argument, so it belongs to the
        // pages returned with it.
        return InspectionPrefetchWindow{std::move(window.pages), window.current};
    }
    std::set<platform::Uuid> inspectionDecisionTargets() const override {
        return inspection_.inspectionDecisionTargets();
    }
    void rejectVisibleInspectionPage() override { inspection_.rejectVisibleInspectionPage(); }
    void toggleReject(std::int64_t index, bool clear) override { inspection_.toggleReject(index, clear); }
    void commitInspection(bool skipUnready) override { inspection_.commitInspection(skipUnready); }
    void saveInspectionDecisions(const std::map<platform::Uuid, ReviewState>& decisions,
                                 const std::string& label) override {
        inspection_.saveInspectionDecisions(decisions, label);
    }
    void moveInspectionFocus(std::int64_t step) override { inspection_.moveInspectionFocus(step); }
    void selectAllInspectionShots() override { inspection_.selectAllInspectionShots(); }

private:
    InspectionReview& inspection_;
};

}  // namespace selvarin
