// What the report sheet of interrupted keep-copies shows and does, without
// drawing: its fixed texts, one row per report of the store's list in list
// order (headline and explanation chosen by the report's state, the report's
// own title and lines behind a "詳細" disclosure, and a footer of the resume
// button or an orange note), its buttons with their enablement, and the
// layout figures. It never changes files: resuming, re-checking and setting a
// reviewed keep-copy aside are the keep-copy slice's operations, reached
// through its controls (store/links/KeepCopyControls.h). While the records live in an external data
// folder, each unfinished keep-copy to an external destination has a row of
// its own too, whose button resumes it with the same destination as the
// settings' external copy panel does (the sheet closes for its panels). The rows follow the store's list as it changes; a
// row's disclosure keeps its state while the row is shown. Main thread only.
#pragma once

#include "model/OutputRecoveryReport.h"
#include "platform/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class ExternalKeepCopy;
class KeepCopyControls;
class StoreCore;

// One report's row.
struct OperationRecoveryRow {
    enum class Footer { none, resume, note };

    platform::Uuid operationID;
    OutputRecoveryReport::State state = OutputRecoveryReport::State::complete;
    std::string headline;
    std::string explanation;
    std::string detailTitle;               // first line inside the details, semibold
    std::vector<std::string> detailLines;  // the report's lines, in order
    bool detailsOpen = false;
    Footer footer = Footer::none;
    std::string note;            // the orange note when the footer is one
    bool resumeEnabled = false;  // the resume button, when the footer is one
    std::string resumeReason;    // beside a disabled resume button: why it cannot act now
    // The button's title when not "安全に再開": an external run's
    // "未完了 %lld件を同じ出力先で再開…".
    std::string resumeTitle;
    bool external = false;  // a keep-copy to an external destination
    // "確認済みにする": shown on reports a person must look at, once a
    // project is open; sets the keep-copy aside (its journal is kept).
    bool showsStopTracking = false;
    bool stopTrackingEnabled = false;

    friend bool operator==(const OperationRecoveryRow&, const OperationRecoveryRow&) = default;
};

class OperationRecoverySheetModel {
public:
    // The layout: a leading-aligned stack, rows in a scroll area.
    static constexpr double kSpacing = 14;
    static constexpr double kMargin = 24;
    static constexpr double kMinimumWidth = 680;
    static constexpr double kMinimumHeight = 420;
    static constexpr double kRowsSpacing = 12;
    static constexpr double kRowSpacing = 6;
    static constexpr double kRowPadding = 12;
    static constexpr double kRowRadius = 10;
    static constexpr double kRowWhiteOpacity = 0.05;
    static constexpr double kDetailsSpacing = 4;
    static constexpr double kDetailsTopPadding = 4;
    // The tallest the open details grow before they scroll on their own, so
    // that a long report never pushes its row's buttons out of view.
    static constexpr double kDetailsMaximumHeight = 120;

    static constexpr const char* kTitle = "前回の書き出しを確認";
    static constexpr const char* kIntro =
        "前回の処理が途中で終了した可能性があります。写真と既存のコピーはそのまま保持しています。";
    static constexpr const char* kRecheck = "再照合";
    static constexpr const char* kClose = "閉じる";
    static constexpr const char* kDetails = "詳細";
    static constexpr const char* kResume = "安全に再開";
    static constexpr const char* kStopTracking = "確認済みにする";
    static constexpr const char* kStopTrackingHelp =
        "処理記録は削除せずに保持し、次回からこの一覧に表示しません。ファイルは変更しません。";
    static constexpr const char* kManualNote = "自動では再開しません。既存ファイルと処理記録を保持しています。";
    static constexpr const char* kRetryNote = "案件を確認してから、書き出しをやり直してください。";
    // Why a keep-copy's resume button is disabled.
    static constexpr const char* kResumeWaitsForProject = "案件を開くと再開できます。";
    static constexpr const char* kResumeWaitsForOperation = "実行中のファイル操作が終わると再開できます。";
    // The details' title of an external run's row: the settings' panel's title.
    static constexpr const char* kExternalTitle = "外部出力先への採用コピー";

    // The fixed texts of a state; the report's own title is only in the details.
    static const char* headline(OutputRecoveryReport::State state);
    static const char* explanation(OutputRecoveryReport::State state);

    // `keepCopy` gives the reports and the sheet's flag and runs the
    // re-check, the resume and the set-aside; `external`, the same slice's
    // external part, gives and resumes the unfinished external runs. All must
    // outlive the model.
    OperationRecoverySheetModel(StoreCore& core, KeepCopyControls& keepCopy, ExternalKeepCopy& external);

    // One row per report of the store's list, in list order, then one per
    // unfinished external keep-copy of the open project, newest first.
    std::vector<OperationRecoveryRow> rows() const;
    // While a file operation (a resume started here) runs: the store's
    // activity line, shown with a busy bar; none otherwise.
    std::optional<std::string> progressLine() const;
    // The re-check and the close buttons are never disabled.

    void toggleDetails(const platform::Uuid& operationID);
    // The safe resume of that row's keep-copy; for an external one the sheet
    // closes and its preparation starts, its destination asked for again
    // (the sheet's window must be closed first: nothing comes up over it).
    // Nothing while the row's button is disabled.
    void resume(const platform::Uuid& operationID);
    // Loads both lists again; the sheet closes when no row is left.
    void recheck();
    // Hides the sheet; the reports stay in the store.
    void close();
    void stopTracking(const platform::Uuid& operationID);

private:
    StoreCore& core_;
    KeepCopyControls& keepCopy_;
    ExternalKeepCopy& external_;
    std::set<platform::Uuid> open_;
};

}  // namespace selvarin
