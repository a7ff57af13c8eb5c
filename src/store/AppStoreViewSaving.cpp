/*
 * Connects the store to the saving and restoring of local view state, and delays inspection draft
 * saves so that a run of quick edits ends in one write. Each new request cancels the previous
 * timer and replaces its token, and the callback checks both the store's lifetime and the token
 * before saving.
 */
#include "store/AppStore.h"

namespace selvarin {

bool AppStore::persistLocalViewResume() {
    environment_.mainQueue->assertMainThread("AppStore::persistLocalViewResume");
    if (!project_) return false;
    StoreViewState state{view_, workflow(), displaySettings(), inspectionCoordinator_.positions,
                         inspection_.inspectionBatchShotIDs()};
    // Kept for comparison because a failed save can still alter the save state, and that change
    // has to be announced too.
    const ViewSaveState before = gate_.viewSaveState();
    const bool saved = selvarin::persistLocalViewResume(&*project_, open_.localResume, state, viewStore_, gate_,
                                                        *this, externalConfigured());
    if (saved || gate_.viewSaveState() != before) markChanged(StoreChange::viewSaveState);
    return saved;
}

void AppStore::restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume) {
    if (!project_) return;
    const ProjectReviewCatalog* catalog = reviewCatalog();
    std::map<platform::Uuid, const AssetRecord*> representatives;
    // The map borrows pointers into the catalog, so it must not outlive this call.
    for (const auto& [shot, asset] : catalog->representatives) representatives.emplace(shot, &asset);
    selvarin::restoreLocalInspectionPositions(
        resume, &*project_, representatives, [this](const AssetRecord& asset) { return sourceFingerprint(asset); },
        inspectionCoordinator_.positions);
}

std::string AppStore::sourceFingerprint(const AssetRecord& asset) const {
    std::optional<std::filesystem::path> root;
    if (open_.activeContext) root = open_.activeContext->root();
    return selvarin::sourceFingerprint(asset, root);
}

void AppStore::scheduleInspectionDraft() {
    environment_.mainQueue->assertMainThread("AppStore::scheduleInspectionDraft");
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();
    setViewSaveState(ViewSaveState::pending);
    const platform::Uuid token = platform::Uuid::random();
    save_.draftSaveToken = token;
    // The callback holds no ownership, so a timer that outlasts the store finds nothing to lock
    // and stops.
    const std::weak_ptr<AppStore*> weak = alive_;
    save_.draftSaveWork = environment_.mainQueue->postAfter(kInspectionDraftDelay, [weak, token] {
        const auto alive = weak.lock();
        if (!alive) return;
        AppStore& store = **alive;
        // If a newer request has replaced the token, this older callback leaves the saving to it.
        if (store.save_.draftSaveToken != token) return;
        store.save_.draftSaveToken.reset();
        store.inspection_.saveInspectionDraft();
        // Only a state still pending becomes idle; a different outcome set during the save is
        // kept.
        if (store.gate_.viewSaveState() == ViewSaveState::pending) store.setViewSaveState(ViewSaveState::idle);
    });
}

}  // namespace selvarin
