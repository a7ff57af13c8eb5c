/*
 * Saves the current view position, either directly or through a queued writer, and reports the
 * outcome as the view save state. With external storage configured, the checked record is adopted
 * in memory at once and queued; its outcome comes back through the main queue or is collected by a
 * flush. Inspection drafts share that state but wait for a delay, and a token tells the latest
 * schedule from older ones.
 */
#include "store/core/StoreCore.h"

#include "platform/MainQueue.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/StorageFailure.h"
#include "storage/persistence/LocalViewResumeWriter.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/core/StoreViewState.h"

namespace selvarin {

bool StoreCore::persistLocalViewResume() {
    environment_.mainQueue->assertMainThread("StoreCore::persistLocalViewResume");
    if (!project_) return false;
    ProjectSettings display = displaySettings();
    // The live point goes into the record only here, with the rest of the
    // view, never as the pointer moves.
    if (!display.loupeLocked) display.loupePoint = followers_.liveLoupePoint();
    const InspectionBatch* batch = currentInspectionBatch();
    StoreViewState state{view_, WorkflowViewFields::of(workflow()), std::move(display), inspectionCoordinator_->positions,
                         batch ? std::optional(batch->shotIDs) : std::nullopt};
    // The photos the record names are looked up in the review catalog when it
    // is built already (it always stands for the open project), not in a pass
    // over every photo.
    std::optional<ProjectPhotoLookup> photos;
    if (reviewCatalogCache_) {
        const ProjectReviewCatalog& catalog = *reviewCatalogCache_;
        // Both lookups refer to the cached catalog, so they serve this call alone; the queued path
        // uses them while preparing and does not pass them to the writer.
        photos = ProjectPhotoLookup{
            [&catalog](const platform::Uuid& id) { return catalog.positions.contains(id); },
            [&catalog](const platform::Uuid& id) { return catalog.effectiveStates.contains(id); }};
    }
    const ProjectPhotoLookup* lookup = photos ? &*photos : nullptr;
    // In local mode the preferences take the record in memory and write it behind themselves.
    if (externalConfigured()) return persistLocalViewResumeBehind(state, lookup);
    // A record that does not fit the project returns false with the gate untouched; comparing with
    // the earlier state keeps that case from announcing a change.
    const ViewSaveState before = gate_.viewSaveState();
    const bool saved = selvarin::persistLocalViewResume(&*project_, open_.localResume, state, *viewStore_, gate_,
                                                        *this, externalConfigured(), lookup);
    if (saved || gate_.viewSaveState() != before) markChanged(StoreChange::viewSaveState);
    return saved;
}

void StoreCore::startLiveLoupeAtKeptPoint() {
    if (!project_) return;
    const ProjectSettings display = displaySettings();
    // Counterpart of the save, which copies the live point into the settings only for an unlocked
    // loupe.
    if (display.loupeLocked || !display.loupePoint) return;
    followers_.startLiveLoupeAt(*display.loupePoint);
}

bool StoreCore::replaceLocalViewAndSave(LocalViewResume resume, FocusWorkflowRecord workflow) {
    std::optional<LocalViewResume> previousResume = open_.localResume;
    std::optional<FocusWorkflowRecord> previousWorkflow = open_.localWorkflow;
    // Both are set before saving, because the save composes from the store's current state with
    // this resume as its start. A refusal puts both back. With external storage, true means the
    // record was queued, so a write that fails later rolls nothing back here.
    setLocalResume(std::move(resume));
    setLocalWorkflow(std::move(workflow));
    if (persistLocalViewResume()) return true;
    setLocalResume(std::move(previousResume));
    setLocalWorkflow(std::move(previousWorkflow));
    return false;
}

bool StoreCore::persistLocalViewResumeBehind(const StoreViewState& state, const ProjectPhotoLookup* photos) {
    std::string bytes;
    const auto checked = preparedLocalViewResume(*project_, open_.localResume, state, photos, &bytes);
    if (!checked) return false;
    // Shrinking may leave the text over the limit, so its size is checked before anything is
    // adopted or queued.
    if (bytes.size() > LocalViewResumeStore::kMaxBytes) {
        reportViewSaveFailure(std::make_exception_ptr(StorageFailure::conflict()), gate_, *this, true);
        markChanged(StoreChange::viewSaveState);
        return false;
    }
    if (!viewWriter_) {
        // The callback holds a weak handle and checks it on the main queue, so an outcome that
        // arrives after the store is gone is dropped.
        const std::weak_ptr<StoreCore*> weak = alive_;
        platform::MainQueue* main = environment_.mainQueue;
        viewWriter_ = std::make_unique<LocalViewResumeWriter>(
            *viewStore_, [weak, main](const LocalViewResumeWriter::Outcome& outcome) {
                main->post([weak, outcome] {
                    if (const auto alive = weak.lock()) (**alive).finishViewWrite(outcome.ticket, outcome.error);
                });
            });
    }
    // Adopted before the write is done, so the next composition starts from this record even while
    // it is still queued.
    open_.localResume = *checked;
    setViewSaveState(ViewSaveState::pending);
    viewWriter_->enqueue(std::move(bytes), projectSnapshot());
    return true;
}

void StoreCore::finishViewWrite(std::uint64_t ticket, const std::exception_ptr& error) {
    // A newer record is on its way; its outcome is the one to report.
    if (!viewWriter_ || ticket != viewWriter_->lastTicket()) return;
    if (error) {
        reportViewSaveFailure(error, gate_, *this, true);
    } else if (gate_.viewSaveState() == ViewSaveState::pending) {
        // Only a pending state becomes saved; one set meanwhile, such as idle or failed, stays.
        gate_.setViewSaveState(ViewSaveState::saved);
    }
    markChanged(StoreChange::viewSaveState);
}

bool StoreCore::flushViewWrites() {
    environment_.mainQueue->assertMainThread("StoreCore::flushViewWrites");
    // Without a writer nothing was queued, which counts as success.
    if (!viewWriter_) return true;
    const std::exception_ptr error = viewWriter_->flush();
    if (error) {
        reportViewSaveFailure(error, gate_, *this, true);
    } else if (gate_.viewSaveState() == ViewSaveState::pending) {
        gate_.setViewSaveState(ViewSaveState::saved);
    }
    markChanged(StoreChange::viewSaveState);
    return !error;
}

void StoreCore::restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume) {
    if (!project_) return;
    const ProjectReviewCatalog* catalog = reviewCatalog();
    std::map<platform::Uuid, const AssetRecord*> representatives;
    // These pointers refer to the catalog's own records, so the map is good only for this call.
    for (const auto& [shot, asset] : catalog->representatives) representatives.emplace(shot, &asset);
    selvarin::restoreLocalInspectionPositions(
        resume, &*project_, representatives, [this](const AssetRecord& asset) { return sourceFingerprint(asset); },
        inspectionCoordinator_->positions);
}

std::string StoreCore::sourceFingerprint(const AssetRecord& asset) const {
    std::optional<std::filesystem::path> root;
    if (open_.activeContext) root = open_.activeContext->root();
    return selvarin::sourceFingerprint(asset, root);
}

void StoreCore::scheduleInspectionDraft() {
    environment_.mainQueue->assertMainThread("StoreCore::scheduleInspectionDraft");
    // Each call cancels the waiting draft and starts the delay again, so a run of quick changes
    // ends in one save. The cancel precedes the project check and so takes effect with no project
    // open too.
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
    if (!project_) return;
    const platform::Uuid token = platform::Uuid::random();
    save_.draftSaveToken = token;
    setViewSaveState(ViewSaveState::pending);
    const std::weak_ptr<StoreCore*> weak = alive_;
    // Captured for comparison when the delay ends: a draft scheduled at revision 7 that comes due
    // at revision 8 is skipped, though the cleanup still runs.
    const platform::Uuid projectID = project_->projectID;
    const std::int64_t revision = project_->revision;
    const platform::Uuid scanRequest = openRequest_.scanRequest;
    save_.draftSaveWork = environment_.mainQueue->postAfter(kInspectionDraftDelay, [weak, token, projectID, revision,
                                                                                   scanRequest] {
        const auto alive = weak.lock();
        if (!alive) return;
        StoreCore& store = **alive;
        if (store.save_.draftSaveToken != token) return;  // a newer schedule owns the draft
        // Only the current project's same revision, in the same open, takes the draft.
        if (store.save_.draftSaveWork && !store.save_.draftSaveWork->isCancelled() && store.project_ &&
            store.project_->projectID == projectID && store.project_->revision == revision &&
            store.openRequest_.scanRequest == scanRequest)
            store.followers_.saveInspectionDraft();
        // Checked again because a schedule made during the save replaces the token; its work and
        // pending state must then be left alone.
        if (store.save_.draftSaveToken != token) return;
        store.save_.draftSaveToken.reset();
        store.save_.draftSaveWork.reset();
        // A state still pending here got no result from the save, so it returns to idle.
        if (store.gate_.viewSaveState() == ViewSaveState::pending) store.setViewSaveState(ViewSaveState::idle);
    });
}

}  // namespace selvarin
