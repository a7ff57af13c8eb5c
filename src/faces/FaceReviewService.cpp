/*
 * Drives the face review from the main queue: it starts and follows the analysis run, and loads,
 * changes and applies the report and its proposal. Slow steps go through onWorker, whose first
 * half works on captured values and returns a continuation that runs back on the main queue.
 * Because the state can move on in between, continuations check it again before they change it, by
 * project, context, reportSerial_, proposalSerial_ or draft number. Replies of a run are matched
 * by its generation instead, and its entries are added to the published report as they arrive.
 */
#include "faces/FaceReviewService.h"

#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewRun.h"
#include "faces/FaceReviewSources.h"
#include "faces/FaceReviewStorage.h"
#include "model/FastUndoEntry.h"
#include "platform/QuickWorkers.h"
#include "storage/access/ActiveProjectContext.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace selvarin {
namespace {

// Must be called inside a catch block, since std::current_exception is null elsewhere.
std::string currentMessage() { return describeError(std::current_exception()); }

// The first `count` user-perceived characters of `text`.
std::string firstCharacters(const std::string& text, std::size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString string = icu::UnicodeString::fromUTF8(text);
    if (U_FAILURE(status) || !iterator) return text.substr(0, count);  // no ICU data: bytes are the best left
    iterator->setText(string);
    // `end` stays at the last boundary reached, so a shorter text comes back whole: with a count
    // of 60 and a text of 5 characters, the sixth next() answers DONE and `end` is still the
    // boundary after the fifth.
    std::int32_t end = iterator->first();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    std::string out;
    // Boundaries count UTF-16 units, so the cut is made on the ICU string and converted
    // afterwards; used as byte offsets into the UTF-8 text they would split Japanese characters.
    string.tempSubString(0, end).toUTF8String(out);
    return out;
}

}  // namespace

std::string FaceReviewText::progress(std::int64_t done, std::int64_t total) {
    return "顔・目元を解析中 " + std::to_string(done) + "/" + std::to_string(total) + "枚";
}
std::string FaceReviewText::saved(std::int64_t photos, std::int64_t failed, std::int64_t faceless) {
    return "解析記録保存済み " + std::to_string(photos) + "枚（失敗" + std::to_string(failed) + "・顔未検出" +
           std::to_string(faceless) + "）。検出・目の開きは推定です";
}
std::string FaceReviewText::unfinished(const std::string& message) { return "解析未完了：" + message; }
std::string FaceReviewText::notApplied(const std::string& message) { return "提案は未反映：" + message; }
std::string FaceReviewText::applied(std::size_t shots) {
    return std::to_string(shots) + "ショットの提案を保存しました。Ctrl+Zで一括取消できます";
}
std::string FaceReviewText::undoLabel(std::size_t shots, const std::string& source,
                                      const std::optional<platform::Uuid>& operation) {
    std::string label = "AI提案を承認（" + std::to_string(shots) + "ショット／" + firstCharacters(source, 60) + "）";
    // Added after the source has been shortened, so that the 60-character limit cannot cut into
    // the suffix.
    if (operation) label += FastUndoEntry::agentLabelSuffix(*operation);
    return label;
}
std::string FaceReviewText::unusable(const std::string& message) {
    return "以前の解析を利用できません。再解析してください：" + message;
}
std::string FaceReviewText::exportFileName(const platform::Uuid& projectID) {
    return "Selvarin-FaceReview-" + projectID.text().substr(0, 8) + ".json";
}

// On Linux a thread id given to setpriority changes that thread alone. The nice value 10 is
// absolute, so calling this again before each job does not lower the priority further.
void lowerFaceReviewThreadPriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10); }

void QueueFaceReviewWorker::run(platform::Work work) {
    queue_.async([work = std::move(work)] {
        // Done inside the job because it acts on the calling thread, which here is the queue's and
        // not that of run()'s caller.
        lowerFaceReviewThreadPriority();
        work();
    });
}

FaceReviewService::FaceReviewService(FaceReviewHost& host, FaceReviewServices services)
    : host_(host), services_(std::move(services)), anchor_(std::make_shared<Anchor>(Anchor{this})) {
    // Checked once here, so the methods below use these pointers and functions without testing
    // them. `keepLoaded` may be missing: a run then holds nothing.
    if (!services_.main || !services_.worker || !services_.storage || !services_.dialogs || !services_.analyze ||
        !services_.now)
        throw std::invalid_argument("FaceReviewService needs its main queue, worker, storage, dialogs, analyser and clock");
}

FaceReviewService::~FaceReviewService() {
    // The run is told to stop but not waited for; it lives on through its own queued jobs. Letting
    // the anchor go then makes continuations and replies still in the main queue do nothing, which
    // needs this destructor to run on the main queue's thread.
    if (run_) run_->cancel();
    anchor_.reset();
}

// Runs `work` on the worker and its continuation on the main queue. `work` must capture values,
// not the service, and must turn its exceptions into a result: the step is counted as pending
// until its continuation arrives, and an exception would leave it counted.
void FaceReviewService::onWorker(std::function<Continuation()> work) {
    ++pendingSteps_;
    services_.worker->run([work = std::move(work), weak = std::weak_ptr<Anchor>(anchor_), main = services_.main] {
        Continuation then = work();
        main->post([weak, then = std::move(then)] {
            const auto anchor = weak.lock();
            if (!anchor) return;
            // Lowered before the continuation runs, so that what the continuation calls no longer
            // finds this step pending.
            --anchor->service->pendingSteps_;
            then(*anchor->service);
        });
    });
}

void FaceReviewService::setBusy(bool busy) {
    // The host hears of real changes only, so callers may set the same value repeatedly.
    if (state_.busy == busy) return;
    state_.busy = busy;
    host_.busyChanged();
}

bool FaceReviewService::contextIsCurrent(const std::shared_ptr<const ActiveProjectContext>& context,
                                         const platform::Uuid& projectID) const {
    const ProjectRecord* project = host_.project();
    // The context is compared by identity: the same project opened again with a new context object
    // does not count as current, and work begun under the old one is dropped.
    return project && project->projectID == projectID && host_.activeContext() == context;
}

// --- The analysis run -----------------------------------------------------------------------

void FaceReviewService::analyzeAllFaces() {
    const ProjectRecord* project = host_.project();
    const auto context = host_.activeContext();
    // A pending step also refuses the start: the continuation of a policy change publishes its
    // report without looking at the busy flag, and would replace the one the run is building.
    if (!project || !context || host_.isOpeningProject() || host_.isFileOperationRunning() || fileStepPending()) return;
    cancelFaceReview();
    state_.lastCompletedGeneration.reset();
    state_.proposal.reset();
    ++proposalSerial_;
    state_.generation = platform::Uuid::random();
    setBusy(true);
    state_.progress = 0;
    state_.status = FaceReviewText::kAnalyzing;

    std::shared_ptr<const FaceReviewReport> held;
    // A report of another project is not handed over. The held one also stays on show until the
    // run's first hand-back replaces it.
    if (state_.report && state_.report->projectID == project->projectID) held = state_.report;
    FaceReviewRun::Parts parts{state_.generation, context, *project, std::move(held), services_.storage,
                               services_.analyze, services_.now, services_.analysers, services_.keepLoaded};
    FaceReviewRun::Replies replies;
    const std::weak_ptr<Anchor> weak = anchor_;
    platform::MainQueue* main = services_.main;
    const auto toService = [weak, main](std::function<void(FaceReviewService&)> call) {
        // The run replies on the worker, so each reply is posted to the main queue, where the
        // service's state may be touched. The weak anchor drops replies that outlive the service.
        main->post([weak, call = std::move(call)] {
            if (const auto anchor = weak.lock()) call(*anchor->service);
        });
    };
    replies.started = [toService](const platform::Uuid& generation, FaceReviewReport header) {
        toService([generation, header = std::move(header)](FaceReviewService& s) mutable {
            // Kept aside and not yet published, so that the earlier report does not give way to an
            // empty one before the first photo is done.
            if (s.runIsCurrent(generation)) s.runHeader_ = std::move(header);
        });
    };
    replies.progress = [toService](const platform::Uuid& generation, FaceReviewRun::Delta delta) {
        toService([generation, delta = std::move(delta)](FaceReviewService& s) mutable {
            s.onRunProgress(generation, std::move(delta));
        });
    };
    replies.ended = [toService](const platform::Uuid& generation, FaceReviewRun::Ending ending) {
        toService([generation, ending = std::move(ending)](FaceReviewService& s) { s.onRunEnded(generation, ending); });
    };
    // The run may already reply before start returns, but its replies wait in the main queue until
    // this method is over, so runIsCurrent finds run_ set.
    run_ = FaceReviewRun::start(std::move(parts), std::move(replies), *services_.worker);
    changed();
}

// Swaps the shared pointer and leaves the former report untouched for whoever still holds it.
// Callers raise reportSerial_ themselves, once the change is complete.
void FaceReviewService::publishReport(FaceReviewReport report) {
    // Made as a changeable value, so that reportInPlace may change it while it is the only holder.
    state_.report = std::make_shared<FaceReviewReport>(std::move(report));
}

FaceReviewReport& FaceReviewService::reportInPlace() {
    // Copies the report only when someone else holds it, and needs state_.report to be set. A run
    // of 1000 photos hands back 251 times (photos 0, 4 and so on to 996, then 999); without this,
    // the growing report would be copied at each of them.
    if (state_.report.use_count() > 1) publishReport(*state_.report);  // a file step or a reader holds it
    return const_cast<FaceReviewReport&>(*state_.report);  // made changeable by publishReport, and ours alone
}

bool FaceReviewService::runIsCurrent(const platform::Uuid& generation) const {
    // Both tests are needed for replies posted before a cancellation and delivered after it: run_
    // may be empty by then, or already be a newer run with another generation.
    return run_ && run_->generation() == generation && state_.generation == generation;
}

void FaceReviewService::onRunProgress(const platform::Uuid& generation, FaceReviewRun::Delta delta) {
    if (!runIsCurrent(generation)) return;
    // Ending the run here, not just ignoring the reply, clears the busy flag when the project was
    // closed or replaced.
    if (!contextIsCurrent(run_->context(), run_->projectID())) {
        endRun(FaceReviewText::kStopped);
        return;
    }
    // The first hand-back replaces the former report with the run's header. If there were no
    // header the report would be cleared, so that new entries are never appended to the old
    // photos.
    if (!runPublished_) {
        if (runHeader_) publishReport(std::move(*runHeader_));
        else state_.report.reset();
        runHeader_.reset();
        runPublished_ = true;
    }
    if (!state_.report) return;  // the header is always handed back first; nothing to add to without it
    FaceReviewReport& report = reportInPlace();
    FaceReviewPolicy& policy = report.policy;
    // The header was copied before the run removed these from its own policy, so the same removal
    // is repeated to keep the published policy equal to the saved one. The old face numbers need
    // not fit the new result.
    for (const platform::Uuid& id : delta.reanalyzed) {
        policy.excludedFaces.erase(id);
        policy.eyeConfirmations.erase(id);
    }
    for (FaceAssetReview& entry : delta.entries) report.assets.push_back(std::move(entry));
    ++reportSerial_;
    // The index counts from 0. For 10 photos the hand-backs end at photos 0, 4, 8 and 9, and the
    // progress shows 1, 5, 9 and 10.
    state_.progress = delta.index + 1;
    state_.status = FaceReviewText::progress(delta.index + 1, delta.total);
    changed();
}

void FaceReviewService::onRunEnded(const platform::Uuid& generation, const FaceReviewRun::Ending& ending) {
    if (!runIsCurrent(generation)) return;
    if (ending.failure) {
        endRun(FaceReviewText::unfinished(*ending.failure));
        return;
    }
    // A run whose project or folder went away while it ran ends as stopped,
    // its result unpublished, so that the busy flag never stays on.
    if (!ending.completed || !contextIsCurrent(run_->context(), run_->projectID())) {
        endRun(FaceReviewText::kStopped);
        return;
    }
    // Reached unpublished when no hand-back came, as for a project without photos; the report is
    // then the header alone.
    if (!runPublished_) {
        if (runHeader_) publishReport(std::move(*runHeader_));
        else state_.report.reset();
        runHeader_.reset();
        runPublished_ = true;
        ++reportSerial_;
    }
    run_.reset();
    state_.lastCompletedGeneration = generation;
    std::int64_t failed = 0, faceless = 0;
    const std::int64_t photos = state_.report ? static_cast<std::int64_t>(state_.report->assets.size()) : 0;
    if (state_.report)
        for (const FaceAssetReview& entry : state_.report->assets) {
            // A failed photo is not counted as faceless as well: of 10 photos with 2 failures and
            // 1 other without a face, the status names 10, 2 and 1.
            if (entry.failure) ++failed;
            else if (entry.faces.empty()) ++faceless;
        }
    state_.progress = photos;
    state_.status = FaceReviewText::saved(photos, failed, faceless);
    runPublished_ = false;
    setBusy(false);
    changed();
}

void FaceReviewService::endRun(const std::string& status) {
    // Needs run_ to be set. Once it is reset, later replies of this run fail runIsCurrent. Photos
    // already published stay in the report, and lastCompletedGeneration stays empty to show that
    // it is partial.
    run_->cancel();
    run_.reset();
    runHeader_.reset();
    runPublished_ = false;
    state_.status = status;
    setBusy(false);
    changed();
}

void FaceReviewService::cancelFaceReview() {
    if (run_) run_->cancel();
    run_.reset();
    runHeader_.reset();
    runPublished_ = false;
    // A fresh generation, even without a run, so that nothing bearing the old one matches any
    // more. Report, proposal and status are left to the caller.
    state_.generation = platform::Uuid::random();
    setBusy(false);
    changed();
}

void FaceReviewService::stopFaceReview() {
    cancelFaceReview();
    state_.status = FaceReviewText::kSheetStopped;
    changed();
}

void FaceReviewService::forgetFaceReview() {
    cancelFaceReview();
    state_.showingFaceReview = false;
    state_.report.reset();
    // Raised although the report is gone: a proposal or apply step still on the worker compares
    // this number and drops or refuses its result.
    ++reportSerial_;
    state_.proposal.reset();
    ++proposalSerial_;
    state_.progress = 0;
    state_.lastCompletedGeneration.reset();
    state_.status = FaceReviewText::kNotAnalyzed;
    knownKey_.reset();
    policyDraft_.reset();  // a later change builds on the next project's report, not on this one
    // Stops a save still under way from clearing a draft that is made after this point.
    ++policyDraftSerial_;
    changed();
}

// --- Opening the review ---------------------------------------------------------------------

void FaceReviewService::openFaceReview() {
    const ProjectRecord* project = host_.project();
    if (!project || host_.isOpeningProject()) return;
    if (!state_.showingFaceReview) {
        state_.showingFaceReview = true;
        changed();
    }
    // A report already held for this project is shown as it is, without reading the file again.
    if (state_.report && state_.report->projectID == project->projectID) return;
    cancelFaceReview();
    // Asked for again because cancelling calls out to the host, after which the earlier pointer
    // may no longer hold.
    project = host_.project();
    if (!project) return;
    FaceReviewStorage* storage = services_.storage;
    std::function<platform::Date()> now = services_.now;
    onWorker([storage, now, project = *project]() -> Continuation {
        std::optional<FaceReviewReport> loaded;
        std::optional<std::string> failure;
        try {
            loaded = storage->load(project);
        } catch (const std::exception&) {
            failure = currentMessage();
        }
        // After a failure, or when nothing was loaded, an empty report is installed in memory.
        // This step saves nothing, so the file stays as it is.
        if (!loaded) loaded = FaceReviewReport::empty(project, now());
        return [projectID = project.projectID, report = std::move(*loaded), failure](FaceReviewService& s) mutable {
            const ProjectRecord* open = s.host_.project();
            if (!open || open->projectID != projectID) return;  // another project is open now
            if (s.state_.report && s.state_.report->projectID == projectID) return;  // installed meanwhile
            // Read before the report is moved into the state.
            const bool analysed = !report.assets.empty();
            s.publishReport(std::move(report));
            ++s.reportSerial_;
            s.state_.status = failure ? FaceReviewText::unusable(*failure)
                                      : analysed ? FaceReviewText::kSavedAnalysis : FaceReviewText::kNoAnalysisYet;
            s.changed();
        };
    });
}

void FaceReviewService::closeFaceReview() {
    if (!state_.showingFaceReview) return;
    state_.showingFaceReview = false;
    changed();
}

// --- Proposal, policy and apply -------------------------------------------------------------

void FaceReviewService::createFaceCullProposal() {
    const ProjectRecord* project = host_.project();
    const auto context = host_.activeContext();
    if (state_.busy || !project || !state_.report || !context || fileStepPending()) return;
    std::function<platform::Date()> now = services_.now;
    const std::uint64_t reportSerial = reportSerial_;
    // The report is shared, not copied. While this step holds it, reportInPlace would see a second
    // holder and copy before changing anything.
    onWorker([project = *project, report = state_.report, context, now, reportSerial]() -> Continuation {
        std::optional<FaceCullProposal> proposal;
        std::string failure;
        try {
            FaceReviewSources::validate(*report, project, *context);
            proposal = FaceCullPlanner::make(project, *report, now(), FaceReviewReport::currentAlgorithm());
        } catch (const std::exception&) {
            failure = currentMessage();
        }
        return [projectID = project.projectID, context, reportSerial, proposal = std::move(proposal),
                failure](FaceReviewService& s) mutable {
            // A result for a report since replaced, or one arriving during a new run, is dropped
            // without a status: whatever replaced the report has set its own.
            if (!s.contextIsCurrent(context, projectID) || s.reportSerial_ != reportSerial || s.state_.busy) return;
            // The key is stored with the serial of the report it belongs to, so a later report,
            // having another serial, is not taken for it.
            if (proposal) s.knownKey_.emplace(reportSerial, proposal->reportKey);
            // A failed attempt clears the former proposal too, and its message becomes the status.
            s.state_.proposal = proposal ? std::make_shared<const FaceCullProposal>(std::move(*proposal)) : nullptr;
            ++s.proposalSerial_;
            s.state_.status = s.state_.proposal ? std::string(FaceReviewText::kProposalMade) : failure;
            s.changed();
        };
    });
}

void FaceReviewService::changeFaceReviewPolicy(const std::function<void(FaceReviewPolicy&)>& change) {
    const ProjectRecord* project = host_.project();
    if (state_.busy || !project || !state_.report) return;
    // Changes made while an earlier one is being saved build on it.
    FaceReviewReport changedReport = policyDraft_ ? *policyDraft_ : *state_.report;
    change(changedReport.policy);
    try {
        // The change was made on a copy, so a refused one leaves the report, the draft and the
        // file as they were.
        changedReport.validated(*project);
    } catch (const std::exception&) {
        host_.setErrorMessage(currentMessage());
        return;
    }
    // state_.report does not change until the save is back. If a user sets picksPerGroup to 2 and
    // at once excludes a face, the second change starts from this draft and keeps the 2; starting
    // from state_.report, its save would put back the 1.
    policyDraft_ = changedReport;
    const std::uint64_t draft = ++policyDraftSerial_;
    FaceReviewStorage* storage = services_.storage;
    onWorker([storage, project = *project, report = std::move(changedReport), draft]() mutable -> Continuation {
        std::optional<std::string> failure;
        try {
            storage->save(report, project);
        } catch (const std::exception&) {
            failure = currentMessage();
        }
        return [projectID = project.projectID, report = std::move(report), failure, draft](FaceReviewService& s) mutable {
            // Only the latest save clears the draft. With saves 1 and 2 queued, the end of save 1
            // finds the number at 2 and leaves the draft for further changes; the end of save 2
            // clears it.
            if (draft == s.policyDraftSerial_) s.policyDraft_.reset();
            const ProjectRecord* open = s.host_.project();
            if (!open || open->projectID != projectID) return;
            if (failure) {
                s.host_.setErrorMessage(*failure);
                return;
            }
            s.publishReport(std::move(report));
            ++s.reportSerial_;
            // The proposal was made under the former policy, so it goes with it.
            s.state_.proposal.reset();
            ++s.proposalSerial_;
            s.state_.status = FaceReviewText::kPolicySaved;
            s.changed();
        };
    });
}

void FaceReviewService::setFaceCullProposal(std::optional<FaceCullProposal> proposal) {
    state_.proposal = proposal ? std::make_shared<const FaceCullProposal>(std::move(*proposal)) : nullptr;
    // Raised also when the proposal is cleared, so that an apply step checking the former one ends
    // as stale.
    ++proposalSerial_;
    changed();
}

bool FaceReviewService::holdReport(FaceReviewReport report, std::string status) {
    const ProjectRecord* project = host_.project();
    if (state_.busy || fileStepPending() || !project || report.projectID != project->projectID) return false;
    // Taken before the report is moved away. A refusal above returns false with nothing changed.
    state_.progress = static_cast<std::int64_t>(report.assets.size());
    publishReport(std::move(report));
    ++reportSerial_;
    state_.status = std::move(status);
    changed();
    return true;
}

void FaceReviewService::showStatus(std::string status) {
    if (state_.status == status) return;
    state_.status = std::move(status);
    changed();
}

void FaceReviewService::applyFaceCullProposal(bool includeHolds, bool includeRejects,
                                              const std::optional<platform::Uuid>& operation,
                                              std::function<void(bool)> done) {
    // Answers the refusals made before the step is queued. It refers to `done`, so it must not be
    // used once `done` has been moved into the step. From there the continuation answers, unless
    // the service is gone by then, in which case no answer comes.
    const auto finish = [&done](bool committed) {
        if (done) done(committed);
    };
    const ProjectRecord* project = host_.project();
    const auto context = host_.activeContext();
    if (state_.busy || host_.isBundledSample() || host_.isOpeningProject() || host_.isFileOperationRunning() ||
        host_.showingFinishCheck() || host_.singletonReview() || !project || !state_.report || !state_.proposal ||
        !context || fileStepPending())
        return finish(false);

    const FaceCullProposal& pending = *state_.proposal;
    // Tested here so that an empty selection is answered at once, without a worker step or an
    // empty undo entry.
    if (std::none_of(pending.decisions.begin(), pending.decisions.end(), [&](const FaceCullDecision& decision) {
            return FaceCullPlanner::selects(decision, includeHolds, includeRejects);
        })) {
        state_.status = FaceReviewText::kNothingToApply;
        changed();
        return finish(false);
    }

    // The project, the report and the proposal go to the check as the shared
    // values they are; the selection is made there.
    const std::uint64_t reportSerial = reportSerial_, proposalSerial = proposalSerial_;
    onWorker([project = host_.projectSnapshot(), report = state_.report, proposal = state_.proposal, includeHolds,
              includeRejects, context, operation, reportSerial, proposalSerial,
              done = std::move(done)]() mutable -> Continuation {
        // Cuts the proposal down to the decisions the two flags let through. The checks, the
        // changes and the shot count all use this selection, so what is checked is what is
        // applied.
        const FaceCullProposal working = FaceCullPlanner::selected(*proposal, includeHolds, includeRejects);
        std::map<platform::Uuid, ReviewState> changes;
        std::optional<std::string> failure;
        try {
            FaceReviewSources::validate(*report, *project, *context);
            FaceCullPlanner::validate(working, *project, *report, context->root(), FaceReviewReport::currentAlgorithm());
            changes = FaceCullPlanner::photoDecisions(working);
        } catch (const std::exception&) {
            failure = currentMessage();
        }
        return [projectID = project->projectID, revision = project->revision, context, shots = working.decisions.size(),
                source = working.source, changes = std::move(changes), failure, operation, reportSerial, proposalSerial,
                done = std::move(done)](FaceReviewService& s) mutable {
            const auto answer = [&done](bool committed) {
                if (done) done(committed);
            };
            const ProjectRecord* open = s.host_.project();
            // An error from the check keeps its own message; otherwise a change of project,
            // revision, context, report or proposal counts as stale. Past this test `open` is set
            // and the revision is the checked one, so the decisions fit the project being edited.
            if (!failure && (!open || open->revision != revision || !s.contextIsCurrent(context, projectID) ||
                             s.reportSerial_ != reportSerial || s.proposalSerial_ != proposalSerial))
                failure = FaceReviewFailure::staleProposal().message();  // the project moved on during the check
            if (failure) {
                s.state_.status = FaceReviewText::notApplied(*failure);
                s.changed();
                return answer(false);
            }
            // The decisions are written to a copy and handed over whole by commit, so a refusal
            // leaves the open project without half of them.
            ProjectRecord copy = s.host_.editableProject();
            FaceCullPlanner::AppliedDecisions applied = FaceCullPlanner::applyDecisions(copy, changes);
            const auto group = s.host_.selectedGroupID();
            const auto shown = s.host_.selectedAssetIDs();
            // One entry holds the photo states before and after for all shots, so a single undo
            // takes the whole proposal back. Group and selection are given twice because applying
            // does not move them.
            FastUndoEntry entry = FastUndoEntry::recorded(FaceReviewText::undoLabel(shots, source, operation),
                                                          std::move(applied.before), std::move(applied.after), group, group,
                                                          shown, shown);
            ProjectV12Record history = s.host_.editableHistory(copy);
            history.undoHistory.push_back(std::move(entry));
            // Undone steps belong to the state before this change and can no longer be redone on
            // top of it.
            history.redoHistory.clear();
            if (!s.host_.commit(std::move(copy), std::move(history), std::move(applied.touched))) {
                // The proposal is kept after a refusal, so it can be applied again.
                s.state_.status = FaceReviewText::kCommitRefused;
                s.changed();
                return answer(false);
            }
            // The applied proposal, one decision per shot, is let go beside.
            platform::disposeBeside(std::exchange(s.state_.proposal, nullptr));
            // With the proposal gone, a second apply stops at the first test. The status counts
            // shots, that is decisions, not the photos they touch.
            ++s.proposalSerial_;
            s.state_.status = FaceReviewText::applied(shots);
            s.changed();
            answer(true);
        };
    });
}

}  // namespace selvarin
