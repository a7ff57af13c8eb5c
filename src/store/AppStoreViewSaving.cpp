#include "store/AppStore.h"

namespace selvarin {

bool AppStore::persistLocalViewResume() {
    environment_.mainQueue->assertMainThread("AppStore::persistLocalViewResume");
    if (!project_) return false;
    StoreViewState state{view, workflow(), displaySettings(), inspectionCoordinator.positions,
                         features_.inspectionBatchShotIDs()};
    return selvarin::persistLocalViewResume(&*project_, open.localResume, state, viewStore_, gate_, *this,
                                            externalConfigured());
}

void AppStore::restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume) {
    if (!project_) return;
    const ProjectReviewCatalog* catalog = reviewCatalog();
    std::map<platform::Uuid, const AssetRecord*> representatives;
    for (const auto& [shot, asset] : catalog->representatives) representatives.emplace(shot, &asset);
    selvarin::restoreLocalInspectionPositions(
        resume, &*project_, representatives, [this](const AssetRecord& asset) { return sourceFingerprint(asset); },
        inspectionCoordinator.positions);
}

std::string AppStore::sourceFingerprint(const AssetRecord& asset) const {
    std::optional<std::filesystem::path> root;
    if (open.activeContext) root = open.activeContext->root();
    return selvarin::sourceFingerprint(asset, root);
}

void AppStore::scheduleInspectionDraft() {
    environment_.mainQueue->assertMainThread("AppStore::scheduleInspectionDraft");
    if (save.draftSaveWork) save.draftSaveWork->cancel();
    gate_.setViewSaveState(ViewSaveState::pending);
    const std::weak_ptr<AppStore*> weak = alive_;
    save.draftSaveWork = environment_.mainQueue->postAfter(kInspectionDraftDelay, [weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        AppStore& store = **alive;
        store.features_.saveInspectionDraft();
        if (store.gate_.viewSaveState() == ViewSaveState::pending) store.gate_.setViewSaveState(ViewSaveState::idle);
    });
}

}  // namespace selvarin
