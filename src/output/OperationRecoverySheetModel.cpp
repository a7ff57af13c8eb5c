/*
 * Builds the rows of a sheet about interrupted keep-copies and passes its buttons on to the slices
 * that do the work. The rows are worked out afresh on each call from two live lists, the store's
 * pending recovery reports and the unfinished external runs, so the model keeps no copy that could
 * go stale. What it does keep is the set of operations whose details are open. An operation's ID
 * ties a row to its actions: a toggle flips it in that set, and a resume looks for it among the
 * external runs before falling back to the ordinary recovery.
 */
#include "output/OperationRecoverySheetModel.h"

#include "output/ExternalCopyStatusModel.h"
#include "output/store/ExternalKeepCopy.h"
#include "store/links/KeepCopyControls.h"
#include "store/core/StoreCore.h"

namespace selvarin {

using State = OutputRecoveryReport::State;

const char* OperationRecoverySheetModel::headline(State state) {
    switch (state) {
        case State::waitingForProject: return "前回の書き出しが途中で終了しました";
        case State::safeToContinue: return "前回の処理状態を確認しました";
        // Both recoverable states share one headline; explanation() tells them apart by adding
        // that the remaining photos need another check.
        case State::historyCanBeRecovered:
        case State::partiallyRecoverable: return "前回の書き出しを安全に再開できます";
        case State::retryRequired: return "前回のコピーは完了していません";
        case State::conflict: return "前回の書き出しに確認が必要です";
        case State::manualReviewRequired: return "前回の処理記録を確認できませんでした";
        case State::complete: return "前回の書き出しは完了しています";
    }
    // Reached by a value that no case names. With no default in the switch, a compiler can warn
    // when a new state lacks its text.
    return "";
}

const char* OperationRecoverySheetModel::explanation(State state) {
    switch (state) {
        case State::waitingForProject: return "該当する案件を開くと、コピーしたファイルを確認できます。";
        case State::safeToContinue: return "処理記録とコピー先を確認してください。";
        case State::historyCanBeRecovered:
            return "確認済みのコピーから続けられます。元の写真や他のファイルは変更しません。";
        case State::partiallyRecoverable: return "確認済みのコピーから続けられます。残りの写真は再確認が必要です。";
        case State::retryRequired:
            return "安全に続けられるコピーはありません。案件を確認してから書き出しをやり直してください。";
        case State::conflict:
            return "コピー先のファイルが記録と一致しません。自動では再開しません。既存ファイルも上書きしません。";
        case State::manualReviewRequired:
            return "自動では再開しません。元の写真と既存ファイルは変更せず、処理記録を保持します。";
        case State::complete: return "追加の復旧操作は必要ありません。";
    }
    return "";
}

OperationRecoverySheetModel::OperationRecoverySheetModel(StoreCore& core, KeepCopyControls& keepCopy,
                                                         ExternalKeepCopy& external)
    : core_(core), keepCopy_(keepCopy), external_(external) {}

std::optional<std::string> OperationRecoverySheetModel::progressLine() const {
    // No line while idle, whatever activity text save() still holds.
    if (!core_.isFileOperationRunning()) return std::nullopt;
    return core_.save().activity;
}

std::vector<OperationRecoveryRow> OperationRecoverySheetModel::rows() const {
    // A resume needs an open project and no running file operation. The external rows below do not
    // use this, as their buttons bring their own enablement.
    const bool free = core_.project().has_value() && !core_.isFileOperationRunning();
    std::vector<OperationRecoveryRow> out;
    for (const auto& report : keepCopy_.state().pendingRecoveryReports) {
        OperationRecoveryRow row;
        row.operationID = report.operationID;
        row.state = report.state;
        row.headline = headline(report.state);
        row.explanation = explanation(report.state);
        row.detailTitle = report.title;
        row.detailLines = report.details;
        row.detailsOpen = open_.contains(report.operationID);
        // The button follows canRecover alone; the notes only stand in for it.
        if (report.canRecover) {
            row.footer = OperationRecoveryRow::Footer::resume;
            row.resumeEnabled = free;
            // The missing project is named first: with no project open and an operation running,
            // the row asks for the project. The reason stays empty when the button is enabled.
            if (!core_.project()) {
                row.resumeReason = kResumeWaitsForProject;
            } else if (core_.isFileOperationRunning()) {
                row.resumeReason = kResumeWaitsForOperation;
            }
        } else if (report.state == State::conflict || report.state == State::manualReviewRequired) {
            // Reached only when canRecover is false. A report in another state, such as
            // waitingForProject, then keeps Footer::none.
            row.footer = OperationRecoveryRow::Footer::note;
            row.note = kManualNote;
        } else if (report.state == State::retryRequired) {
            row.footer = OperationRecoveryRow::Footer::note;
            row.note = kRetryNote;
        }
        // Only a journal the open project reconciled can be set aside; an
        // unusable file is never written to.
        row.showsStopTracking = core_.project().has_value() &&
                                (report.state == State::conflict || report.state == State::retryRequired);
        row.stopTrackingEnabled = row.showsStopTracking && free;
        out.push_back(std::move(row));
    }
    // The external runs, as the settings' panel offers them.
    const ExternalCopyStatusContent external = ExternalCopyStatusModel(core_, external_).content();
    for (const ExternalCopyResumeButton& button : external.resumes) {
        OperationRecoveryRow row;
        row.operationID = button.journalID;
        row.state = State::historyCanBeRecovered;
        row.external = true;
        // The headline is borrowed from waitingForProject, which says that the last export ended
        // midway; the explanation matches the row's own state.
        row.headline = headline(State::waitingForProject);
        row.explanation = explanation(State::historyCanBeRecovered);
        row.detailTitle = kExternalTitle;
        // The button's journal is looked up by ID for its destination path; without a match the
        // details simply lack that line.
        for (const auto& journal : external_.state().records.pending)
            if (journal.id == button.journalID) row.detailLines.push_back(journal.destinationPath);
        if (external.status) row.detailLines.push_back(*external.status);
        row.detailsOpen = open_.contains(button.journalID);
        row.footer = OperationRecoveryRow::Footer::resume;
        row.resumeTitle = button.label;
        row.resumeEnabled = button.enabled;
        row.resumeReason = button.reason;
        out.push_back(std::move(row));
    }
    return out;
}

void OperationRecoverySheetModel::toggleDetails(const platform::Uuid& operationID) {
    // erase returns the number of entries removed, so zero means the row was closed and is now
    // opened.
    if (!open_.erase(operationID)) open_.insert(operationID);
}

void OperationRecoverySheetModel::resume(const platform::Uuid& operationID) {
    // An ID found among the external runs is handled there and returns, so the keep-copy recovery
    // at the end never starts for it as well.
    for (const auto& journal : external_.state().records.pending) {
        if (journal.id != operationID) continue;
        // The destination panel and the plan's sheet follow; this sheet makes way for them.
        keepCopy_.setShowingOperationRecovery(false);
        ExternalCopyStatusModel(core_, external_).resume(operationID);
        return;
    }
    keepCopy_.recoverOutputTransaction(operationID);
}

void OperationRecoverySheetModel::recheck() {
    keepCopy_.refreshOperationRecovery(std::nullopt);
    external_.refreshExternalCopies();
    // Both lists have to be reloaded first, because rows() reads them at this moment to decide the
    // flag.
    keepCopy_.setShowingOperationRecovery(!rows().empty());
}

void OperationRecoverySheetModel::close() { keepCopy_.setShowingOperationRecovery(false); }

void OperationRecoverySheetModel::stopTracking(const platform::Uuid& operationID) {
    keepCopy_.stopTrackingOutputTransaction(operationID);
}

}  // namespace selvarin
