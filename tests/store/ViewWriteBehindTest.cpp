// With an external data folder, a key's view position is installed at once
// and written behind: the newest one reaches the folder, a failed write is
// reported and keeps the application from quitting until one succeeds.
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "store/ComparisonWorkflowRig.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace selvarin::testing {
namespace {

namespace fs = std::filesystem;

// Drives the store through a rig of one twelve-shot and one three-shot JPEG group, shown two to a
// page. A page turn changes the view in memory, flushViewWrites pushes the position to the folder,
// and onDisk reads the project's JSON file back for comparison with the view. The constructor
// flushes once so that writes caused by the set-up are finished before a test starts. The tests
// then cover a normal write, a refused one with its recovery, and a record that is too large.
struct ExternalRig : WorkflowRig {
    ExternalRig()
        : WorkflowRig({GroupShots(12, ShotFiles{"jpg"}), GroupShots(3, ShotFiles{"jpg"})}, true) {
        pageSize(2);
        s().core().flushViewWrites();
    }
    fs::path viewFile() {
        return base.folder.path() / "external" / "Data" / "Views" / (project().projectID.text() + ".json");
    }
    LocalViewResume onDisk() {
        std::ifstream in(viewFile());
        std::stringstream text;
        text << in.rdbuf();
        return LocalViewResume::fromJson(
            platform::JsonReader(platform::parseJson(text.str()), platform::JsonCoding::platformDefault()));
    }
};

TEST(ViewWriteBehind, aPageTurnIsInstalledAtOnceAndTheNewestPositionReachesTheFolder) {
    ExternalRig rig;
    // Twelve shots at two a page give six pages, so five turns from 0 and 1 end on 10 and 11, and
    // adjacentPage(1) has a value each time.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(rig.s().comparison().showComparisonPage(*rig.s().comparison().adjacentPage(1)));
    // In memory at once, whether or not the disk has it yet.
    EXPECT_EQ(rig.s().core().open().localResume->visibleAssetIDs, rig.view().selectedAssetIDs);
    // The write may still be pending or already done at this point, depending on the worker, so
    // only failure can be ruled out.
    EXPECT_NE(rig.s().core().viewSaveState(), ViewSaveState::failed);

    ASSERT_TRUE(rig.s().core().flushViewWrites());
    EXPECT_EQ(rig.s().core().viewSaveState(), ViewSaveState::saved);
    EXPECT_EQ(rig.onDisk().visibleAssetIDs, rig.view().selectedAssetIDs);
    EXPECT_EQ(rig.onDisk().visibleAssetIDs, rig.list({10, 11}));
    rig.base.loop.runUntilIdle();  // the workers' reports change nothing more
    EXPECT_EQ(rig.s().core().viewSaveState(), ViewSaveState::saved);
}

TEST(ViewWriteBehind, aFailedWriteIsReportedAndHoldsTheQuitUntilAWriteSucceeds) {
    ExternalRig rig;
    // Without the project's snapshot the external folder refuses the view file.
    const fs::path snapshot =
        PersistenceService::recoveryFile(rig.base.persistence.locations->projects(), rig.project().projectID);
    // Renamed rather than deleted, because the second half of the test puts it back.
    const fs::path aside = snapshot.string() + ".aside";
    fs::rename(snapshot, aside);
    // The turn itself succeeds: a refusing folder doesn't block browsing.
    ASSERT_TRUE(rig.s().comparison().showComparisonPage(*rig.s().comparison().adjacentPage(1)));
    rig.s().core().flushViewWrites();
    rig.base.loop.runUntilIdle();
    EXPECT_EQ(rig.s().core().viewSaveState(), ViewSaveState::failed);
    EXPECT_TRUE(rig.s().core().save().errorMessage);
    EXPECT_EQ(rig.s().core().flushBeforeTermination(), QuitDecision::stay);

    // No further page turn follows, so the quit request itself has to get the held position
    // written.
    fs::rename(aside, snapshot);
    EXPECT_EQ(rig.s().core().flushBeforeTermination(), QuitDecision::quit);
    EXPECT_EQ(rig.onDisk().visibleAssetIDs, rig.view().selectedAssetIDs);
}

TEST(ViewWriteBehind, aRecordOverTheBoundIsRefusedBeforeAnythingChanges) {
    ExternalRig rig;
    LocalViewResume resume = *rig.s().core().open().localResume;
    auto& positions = resume.inspectionPositions.emplace();
    // The size check counts entries, so filling stops at eight positions, whose strings alone hold
    // 8 × 2040 = 16,320 characters.
    for (const auto& asset : rig.project().assets)
        if (positions.size() < 8)
            positions.emplace(asset.shotID, IndependentLoupePosition{std::string(2040, 'f'), {0.5, 0.5}, true,
                                                                     IndependentLoupePosition::kManualSource});
    // Placed directly in the store, so the page turn below is the first to meet the oversized
    // record.
    AppStoreTestAccess::setLocalResume(rig.s().core(), resume);
    // A copy taken before the turn, to show that the refused turn left the selection alone.
    const auto shown = rig.view().selectedAssetIDs;
    EXPECT_FALSE(rig.s().comparison().showComparisonPage(*rig.s().comparison().adjacentPage(1)));
    EXPECT_EQ(rig.view().selectedAssetIDs, shown);
    EXPECT_EQ(rig.s().core().viewSaveState(), ViewSaveState::failed);
}

}  // namespace
}  // namespace selvarin::testing
