/*
 * Runs a paged inspection session over the shots the review catalog lists as single: picks the
 * shots, starts and ends the session, moves between pages and cuts the open pages anew. The
 * session lives inside the workflow record, so a change edits a copy or goes through
 * updateWorkflow, together with the coordinator's positions. Whether an earlier verdict still
 * counts is worked out on each read by comparing its recorded fingerprint with the photo, either
 * freshly queried or as last seen. That answer decides which shots a new session takes. Completed
 * pages pass through a re-cut untouched; only open pages are flattened and paged again.
 */
#include "store/inspection/InspectionReview.h"

#include "platform/MainQueue.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/decisions/StagedDecisions.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin {

namespace {

bool holds(const std::vector<platform::Uuid>& shots, const platform::Uuid& shot) {
    return std::find(shots.begin(), shots.end(), shot) != shots.end();
}

// The open pages' shots in session order, and the completed pages.
struct OpenPart {
    std::vector<platform::Uuid> shots;
    // Union of the open pages' draft rejects. Page boundaries are lost when the shots are
    // flattened, so the rejects are kept by shot rather than by page.
    std::set<platform::Uuid> draftRejects;
    std::vector<InspectionBatch> completed;
};

// Whether the open pages' shots, in session order, are `shots` or some of
// them in the same order.
bool openShotsWithin(const InspectionSession& session, const std::vector<platform::Uuid>& shots) {
    // The cursor only moves forward, so order counts and one pass is enough. Against A B C D, open
    // shots A C pass, but C A fails because the search for A begins after C. A session with no
    // open shots passes.
    auto next = shots.begin();
    for (const auto& batch : session.batches) {
        if (batch.completed) continue;
        for (const auto& shot : batch.shotIDs) {
            next = std::find(next, shots.end(), shot);
            if (next == shots.end()) return false;
            ++next;
        }
    }
    return true;
}

// Splits the session without changing it. Completed pages are copied whole and in order, while
// open pages are joined into one shot list that can be cut at another size.
OpenPart openPart(const InspectionSession& session) {
    OpenPart part;
    for (const auto& batch : session.batches) {
        if (batch.completed) {
            part.completed.push_back(batch);
            continue;
        }
        part.shots.insert(part.shots.end(), batch.shotIDs.begin(), batch.shotIDs.end());
        part.draftRejects.insert(batch.draftReject.begin(), batch.draftReject.end());
    }
    return part;
}

// Installs `pages` after the completed ones. The current page becomes the
// new page holding `keep` (else the first new page); with no new page the
// current batch stays where it was when it is still there, else the last
// completed one, so a completed session keeps a current batch.
void recut(InspectionSession& session, std::vector<InspectionBatch> completed, std::vector<InspectionBatch> pages,
           const std::optional<platform::Uuid>& keep, bool selectFirst) {
    // Both are copied before the session is overwritten, because the branch without new pages
    // still needs them. `keep` may refer to session.selectedShotID itself, as it does when
    // resizeInspectionBatch calls, so it must not be read once that field has been reset or
    // reassigned.
    const std::optional<platform::Uuid> oldCurrent = session.currentBatchID;
    const std::optional<platform::Uuid> oldSelected = session.selectedShotID;
    session.batches = std::move(completed);
    // With 2 completed pages and 3 new ones, firstNew is 2 and the new pages sit at 2 to 4. If
    // `pages` is empty the size stays at firstNew, and the session is marked completed below.
    const std::size_t firstNew = session.batches.size();
    for (auto& page : pages) session.batches.push_back(std::move(page));
    if (session.batches.size() > firstNew) {
        // Points into session.batches, so nothing may be added to that vector between here and the
        // last use of `current`.
        const InspectionBatch* current = &session.batches[firstNew];
        if (keep)
            for (std::size_t i = firstNew; i < session.batches.size(); ++i)
                if (holds(session.batches[i].shotIDs, *keep)) {
                    current = &session.batches[i];
                    break;
                }
        // `keep` stays selected only if its page was found and selectFirst is off. Otherwise the
        // page's first shot is taken, which requires that a new page is not empty.
        session.currentBatchID = current->id;
        session.selectedShotID =
            selectFirst || !keep || !holds(current->shotIDs, *keep) ? current->shotIDs.front() : *keep;
        session.completed = false;
        return;
    }
    session.completed = true;
    session.selectedShotID.reset();
    if (session.batches.empty()) {
        session.currentBatchID.reset();
        return;
    }
    // Only completed pages are left here, so the old current page survives only if it was one of
    // them. back() relies on the empty case having returned above.
    session.currentBatchID = findBatch(session, oldCurrent) ? oldCurrent : session.batches.back().id;
    // The look-up can be dereferenced because currentBatchID was just set to a page of this
    // session. A selected shot that is not on that page is dropped, leaving no selection.
    if (oldSelected && holds(findBatch(session, session.currentBatchID)->shotIDs, *oldSelected))
        session.selectedShotID = oldSelected;
}

}  // namespace

// --- Which shots --------------------------------------------------------------------------------

std::vector<platform::Uuid> InspectionReview::inspectionReviewableShots() const {
    // Follows the catalog's group order. The first photo of a group names its shot; a group that
    // is empty or whose first photo is not found among the project's assets is left out.
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog || !core_.project()) return {};
    std::vector<platform::Uuid> shots;
    shots.reserve(catalog->singleGroups.size());
    for (const auto& group : catalog->singleGroups) {
        if (group.assetIDs.empty()) continue;
        if (const AssetRecord* asset = catalog->asset(group.assetIDs.front(), core_.project()->assets))
            shots.push_back(asset->shotID);
    }
    return shots;
}

std::optional<InspectionRecord> InspectionReview::validInspection(const platform::Uuid& shotID) const {
    const auto status = freshVerdictStatus(shotID);
    if (!status) return std::nullopt;
    // at() finds the record because freshVerdictStatus returns a value only for a shot that has
    // one. The status is replaced in this copy alone, so a changed file reads as stale while the
    // stored verdict keeps its original status.
    InspectionRecord record = core_.workflowInForce().records.at(shotID);
    record.status = *status;
    return record;
}

// An empty result means no verdict is recorded, while stale means one is recorded but cannot be
// matched now. Without a catalog each recorded verdict is stale, as there is no photo to compare
// with.
std::optional<InspectionStatus> InspectionReview::freshVerdictStatus(const platform::Uuid& shotID) const {
    const FocusWorkflowRecord& current = core_.workflowInForce();
    const auto found = current.records.find(shotID);
    if (found == current.records.end()) return std::nullopt;
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return InspectionStatus::stale;
    const auto photo = catalog->representatives.find(shotID);
    return statusAgainst(found->second, photo == catalog->representatives.end() ? nullptr : &photo->second, true);
}

// Gives the same answers as freshVerdictStatus but compares with the fingerprint last seen instead
// of asking for a new one, so a file changed since that look can still report its old status.
std::optional<InspectionStatus> InspectionReview::knownVerdictStatus(const platform::Uuid& shotID) const {
    const FocusWorkflowRecord& current = core_.workflowInForce();
    const auto found = current.records.find(shotID);
    if (found == current.records.end()) return std::nullopt;
    wantRecordedFilesLooked();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return InspectionStatus::stale;
    const auto photo = catalog->representatives.find(shotID);
    return statusAgainst(found->second, photo == catalog->representatives.end() ? nullptr : &photo->second, false);
}

// The result keeps the order of the records, which must ascend by shot: the side-by-side walk
// below and the binary search in statusIn both depend on it.
std::vector<std::pair<platform::Uuid, InspectionStatus>> InspectionReview::knownVerdictStatuses() const {
    const auto& records = core_.workflowInForce().records;
    std::vector<std::pair<platform::Uuid, InspectionStatus>> statuses;
    statuses.reserve(records.size());
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) {
        for (const auto& [shot, record] : records) statuses.emplace_back(shot, InspectionStatus::stale);
        return statuses;
    }
    const auto& photos = catalog->representatives;
    // Side by side when the verdicts are many beside the photos, else one look-up each.
    const bool walk = records.size() * 16 >= photos.size();
    // With 10 verdicts, 160 photos are walked side by side (10 * 16 >= 160), while 161 photos mean
    // one look-up per verdict. In the walk this iterator never goes back, so the whole loop passes
    // over the photos at most once.
    auto photo = photos.begin();
    for (const auto& [shot, record] : records) {
        if (walk) {
            while (photo != photos.end() && photo->first < shot) ++photo;
        } else {
            photo = photos.find(shot);
        }
        // The walk stops at the first photo not below the shot, which may belong to a later shot,
        // so the key has to be compared as well.
        const bool found = photo != photos.end() && photo->first == shot;
        statuses.emplace_back(shot, statusAgainst(record, found ? &photo->second : nullptr, false));
    }
    return statuses;
}

// Binary search, valid only for a list sorted by shot such as knownVerdictStatuses returns.
// lower_bound may land on the next larger shot, hence the equality test before the status is used.
std::optional<InspectionStatus> InspectionReview::statusIn(
    const std::vector<std::pair<platform::Uuid, InspectionStatus>>& statuses, const platform::Uuid& shot) {
    const auto found = std::lower_bound(statuses.begin(), statuses.end(), shot,
                                        [](const auto& entry, const platform::Uuid& id) { return entry.first < id; });
    return found == statuses.end() || found->first != shot ? std::nullopt : std::optional(found->second);
}

// Returns either the recorded status or stale. A non-null `photo` requires a catalog, which is
// dereferenced unchecked; the callers return early without one. The photo must also still be a
// single, so a verdict goes stale once its photo joins a group, even if the file is unchanged.
InspectionStatus InspectionReview::statusAgainst(const InspectionRecord& record, const AssetRecord* photo,
                                                 bool fresh) const {
    if (!photo || !core_.reviewCatalog()->singletonMemberIDs.count(photo->id)) return InspectionStatus::stale;
    if (fresh) return core_.sourceFingerprint(*photo) == record.fingerprint ? record.status : InspectionStatus::stale;
    // Without a folder no photo is there ("missing"); else the photo as last seen, as recorded until it was looked at.
    if (!core_.open().activeContext) return record.fingerprint == "missing" ? record.status : InspectionStatus::stale;
    const std::string* seen = sourceCheck_.known(photo->id, photo->currentRelativePath);
    return seen && *seen != record.fingerprint ? InspectionStatus::stale : record.status;
}

// Asks for fresh fingerprints, so a session started from this list does not skip a shot on the
// strength of a verdict whose file has changed.
std::vector<platform::Uuid> InspectionReview::inspectionPendingShots() const { return pendingShots(true); }

// Lists in catalog order the shots that still need a look. For example, a rejected shot with a
// stale verdict is pending while it is on an open page, but is left out otherwise; a shot with a
// confirmed verdict is left out in both cases unless its review is hold or unreviewed.
std::vector<platform::Uuid> InspectionReview::pendingShots(bool fresh) const {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog || !core_.project()) return {};
    const FocusWorkflowRecord& current = core_.workflowInForce();
    // Shots on pages not yet completed. They stay pending even when already rejected or decided by
    // hand, since their page has still to be confirmed.
    std::unordered_set<platform::Uuid> open;
    if (current.inspectionSession)
        for (const auto& batch : current.inspectionSession->batches)
            if (!batch.completed) open.insert(batch.shotIDs.begin(), batch.shotIDs.end());
    // Without `fresh`, every verdict's status at once, as last seen.
    const std::vector<std::pair<platform::Uuid, InspectionStatus>> known =
        fresh ? std::vector<std::pair<platform::Uuid, InspectionStatus>>{} : knownVerdictStatuses();
    std::vector<platform::Uuid> pending;
    for (const auto& group : catalog->singleGroups) {
        if (group.assetIDs.empty()) continue;
        const AssetRecord* asset = catalog->asset(group.assetIDs.front(), core_.project()->assets);
        if (!asset) continue;
        // Tested before the verdict, so a hold or unreviewed shot is pending even with a confirmed
        // verdict on record, and no file query is spent on it.
        if (asset->review == ReviewState::hold || asset->review == ReviewState::unreviewed) {
            pending.push_back(asset->shotID);
            continue;
        }
        // The verdict is only looked at (with `fresh`, a file query) for shots that records name.
        const auto status = !fresh                             ? statusIn(known, asset->shotID)
                            : current.records.count(asset->shotID) ? freshVerdictStatus(asset->shotID)
                                                                   : std::nullopt;
        // A stale verdict or none falls through to the next test instead of settling the shot.
        if (status == InspectionStatus::confirmedRetain || status == InspectionStatus::confirmedReject) continue;
        if (!open.count(asset->shotID) &&
            (asset->review == ReviewState::reject || asset->decisionOrigin == DecisionOrigin::manual))
            continue;
        pending.push_back(asset->shotID);
    }
    return pending;
}

// --- Starting and ending -------------------------------------------------------------------------

std::string InspectionReview::sessionReplacedText(std::int64_t pages) {
    // Tells the user that a new session began and that the `pages` batches confirmed in the former
    // one count as unconfirmed here, while decisions and inspection records are kept.
    return "新しい1枚確認セッションを始めました。前のセッションで確認した" + std::to_string(pages) +
           "バッチは、このセッションでは未確認として数えます（採否と確認記録は保持しています）";
}

std::string InspectionReview::sessionStartText(const char* text) const {
    // Reads the count left by the latest startInspection, so it has to be called after that start
    // has succeeded.
    return state_.replacedConfirmedPages > 0 ? sessionReplacedText(state_.replacedConfirmedPages) : std::string(text);
}

bool InspectionReview::startInspection(bool includePreviouslyConfirmed, const std::optional<platform::Uuid>& selecting) {
    core_.mainQueue().assertMainThread("InspectionReview::startInspection");
    // Cleared before the first early return, so a refused or failed start cannot leave an older
    // count for sessionStartText to report.
    state_.replacedConfirmedPages = 0;
    if (refuseForStagedDecisions()) return false;
    cancelDraftSave();
    if (core_.isFileOperationRunning() || !core_.project()) return false;

    FocusWorkflowRecord copy = core_.workflow();
    // The session the new one replaces, kept in the record since it ended.
    std::int64_t replaced = 0;
    // Counts the confirmed pages before the session is overwritten in the copy: a session of 5
    // pages with 3 completed gives 3. The count reaches state_ only after the save succeeds.
    if (copy.inspectionSession)
        replaced = std::count_if(copy.inspectionSession->batches.begin(), copy.inspectionSession->batches.end(),
                                 [](const InspectionBatch& batch) { return batch.completed; });
    const std::vector<platform::Uuid> shots =
        includePreviouslyConfirmed ? inspectionReviewableShots() : inspectionPendingShots();
    copy.inspectionSession = inspectionSession(shots, copy.singletonBatchSize, selecting, *core_.project());
    copy.singletonReview = true;
    copy.positions = core_.inspectionCoordinator().positions;

    // Kept for rollback. If saving fails, the former local workflow is put back, even when there
    // was none, and the function returns before the selection and draft history are touched.
    const std::optional<FocusWorkflowRecord> previous = core_.open().localWorkflow;
    core_.setLocalWorkflow(std::move(copy));
    if (!core_.persistLocalViewResume()) {
        core_.setLocalWorkflow(previous);
        core_.setActivity(kResumeNotSavedText);
        return false;
    }
    core_.presentationChanged(false);
    // Selection, anchor and draft history belong to the replaced session, so they are dropped once
    // the new one is saved.
    setSelection({});
    state_.inspectionSelectionAnchorShotID.reset();
    clearDraftHistory();
    state_.replacedConfirmedPages = replaced;
    // The callers that say what started say this instead (sessionStartText).
    if (replaced > 0) core_.setActivity(sessionReplacedText(replaced));
    return true;
}

void InspectionReview::startSingleShotSession() {
    // Reset here too, because the checks below can return before startInspection does it.
    state_.replacedConfirmedPages = 0;
    if (!staged_.canChangeDecisionMode()) return;
    if (refuseForStagedDecisions()) return;
    std::optional<platform::Uuid> shot;
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (catalog && !catalog->singleGroups.empty() && core_.project()) {
        // The group holds one shot: its first photo found names it.
        for (const auto& id : catalog->singleGroups.front().assetIDs)
            if (const AssetRecord* asset = catalog->asset(id, core_.project()->assets)) {
                shot = asset->shotID;
                break;
            }
    }
    // Passing true takes in all reviewable shots, confirmed ones included. `shot` may be empty,
    // and then no particular shot is asked for.
    if (!startInspection(true, shot)) return;
    core_.followers().showSingleShotGroups();
    // Replaces the message startInspection may have set; sessionStartText repeats the notice about
    // replaced pages, so it is not lost.
    core_.setActivity(sessionStartText(kSingleShotStartedText));
}

void InspectionReview::resumeInspection(const std::optional<platform::Uuid>& shot) {
    // A new session over all reviewable shots is started only when no saved one could be restored.
    if (!restoreSavedInspectionSession(shot)) startInspection(true, shot);
}

// Turns the review mode off but leaves the session in the record, which is how startInspection can
// later count its completed pages. If the update fails, selection and draft history stay as they
// were.
bool InspectionReview::endInspection() {
    cancelDraftSave();
    const auto positions = core_.inspectionCoordinator().positions;
    if (!updateWorkflow([&](FocusWorkflowRecord& record) {
            record.singletonReview = false;
            record.positions = positions;
        }))
        return false;
    setSelection({});
    state_.inspectionSelectionAnchorShotID.reset();
    clearDraftHistory();
    return true;
}

void InspectionReview::selectInspectionShot(const platform::Uuid& shotID) {
    // Comes first because it may cut the pages anew; the page ids and the record read below must
    // be those that result from it.
    normalizeInspectionSession();
    if (!inspecting()) return;
    const std::vector<platform::Uuid> reviewable = inspectionReviewableShots();
    if (!holds(reviewable, shotID)) return;
    const FocusWorkflowRecord& current = core_.workflowInForce();  // read before the update only
    if (current.inspectionSession) {
        // Completed pages are searched as well, so a shot that was already confirmed can be opened
        // again without starting a new session.
        for (const auto& batch : current.inspectionSession->batches) {
            if (!holds(batch.shotIDs, shotID)) continue;
            cancelDraftSave();
            // Copied out because `batch` lies inside the record in force, which must not be read
            // once the update begins.
            const platform::Uuid batchID = batch.id;
            const auto positions = core_.inspectionCoordinator().positions;
            updateWorkflow([&](FocusWorkflowRecord& record) {
                record.positions = positions;
                if (!record.inspectionSession) return;
                record.inspectionSession->currentBatchID = batchID;
                record.inspectionSession->selectedShotID = shotID;
                record.inspectionSession->completed = false;
            });
            clearDraftHistory();
            core_.setActivity(kShotOpenedText);
            return;
        }
    }
    // Reached when there is no session or none of its pages holds the shot. The shot is
    // reviewable, so a session over all reviewable shots includes it.
    if (startInspection(true, shotID)) core_.setActivity(sessionStartText(kShotOpenedText));
}

void InspectionReview::selectAllInspectionShots() {
    if (!inspecting()) return;
    const auto batch = inspectionBatch();
    if (!batch) return;
    setSelection(std::set<platform::Uuid>(batch->shotIDs.begin(), batch->shotIDs.end()));
    // The anchor is the page's first shot; an empty page leaves both selection and anchor empty.
    state_.inspectionSelectionAnchorShotID =
        batch->shotIDs.empty() ? std::nullopt : std::optional<platform::Uuid>(batch->shotIDs.front());
    // A loupe shot already set stays as it is, so selecting all does not switch the photo being
    // viewed.
    if (!state_.inspectionLoupeShotID) setLoupeShot(state_.inspectionSelectionAnchorShotID);
}

std::optional<platform::Uuid> InspectionReview::inspectionBatchFirstGroupID() const {
    if (!core_.project()) return std::nullopt;
    const auto batch = inspectionBatch();
    if (!batch || batch->shotIDs.empty()) return std::nullopt;
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    if (!catalog) return std::nullopt;
    // Goes from the page's first shot to its representative photo, then scans the project's groups
    // for the one containing that photo. A miss at either step gives an empty result.
    const auto found = catalog->representatives.find(batch->shotIDs.front());
    if (found == catalog->representatives.end()) return std::nullopt;
    for (const auto& group : core_.project()->groups)
        if (holds(group.assetIDs, found->second.id)) return group.id;
    return std::nullopt;
}

void InspectionReview::moveInspectionPage(std::int64_t offset) {
    const FocusWorkflowRecord& current = core_.workflowInForce();  // read before the update only
    if (!current.inspectionSession) return;
    const InspectionSession& session = *current.inspectionSession;
    // A negative index means the current page is not in the session, so there is nothing to move
    // from.
    const std::int64_t position = batchIndex(session, session.currentBatchID);
    if (position < 0) return;
    // Signed arithmetic lets one range test cover both ends. With 4 pages and position 3, an
    // offset of 1 gives 4 and is refused, while -1 gives 2. Completed pages count as targets too.
    const std::int64_t target = position + offset;
    if (target < 0 || target >= static_cast<std::int64_t>(session.batches.size())) return;
    cancelDraftSave();
    const InspectionBatch& batch = session.batches[static_cast<std::size_t>(target)];
    // The page id and first shot are copied before the update, since `batch` refers into the
    // record that is about to change.
    const platform::Uuid batchID = batch.id;
    const std::optional<platform::Uuid> first =
        batch.shotIDs.empty() ? std::nullopt : std::optional<platform::Uuid>(batch.shotIDs.front());
    const auto positions = core_.inspectionCoordinator().positions;
    if (!updateWorkflow([&](FocusWorkflowRecord& record) {
            record.positions = positions;
            if (!record.inspectionSession) return;
            record.inspectionSession->currentBatchID = batchID;
            record.inspectionSession->selectedShotID = first;
            record.inspectionSession->completed = false;
        }))
        return;
    setSelection({});
    clearDraftHistory();
}

// --- Re-cutting ----------------------------------------------------------------------------------

bool InspectionReview::normalizeInspectionSession() {
    // Drops open shots that no longer stand alone. Returns true only when pages were cut anew and
    // the update succeeded; false covers both nothing to do and a failed update.
    const FocusWorkflowRecord& current = core_.workflowInForce();
    if (!current.singletonReview || !current.inspectionSession) return false;
    // Which shots stand alone changes only with a catalog built anew: open
    // shots found alone in this catalog before (an open part is cut down, cut
    // again or given back a page in the same order) need no look-up again.
    if (!core_.project() || !core_.reviewCatalog()) return false;
    const std::uint64_t catalogBuild = core_.reviewCatalogBuild();
    // If A B C were found alone in build 7, open shots A C return here while the build is still 7.
    // In build 8, or with an open shot outside that list, each one is looked up again.
    if (loneShots_.catalogBuild == catalogBuild &&
        openShotsWithin(*current.inspectionSession, loneShots_.shots))
        return false;
    OpenPart part = openPart(*current.inspectionSession);
    std::vector<platform::Uuid> kept;
    kept.reserve(part.shots.size());
    for (const auto& shot : part.shots)
        if (stillSingle(shot)) kept.push_back(shot);
    // `kept` is a filtered copy, so equal sizes mean that nothing was dropped. Only this path
    // stores the list; a re-cut leaves the remembered one as it was.
    if (kept.size() == part.shots.size()) {
        loneShots_ = LoneShots{catalogBuild, std::move(kept)};
        return false;
    }

    // Cut before the update because it reads `current`. The draft rejects go along so that rejects
    // marked on open pages are not lost with the old pages.
    std::vector<InspectionBatch> pages = cutInspectionPages(kept, current.singletonBatchSize, part.draftRejects);
    const auto positions = core_.inspectionCoordinator().positions;
    if (!updateWorkflow([&](FocusWorkflowRecord& record) {
            if (!record.inspectionSession) return;
            // No shot is kept on purpose: the first new page becomes current with its first shot
            // selected. Without new pages the session becomes completed.
            recut(*record.inspectionSession, part.completed, pages, std::nullopt, true);
            record.positions = positions;
        }))
        return false;
    setSelection({});
    clearDraftHistory();
    core_.setActivity(kNormalizedText);
    return true;
}

void InspectionReview::resizeInspectionBatch(std::int64_t size) {
    if (!isInspectionPageSize(size)) return;
    cancelDraftSave();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    const auto positions = core_.inspectionCoordinator().positions;
    updateWorkflow([&](FocusWorkflowRecord& record) {
        // Stored even without a session, because startInspection reads the page size from the
        // record when it cuts a new one.
        record.singletonBatchSize = size;
        if (!record.inspectionSession) return;
        OpenPart part = openPart(*record.inspectionSession);
        // Rejects for the new pages come from the catalog's effective states, not from the old
        // pages' drafts. Without a catalog the set stays empty.
        std::set<platform::Uuid> rejected;
        if (catalog)
            for (const auto& shot : part.shots)
                if (const auto found = catalog->effectiveStates.find(shot);
                    found != catalog->effectiveStates.end() && found->second == ReviewState::reject)
                    rejected.insert(shot);
        // The selected shot stays on screen: its new page becomes the current one.
        recut(*record.inspectionSession, part.completed, cutInspectionPages(part.shots, size, rejected),
              record.inspectionSession->selectedShotID, false);
        record.positions = positions;
    });
    clearDraftHistory();
}

}  // namespace selvarin
