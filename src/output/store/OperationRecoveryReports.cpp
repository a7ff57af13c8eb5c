// The interrupted file operations of the open project. A keep-copy journal
// left unfinished is reconciled with the disk into the recovery sheet's
// reports and may be resumed safely, or set aside once the user reviewed it;
// an organisation journal left unfinished is offered with the moves it
// completed, whose path changes the user may carry into the project record.
// Completed operations raise nothing. Only the keep-copy resume moves files,
// and only its own verified copies.
#include "output/store/FileOperations.h"

#include "output/FileOperationResultMerge.h"
#include "output/JournalReconciliation.h"
#include "output/LocalOperationJournal.h"
#include "output/OrganizationService.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/Error.h"
#include "platform/JsonTree.h"
#include "platform/MainQueue.h"
#include "storage/failures/StorageFailure.h"
#include "store/core/StoreCore.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kInterruptedTitle = "中断した整理があります";
constexpr const char* kNothingMoved = "移動済みの項目はありません。ファイルとProject記録は変更していません";
constexpr const char* kAlreadyApplied = "移動済みの項目はProject記録に反映済みです";
constexpr const char* kApplied = "中断した整理の移動済み分をProject記録に反映しました。ファイルは移動していません";
constexpr const char* kNotFound = "中断した整理の記録が見つかりません。ファイルとProject記録は変更していません";
constexpr const char* kResumedWithRemainder = "確認済みのコピーを保存しました。残りの処理記録は保持しています";
constexpr const char* kResumed = "採用コピーの実ファイルと履歴を照合して復旧しました";
constexpr const char* kResuming = "採用コピーを照合して再開中…";
constexpr const char* kSetAside = "確認済みとして処理記録を保持し、今後は表示しません。ファイルは変更していません";

OrganizationRecoveryReport reportOf(const OrganizationJournal& journal, const ProjectRecord& project) {
    OrganizationRecoveryReport report;
    report.operationID = journal.operationID;
    report.title = kInterruptedTitle;
    // The moves as the journal and the disk tell them; rows of the wrong form are named and left out.
    OrganizationService::RecoveredMoves moves = OrganizationService::recoveredMoves(journal.rows, project);
    for (const auto& row : moves.moved)
        report.details.push_back("移動済み：" + row["source"].get<std::string>() + " → " +
                                 row["destination"].get<std::string>());
    report.completedRows = std::move(moves.moved);
    if (report.completedRows.empty()) report.details.push_back(kNothingMoved);
    report.details.insert(report.details.end(), moves.refused.begin(), moves.refused.end());
    ProjectRecord applied = project;
    OrganizationService::applyCompletedMoves(report.completedRows, applied);
    report.canApply = applied.assets != project.assets;
    return report;
}

}  // namespace

void FileOperations::refreshOperationRecovery(const std::optional<ProjectRecord>& given) {
    core_.environment().mainQueue->assertMainThread("FileOperations::refreshOperationRecovery");
    const std::optional<ProjectRecord> project = given ? given : core_.project();
    const OutputServices services = outputServices();
    std::vector<OutputRecoveryReport> found = LocalOperationJournal::recoveryReports(services, project);
    // A journal whose every file is in place and recorded in the open,
    // saved project is closed now, so it is told once and not at every open.
    if (project && core_.project() && !core_.isFileOperationRunning() && !core_.hasUnconfirmedSave()
        && *project == *core_.project()) {
        for (const auto& report : found) {
            if (report.state != OutputRecoveryReport::State::complete) continue;
            try {
                LocalOperationJournal::markOutputCompleted(services, report.operationID, *core_.project());
                LocalOperationJournal::removeCompletedOutput(services, report.operationID, core_.project()->projectID);
            } catch (const std::exception&) {
                // It stays open and is told again at the next check.
            }
        }
    }
    setPendingRecoveryReports(std::move(found));
    if (project) setShowingOperationRecovery(!state_.pendingRecoveryReports.empty());
    std::vector<OrganizationRecoveryReport> reports;
    if (project) {
        try {
            const auto discovery =
                LocalOperationJournal::discoverOutputTransactions(services, project->projectID, false);
            for (const auto& journal : discovery.organizations) reports.push_back(reportOf(journal, *project));
        } catch (const std::exception&) {
            // No data root or an unlistable journal folder: nothing can be offered now.
        }
    }
    core_.assign(state_.organizationRecoveries, std::move(reports), StoreChange::fileOperation);
}

void FileOperations::applyOrganizationRecovery(const platform::Uuid& operationID) {
    core_.environment().mainQueue->assertMainThread("FileOperations::applyOrganizationRecovery");
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
        return;
    }
    if (core_.isFileOperationRunning() || !core_.project()) return;
    const OutputServices services = outputServices();
    std::optional<OrganizationJournal> journal;
    try {
        const auto discovery = LocalOperationJournal::discoverOutputTransactions(services, core_.project()->projectID,
                                                                                 false);
        for (const auto& candidate : discovery.organizations)
            if (candidate.operationID == operationID) journal = candidate;
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
        return;
    }
    if (!journal) {
        core_.setErrorMessage(kNotFound);
        return;
    }
    ProjectRecord changed = *core_.project();
    OrganizationService::applyCompletedMoves(OrganizationService::recoveredMoves(journal->rows, changed).moved, changed);
    if (changed.assets == core_.project()->assets) {
        core_.setActivity(kAlreadyApplied);
    } else if (!core_.commitProjectDomainMutation(std::move(changed), core_.open().v12Record, std::nullopt,
                                                  std::nullopt)) {
        return;  // the commit path said why
    } else {
        core_.setActivity(kApplied);
    }
    // The organisation's record now stands in the project: its journal is closed, its rows as they were.
    try {
        LocalOperationJournal::save(services, operationID, LocalOperationJournal::kOrganizationKind, *core_.project(),
                                    journal->rows, true);
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
    }
    refreshOperationRecovery(core_.project());
}

void FileOperations::recoverOutputTransaction(const platform::Uuid& operationID) {
    core_.environment().mainQueue->assertMainThread("FileOperations::recoverOutputTransaction");
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
        return;
    }
    if (core_.isFileOperationRunning() || !core_.project()) return;
    // An open under way would replace the project the result returns to.
    if (core_.openRequest().isOpeningProject) {
        core_.setErrorMessage(kOpeningRefusal);
        return;
    }
    // Hashing and copying take their time: off the main thread, as a file
    // operation, so that the window answers and says what is going on.
    core_.setFileOperationRunning(true);
    core_.setActivity(kResuming);
    auto working = std::make_shared<ProjectRecord>(*core_.project());
    const auto context = core_.open().activeContext;
    const auto keep = core_.environment().persistence;  // the services stay alive for the job
    const OutputServices services = outputServices();
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<FileOperations*> weak = alive_;
    runFileWork([=] {
        (void)keep;
        (void)context;
        std::optional<OutputRecoveryOutcome> outcome;
        std::exception_ptr failure;
        try {
            outcome = OutputService(services).recover(operationID, *working);
        } catch (...) {
            failure = std::current_exception();
        }
        mainQueue->post([weak, operationID, working, outcome, failure] {
            if (const auto alive = weak.lock()) (**alive).finishOutputRecovery(operationID, *working, outcome, failure);
        });
    });
}

void FileOperations::finishOutputRecovery(const platform::Uuid& operationID, const ProjectRecord& result,
                                          const std::optional<OutputRecoveryOutcome>& outcome,
                                          std::exception_ptr failure) {
    core_.environment().mainQueue->assertMainThread("FileOperations::finishOutputRecovery");
    core_.setFileOperationRunning(false);
    if (!core_.project() || core_.project()->projectID != result.projectID) return;
    // What the resume placed and recorded, on top of what changed meanwhile.
    ProjectRecord merged = *core_.project();
    FileOperationResultMerge::integrated(result.assets, merged.assets);
    if (failure || !outcome) {
        core_.setErrorMessage(describeError(failure));
        core_.setActivity(std::string());
        // The project as the resume left it: what it placed and recorded is reported as such.
        if (merged != *core_.project()) {
            refreshOperationRecovery(merged);
        } else {
            refreshOperationRecovery(core_.project());
        }
        return;
    }
    // The added records become the open project through the one commit path.
    if (!core_.commitProjectDomainMutation(merged, core_.open().v12Record, std::nullopt, std::nullopt)) {
        refreshOperationRecovery(merged);
        return;  // the commit path said why
    }
    std::string message = kResumedWithRemainder;
    if (outcome->retryCount == 0 && outcome->manualReviewCount == 0) {
        try {
            LocalOperationJournal::markOutputCompleted(outputServices(), operationID, *core_.project());
            LocalOperationJournal::removeCompletedOutput(outputServices(), operationID, core_.project()->projectID);
            message = kResumed;
        } catch (...) {
            core_.setErrorMessage(describeError(std::current_exception()));
        }
    }
    refreshOperationRecovery(core_.project());
    core_.setActivity(message);
}

void FileOperations::stopTrackingOutputTransaction(const platform::Uuid& operationID) {
    core_.environment().mainQueue->assertMainThread("FileOperations::stopTrackingOutputTransaction");
    if (core_.isFileOperationRunning() || !core_.project()) return;
    try {
        LocalOperationJournal::stopTracking(outputServices(), operationID, core_.project()->projectID);
        core_.setActivity(kSetAside);
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
    }
    refreshOperationRecovery(core_.project());
}

}  // namespace selvarin
