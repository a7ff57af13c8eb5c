/*
 * Checks what happens when a save ends without anyone knowing whether it reached the disk: the
 * gate marks the project and asks its sink to cancel the scheduled portable save, pause Lightroom
 * and show an error. Errors go in through noteUnconfirmedSave, and the mark then decides what
 * requireConfirmedSave, saveStatus and saveHealth answer until confirmOpened lifts it. Called
 * without a project, the gate goes by the open one, which it asks the sink for, so the tests steer
 * it by setting sink.open between calls. The later tests compare the status line's words with the
 * health reported for the same state.
 */
#include "store/core/SaveConfirmationGate.h"

#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Uuid;

// Counts the requests instead of setting flags, so a test can tell one call from two. Only the
// latest error text is kept, and an empty optional means none was shown.
struct RecordingSink final : SaveConfirmationSink {
    std::optional<Uuid> open;
    int cancelled = 0;
    int paused = 0;
    std::optional<std::string> error;

    std::optional<Uuid> openProjectID() const override { return open; }
    void cancelScheduledPortableSave() override { ++cancelled; }
    void pauseLightroomAfterUnconfirmedSave() override { ++paused; }
    void showSaveError(const std::string& message) override { error = message; }
};

class SaveConfirmationGateTest : public ::testing::Test {
protected:
    // Must stay above the gate: members are constructed in declaration order, and the gate is
    // built over this sink.
    RecordingSink sink;
    SaveConfirmationGate gate{sink};
    Uuid a = Uuid::random();
    Uuid b = Uuid::random();
};

TEST_F(SaveConfirmationGateTest, ordinaryFailuresChangeNothing) {
    // Two of these are StorageFailure as well, so the kind of failure has to decide, not its C++
    // type alone.
    for (auto error : {std::make_exception_ptr(StorageFailure::capacity()),
                       std::make_exception_ptr(StorageFailure::readOnly()),
                       std::make_exception_ptr(std::runtime_error("other"))}) {
        gate.noteUnconfirmedSave(error, a);
    }
    EXPECT_TRUE(gate.unconfirmedSaveProjects().empty());
    EXPECT_EQ(sink.cancelled, 0);
    EXPECT_EQ(sink.paused, 0);
    EXPECT_FALSE(sink.error);
}

TEST_F(SaveConfirmationGateTest, anOpenOutcomeMarksTheProjectWhicheverFormItTakes) {
    gate.noteUnconfirmedSave(std::make_exception_ptr(AtomicPublicationUncertain(nullptr)), a);
    gate.noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), b);
    EXPECT_TRUE(gate.isMarked(a));
    EXPECT_TRUE(gate.isMarked(b));
    // No project is open in this test, yet each report makes both requests: one for a and one for
    // b gives 2.
    EXPECT_EQ(sink.cancelled, 2);
    EXPECT_EQ(sink.paused, 2);
    EXPECT_EQ(sink.error, StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
}

TEST_F(SaveConfirmationGateTest, onlyTheMarkedProjectIsRefused) {
    gate.noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), a);
    EXPECT_NO_THROW(gate.requireConfirmedSave());  // no project open
    sink.open = b;
    EXPECT_FALSE(gate.hasUnconfirmedSave());
    EXPECT_NO_THROW(gate.requireConfirmedSave());
    // Naming a project asks about that one, so a is refused even while b is open.
    EXPECT_THROW(gate.requireConfirmedSave(a), StorageFailure);
    sink.open = a;
    EXPECT_TRUE(gate.hasUnconfirmedSave());
    EXPECT_THROW(gate.requireConfirmedSave(), StorageFailure);
    // sink.open is still a, so only the lifted mark can let the next check pass.
    gate.confirmOpened(a);
    EXPECT_NO_THROW(gate.requireConfirmedSave());
    EXPECT_TRUE(gate.unconfirmedSaveProjects().empty());
}

TEST_F(SaveConfirmationGateTest, statusLineRanksTroubleOverViewPosition) {
    struct Case {
        SaveStatus project;
        ViewSaveState view;
        std::string expected;
    };
    // The rows form a ranking: a failed write beats a failed view save, which beats
    // portableFailed. A pending view save is named beside portableSaved, while localSaved keeps
    // its own line about waiting for the project folder.
    const Case cases[] = {
        {SaveStatus::writeFailed, ViewSaveState::failed, "保存失敗／操作前の状態を維持しています"},
        {SaveStatus::portableSaved, ViewSaveState::failed, "表示・編集位置の保存失敗／未保存の表示があります"},
        {SaveStatus::localSaved, ViewSaveState::pending, "ローカル保存済み／案件フォルダへの保存待ち"},
        {SaveStatus::portableFailed, ViewSaveState::failed, "表示・編集位置の保存失敗／未保存の表示があります"},
        {SaveStatus::portableSaved, ViewSaveState::pending, "案件フォルダ保存済み／閲覧位置の保存待ち"},
        {SaveStatus::portableSaved, ViewSaveState::saved, "案件フォルダ保存済み"},
        {SaveStatus::portableSaved, ViewSaveState::idle, "案件フォルダ保存済み"},
    };
    sink.open = a;
    for (const auto& c : cases) {
        gate.setViewSaveState(c.view);
        EXPECT_EQ(gate.saveStatus(c.project), c.expected) << saveStatusText(c.project);
    }
    // The table showed portableSaved with a pending view as a wait for the view position. With the
    // open project marked, the same pair must give the unconfirmed line.
    gate.noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), a);
    gate.setViewSaveState(ViewSaveState::pending);
    EXPECT_EQ(gate.saveStatus(SaveStatus::portableSaved), "保存結果未確認／記録を保持して停止しています");
}

// The state of the line agrees with its words for every project status and
// view save state, marked or not: the screens read the state, the
// diagnostics export reads the words back.
TEST_F(SaveConfirmationGateTest, theLinesStateAgreesWithItsWordsEverywhere) {
    sink.open = a;
    // Unmarked has to come first, because nothing in the loop lifts the mark once it is set.
    for (const bool marked : {false, true}) {
        if (marked) gate.noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), a);
        // Counts the enum's values from 0 up to legacyImportFailed, so a status added after that
        // one would not be covered here.
        for (int s = 0; s <= static_cast<int>(SaveStatus::legacyImportFailed); ++s) {
            const auto status = static_cast<SaveStatus>(s);
            for (const auto view : {ViewSaveState::idle, ViewSaveState::pending, ViewSaveState::saved,
                                    ViewSaveState::failed}) {
                gate.setViewSaveState(view);
                const std::string line = gate.saveStatus(status);
                EXPECT_EQ(gate.saveHealth(status), classifySaveHealth(line))
                    << line << " (view " << static_cast<int>(view) << (marked ? ", marked)" : ")");
            }
        }
    }
}

TEST_F(SaveConfirmationGateTest, theLinesStateAlarmsForAFailureOrAWriteOfUnknownOutcome) {
    sink.open = a;
    EXPECT_EQ(gate.saveHealth(SaveStatus::unconfirmed), SaveHealth::unconfirmed);
    EXPECT_EQ(gate.saveHealth(SaveStatus::writeFailed), SaveHealth::failed);
    EXPECT_EQ(gate.saveHealth(SaveStatus::portableSaved), SaveHealth::saved);
    gate.setViewSaveState(ViewSaveState::pending);
    EXPECT_EQ(gate.saveHealth(SaveStatus::portableSaved), SaveHealth::pending);
    gate.setViewSaveState(ViewSaveState::failed);
    EXPECT_EQ(gate.saveHealth(SaveStatus::localSaved), SaveHealth::failed);
    // An unknown outcome outranks the failed view save that turned localSaved into failed just
    // above.
    EXPECT_EQ(gate.saveHealth(SaveStatus::unconfirmed), SaveHealth::unconfirmed);
    // Clears the view failure, so that the next unconfirmed answer can come only from the mark.
    gate.setViewSaveState(ViewSaveState::idle);
    gate.noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), a);
    EXPECT_EQ(gate.saveHealth(SaveStatus::portableSaved), SaveHealth::unconfirmed);
    sink.open = b;
    EXPECT_EQ(gate.saveHealth(SaveStatus::portableSaved), SaveHealth::saved);  // only the open project's mark counts
}

}  // namespace
}  // namespace selvarin
