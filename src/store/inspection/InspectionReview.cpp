/*
 * Holds the inspection mode's options, its small state setters, the one update path for the
 * workflow record, and the texts and counts shown for the current page and the whole session.
 * Questions about a page join two sources: the workflow gives the page's shots, and the review
 * catalog gives their states and representative photos. The counts are kept with the inputs they
 * were made from and counted again when those differ. Asking for a kept count also passes the list
 * of recorded photos to the source check, whose generation is one of those inputs.
 */
#include "store/inspection/InspectionReview.h"

#include "model/ProjectV12Record.h"
#include "platform/PreferenceStore.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/links/StoreLinks.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

namespace {

bool holds(const std::vector<platform::Uuid>& shots, const platform::Uuid& shot) {
    return std::find(shots.begin(), shots.end(), shot) != shots.end();
}

}  // namespace

InspectionReview::InspectionReview(StoreCore& core, DisplaySettings& display, StagedDecisions& staged,
                                   FaceAnalysis faces, std::shared_ptr<imaging::ImageWorkQueue> fileChecks)
    : core_(core),
      display_(display),
      staged_(staged),
      faces_(std::move(faces)),
      sourceCheck_(core, std::move(fileChecks)),
      alive_(std::make_shared<InspectionReview*>(this)) {
    // Without a defaults store, or when the stored value is not a boolean, the initial values
    // stand: the first number key rejects, and Enter rejects the rest.
    if (const auto& defaults = core_.environment().persistence.defaults) {
        if (const auto stored = defaults->value(InspectionReviewState::kNumberMeansKeepKey); stored && stored->ifBool())
            state_.inspectionNumberMeansKeep = *stored->ifBool();
        if (const auto stored = defaults->value(InspectionReviewState::kRejectRemainderOnEnterKey);
            stored && stored->ifBool())
            state_.inspectionRejectRemainderOnEnter = *stored->ifBool();
    }
    InspectionCoordinator& coordinator = core_.inspectionCoordinator();
    coordinator.attach(core_.mainQueue());
    // The callback captures `this`, so the destructor has to take it away again.
    coordinator.readinessChanged = [this] { core_.markChanged(StoreChange::inspection); };
}

InspectionReview::~InspectionReview() {
    // The coordinator is reached through the core and can outlast this object; a callback left in
    // place would then call into a destroyed one.
    core_.inspectionCoordinator().readinessChanged = nullptr;
    for (auto& [key, job] : faceJobs_)
        if (job) job->cancel();
}

// --- State and the workflow update ---------------------------------------------------

bool InspectionReview::inspecting() const { return core_.workflowInForce().singletonReview; }

// Gives a copy, so the caller's page stays usable when the workflow record is replaced meanwhile.
std::optional<InspectionBatch> InspectionReview::inspectionBatch() const {
    const InspectionBatch* batch = core_.currentInspectionBatch();
    return batch ? std::optional<InspectionBatch>(*batch) : std::nullopt;
}

bool InspectionReview::updateWorkflow(const std::function<void(FocusWorkflowRecord&)>& change) {
    if (!core_.project()) return false;
    const FocusWorkflowRecord current = core_.workflow();
    FocusWorkflowRecord copy = current;
    change(copy);
    // Corrected before the comparison: a docked loupe sent to a second display without a window
    // ends up docked again, equal to the current record, and the call returns true with nothing
    // saved.
    if (copy.destination == LoupeDestination::secondaryDisplay && !core_.links().loupeScreen().loupeDisplayHasOutput())
        copy.destination = LoupeDestination::docked;
    if (copy == current) return true;
    // This option belongs to the project's history as well as to the working copy, so it is
    // committed first. A refused commit returns before the working copy is touched, which keeps
    // the two from drifting apart.
    if (copy.singletonDefaultRejects != current.singletonDefaultRejects) {
        ProjectV12Record history = core_.open().v12Record ? *core_.open().v12Record
                                                          : ProjectV12Record::bootstrap(*core_.project());
        history.focusWorkflow = copy;
        if (!core_.commitProjectDomainMutation(core_.editableProject(), std::move(history), std::nullopt,
                                               std::nullopt, std::vector<platform::Uuid>{}))
            return false;
    }
    core_.setLocalWorkflow(std::move(copy));
    core_.persistLocalViewResume();
    core_.presentationChanged(false);
    return true;
}

void InspectionReview::setInspectionNumberMeansKeep(bool on) {
    // The field changes whether or not there is a defaults store; without one the choice lasts as
    // long as this object.
    core_.assign(state_.inspectionNumberMeansKeep, on, StoreChange::inspection);
    if (const auto& defaults = core_.environment().persistence.defaults)
        defaults->setValue(InspectionReviewState::kNumberMeansKeepKey, platform::PreferenceValue(on));
    core_.setActivity(std::string("未判定の数字1回目：") + (on ? "採用" : "不採用") +
                      "。判定済みは採用／不採用を切り替えます");
}

void InspectionReview::setInspectionRejectRemainderOnEnter(bool on) {
    core_.assign(state_.inspectionRejectRemainderOnEnter, on, StoreChange::inspection);
    // A waiting Enter was pressed under the old option. Since inspectionEnterRejectIDs reads the
    // option afresh, going on with it could reject a different set of shots.
    core_.setInspectionAdvanceRequested(false);
    if (const auto& defaults = core_.environment().persistence.defaults)
        defaults->setValue(InspectionReviewState::kRejectRemainderOnEnterKey, platform::PreferenceValue(on));
}

// --- Shared steps --------------------------------------------------------------------------

bool InspectionReview::refuseForStagedDecisions() {
    // True means refused and already explained in the status line, so a caller has to stop there.
    // The staged decisions themselves are left alone.
    if (!core_.hasExplicitDecisions()) return false;
    core_.setActivity(core_.hasUnconfirmedSave() ? kStagedUnconfirmedText : kStagedDecisionsText);
    return true;
}

void InspectionReview::cancelDraftSave() {
    if (core_.save().draftSaveWork) core_.save().draftSaveWork->cancel();
}

void InspectionReview::clearDraftHistory() {
    state_.draftUndo.clear();
    state_.draftRedo.clear();
}

void InspectionReview::setSelection(std::set<platform::Uuid> shots) {
    core_.assign(state_.inspectionSelectedShotIDs, std::move(shots), StoreChange::inspection);
}

void InspectionReview::setLoupeShot(std::optional<platform::Uuid> shot) {
    // Setting the same shot again ends here and marks no change.
    if (state_.inspectionLoupeShotID == shot) return;
    core_.assign(state_.inspectionLoupeShotID, std::move(shot), StoreChange::inspection);
}

// Changes the working copy alone, and does nothing when there is none or it has no session. The
// shot is not checked against the current page, so callers must pass one from that page, or the
// session later fails InspectionResume::validated.
void InspectionReview::setFocusedShot(const platform::Uuid& shot) {
    const auto& local = core_.open().localWorkflow;
    if (!local || !local->inspectionSession) return;
    FocusWorkflowRecord changed = *local;
    changed.inspectionSession->selectedShotID = shot;
    core_.setLocalWorkflow(std::move(changed));
}

bool InspectionReview::busyForDecisions() const {
    return core_.openRequest().isOpeningProject || core_.isFileOperationRunning();
}

bool InspectionReview::stillSingle(const platform::Uuid& shotID) const {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return true;
    const auto found = catalog->representatives.find(shotID);
    // The catalog lists single files, not shots, so the test goes by way of the shot's
    // representative photo.
    return found == catalog->representatives.end() || catalog->singletonMemberIDs.count(found->second.id) > 0;
}

// Marks are filed under the presentation's generation, so those made for an earlier presentation
// do not count for the one on screen.
std::set<platform::Uuid> InspectionReview::drawnOnScreen() const {
    const auto& drawn = core_.inspectionCoordinator().drawn;
    const auto found = drawn.find(core_.presentation().presentation.generation);
    return found == drawn.end() ? std::set<platform::Uuid>{} : found->second;
}

// --- Progress and summaries ------------------------------------------------------------

InspectionPageProgress InspectionReview::inspectionPageProgress() const {
    const auto batch = inspectionBatch();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    // Used when there is no catalog, so that the page's shots then simply have no known state.
    static const std::unordered_map<platform::Uuid, ReviewState> none;
    return InspectionPageProgress::shots(batch ? batch->shotIDs : std::vector<platform::Uuid>{},
                                         catalog ? catalog->effectiveStates : none, drawnOnScreen(),
                                         core_.displaySettings().loupeEnabled,
                                         static_cast<std::int64_t>(inspectionEnterRejectIDs().size()),
                                         core_.presentation().inspectionAdvanceRequested);
}

std::set<platform::Uuid> InspectionReview::inspectionEnterRejectIDs() const {
    if (!inspecting() || !state_.inspectionRejectRemainderOnEnter) return {};
    const auto batch = inspectionBatch();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!batch || !catalog) return {};
    // A shot the catalog does not know gives no state. It then counts as neither held nor
    // unreviewed, so Enter does not reject it.
    const auto stateOf = [&](const platform::Uuid& shot) -> std::optional<ReviewState> {
        const auto found = catalog->effectiveStates.find(shot);
        return found == catalog->effectiveStates.end() ? std::nullopt : std::optional(found->second);
    };
    std::set<platform::Uuid> rejects;
    for (const auto& shot : batch->shotIDs) {
        const auto state = stateOf(shot);
        // One held shot empties the whole answer, including shots already collected: unreviewed,
        // keep, hold gives none, while unreviewed, keep, unreviewed gives two.
        if (state == ReviewState::hold) return {};
        if (state == ReviewState::unreviewed) rejects.insert(shot);
    }
    return rejects;
}

std::string InspectionReview::inspectionNextButtonTitle() const {
    const std::set<platform::Uuid> rejects = inspectionEnterRejectIDs();
    // No rejects can mean that the option is off, that a shot is held or that nothing is left
    // undecided; the plain title serves them all.
    if (rejects.empty()) return "確認して次へ";
    const auto batch = inspectionBatch();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    const bool anyKept = batch && catalog && std::any_of(batch->shotIDs.begin(), batch->shotIDs.end(), [&](const auto& s) {
                             const auto found = catalog->effectiveStates.find(s);
                             return found != catalog->effectiveStates.end() && found->second == ReviewState::keep;
                         });
    // The count is shown only beside a kept shot. On a page of four, one kept and three unreviewed
    // give 残り3枚, while one rejected and three unreviewed give the title for rejecting all.
    if (anyKept) return "残り" + std::to_string(rejects.size()) + "枚を不採用にして次へ";
    return "全不採用にして次へ";
}

std::vector<std::string> InspectionReview::inspectionBatchGroupTitles() const {
    const auto batch = inspectionBatch();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!core_.project() || !batch || !catalog) return {};
    std::vector<std::string> titles;
    for (const auto& shot : batch->shotIDs) {
        const auto found = catalog->representatives.find(shot);
        // Skipped shots leave no gap, so the titles can be fewer than the page's shots and must
        // not be matched to them by position.
        if (found == catalog->representatives.end()) continue;
        for (const auto& group : core_.project()->groups)
            if (holds(group.assetIDs, found->second.id)) {
                titles.push_back(group.title);
                break;
            }
    }
    return titles;
}

// Pages hold shots and groups hold files, so the project's assets link the two. Any file of a shot
// on the page is enough, whether or not it is the shot's representative.
bool InspectionReview::inspectionBatchContains(const GroupRecord& group) const {
    if (!inspecting() || !core_.project()) return false;
    const auto batch = inspectionBatch();
    if (!batch) return false;
    const std::unordered_set<platform::Uuid> members(group.assetIDs.begin(), group.assetIDs.end());
    const std::unordered_set<platform::Uuid> page(batch->shotIDs.begin(), batch->shotIDs.end());
    for (const auto& asset : core_.project()->assets)
        if (members.count(asset.id) && page.count(asset.shotID)) return true;
    return false;
}

InspectionReview::VerdictInputs InspectionReview::verdictInputs() const {
    // The folder is compared by the address of its context object alone; the context is not read
    // through it.
    return VerdictInputs{core_.open().overviewProjectGeneration, core_.open().activeContext.get(),
                         core_.workflowVerdictsGeneration(), sourceCheck_.generation(), 0};
}

InspectionReview::VerdictInputs InspectionReview::summaryInputs() const {
    return VerdictInputs{platform::Uuid{}, core_.open().activeContext.get(), core_.workflowVerdictsGeneration(),
                         sourceCheck_.generation(), core_.filesGeneration()};
}

void InspectionReview::wantRecordedFilesLooked() const {
    VerdictInputs inputs = summaryInputs();
    inputs.files = 0;  // the list does not follow the answers
    if (!recordedFiles_ || !(recordedFiles_->inputs == inputs)) {
        // The list is shared with the source check, so a change makes a new vector instead of
        // altering the one already handed over.
        auto files = std::make_shared<std::vector<RecordedSourceCheck::File>>();
        if (const ProjectReviewCatalog* catalog = core_.reviewCatalog(); catalog && core_.project()) {
            const FocusWorkflowRecord& current = core_.workflowInForce();
            files->reserve(current.records.size());
            for (const auto& [shot, record] : current.records)
                if (const auto found = catalog->representatives.find(shot); found != catalog->representatives.end())
                    files->push_back({found->second.id, found->second.currentRelativePath});
        }
        recordedFiles_ = Remembered<RecordedSourceCheck::Files>{inputs, std::move(files)};
    }
    // Asked on every call, also when the list was kept, because the files on disk can change
    // without any of these inputs changing.
    sourceCheck_.want(recordedFiles_->value);
}

std::int64_t InspectionReview::inspectionPendingShotCount() const {
    wantRecordedFilesLooked();
    // Kept by the project's generation too, unlike the summary, so a new generation has the
    // pending shots counted again while the summary's line may stand.
    if (!pendingCountCache_ || !(pendingCountCache_->inputs == verdictInputs())) {
        ++verdictCountings_;
        pendingCountCache_ =
            Remembered<std::int64_t>{verdictInputs(), static_cast<std::int64_t>(pendingShots(false).size())};
    }
    return pendingCountCache_->value;
}

// The reference points into summaryCache_. A later call that finds other inputs replaces the
// string there, so take a copy to keep the text longer.
const std::string& InspectionReview::inspectionSummary() const {
    wantRecordedFilesLooked();
    if (summaryCache_ && summaryCache_->inputs == summaryInputs()) return summaryCache_->value;
    ++verdictCountings_;
    summaryCache_ = Remembered<std::string>{summaryInputs(), countSummary()};
    return summaryCache_->value;
}

std::string InspectionReview::inspectionSummaryAfresh() const { return countSummary(); }

std::string InspectionReview::countSummary() const {
    // A set, because a shot is usually both on a session page and in a single group and must count
    // once. Shots on the session's pages count even when their group is no longer single.
    std::unordered_set<platform::Uuid> shots;
    const FocusWorkflowRecord& current = core_.workflowInForce();
    if (current.inspectionSession)
        for (const auto& batch : current.inspectionSession->batches) shots.insert(batch.shotIDs.begin(), batch.shotIDs.end());
    // A single group's files are one shot's: any member names it, found through the catalog's index.
    if (const ProjectReviewCatalog* catalog = core_.reviewCatalog(); catalog && core_.project())
        for (const auto& group : catalog->singleGroups)
            for (const auto& member : group.assetIDs)
                if (const AssetRecord* asset = catalog->asset(member, core_.project()->assets)) {
                    shots.insert(asset->shotID);
                    // One member found is enough; members the catalog cannot find are passed over
                    // until one is.
                    break;
                }
    std::int64_t confirmed = 0;
    std::int64_t rejected = 0;
    // Worked out once for all shots, then looked up shot by shot.
    const std::vector<std::pair<platform::Uuid, InspectionStatus>> statuses = knownVerdictStatuses();
    for (const auto& shot : shots)
        if (const auto status = statusIn(statuses, shot)) {
            if (*status == InspectionStatus::confirmedRetain) ++confirmed;
            if (*status == InspectionStatus::confirmedReject) ++rejected;
        }
    // Shots without a verdict and those with any other status, such as a stale one, fall into the
    // remainder: with 10 shots, 3 confirmed as kept and 2 as rejected, 未確認 shows 5.
    const auto total = static_cast<std::int64_t>(shots.size());
    return "単独写真 " + std::to_string(total) + " ／ 確認して採用 " + std::to_string(confirmed) + " ／ 未確認 " +
           std::to_string(total - confirmed - rejected) + " ／ チェックで不採用 " + std::to_string(rejected);
}

}  // namespace selvarin
