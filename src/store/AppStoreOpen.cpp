/*
 * Takes an open from its request to a restored screen. beginOpen draws a request token, and
 * finishOpen accepts a result only while that token is current. finishOpen then secures the
 * incoming records, closes the previous project, installs the new one and puts the user back where
 * they were. The order is binding: the old project's saves need project_ before setProject
 * replaces it, while restoring the view needs the new project and its companion records in place.
 * Modes are restored before the selection, because selecting a page reads them.
 */
#include "store/AppStore.h"

#include "platform/Error.h"

#include <algorithm>
#include <set>

namespace selvarin {

namespace {

// Used when a stored loupe layout names a side but carries no fraction.
constexpr double kDefaultDockFraction = 0.33;

// A view position for a project this computer has not stored one for, taken
// from the view fields its records carry.
LocalViewResume seededResume(const ProjectRecord& project, const ProjectExtensionRecord& extension,
                             const ProjectV12Record& v12) {
    // Fields not assigned below keep what forProject gave them. The result is not yet checked
    // against the project: finishOpen passes it through validated().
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
    // The one flag here that defaults to true: a record without the field opens with eyes-only on,
    // while the other optional flags fall back to off.
    resume.eyesOnly = v12.eyesOnly.value_or(true);
    resume.fastBestMode = v12.fastBestMode;
    resume.pendingKeepIDs = v12.pendingKeepIDs.value_or(std::vector<platform::Uuid>{});
    // The face pages are ordered by key, so the first is always the same one.
    resume.personIndex = v12.facePages && !v12.facePages->empty() ? v12.facePages->begin()->second.personIndex : 0;
    // Without a workflow record these four fields are cleared, so restoreViewPosition leaves the
    // comparison and batch sizes at their defaults.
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

// The new token makes results of an earlier open stale, because finishOpen and the progress
// updates compare against it. The root and project ID are set before the opening flag, so they are
// in place when that flag turns true.
void AppStore::beginOpen(std::filesystem::path root, std::optional<platform::Uuid> projectID) {
    environment_.mainQueue->assertMainThread("AppStore::beginOpen");
    opening_.scanRequest = platform::Uuid::random();
    opening_.openingRoot = std::move(root);
    opening_.openingProjectID = projectID;
    assign(opening_.isOpeningProject, true, StoreChange::opening);
}

// Two refusals, a running file operation and a failed recovery save, end the open and leave the
// previous project in place. Past them nothing returns early: the old project is closed and
// replaced. portableRevision is the revision found in the project folder, empty when it has none.
void AppStore::finishOpen(ProjectRecord project, ProjectExtensionRecord extensionRecord, ProjectV12Record v12Record,
                          std::optional<ScanSummary> summary, std::optional<std::int64_t> portableRevision,
                          bool isNewProject, const platform::Uuid& request,
                          std::shared_ptr<ActiveProjectContext> context) {
    environment_.mainQueue->assertMainThread("AppStore::finishOpen");
    // Must come before the reset below: for a stale result, openingCancellation may already belong
    // to a newer open.
    if (request != opening_.scanRequest) return;
    opening_.openingCancellation.reset();
    // Shared by both refusals and the successful path, so none of them leaves the opening flag
    // set.
    const auto endOpening = [this] {
        opening_.openingRoot.reset();
        opening_.openingProjectID.reset();
        assign(opening_.isOpeningProject, false, StoreChange::opening);
    };
    // A keep-copy or organisation works on the open project's files and
    // brings its result back into it: the project stays until it has.
    if (isFileOperationRunning_) {
        endOpening();
        setErrorMessage(kSwitchDuringFileOperation);
        return;
    }

    // The incoming records are on disk before anything of the previous project is touched.
    if (viewWriter_) viewWriter_->flush();
    // project_ is still the previous project here, so a throw costs it nothing. The failure is
    // noted under the incoming project's ID, since it was that project's records that could not be
    // written.
    try {
        persistence_->saveRecovery(project, extensionRecord, v12Record);
    } catch (...) {
        const auto error = std::current_exception();
        noteUnconfirmedSave(error, project.projectID);
        endOpening();
        setErrorMessage(describeError(error));
        setProjectSaveStatus(SaveStatus::firstSnapshotFailed);
        return;
    }

    // Closing the previous project: its committed changes reach its folder first.
    if (workflow().singletonReview && !hasUnconfirmedSave()) inspection_.endInspection();
    // A folder that has never received a portable save is not given one here. With the folder at
    // revision 7 and the project at 9, savePortable(7) runs; with both at 7 nothing is written.
    // Without a project savePortable returns at once.
    if (save_.lastPortableRevision && (!project_ || project_->revision != *save_.lastPortableRevision))
        savePortable(save_.lastPortableRevision);
    // The timer belongs to the project being closed, and the direct save above has already done
    // its work.
    cancelScheduledPortableSave();
    loupe_.stopLoupeDisplay();
    cancelImagePreparation();
    resetFaceAndEvidenceWork();
    // Reopening the same folder may hand in the context that is already open.
    if (open_.activeContext && open_.activeContext != context) open_.activeContext->stopAccepting();
    open_.activeContext = std::move(context);

    endOpening();
    assign(opening_.openingDetail, std::string(), StoreChange::opening);
    // Worked out now because summary is moved away below. The board needs a new project, no
    // revision in the folder and a scan to show.
    const bool showStartBoard = isNewProject && !portableRevision && summary;
    setProject(std::move(project));
    // The parameter has been moved from, so everything below reads the project through this
    // reference into project_.
    const ProjectRecord& opened = *project_;
    setExtensionRecord(std::move(extensionRecord));
    setV12Record(std::move(v12Record));
    setScanSummary(std::move(summary));
    // With external storage the opened revision counts as already delivered: a project opened at
    // revision 12 gets 12 here, so closing it unchanged writes nothing. Otherwise the value is
    // what the folder was found to hold, which may be older or absent.
    const bool external = externalConfigured();
    save_.lastPortableRevision = external ? std::optional<std::int64_t>(opened.revision) : portableRevision;
    gate_.confirmOpened(opened.projectID);
    markChanged(StoreChange::unconfirmedSaves);
    setViewSaveState(ViewSaveState::idle);

    // A view position still being written behind is on disk before it is read back.
    if (viewWriter_) viewWriter_->flush();
    const auto stored = viewStore_.load(opened);
    // A position stored on this computer wins over the fields in the records. If the chosen one
    // fails validation, the plain default for the project replaces it.
    const LocalViewResume resume = stored ? *stored : seededResume(opened, *open_.extensionRecord, *open_.v12Record);
    open_.localResume = resume.validated(opened).value_or(LocalViewResume::forProject(opened));
    // The position as restored: the view saves below replace the stored one.
    const LocalViewResume restored = *open_.localResume;
    // Goes before selectFirstGroup, which reads the restored face mode to decide whether to detect
    // faces on the page it shows.
    restoreViewPosition(restored);
    clearExplicitDraftHistory();
    restoreLocalInspectionPositions(open_.localResume);

    output_.refreshOperationRecovery(opened);
    output_.refreshExternalCopies();
    rememberRecentProject(opened);
    selectFirstGroup(restored);

    // The status names a waiting portable save only when the project folder has records to bring up to date.
    if (external) {
        setProjectSaveStatus(SaveStatus::restoredExternal);
    } else if (portableRevision && *portableRevision == opened.revision) {
        setProjectSaveStatus(SaveStatus::portableSaved);
    } else {
        setProjectSaveStatus(portableRevision ? SaveStatus::restoredLocal : SaveStatus::restoredLocalWithoutPortable);
    }
    // The set counts each shot once: five files of which two share a shotID read as 5 files and 4
    // shots.
    std::set<platform::Uuid> shots;
    for (const auto& asset : opened.assets) shots.insert(asset.shotID);
    setActivity(std::to_string(opened.assets.size()) + "ファイル・" + std::to_string(shots.size()) + "ショット");
    // A project last used with its loupe on a secondary display opens docked instead. The second
    // condition guards the dereference of focusWorkflow inside.
    if (workflow().destination == LoupeDestination::secondaryDisplay && open_.v12Record->focusWorkflow) {
        historyInPlace().focusWorkflow->destination = LoupeDestination::docked;
        markChanged(StoreChange::companionRecords);
    }
    prefetchWorkflowPage();
    startComparisonPreparation();
    redirectFromSingletonGroup();

    if (restored.singletonReview) inspection_.resumeInspection(restored.selectedShotID);
    // Saved after the redirect and the resumed inspection, so the stored position is the one the
    // open ended in.
    persistLocalViewResume();
    presentationChanged(false);
    // Posted so that the board appears after this call has finished. The weak pointer drops the
    // request if the store is gone by then.
    if (showStartBoard) {
        const std::weak_ptr<AppStore*> weak = alive_;
        environment_.mainQueue->post([weak] {
            if (const auto alive = weak.lock()) (**alive).setShowingStartBoard(true);
        });
    }
    lightroom_.offerAutomaticLightroomCompletion(StoreLightroomHooks::Origin::open);
    lightroom_.queueLightroomAutoSync(true);
}

// Works on copies of the workflow and the view and hands each back in one step, so no
// half-restored state is published. project_ must be set, because its settings stand in for
// missing display preferences.
void AppStore::restoreViewPosition(const LocalViewResume& resume) {
    FocusWorkflowRecord local =
        open_.v12Record && open_.v12Record->focusWorkflow ? *open_.v12Record->focusWorkflow : FocusWorkflowRecord{};
    local.singletonReview = resume.singletonReview;
    // An absent count or batch size keeps the value from the project's record, or the default when
    // there is no record.
    if (resume.comparisonCount) local.comparisonPolicy = *resume.comparisonCount;
    if (resume.singletonBatchSize) local.singletonBatchSize = *resume.singletonBatchSize;
    if (resume.loupeLayout) {
        local.dockSide = resume.loupeLayout->side;
        local.dockFraction = resume.loupeLayout->fraction.value_or(kDefaultDockFraction);
        local.shape = resume.loupeLayout->shape;
    }
    setLocalWorkflow(std::move(local));

    ScreenViewState view = view_;
    view.viewReferenceAssetID = resume.referenceAssetID;
    view.viewActiveAssetID = resume.activeAssetID;
    view.viewABMode = resume.abMode;
    view.viewABActiveAssetID = resume.abActiveAssetID;
    // The set is made active only if the project still contains it. A remembered ID whose set has
    // been deleted leaves no set active.
    view.viewActivePositionSetID.reset();
    if (resume.activePositionSetID && open_.extensionRecord) {
        const auto& sets = open_.extensionRecord->positionSets;
        if (std::any_of(sets.begin(), sets.end(),
                        [&](const ComparisonPositionSet& set) { return set.id == *resume.activePositionSetID; }))
            view.viewActivePositionSetID = resume.activePositionSetID;
    }
    setLocalDisplayPreferences(resume.display ? *resume.display : LocalDisplayPreferences::from(project_->settings));
    view.viewBatchMode = resume.batchMode;
    view.viewExplicitBatchMode = resume.explicitBatchMode.value_or(false);
    view.viewInstantReturnGroupID = resume.instantReturnGroupID;
    // Emptied first because view started as a copy of the current state, which may hold the
    // previous project's pending rejects.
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
    view.selectedGroupID = view_.selectedGroupID;
    view.selectedAssetIDs = view_.selectedAssetIDs;
    assign(view_, std::move(view), StoreChange::view);
}

// Picks the remembered group, or the project's first when none was remembered, and then narrows
// the page to the remembered photos.
void AppStore::selectFirstGroup(const LocalViewResume& resume) {
    // With no current group the selection below is a first one, which pending
    // choices restored from the view position never refuse.
    setSelectedGroupID(std::nullopt);
    std::optional<platform::Uuid> target = resume.groupID;
    if (!target && !project_->groups.empty()) target = project_->groups.front().id;
    // The target is empty when nothing was remembered and the project has no groups; the null
    // check below then ends the restore.
    select(target);
    const GroupRecord* group = selectedGroup();
    if (!group) return;
    // Remembered photos no longer in the group are dropped and the rest keep their stored order:
    // A, X, C against a group of A, B, C shows A, C.
    const std::set<platform::Uuid> members(group->assetIDs.begin(), group->assetIDs.end());
    std::vector<platform::Uuid> shown;
    for (const auto& id : resume.visibleAssetIDs)
        if (members.count(id)) shown.push_back(id);
    // Without one of the remembered photos the group's own first page stays.
    if (shown.empty()) return;
    setSelectedAssetIDs(std::move(shown));
    // Runs after the page is set, so detection works on the restored photos.
    if (view_.viewFaceMode) comparison_.detectVisibleFaces(false);
}

// Runs after the restored selection and moves on only if the current group is a singleton and
// another group can take its place.
void AppStore::redirectFromSingletonGroup() {
    const GroupRecord* current = selectedGroup();
    if (!current || !isSingletonGroup(*current)) return;
    const std::optional<platform::Uuid> id = decisionGroupInPlaceOfSingleton();
    // A group the catalog compares is no single-shot group to move away from;
    // selecting it again would only drop the restored page.
    if (!id || *id == current->id) return;
    setShowingAutoKeptSingletonGroups(false);
    select(*id);
}

// Clears what was found or chosen for the previous project's photos. finishOpen calls this before
// installing the new project, so old faces and evidence are not shown against new photos.
void AppStore::resetFaceAndEvidenceWork() {
    faces_.cancelFaceWork();
    if (faceMode_.faceOperation) faceMode_.faceOperation->cancel();
    faceMode_.faceOperation.reset();
    setDetectedFaces({});
    setManualFaceChoices({});
    // Fresh identifiers here and for the evidence generation set later work apart from anything
    // started under the old ones.
    faceWork_.faceRequest = platform::Uuid::random();
    faceWork_.faceWorkSignature.reset();
    setFaceMemoryKey(std::nullopt);
    inspectionCoordinator_.positions.clear();
    agent_.clearVisualInspectionEntries();
    faceWork_.overviewEvidenceGeneration = platform::Uuid::random();
    faceWork_.visualInspectionMessage = FaceWorkState::kEvidenceNotLoaded;
    faceWork_.showingFaceReview = false;
    // The faceWork_ fields are assigned directly, without a notice of their own, so one change is
    // marked after the last of them.
    markChanged(StoreChange::review);
}

}  // namespace selvarin
