#include "store/AppStore.h"

#include "platform/Error.h"

#include <algorithm>
#include <set>

namespace selvarin {

namespace {

constexpr const char* kFirstSnapshotFailedStatus = "読込候補のローカル保存失敗／前の案件を維持";
constexpr const char* kRestoredExternalStatus = "外部データ保存先から復元";
constexpr const char* kRestoredLocalStatus = "ローカルから復元／案件フォルダへの保存待ち";
constexpr double kDefaultDockFraction = 0.33;

// A view position for a project this computer has not stored one for, taken
// from the view fields its records carry.
LocalViewResume seededResume(const ProjectRecord& project, const ProjectExtensionRecord& extension,
                             const ProjectV12Record& v12) {
    LocalViewResume resume = LocalViewResume::forProject(project);
    resume.groupID = project.settings.lastGroupID;
    resume.visibleAssetIDs = project.settings.visibleAssetIDs;
    resume.referenceAssetID = project.settings.referenceAssetID;
    resume.activeAssetID = extension.activeAssetID;
    resume.abMode = extension.abMode;
    resume.abActiveAssetID = extension.abActiveAssetID;
    resume.activePositionSetID = extension.activePositionSetID;
    resume.batchMode = v12.batchMode.value_or(false);
    resume.faceMode = v12.faceMode.value_or(false);
    resume.pendingRejectAll = v12.pendingRejectAll.value_or(false);
    resume.eyesOnly = v12.eyesOnly.value_or(true);
    resume.fastBestMode = v12.fastBestMode;
    resume.pendingKeepIDs = v12.pendingKeepIDs.value_or(std::vector<platform::Uuid>{});
    resume.personIndex = v12.facePages && !v12.facePages->empty() ? v12.facePages->begin()->second.personIndex : 0;
    if (const auto& workflow = v12.focusWorkflow) {
        resume.singletonReview = workflow->singletonReview;
        resume.selectedShotID =
            workflow->inspectionSession ? workflow->inspectionSession->selectedShotID : std::nullopt;
        resume.comparisonCount = workflow->comparisonPolicy;
        resume.singletonBatchSize = workflow->singletonBatchSize;
    } else {
        resume.singletonReview = false;
        resume.selectedShotID.reset();
        resume.comparisonCount.reset();
        resume.singletonBatchSize.reset();
    }
    resume.display = LocalDisplayPreferences::from(project.settings);
    return resume;
}

}  // namespace

void AppStore::finishOpen(ProjectRecord project, ProjectExtensionRecord extensionRecord, ProjectV12Record v12Record,
                          std::optional<ScanSummary> summary, std::optional<std::int64_t> portableRevision,
                          bool /*isNewProject*/, const platform::Uuid& request,
                          std::shared_ptr<ActiveProjectContext> context) {
    environment_.mainQueue->assertMainThread("AppStore::finishOpen");
    if (request != save.scanRequest) return;

    // The incoming records are on disk before anything of the previous project is touched.
    try {
        persistence_->saveRecovery(project, extensionRecord, v12Record);
    } catch (...) {
        const auto error = std::current_exception();
        noteUnconfirmedSave(error, project.projectID);
        save.isOpeningProject = false;
        save.errorMessage = describeError(error);
        save.projectSaveStatus = kFirstSnapshotFailedStatus;
        return;
    }

    // Closing the previous project: its committed changes reach its folder first.
    if (workflow().singletonReview && !hasUnconfirmedSave()) features_.endInspection();
    if (save.lastPortableRevision && (!project_ || project_->revision != *save.lastPortableRevision))
        savePortable(save.lastPortableRevision);
    cancelScheduledPortableSave();
    features_.stopLoupeDisplay();
    features_.cancelImagePreparation();
    inspectionCoordinator.positions.clear();
    // Reopening the same folder may hand in the context that is already open.
    if (open.activeContext && open.activeContext != context) open.activeContext->stopAccepting();
    open.activeContext = std::move(context);

    save.isOpeningProject = false;
    save.openingDetail.clear();
    setProject(std::move(project));
    const ProjectRecord& opened = *project_;
    open.extensionRecord = std::move(extensionRecord);
    open.v12Record = std::move(v12Record);
    open.scanSummary = std::move(summary);
    const bool external = externalConfigured();
    save.lastPortableRevision = external ? std::optional<std::int64_t>(opened.revision) : portableRevision;
    gate_.confirmOpened(opened.projectID);
    gate_.setViewSaveState(ViewSaveState::idle);

    const auto stored = viewStore_.load(opened);
    const LocalViewResume resume = stored ? *stored : seededResume(opened, *open.extensionRecord, *open.v12Record);
    open.localResume = resume.validated(opened).value_or(LocalViewResume::forProject(opened));
    restoreViewPosition(*open.localResume);
    restoreLocalInspectionPositions(open.localResume);
    selectFirstGroup(*open.localResume);

    if (external) {
        save.projectSaveStatus = kRestoredExternalStatus;
    } else if (portableRevision && *portableRevision == opened.revision) {
        save.projectSaveStatus = SaveState::kPortableSavedStatus;
    } else {
        save.projectSaveStatus = kRestoredLocalStatus;
    }
    std::set<platform::Uuid> shots;
    for (const auto& asset : opened.assets) shots.insert(asset.shotID);
    save.activity = std::to_string(opened.assets.size()) + "ファイル・" + std::to_string(shots.size()) + "ショット";
    if (workflow().destination == LoupeDestination::secondaryDisplay && open.v12Record->focusWorkflow)
        open.v12Record->focusWorkflow->destination = LoupeDestination::docked;

    if (open.localResume->singletonReview) features_.resumeInspection(open.localResume->selectedShotID);
    persistLocalViewResume();
    features_.presentationChanged(false);
    features_.offerAutomaticLightroomCompletion(AppStoreFeatures::LightroomOrigin::open);
    features_.queueLightroomAutoSync(true);
}

void AppStore::restoreViewPosition(const LocalViewResume& resume) {
    FocusWorkflowRecord local =
        open.v12Record && open.v12Record->focusWorkflow ? *open.v12Record->focusWorkflow : FocusWorkflowRecord{};
    local.singletonReview = resume.singletonReview;
    if (resume.comparisonCount) local.comparisonPolicy = *resume.comparisonCount;
    if (resume.singletonBatchSize) local.singletonBatchSize = *resume.singletonBatchSize;
    if (resume.loupeLayout) {
        local.dockSide = resume.loupeLayout->side;
        local.dockFraction = resume.loupeLayout->fraction.value_or(kDefaultDockFraction);
        local.shape = resume.loupeLayout->shape;
    }
    open.localWorkflow = std::move(local);

    view.viewReferenceAssetID = resume.referenceAssetID;
    view.viewActiveAssetID = resume.activeAssetID;
    view.viewABMode = resume.abMode;
    view.viewABActiveAssetID = resume.abActiveAssetID;
    view.viewActivePositionSetID.reset();
    if (resume.activePositionSetID && open.extensionRecord) {
        const auto& sets = open.extensionRecord->positionSets;
        if (std::any_of(sets.begin(), sets.end(),
                        [&](const ComparisonPositionSet& set) { return set.id == *resume.activePositionSetID; }))
            view.viewActivePositionSetID = resume.activePositionSetID;
    }
    open.localDisplayPreferences = resume.display ? *resume.display : LocalDisplayPreferences::from(project_->settings);
    view.viewBatchMode = resume.batchMode;
    view.viewExplicitBatchMode = resume.explicitBatchMode.value_or(false);
    view.viewInstantReturnGroupID = resume.instantReturnGroupID;
    view.viewPendingRejectIDs.clear();
    if (resume.pendingRejectIDs)
        view.viewPendingRejectIDs.insert(resume.pendingRejectIDs->begin(), resume.pendingRejectIDs->end());
    view.viewFaceMode = resume.faceMode;
    view.viewEyesOnly = resume.eyesOnly;
    view.viewFastBestMode = resume.fastBestMode;
    view.viewPendingKeepIDs = std::set<platform::Uuid>(resume.pendingKeepIDs.begin(), resume.pendingKeepIDs.end());
    view.viewPendingRejectAll = resume.pendingRejectAll;
    view.personIndex = resume.personIndex;
    view.viewScopedExposurePreview = resume.scopedExposurePreview.value_or(std::map<platform::Uuid, double>{});
}

void AppStore::selectFirstGroup(const LocalViewResume& resume) {
    const auto& groups = project_->groups;
    std::optional<platform::Uuid> target = resume.groupID;
    if (!target && !groups.empty()) target = groups.front().id;
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const GroupRecord& g) { return target && g.id == *target; });
    view.selectedGroupID.reset();
    view.selectedAssetIDs.clear();
    if (group == groups.end()) return;
    view.selectedGroupID = group->id;
    const std::set<platform::Uuid> members(group->assetIDs.begin(), group->assetIDs.end());
    for (const auto& id : resume.visibleAssetIDs)
        if (members.count(id)) view.selectedAssetIDs.push_back(id);
}

}  // namespace selvarin
