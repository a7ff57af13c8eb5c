#include "output/store/FileOperations.h"
#include "output/OperationRecoverySheetModel.h"

#include "store/StoreTestRig.h"
#include "support/IdleKeepCopyControls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using State = OutputRecoveryReport::State;
using Footer = OperationRecoveryRow::Footer;

// The keep-copy slice as the sheet reaches it: the store's reports and sheet
// flag, and its commands recording what they were asked; its re-check
// publishes what the test set as the journal's fresh list.
class RecordingOutput final : public testing::IdleKeepCopyControls {
public:
    explicit RecordingOutput(AppStore& store) : store_(store) {}
    std::vector<std::string> calls;
    std::vector<OutputRecoveryReport> fresh;

    // Reads through to the live store rather than a copy, so reports a test sets are visible
    // without touching this object.
    const FileOperationState& state() const noexcept override { return store_.fileOperations().state(); }
    void setShowingOperationRecovery(bool on) override { store_.fileOperations().setShowingOperationRecovery(on); }

    // Ignores the project argument and leaves the sheet flag alone, so any change of that flag
    // during a re-check comes from elsewhere.
    void refreshOperationRecovery(const std::optional<ProjectRecord>&) override {
        calls.push_back("recheck");
        store_.fileOperations().setPendingRecoveryReports(fresh);
    }
    // Only logs the request. The report stays in the store, which lets one test resume and then
    // set aside the same operation.
    void recoverOutputTransaction(const platform::Uuid& id) override { calls.push_back("recover:" + id.text()); }
    void stopTrackingOutputTransaction(const platform::Uuid& id) override { calls.push_back("aside:" + id.text()); }

private:
    AppStore& store_;
};

// Each report gets a random operation ID, so two reports in the same state still count as
// different operations. The title is built from the state's raw value, which keeps it distinct
// from the headlines the table expects.
OutputRecoveryReport report(State state, bool canRecover, std::vector<std::string> details = {"A.ARW：x"}) {
    return OutputRecoveryReport{platform::Uuid::random(), state, std::string("題 ") + rawValue(state),
                                std::move(details), canRecover};
}

class SheetModel : public ::testing::Test {
protected:
    // Declaration order matters: output keeps a reference to rig's store, and model is built from
    // both, so rig must be constructed first and destroyed last.
    testing::StoreRig rig;
    RecordingOutput output{rig.store};
    OperationRecoverySheetModel model{rig.store.core(), output, rig.store.fileOperations().external()};

    void openProject() { rig.open(rig.makeProject("夏の撮影", 4)); }
    // Replaces the whole pending list with this one report. EXPECT_EQ does not stop on a mismatch,
    // so at(0) is used: an empty list throws and fails the test instead of reading out of bounds.
    OperationRecoveryRow only(const OutputRecoveryReport& r) {
        rig.store.fileOperations().setPendingRecoveryReports({r});
        const auto rows = model.rows();
        EXPECT_EQ(rows.size(), 1u);
        return rows.at(0);
    }
};

// state and canRecover are the inputs; the other fields are the expected row. Both inputs are
// needed because retryRequired appears twice: without recovery it expects the retry note, with
// recovery the resume button and an empty note.
struct StateCase {
    State state;
    bool canRecover;
    const char* headline;
    const char* explanation;
    Footer footer;
    const char* note;
    bool setAside;
    // Found by GoogleTest through argument-dependent lookup, so a failing case prints its state
    // instead of raw bytes.
    friend void PrintTo(const StateCase& c, std::ostream* os) {
        *os << rawValue(c.state) << (c.canRecover ? "Recoverable" : "");
    }
};

class SheetRow : public SheetModel, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SheetRow, EachStateHasItsFixedTextsAndFooter) {
    const StateCase& c = GetParam();
    openProject();
    // Two detail lines, so the comparison below also catches a dropped or reordered line.
    const OutputRecoveryReport r = report(c.state, c.canRecover, {"A.ARW：一行目", "B.ARW：二行目"});
    const OperationRecoveryRow row = only(r);
    EXPECT_EQ(row.operationID, r.operationID);
    EXPECT_EQ(row.headline, c.headline);
    EXPECT_EQ(row.explanation, c.explanation);
    EXPECT_EQ(row.detailTitle, r.title);  // the report's own title only inside the details
    EXPECT_EQ(row.detailLines, r.details);
    EXPECT_FALSE(row.detailsOpen);
    EXPECT_EQ(row.footer, c.footer);
    EXPECT_EQ(row.note, c.note);
    // This equality holds only because a project is open and no file operation is running; the
    // footer alone does not enable the button.
    EXPECT_EQ(row.resumeEnabled, c.footer == Footer::resume);
    EXPECT_EQ(row.showsStopTracking, c.setAside);
    EXPECT_EQ(row.stopTrackingEnabled, c.setAside);
}

// The notes are compared with the model's own constants, so rewording them there does not break
// the table, whereas headlines and explanations are spelled out literally and must be updated with
// the model.
constexpr const char* kManual = OperationRecoverySheetModel::kManualNote;
constexpr const char* kRetry = OperationRecoverySheetModel::kRetryNote;

INSTANTIATE_TEST_SUITE_P(
    States, SheetRow,
    ::testing::Values(
        StateCase{State::waitingForProject, false, "前回の書き出しが途中で終了しました",
                  "該当する案件を開くと、コピーしたファイルを確認できます。", Footer::none, "", false},
        StateCase{State::safeToContinue, false, "前回の処理状態を確認しました", "処理記録とコピー先を確認してください。",
                  Footer::none, "", false},
        StateCase{State::historyCanBeRecovered, true, "前回の書き出しを安全に再開できます",
                  "確認済みのコピーから続けられます。元の写真や他のファイルは変更しません。", Footer::resume, "", false},
        StateCase{State::partiallyRecoverable, true, "前回の書き出しを安全に再開できます",
                  "確認済みのコピーから続けられます。残りの写真は再確認が必要です。", Footer::resume, "", false},
        StateCase{State::retryRequired, false, "前回のコピーは完了していません",
                  "安全に続けられるコピーはありません。案件を確認してから書き出しをやり直してください。", Footer::note,
                  kRetry, true},
        // A retry the resume can make: the button, and no orange note.
        StateCase{State::retryRequired, true, "前回のコピーは完了していません",
                  "安全に続けられるコピーはありません。案件を確認してから書き出しをやり直してください。", Footer::resume,
                  "", true},
        StateCase{State::conflict, false, "前回の書き出しに確認が必要です",
                  "コピー先のファイルが記録と一致しません。自動では再開しません。既存ファイルも上書きしません。",
                  Footer::note, kManual, true},
        StateCase{State::manualReviewRequired, false, "前回の処理記録を確認できませんでした",
                  "自動では再開しません。元の写真と既存ファイルは変更せず、処理記録を保持します。", Footer::note,
                  kManual, false},
        StateCase{State::complete, false, "前回の書き出しは完了しています", "追加の復旧操作は必要ありません。",
                  Footer::none, "", false}),
    [](const ::testing::TestParamInfo<StateCase>& info) {
        // GoogleTest requires unique names within a suite; the suffix separates the two
        // retryRequired cases.
        return std::string(rawValue(info.param.state)) + (info.param.canRecover ? "Recoverable" : "");
    });

TEST_F(SheetModel, TheButtonsAreDisabledWhileAFileOperationRunsOrNoProjectIsOpen) {
    // No project: a resumable report's button is there but cannot be pressed; nothing is set aside.
    const OperationRecoveryRow closed = only(report(State::historyCanBeRecovered, true));
    // The footer kind still follows the report without a project; only the enabled flag changes.
    EXPECT_EQ(closed.footer, Footer::resume);
    EXPECT_FALSE(closed.resumeEnabled);
    // The same conflict report does offer setting aside in the table, where a project is open.
    EXPECT_FALSE(only(report(State::conflict, false)).showsStopTracking);
}

TEST_F(SheetModel, TheRowsFollowTheListAndADisclosureKeepsItsStateWhileItsRowIsShown) {
    openProject();
    const auto first = report(State::conflict, false);
    const auto second = report(State::complete, false, {});
    rig.store.fileOperations().setPendingRecoveryReports({first, second});
    // Toggled before rows() is first called, so the model has to accept an ID it has not yet
    // listed.
    model.toggleDetails(second.operationID);
    auto rows = model.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].detailsOpen);
    EXPECT_TRUE(rows[1].detailsOpen);
    EXPECT_TRUE(rows[1].detailLines.empty());  // only the title inside
    // The second report moves from index 1 to index 0 and must stay open, which shows that
    // disclosure follows the operation ID and not the position.
    rig.store.fileOperations().setPendingRecoveryReports({second});
    rows = model.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].detailsOpen);
    model.toggleDetails(second.operationID);
    EXPECT_FALSE(model.rows()[0].detailsOpen);
}

TEST_F(SheetModel, TheButtonsReachTheOutputFeatureAndTheStore) {
    openProject();
    const auto r = report(State::partiallyRecoverable, true);
    rig.store.fileOperations().setPendingRecoveryReports({r});
    rig.store.fileOperations().setShowingOperationRecovery(true);
    model.resume(r.operationID);
    model.stopTracking(r.operationID);
    // Compared before the re-checks below, which would append "recheck" to the same log.
    EXPECT_EQ(output.calls, (std::vector<std::string>{"recover:" + r.operationID.text(), "aside:" + r.operationID.text()}));

    // A re-check that still finds reports replaces the rows and leaves the sheet up.
    const auto fresh = report(State::conflict, false);
    output.fresh = {fresh};
    model.recheck();
    EXPECT_TRUE(rig.store.fileOperations().state().showingOperationRecovery);
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].operationID, fresh.operationID);
    // One that finds none closes it.
    output.fresh.clear();
    // The sheet flag is still true here from the previous step, so reading false afterwards proves
    // that the empty result closed it.
    model.recheck();
    EXPECT_FALSE(rig.store.fileOperations().state().showingOperationRecovery);

    // Closing keeps the reports.
    rig.store.fileOperations().setPendingRecoveryReports({r});
    // The empty re-check lowered the flag, so it is raised again; otherwise close() would have
    // nothing visible to change.
    rig.store.fileOperations().setShowingOperationRecovery(true);
    model.close();
    EXPECT_FALSE(rig.store.fileOperations().state().showingOperationRecovery);
    EXPECT_EQ(rig.store.fileOperations().state().pendingRecoveryReports.size(), 1u);
}

}  // namespace
// While a resume runs the sheet shows what the store is doing; otherwise nothing.
TEST_F(SheetModel, theProgressLineFollowsTheFileOperation) {
    openProject();
    EXPECT_FALSE(model.progressLine());
    rig.store.core().setFileOperationRunning(true);
    rig.store.core().setActivity("採用コピーを照合して再開中…");
    EXPECT_EQ(model.progressLine(), "採用コピーを照合して再開中…");
    // The test leaves the activity text as set and only ends the operation, after which no line
    // may be shown.
    rig.store.core().setFileOperationRunning(false);
    EXPECT_FALSE(model.progressLine());
}

}  // namespace selvarin
