// The interrupted organisations of the open project: an organisation journal
// left unfinished is offered with the moves it completed, whose path changes
// the user may carry into the project record. Completed organisations raise
// nothing. No file is moved here.
#include "store/AppStore.h"

#include "output/LocalOperationJournal.h"
#include "output/OrganizationService.h"
#include "output/OutputServices.h"
#include "platform/Error.h"
#include "storage/failures/StorageFailure.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kInterruptedTitle = "中断した整理があります";
constexpr const char* kNothingMoved = "移動済みの項目はありません。ファイルとProject記録は変更していません";
constexpr const char* kAlreadyApplied = "移動済みの項目はProject記録に反映済みです";
constexpr const char* kApplied = "中断した整理の移動済み分をProject記録に反映しました。ファイルは移動していません";
constexpr const char* kNotFound = "中断した整理の記録が見つかりません。ファイルとProject記録は変更していません";

OrganizationRecoveryReport reportOf(const OrganizationJournal& journal, const ProjectRecord& project) {
    OrganizationRecoveryReport report;
    report.operationID = journal.operationID;
    report.title = kInterruptedTitle;
    for (const auto& row : journal.rows) {
        const auto status = row.find("status");
        if (status == row.end() || !status->is_string() || status->get<std::string>() != "completed") continue;
        report.completedRows.push_back(row);
        report.details.push_back("移動済み：" + row.value("source", std::string()) + " → " +
                                 row.value("destination", std::string()));
    }
    if (report.completedRows.empty()) report.details.push_back(kNothingMoved);
    ProjectRecord applied = project;
    OrganizationService::applyCompletedMoves(report.completedRows, project.allDataRelativePath, applied);
    report.canApply = applied.assets != project.assets;
    return report;
}

}  // namespace

void AppStore::refreshOperationRecovery(const std::optional<ProjectRecord>& given) {
    environment_.mainQueue->assertMainThread("AppStore::refreshOperationRecovery");
    const std::optional<ProjectRecord> project = given ? given : project_;
    // The keep-copy journals are reconciled by the recovery feature.
    if (project) output_.refreshOperationRecovery(*project);
    std::vector<OrganizationRecoveryReport> reports;
    if (project) {
        try {
            const auto discovery =
                LocalOperationJournal::discoverOutputTransactions(outputServices(), project->projectID, false);
            for (const auto& journal : discovery.organizations) reports.push_back(reportOf(journal, *project));
        } catch (const std::exception&) {
            // No data root or an unlistable journal folder: nothing can be offered now.
        }
    }
    assign(fileOperations_.organizationRecoveries, std::move(reports), StoreChange::fileOperation);
}

void AppStore::applyOrganizationRecovery(const platform::Uuid& operationID) {
    environment_.mainQueue->assertMainThread("AppStore::applyOrganizationRecovery");
    if (hasUnconfirmedSave()) {
        setErrorMessage(StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
        return;
    }
    if (isFileOperationRunning_ || !project_) return;
    const OutputServices services = outputServices();
    std::optional<OrganizationJournal> journal;
    try {
        const auto discovery = LocalOperationJournal::discoverOutputTransactions(services, project_->projectID, false);
        for (const auto& candidate : discovery.organizations)
            if (candidate.operationID == operationID) journal = candidate;
    } catch (...) {
        setErrorMessage(describeError(std::current_exception()));
        return;
    }
    if (!journal) {
        setErrorMessage(kNotFound);
        return;
    }
    ProjectRecord changed = *project_;
    OrganizationService::applyCompletedMoves(journal->rows, changed.allDataRelativePath, changed);
    if (changed.assets == project_->assets) {
        setActivity(kAlreadyApplied);
    } else if (!commitProjectDomainMutation(std::move(changed), open_.v12Record, std::nullopt, std::nullopt)) {
        return;  // the commit path said why
    } else {
        setActivity(kApplied);
    }
    // The organisation's record now stands in the project: its journal is closed, its rows as they were.
    try {
        LocalOperationJournal::save(services, operationID, LocalOperationJournal::kOrganizationKind, *project_,
                                    journal->rows, true);
    } catch (...) {
        setErrorMessage(describeError(std::current_exception()));
    }
    refreshOperationRecovery(project_);
}

}  // namespace selvarin
