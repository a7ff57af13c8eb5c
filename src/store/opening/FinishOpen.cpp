#include "store/opening/ProjectOpening.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"
#include "store/facemode/FaceMode.h"
#include "store/images/ImageWork.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <set>

namespace selvarin {

namespace {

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
    // The face pages are ordered by key, so the first is always the same one.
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

constexpr const char* kSwitchDuringFileOperation = "ファイル操作の完了まで案件を切り替えられません";

}  // namespace

void ProjectOpening::finishOpen(ProjectRecord project, ProjectExtensionRecord extensionRecord,
                                ProjectV12Record v12Record,
                          std::optional<ScanSummary> summary, std::optional<std::int64_t> portableRevision,
                          bool isNewProject, const platform::Uuid& request,
                          std::shared_ptr<ActiveProjectContext> context) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::finishOpen");
    if (request != core_.openRequest().scanRequest) return;
    state_.openingCancellation.reset();
    // A keep-copy or organisation works on the open project's files and
    // brings its result back into it: the project stays until it has.
    // A refused open ends as one without a project: no phase text stays behind.
    if (core_.isFileOperationRunning()) {
        endOpenWithoutProject();
        core_.setErrorMessage(kSwitchDuringFileOperation);
        return;
    }

    // The incoming records are on disk before anything of the previous project is touched.
    if (!core_.writeFirstSnapshot(project, extensionRecord, v12Record)) {
        endOpenWithoutProject();
        return;
    }

    // Closing the previous project: its committed changes reach its folder first.
    core_.closeOpenProject();
    resetFaceAndEvidenceWork();

    core_.endOpen();
    core_.assign(state_.openingDetail, std::string(), StoreChange::opening);
    const bool showStartBoard = isNewProject && !portableRevision && summary;
    const std::optional<LocalViewResume> stored =
        core_.installOpened(std::move(context), std::move(project), std::move(extensionRecord), std::move(v12Record),
                            std::move(summary), portableRevision);
    const ProjectRecord& opened = *core_.project();
    const bool external = core_.externalConfigured();
    const LocalViewResume resume =
        stored ? *stored : seededResume(opened, *core_.open().extensionRecord, *core_.open().v12Record);
    core_.setLocalResume(resume.validated(opened).value_or(LocalViewResume::forProject(opened)));
    // The position as restored: the view saves below replace the stored one.
    const LocalViewResume restored = *core_.open().localResume;
    restoreViewPosition(restored);
    staged_.clearExplicitDraftHistory();
    core_.restoreLocalInspectionPositions(core_.open().localResume);

    core_.links().outputLink().refreshOperationRecovery(opened);
    core_.links().outputLink().refreshExternalCopies();
    rememberRecentProject(opened);
    selectFirstGroup(restored);

    // A project folder behind the records, or without any yet, waits for its
    // portable save. A project made by this scan was restored from nothing:
    // its records were just written here, as the first snapshot.
    if (external) {
        core_.setProjectSaveStatus(SaveStatus::restoredExternal);
    } else if (portableRevision && *portableRevision == opened.revision) {
        core_.setProjectSaveStatus(SaveStatus::portableSaved);
    } else if (isNewProject && !portableRevision) {
        core_.setProjectSaveStatus(SaveStatus::localSaved);
    } else {
        core_.setProjectSaveStatus(SaveStatus::restoredLocal);
    }
    std::set<platform::Uuid> shots;
    for (const auto& asset : opened.assets) shots.insert(asset.shotID);
    core_.setActivity(std::to_string(opened.assets.size()) + "ファイル・" + std::to_string(shots.size()) + "ショット");
    if (core_.workflowInForce().destination == LoupeDestination::secondaryDisplay &&
        core_.open().v12Record->focusWorkflow) {
        core_.historyInPlace().focusWorkflow->destination = LoupeDestination::docked;
        core_.markChanged(StoreChange::companionRecords);
    }
    images_.prefetchWorkflowPage();
    images_.startComparisonPreparation();
    redirectFromSingletonGroup();

    if (restored.singletonReview) inspection_.resumeInspection(restored.selectedShotID);
    // After the selection, which clears the live loupe point.
    core_.startLiveLoupeAtKeptPoint();
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
    if (showStartBoard) {
        const std::weak_ptr<ProjectOpening*> weak = alive_;
        core_.environment().mainQueue->post([weak] {
            if (const auto alive = weak.lock()) (**alive).setShowingStartBoard(true);
        });
    }
    core_.links().lightroom().offerAutomaticLightroomCompletion(StoreLightroomHooks::Origin::open);
    core_.links().lightroom().queueLightroomAutoSync(true);
}

void ProjectOpening::restoreViewPosition(const LocalViewResume& resume) {
    FocusWorkflowRecord local =
        core_.open().v12Record &&
        core_.open().v12Record->focusWorkflow ? *core_.open().v12Record->focusWorkflow : FocusWorkflowRecord{};
    local.singletonReview = resume.singletonReview;
    if (resume.comparisonCount) local.comparisonPolicy = *resume.comparisonCount;
    if (resume.singletonBatchSize) local.singletonBatchSize = *resume.singletonBatchSize;
    if (resume.loupeLayout) {
        local.dockSide = resume.loupeLayout->side;
        local.dockFraction = resume.loupeLayout->fraction.value_or(kDefaultDockFraction);
        local.shape = resume.loupeLayout->shape;
    }
    core_.setLocalWorkflow(std::move(local));

    ScreenViewState view = core_.view();
    view.viewReferenceAssetID = resume.referenceAssetID;
    view.viewActiveAssetID = resume.activeAssetID;
    view.viewABMode = resume.abMode;
    view.viewABActiveAssetID = resume.abActiveAssetID;
    view.viewActivePositionSetID.reset();
    if (resume.activePositionSetID && core_.open().extensionRecord) {
        const auto& sets = core_.open().extensionRecord->positionSets;
        if (std::any_of(sets.begin(), sets.end(),
                        [&](const ComparisonPositionSet& set) { return set.id == *resume.activePositionSetID; }))
            view.viewActivePositionSetID = resume.activePositionSetID;
    }
    core_.setLocalDisplayPreferences(resume.display ? *resume.display : LocalDisplayPreferences::from(core_.project()->settings));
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
    // The selection is set by selectFirstGroup, through its own setters.
    view.selectedGroupID = core_.view().selectedGroupID;
    view.selectedAssetIDs = core_.view().selectedAssetIDs;
    core_.setScreenView(std::move(view));
}

void ProjectOpening::selectFirstGroup(const LocalViewResume& resume) {
    // With no current group the selection below is a first one, which pending
    // choices restored from the view position never refuse.
    core_.setSelectedGroupID(std::nullopt);
    std::optional<platform::Uuid> target = resume.groupID;
    if (!target && !core_.project()->groups.empty()) target = core_.project()->groups.front().id;
    navigation_.select(target);
    const GroupRecord* group = core_.selectedGroup();
    if (!group) return;
    const std::set<platform::Uuid> members(group->assetIDs.begin(), group->assetIDs.end());
    std::vector<platform::Uuid> shown;
    for (const auto& id : resume.visibleAssetIDs)
        if (members.count(id)) shown.push_back(id);
    // Without one of the remembered photos the group's own first page stays.
    if (shown.empty()) return;
    core_.setSelectedAssetIDs(std::move(shown));
    if (core_.view().viewFaceMode) faceMode_.detectVisibleFaces(false);
}

void ProjectOpening::redirectFromSingletonGroup() {
    const GroupRecord* current = core_.selectedGroup();
    if (!current || !navigation_.isSingletonGroup(*current)) return;
    const std::optional<platform::Uuid> id = navigation_.decisionGroupInPlaceOfSingleton();
    // A group the catalog compares is no single-shot group to move away from;
    // selecting it again would only drop the restored page.
    if (!id || *id == current->id) return;
    navigation_.setShowingAutoKeptSingletonGroups(false);
    navigation_.select(*id);
}

void ProjectOpening::resetFaceAndEvidenceWork() {
    core_.links().faceReview().cancelFaceWork();
    faceMode_.forgetFaceWork();
    core_.setFaceMemoryKey(std::nullopt);
    core_.inspectionCoordinator().positions.clear();
    core_.inspectionCoordinator().faces.clear();
    core_.inspectionCoordinator().requestedFaces.clear();
    core_.links().agent().clearVisualInspectionEntries();
    navigation_.forgetEvidence();
}

}  // namespace selvarin
