/*
 * Carries an external keep-copy from the chosen folder to the recorded result. work plans or
 * resumes a journal, executes it and returns failures as text; finish then merges the outcome into
 * the open project, commits it, and only after that marks the journal completed. refresh rebuilds
 * the lists of unfinished runs and the last completed path from the stored journals, and finish
 * ends with it once the project is known to match. The host gives access to the open project,
 * which may have changed since the run began.
 */
#include "output/ExternalCopyRun.h"

#include "output/FileOperationResultMerge.h"
#include "storage/failures/StorageFailure.h"

#include <algorithm>

namespace selvarin::ExternalCopyRun {

std::string progressText(std::int64_t finished, std::int64_t total) {
    return "採用コピー検証済み " + std::to_string(finished) + "/" + std::to_string(total) + "（記録確定待ち）";
}

std::string resumeLabel(const ExternalCopyJournal& journal) {
    // With 5 steps of which 2 are placed the label says 3; with all 5 placed it says 5.
    const auto left = std::count_if(journal.steps.begin(), journal.steps.end(),
                                    [](const ExternalCopyStep& step) { return !step.placed; });
    // Once every copy stands, what is left is the record of each of them.
    const auto count = left > 0 ? static_cast<std::size_t>(left) : journal.steps.size();
    return "未完了 " + std::to_string(count) + "件を同じ出力先で再開…";
}

std::string lastPathLine(const std::string& path) { return "最後の完了出力先：" + path; }

std::string mappedMessage(const std::exception_ptr& error) { return describeError(StorageFailure::mapped(error)); }

std::shared_ptr<const ExternalCopyDestination> chosenDestination(const std::filesystem::path& folder,
                                                                 const ProjectRecord& project,
                                                                 const ExternalCopyJournal* journal,
                                                                 const ExternalCopyServices& services) {
    auto destination = ExternalCopyDestination::open(folder, project, false, services);
    // A resumed run must go on in the folder it began in, recognised by identity and not by path.
    // Without a journal any folder that opens is accepted.
    if (journal && destination->identity() != journal->destinationIdentity) throw StorageFailure::identity();
    return destination;
}

// Errors of planning and execution do not leave this function; they become `failure`. A given
// journal is resumed as it stands, and `plan` is used only when there is none.
ExternalCopyOutcome work(const ExternalCopyService& service, const OutputPlan& plan, ProjectRecord project,
                         std::optional<ExternalCopyJournal> resume, const ExternalCopyDestination& destination,
                         const std::shared_ptr<const ExternalCopyCancellation>& cancellation,
                         const ExternalCopyService::Progress& progress) {
    ExternalCopyOutcome outcome{std::move(project), std::move(resume), std::nullopt};
    if (!outcome.journal) {
        try {
            outcome.journal = service.plan(plan, outcome.project, destination);
        } catch (...) {
            outcome.failure = mappedMessage(std::current_exception());
            return outcome;
        }
    }
    try {
        // execute works on the outcome's own journal and project, so any progress it has noted in
        // them is returned even when it throws. A null cancellation means the run is never stopped
        // this way.
        service.execute(
            *outcome.journal, outcome.project, destination,
            [cancellation] { return cancellation && cancellation->isCancelled(); }, progress);
    } catch (...) {
        outcome.failure = mappedMessage(std::current_exception());
    }
    return outcome;
}

std::optional<std::string> refresh(ExternalCopyRecords& records, ExternalCopyHost& host,
                                   const ExternalCopyService& service) {
    const ProjectRecord* project = host.openProject();
    const std::optional<platform::Uuid> projectID = project ? std::optional(project->projectID) : std::nullopt;
    // Records of another project must not be offered for this one, so a change of project, closing
    // included, clears both the pending runs and the last path.
    if (records.projectID != projectID) {
        records.pending.clear();
        records.lastPath.clear();
        records.projectID = projectID;
    }
    // Without external storage no run can be offered, but the last path stays for the same
    // project.
    if (!project || !host.externalConfigured()) {
        records.pending.clear();
        return std::nullopt;
    }
    service.removeStaleTemporaries();
    ExternalCopyJournalListing listing;
    try {
        listing = service.journals(project->projectID);
    } catch (...) {
        // The pending list is left as it was, because it is cleared only after the listing
        // succeeds.
        return mappedMessage(std::current_exception());
    }
    records.pending.clear();
    std::optional<std::string> lastCompleted;
    for (auto& journal : listing.journals) {
        if (journal.phase != ExternalCopyPhase::completed) {
            records.pending.push_back(std::move(journal));
        } else if (!lastCompleted) {
            // The first completed journal in the listing's order wins; later ones are passed over.
            lastCompleted = journal.destinationPath;
        }
    }
    // With no completed journal listed, the path already known is kept.
    if (lastCompleted) records.lastPath = *lastCompleted;
    if (!listing.otherProjectsIssues.empty()) return listing.otherProjectsIssues.front().message();
    return std::nullopt;
}

ExternalCopyReport finish(const ExternalCopyOutcome& outcome, ExternalCopyHost& host,
                          const ExternalCopyService& service, ExternalCopyRecords& records) {
    ExternalCopyReport report;
    const ProjectRecord* open = host.openProject();
    // The project was closed or another one opened meanwhile: the report stays empty and neither
    // project nor journal is touched.
    if (!open || open->projectID != outcome.project.projectID) return report;

    const auto refreshed = [&] {
        // An error from refresh replaces an error message set earlier in the report; the status
        // text is kept.
        if (auto error = refresh(records, host, service)) report.errorMessage = std::move(error);
        return report;
    };

    // The merge starts from the project as it is open now, not from the run's copy, which may be
    // older than the user's latest edits.
    ProjectRecord merged = *open;
    FileOperationResultMerge::external(outcome.project.assets, merged.assets);
    // Runs before the failure is looked at, so copies recorded by a run that stopped halfway are
    // still committed. If the commit fails, the journal is not marked completed.
    if (merged.assets != open->assets && !host.commitProject(merged)) {
        report.status = kRecordsUnconfirmed;
        return refreshed();
    }
    if (outcome.failure) {
        report.status = *outcome.failure;
        report.errorMessage = *outcome.failure;
        return refreshed();
    }
    // Asked again because the commit may have replaced the record that `open` pointed to.
    const ProjectRecord* committed = host.openProject();
    if (!outcome.journal || !committed) return refreshed();

    ExternalCopyJournal journal = *outcome.journal;
    try {
        ExternalCopyService::complete(journal, *committed, service.now());
        // Status and last path are set only after the save, so a failed save is reported as
        // unconfirmed and not as completed.
        service.save(journal);
        report.status = kCompleted;
        records.lastPath = journal.destinationPath;
    } catch (...) {
        report.status = kCompletionUnconfirmed;
        report.errorMessage = mappedMessage(std::current_exception());
    }
    return refreshed();
}

}  // namespace selvarin::ExternalCopyRun
