/*
 * Checks how a photo folder's top-level items are moved into the project's all-data folder, using
 * files the fixture writes. A plan is made from a scan of the folder and is tied to the record it
 * was made for. Executing it moves the items, rewrites the paths in the record passed in and keeps
 * a journal row per move. The journal stays open until close() is called with the operation's id,
 * so the record can be committed in between. The last test replays journal rows onto a record
 * without touching the disk.
 */
#include "model/OLError.h"
#include "output/LocalOperationJournal.h"
#include "output/OrganizationService.h"
#include "output/ShootRig.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ShootRig;

// A card dump at the top of the photo folder: loose photos and a sub-folder.
class Organization : public ::testing::Test {
protected:
    ShootRig rig;

    // Each file holds its own relative path as its bytes, so a test can tell after a move which
    // photo it is looking at. The all-data folder is removed first, which leaves the destinations
    // free unless a test takes one.
    void SetUp() override {
        fs::remove_all(rig.root / rig.project.allDataRelativePath);
        // "A" is a prefix of "AB" on purpose: matching paths by bare text would rewrite
        // AB/DSC3.JPG when folder A moves.
        for (const auto& name : {"DSC1.JPG", "A/DSC2.JPG", "AB/DSC3.JPG"}) {
            fs::create_directories((rig.root / name).parent_path());
            std::ofstream(rig.root / name) << name;
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = asset.id;
            asset.originalName = fs::path(name).filename().string();
            asset.originalRelativePath = name;
            asset.currentRelativePath = name;
            asset.ext = "JPG";
            rig.project.assets.push_back(asset);
        }
    }

    // Directory iteration has no fixed order, so the order A, AB, DSC1.JPG that the tests expect
    // has to come from makePlan.
    ScanSummary summary() {
        ScanSummary out;
        for (const auto& entry : fs::recursive_directory_iterator(rig.root))
            if (entry.is_regular_file()) out.files.push_back(entry.path());
        return out;
    }
    OrganizationPlan plan() { return OrganizationService(rig.services()).makePlan(rig.project, summary()); }
};

TEST_F(Organization, MovesEachTopLevelItemWholeAndRewritesOnlyItsAssetsPaths) {
    const OrganizationPlan planned = plan();
    ASSERT_EQ(planned.moves.size(), 3u);
    EXPECT_EQ(planned.moves[0].sourceRelativePath, "A");
    EXPECT_EQ(planned.moves[1].sourceRelativePath, "AB");
    ProjectRecord result = rig.project;
    // execute rewrites result in place; rig.project keeps the old paths for the comparisons below.
    const platform::Uuid operation = OrganizationService(rig.services()).execute(planned, result);

    const std::string all = rig.project.allDataRelativePath;
    EXPECT_EQ(result.assets[0].currentRelativePath, all + "/DSC1.JPG");
    EXPECT_EQ(result.assets[1].currentRelativePath, all + "/A/DSC2.JPG");
    EXPECT_EQ(result.assets[2].currentRelativePath, all + "/AB/DSC3.JPG");
    for (const auto& asset : result.assets) {
        EXPECT_EQ(testing::fileBytes(rig.root / asset.currentRelativePath), asset.originalRelativePath);
        // The address difference is the asset's index, which pairs it with the same asset in the
        // untouched record; it needs the loop variable to be a reference.
        EXPECT_EQ(asset.originalRelativePath, rig.project.assets[&asset - result.assets.data()].originalRelativePath);
    }
    const auto log = platform::parseJson(
        testing::fileBytes(rig.root / rig.project.recordsRelativePath / OrganizationService::kLogFile));
    EXPECT_EQ(log["operations"].size(), 3u);
    const auto found = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, true);
    ASSERT_EQ(found.organizations.size(), 1u);
    EXPECT_FALSE(found.organizations[0].completed) << "closed only once the record is committed";
    // The journal's snapshot already carries the new paths, so they can be recovered even if the
    // record itself is never saved.
    EXPECT_EQ(found.organizations[0].projectSnapshot.assets, result.assets);

    OrganizationService(rig.services()).close(operation, result);
    const auto closed = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, true);
    ASSERT_EQ(closed.organizations.size(), 1u);
    EXPECT_TRUE(closed.organizations[0].completed);
}

TEST_F(Organization, ATakenDestinationStopsAtThatMoveWithEarlierMovesKept) {
    // The blocking folder is empty, so the scan lists nothing in it and planning still succeeds;
    // the clash comes up in execute.
    fs::create_directories(rig.root / rig.project.allDataRelativePath / "AB");
    const OrganizationPlan planned = plan();
    ProjectRecord result = rig.project;
    try {
        OrganizationService(rig.services()).execute(planned, result);
        FAIL();
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), "同名の移動先があるため停止: " + rig.project.allDataRelativePath + "/AB");
    }
    // The record is updated move by move, so after the throw it matches the disk: A has moved, AB
    // and DSC1.JPG have not.
    EXPECT_EQ(result.assets[1].currentRelativePath, rig.project.allDataRelativePath + "/A/DSC2.JPG");
    EXPECT_EQ(result.assets[2].currentRelativePath, "AB/DSC3.JPG");
    EXPECT_TRUE(fs::exists(rig.root / "AB/DSC3.JPG"));
    const auto found = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false);
    ASSERT_EQ(found.organizations.size(), 1u);
    const auto& rows = found.organizations[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["source"], "A");
    EXPECT_EQ(rows[0]["status"], "completed");
    EXPECT_EQ(rows[1]["source"], "AB");
    // The move that hit the clash stays "planned", just like the one after it that was not
    // reached.
    EXPECT_EQ(rows[1]["status"], "planned");
    EXPECT_EQ(rows[2]["source"], "DSC1.JPG");
    EXPECT_EQ(rows[2]["status"], "planned");
}

TEST_F(Organization, AStalePlanMovesNothing) {
    const OrganizationPlan planned = plan();
    ProjectRecord changed = rig.project;
    // A plan holds for one revision of the record; a newer revision makes execute throw before it
    // moves anything.
    changed.revision += 1;
    EXPECT_THROW(OrganizationService(rig.services()).execute(planned, changed), OLError);
    EXPECT_TRUE(fs::exists(rig.root / "DSC1.JPG"));
}

TEST_F(Organization, TheCompletedMovesOfAJournalApplyToTheRecordOnceAndMoveNothing) {
    const std::string all = rig.project.allDataRelativePath;
    // Of the three rows only the first may apply: the second failed, and the third is completed
    // but leads outside the all-data folder.
    std::vector<platform::Json> rows{
        {{"source", "A"}, {"destination", all + "/A"}, {"status", "completed"}, {"completed_at", "t"}},
        {{"source", "AB"}, {"destination", all + "/AB"}, {"status", "failed"}, {"error", "e"}},
        {{"source", "DSC1.JPG"}, {"destination", "elsewhere/DSC1.JPG"}, {"status", "completed"}}};
    ProjectRecord project = rig.project;
    OrganizationService::applyCompletedMoves(rows, project);
    EXPECT_EQ(project.assets[0].currentRelativePath, "DSC1.JPG");
    EXPECT_EQ(project.assets[1].currentRelativePath, all + "/A/DSC2.JPG");
    EXPECT_EQ(project.assets[2].currentRelativePath, "AB/DSC3.JPG");
    const ProjectRecord once = project;
    // Replaying must change nothing: DSC2.JPG now lies under the all-data folder and no longer
    // under the row's source "A".
    OrganizationService::applyCompletedMoves(rows, project);
    EXPECT_EQ(project, once);
    EXPECT_TRUE(fs::exists(rig.root / "A/DSC2.JPG"));
}

}  // namespace
}  // namespace selvarin
