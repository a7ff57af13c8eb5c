/*
 * Checks when the workspace layout shows a warning line and which text it carries. Each
 * parameterised test sets the project's save status on a real store, may add an unconfirmed save
 * or a failed view save, and then reads a new set of rows from the layout model. Together they fix
 * which alarm speaks: an unconfirmed save outranks the project's status, and an alarming status
 * outranks a failed view save.
 */
#include "workspace/comparison/WorkspaceLayoutModel.h"

#include "storage/failures/StorageFailure.h"
#include "store/core/SaveStatus.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/loupe/LoupeStoreFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin {
namespace {

// The orange warning line over the review area: it shows the save line
// whenever that line is an alarm (a failure, or a write of unknown outcome
// that stopped writing), whatever its words.
struct SaveLineCase {
    const char* name;
    friend void PrintTo(const SaveLineCase& c, std::ostream* os) { *os << c.name; }
    SaveStatus status;
    bool warns;
};

class SaveWarningLine : public testing::LoupeStoreFixture, public ::testing::WithParamInterface<SaveLineCase> {
public:
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), fakes, rig.loop};
};

TEST_P(SaveWarningLine, ShowsTheSaveLineExactlyWhenItIsAnAlarm) {
    rig.store.core().setProjectSaveStatus(GetParam().status);
    const WorkspaceRows rows = layout.rows();
    if (GetParam().warns) {
        ASSERT_TRUE(rows.warningLine);
        // Compared with the store's own status line, so the test holds through a change of
        // wording.
        EXPECT_EQ(*rows.warningLine, rig.store.core().saveStatus());
    } else {
        // The streamed text is evaluated only when the expectation fails, that is when the line
        // exists, so the optional is not read while empty.
        EXPECT_FALSE(rows.warningLine) << *rows.warningLine;
    }
}

TEST_P(SaveWarningLine, AMarkedProjectWarnsThatWritingStoppedWhateverItsStatus) {
    rig.store.core().setProjectSaveStatus(GetParam().status);
    // The mark names the open project and comes after the status, so even a row that raises no
    // alarm by itself, such as localSaved, must now warn with the unconfirmed text.
    rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                         rig.store.core().project()->projectID);
    const WorkspaceRows rows = layout.rows();
    ASSERT_TRUE(rows.warningLine);
    EXPECT_EQ(*rows.warningLine, saveStatusText(SaveStatus::unconfirmed));
}

TEST_P(SaveWarningLine, AFailedViewSaveWarnsUnlessTheProjectAlarmComesFirst) {
    rig.store.core().setProjectSaveStatus(GetParam().status);
    rig.store.core().setViewSaveState(ViewSaveState::failed);
    const WorkspaceRows rows = layout.rows();
    ASSERT_TRUE(rows.warningLine);
    // For writeFailed the project's own text is expected; for localSaved, which raises no alarm,
    // the view failure's text shows instead.
    EXPECT_EQ(*rows.warningLine, GetParam().warns ? std::string(saveStatusText(GetParam().status))
                                                  : std::string(SaveConfirmationGate::kViewFailedStatus));
}

// The word in a status name does not decide the flag: portableFailed and
// inspectionCheckpointFailed raise no alarm, while viewPositionFailed does. The table is written
// by hand, so a new status needs its own row.
INSTANTIATE_TEST_SUITE_P(
    EveryStatus, SaveWarningLine,
    ::testing::Values(SaveLineCase{"noProject", SaveStatus::noProject, false},
                      SaveLineCase{"portableSaved", SaveStatus::portableSaved, false},
                      SaveLineCase{"externalSaved", SaveStatus::externalSaved, false},
                      SaveLineCase{"localSaved", SaveStatus::localSaved, false},
                      SaveLineCase{"portableFailed", SaveStatus::portableFailed, false},
                      SaveLineCase{"writeFailed", SaveStatus::writeFailed, true},
                      SaveLineCase{"unconfirmed", SaveStatus::unconfirmed, true},
                      SaveLineCase{"firstSnapshotFailed", SaveStatus::firstSnapshotFailed, true},
                      SaveLineCase{"restoredExternal", SaveStatus::restoredExternal, false},
                      SaveLineCase{"restoredLocal", SaveStatus::restoredLocal, false},
                      SaveLineCase{"inspectionCheckpointFailed", SaveStatus::inspectionCheckpointFailed, false},
                      SaveLineCase{"viewPositionFailed", SaveStatus::viewPositionFailed, true},
                      SaveLineCase{"explicitSaveFailed", SaveStatus::explicitSaveFailed, true},
                      SaveLineCase{"storageSwitchFailed", SaveStatus::storageSwitchFailed, true},
                      SaveLineCase{"keptBothRecords", SaveStatus::keptBothRecords, false},
                      SaveLineCase{"legacyImportFailed", SaveStatus::legacyImportFailed, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
