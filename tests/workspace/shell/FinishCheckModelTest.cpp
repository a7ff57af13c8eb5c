/*
 * Checks the content the finish check makes from the open project: group rows, differences between
 * kept photos and copies made, contact sheet tiles, the checklist and the single-shot summary. The
 * fixture's tests commit an edited copy of the project record and read model.content() again, so
 * they check how the content is derived from the record. The later tests run over an inspection
 * rig, where decisions also come from check sessions. The last one takes a single model through a
 * chain of changes and compares it with a newly made model after each, so its steps depend on
 * their order.
 */
#include "workspace/shell/FinishCheckModel.h"

#include "store/StoreTestRig.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/inspection/InspectionRig.h"
#include "store/navigation/ReviewNavigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// A copy record for the asset, under 採用/ and its original name. Two records for the same asset
// differ in generationID alone, since the path and the sha256 come out the same. The sha256 has
// the length of a digest in hex but is not computed from a file.
OutputRecord copyRecord(const AssetRecord& asset) {
    OutputRecord record;
    record.generationID = platform::Uuid::random();
    record.outputRelativePath = "採用/" + asset.originalName;
    record.sha256 = std::string(64, 'a');
    return record;
}

// Two groups of four photos; in the first, photos 0 and 1 are the RAW and
// JPEG of one shot.
class FinishCheck : public ::testing::Test {
protected:
    // The order of these members matters: the model is built from parts of rig and from draft, so
    // both stand before it and are destroyed after it.
    testing::StoreRig rig;
    // The text of the checklist's input field. The model works on this very string: a test writes
    // it, and addChecklistItem() empties it.
    std::string draft;
    FinishCheckModel model{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.inspection(),
                           draft};

    // Giving photo 1 the shot of photo 0 turns eight files into seven shots: three in the first
    // group, four in the second. It is done before the project is opened, so the pair is there
    // from the first content on.
    void SetUp() override {
        ProjectRecord project = rig.makeProject("仕上げ", 8);
        project.assets[1].shotID = project.assets[0].shotID;
        rig.open(project);
    }
    // Commits `edit` of the open project as a decision operation would.
    void edit(const std::function<void(ProjectRecord&)>& change) {
        // Works on a copy of the open project, so the change reaches the store through the commit
        // and not by writing into its record.
        ProjectRecord project = *rig.store.core().project();
        change(project);
        // The companion record is passed back as it is. A failed commit ends just this helper, as
        // ASSERT does in a void function; the calling test goes on and fails at its own
        // expectations too.
        ASSERT_TRUE(
            rig.store.core().commitProjectDomainMutation(project, rig.store.core().open().v12Record, std::nullopt,
                                                         std::nullopt));
    }
    // Sets the decisions of the first photos by index, in one commit. A shorter list leaves the
    // later photos as they were: {keep, keep} touches photos 0 and 1 and no other. The list must
    // not be longer than the project's photos.
    void decide(const std::vector<ReviewState>& reviews) {
        edit([&](ProjectRecord& project) {
            for (std::size_t i = 0; i < reviews.size(); ++i) project.assets[i].review = reviews[i];
        });
    }
    // Looks the photo up in the open project at each call, so it shows the state after the last
    // edit.
    const AssetRecord& asset(std::size_t index) const { return rig.store.core().project()->assets[index]; }
};

using R = ReviewState;

// The rows count shots, not files, and have no figure for rejected ones.
TEST_F(FinishCheck, GroupRowsCountShotsAndMarkGroupsWithNothingKept) {
    // Group 1: the pair kept, a hold, an undecided photo. Group 2: all rejected.
    decide({R::keep, R::keep, R::hold, R::unreviewed, R::reject, R::reject, R::reject, R::reject});
    const FinishCheckContent content = model.content();
    ASSERT_EQ(content.groups.size(), 2u);
    EXPECT_EQ(content.groups[0].title, "グループ1");
    // Four files make three shots here: the pair is one kept shot, then one held and one
    // undecided. Counting files would give 採用 2.
    EXPECT_EQ(content.groups[0].counts, "採用 1 / 保留 1 / 未判定 1");
    EXPECT_FALSE(content.groups[0].showsNoKeepMark);
    // All four photos are rejected, so the three figures are zero, and with nothing kept the group
    // gets its mark.
    EXPECT_EQ(content.groups[1].counts, "採用 0 / 保留 0 / 未判定 0");
    EXPECT_TRUE(content.groups[1].showsNoKeepMark);
}

// One file of the pair is kept and the other held, so the one shot adds to both figures. The
// figures of a row can therefore add up to more than the shots in the group, and must not be used
// as its total.
TEST_F(FinishCheck, AShotWhoseFilesDisagreeCountsInEachOfTheirDecisions) {
    decide({R::keep, R::hold, R::reject, R::reject});
    const FinishGroupRow row = model.content().groups.at(0);
    EXPECT_EQ(row.kept, 1);
    EXPECT_EQ(row.held, 1);
    EXPECT_EQ(row.undecided, 0);
}

TEST_F(FinishCheck, TheDifferencePanelComparesTheKeptSetWithTheCopiesMade) {
    // The pair kept with only its second file copied; photo 2 kept, never
    // copied; photo 4 copied and then rejected.
    decide({R::keep, R::keep, R::keep, R::reject, R::reject, R::reject, R::reject, R::reject});
    // Copies are added after the decisions, in a second commit. Photo 1 stands for the pair's
    // copied half, and photo 4 has a copy although it is rejected.
    edit([](ProjectRecord& project) {
        project.assets[1].outputRecords.push_back(copyRecord(project.assets[1]));
        project.assets[4].outputRecords.push_back(copyRecord(project.assets[4]));
    });
    const FinishCheckContent content = model.content();
    // Two shots are kept, the pair and photo 2. The copy of photo 1 is enough for the whole pair,
    // so photo 0 is not counted, and photo 2 is the one left without a copy.
    EXPECT_EQ(content.keptWithoutCopy, 1);
    EXPECT_EQ(content.keptWithoutCopyLine, "採用したうち未出力：1ショット");
    // Photo 1 has a copy and is still kept, so it is no difference; photo 4 is the one file whose
    // copy and decision disagree. These lines are per file, while the count above is per shot.
    ASSERT_EQ(content.differences.size(), 1u);
    EXPECT_EQ(content.differences[0].assetID, asset(4).id);
    EXPECT_EQ(content.differences[0].text, "DSC1004.ARW：現在は不採用、過去のコピーは保護して残ります");
}

// A copy counts as a difference for any decision but keep, and the line names that decision. The
// pair is rejected without copies and gets no line. With nothing kept, the count of shots without
// a copy is zero, though its line is still written.
TEST_F(FinishCheck, CopiesOfPhotosNoLongerKeptNameTheirCurrentDecision) {
    decide({R::reject, R::reject, R::hold, R::unreviewed});
    edit([](ProjectRecord& project) {
        for (std::size_t i : {2u, 3u}) project.assets[i].outputRecords.push_back(copyRecord(project.assets[i]));
    });
    const FinishCheckContent content = model.content();
    ASSERT_EQ(content.differences.size(), 2u);
    EXPECT_EQ(content.differences[0].text, "DSC1002.ARW：現在は保留、過去のコピーは保護して残ります");
    EXPECT_EQ(content.differences[1].text, "DSC1003.ARW：現在は未判定、過去のコピーは保護して残ります");
    EXPECT_EQ(content.keptWithoutCopy, 0);
    EXPECT_EQ(content.keptWithoutCopyLine, "採用したうち未出力：0ショット");
}

// The project is as it was opened, with no photo decided. The mark therefore means that no photo
// of the group is kept, and does not need them to be rejected.
TEST_F(FinishCheck, NothingKeptMeansNoTilesNoDifferencesAndEveryGroupMarked) {
    const FinishCheckContent content = model.content();
    EXPECT_TRUE(content.tiles.empty());
    EXPECT_TRUE(content.differences.empty());
    for (const FinishGroupRow& row : content.groups) EXPECT_TRUE(row.showsNoKeepMark) << row.title;
}

TEST_F(FinishCheck, TheContactSheetShowsKeptRepresentativesInGroupOrder) {
    // Photos 0, 1, 3 and 6 are kept: four files but three shots, so three tiles, two from the
    // first group and one from the second.
    decide({R::keep, R::keep, R::reject, R::keep, R::reject, R::reject, R::keep, R::reject});
    FinishCheckContent content = model.content();
    // One tile per kept shot: the pair gives one, without an open folder no thumbnail.
    std::vector<platform::Uuid> tiles;
    for (const auto& tile : content.tiles) {
        tiles.push_back(tile.assetID);
        EXPECT_FALSE(tile.thumbnail);
    }
    const auto first = rig.store.navigation().representativeAssetIDs(rig.store.core().project()->groups[0]);
    ASSERT_EQ(first.size(), 3u);  // the pair counts once
    ASSERT_EQ(tiles.size(), 3u);
    // Which file of the pair represents it is left to the navigation, so either one is accepted
    // here.
    EXPECT_TRUE(tiles[0] == asset(0).id || tiles[0] == asset(1).id);
    EXPECT_EQ(tiles[1], asset(3).id);
    EXPECT_EQ(tiles[2], asset(6).id);
    EXPECT_EQ(content.tiles[2].name, "DSC1006.ARW");

    // With the folder open, each tile reads the file under the folder's root.
    const auto root = std::filesystem::path(rig.store.core().project()->projectRootPath);
    // Sets the folder context directly on the store. The content is read again afterwards, because
    // content is a copy made while no folder was open.
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(root));
    content = model.content();
    EXPECT_EQ(content.tiles[1].thumbnail, root / asset(3).currentRelativePath);
}

TEST_F(FinishCheck, AShotWhoseRepresentativeIsNotKeptGetsNoTile) {
    // Only one file of the pair is kept: the tile appears only when it is the representative.
    const auto first = rig.store.navigation().representativeAssetIDs(rig.store.core().project()->groups[0]);
    // Relies on the pair being the first shot of the group, so that the first representative
    // belongs to it. If that is photo 0 the other file is 1, otherwise it is 0.
    const platform::Uuid representative = first.front();
    const std::size_t other = representative == asset(0).id ? 1 : 0;
    edit([&](ProjectRecord& project) { project.assets[other].review = R::keep; });
    // The two views differ on purpose: the tile goes by the representative's own decision, while
    // the row counts the shot as kept by any of its files.
    EXPECT_TRUE(model.content().tiles.empty());
    EXPECT_EQ(model.content().groups[0].kept, 1);
}

TEST_F(FinishCheck, TheChecklistAddsTrimmedItemsCountsKeptShotsAndAssignsTheActivePhoto) {
    decide({R::keep, R::keep});
    // A draft of nothing but white space adds no item, yet the field is emptied all the same.
    draft = " \n ";
    model.addChecklistItem();
    EXPECT_EQ(draft, "");
    EXPECT_TRUE(model.content().checklist.empty());

    draft = "  家族\n";
    model.addChecklistItem();
    EXPECT_EQ(draft, "");
    FinishCheckContent content = model.content();
    ASSERT_EQ(content.checklist.size(), 1u);
    EXPECT_EQ(content.checklist[0].title, "家族");
    // A new item has no photos assigned, so its count is 0 although the pair is already kept.
    EXPECT_EQ(content.checklist[0].keepCount, "採用 0");

    // The assignment buttons need an active photo.
    rig.store.core().setSelectedAssetIDs({asset(0).id, asset(1).id});
    rig.store.core().setViewActiveAssetID(asset(1).id);
    content = model.content();
    ASSERT_EQ(content.assignButtons.size(), 1u);
    EXPECT_EQ(content.assignButtons[0].title, "判定対象を『家族』に割当／解除");
    // Assigns the active photo, which is photo 1. Both files of its shot are kept, but the item
    // counts shots and shows 1.
    model.toggleAssignment(content.checklist[0].itemID);
    EXPECT_EQ(model.content().checklist[0].keepCount, "採用 1");  // the kept pair counts once

    // With an empty selection there is no photo to assign, so the buttons go. The item itself
    // stays, as it belongs to the project and not to the selection.
    rig.store.core().setSelectedAssetIDs({});
    content = model.content();
    EXPECT_TRUE(content.assignButtons.empty());
    EXPECT_EQ(content.checklist.size(), 1u);

    model.removeChecklistItem(content.checklist[0].itemID);
    EXPECT_TRUE(model.content().checklist.empty());
}

// The checklist is read from the companion record, so a project without one must give empty lists
// and not fail.
TEST_F(FinishCheck, WithoutACompanionRecordTheChecklistIsEmpty) {
    rig.store.core().setExtensionRecord(std::nullopt);
    EXPECT_TRUE(model.content().checklist.empty());
    EXPECT_TRUE(model.content().assignButtons.empty());
}

// The three exits are tried one after the other on one model. The flag is set again before each,
// because the exit before has cleared it, and a leftover false would let the next one pass
// unproved.
TEST_F(FinishCheck, EveryWayOutTurnsTheFinishCheckOff) {
    const platform::Uuid second = rig.store.core().project()->groups[1].id;
    rig.store.navigation().setShowingFinishCheck(true);
    model.openGroup(second);
    EXPECT_FALSE(rig.store.navigation().state().showingFinishCheck);
    EXPECT_EQ(rig.store.core().selectedGroup()->id, second);

    rig.store.navigation().setShowingFinishCheck(true);
    model.backToComparison();
    EXPECT_FALSE(rig.store.navigation().state().showingFinishCheck);

    decide({R::keep});
    rig.store.navigation().setShowingFinishCheck(true);
    model.openPhoto(asset(0).id);
    EXPECT_FALSE(rig.store.navigation().state().showingFinishCheck);
    EXPECT_EQ(rig.store.core().activeAssetID(), asset(0).id);
}

// Neither of the fixture's two groups of four is a single photo, so all the figures are zero, and
// the line is still given.
TEST_F(FinishCheck, WithoutSingleShotsTheSummaryCountsNone) {
    EXPECT_EQ(model.content().summary, "単独写真 0 ／ 確認して採用 0 ／ 未確認 0 ／ チェックで不採用 0");
}

// Over a shoot of thirteen single shots: the summary is the check's own line,
// and the button opens the check again over every single shot, those
// confirmed earlier included.
TEST(FinishCheckOverTheCheck, ShowsTheChecksLineAndReopensItWithEarlierConfirmations) {
    testing::InspectionRig r;
    std::string draft;
    FinishCheckModel model(r.core(), r.store().navigation(), r.store().viewEdits(), r.inspection(), draft);
    EXPECT_EQ(model.content().summary, "単独写真 13 ／ 確認して採用 0 ／ 未確認 13 ／ チェックで不採用 0");

    // One shot gets its verdict by hand, then the page is drawn and committed. The commit settles
    // the whole page and not just that shot.
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().applyInspectionDecisions({r.singleShots[0]}, {}, "採用");
    r.drawPage();
    r.inspection().commitInspection(false);
    // The thirteen shots split into 1 kept, 7 unconfirmed and 5 rejected. The page held six: the
    // one kept by hand and five without a verdict, which the commit rejected.
    EXPECT_EQ(model.content().summary, "単独写真 13 ／ 確認して採用 1 ／ 未確認 7 ／ チェックで不採用 5");
    r.inspection().endInspection();
    ASSERT_EQ(r.inspection().inspectionPendingShots().size(), 7u);

    r.store().navigation().setShowingFinishCheck(true);
    model.startInspection();
    EXPECT_FALSE(r.store().navigation().state().showingFinishCheck);
    ASSERT_TRUE(r.inspection().inspecting());
    std::set<platform::Uuid> opened;
    // Gathers the shots over all batches, since one batch holds just a page. The sets then compare
    // which shots are there, whatever their order, and must include the six already settled above.
    for (const InspectionBatch& batch : r.session().batches) opened.insert(batch.shotIDs.begin(), batch.shotIDs.end());
    EXPECT_EQ(opened, std::set<platform::Uuid>(r.singleShots.begin(), r.singleShots.end()));
}

// The summary and the end-of-session count are kept between changes; each
// change of what they are made of (a decision, a confirmed page, the end of
// the check, a page size) gives them anew, equal to the counts made afresh.
TEST(FinishCheckOverTheCheck, TheSummaryAndThePendingCountFollowEachChangeOfTheirInputs) {
    testing::InspectionRig r;
    // Counts the pending shots by making their list anew, to compare with the kept count. The cast
    // gives both sides of the comparisons the same signed type.
    const auto fresh = [&r] { return static_cast<std::int64_t>(r.inspection().inspectionPendingShots().size()); };
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(), fresh());
    EXPECT_EQ(r.inspection().inspectionSummary(), "単独写真 13 ／ 確認して採用 0 ／ 未確認 13 ／ チェックで不採用 0");
    // Compares addresses, not text: two equal strings made one after the other would fail here. It
    // needs inspectionSummary() to return a reference.
    EXPECT_EQ(&r.inspection().inspectionSummary(), &r.inspection().inspectionSummary()) << "asked again, kept";

    r.inspection().startInspection(true, std::nullopt);
    r.inspection().applyInspectionDecisions({r.singleShots[0], r.singleShots[1]}, {}, "採用");
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(), fresh());
    r.drawPage();
    r.inspection().commitInspection(false);
    // The page of six again, now with two kept by hand: 2 kept and 4 rejected on it, and 7 of the
    // 13 left.
    EXPECT_EQ(r.inspection().inspectionSummary(), "単独写真 13 ／ 確認して採用 2 ／ 未確認 7 ／ チェックで不採用 4");
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(), fresh());
    // Changing the page size during the session makes the pages anew, and the kept count must
    // still match the list.
    r.inspection().resizeInspectionBatch(4);
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(), fresh());
    r.inspection().endInspection();
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(), fresh());
    // A fixed number beside the comparisons with fresh(), which would also pass if the count and
    // the list were wrong in the same way.
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(), 7);
    EXPECT_EQ(r.inspection().inspectionSummary(), "単独写真 13 ／ 確認して採用 2 ／ 未確認 7 ／ チェックで不採用 4");
}

// The content is kept between changes and never stale: after each change of
// what it is made from it equals the content a new model makes, and a change
// of nothing it reads leaves it as it was.
struct FinishCacheStep {
    const char* name;
    std::function<void(testing::InspectionRig&)> change;
};

TEST(FinishCheckKeptContent, EqualsAFreshOneAfterEachChangeOfItsInputs) {
    testing::InspectionRig r;
    std::string draft;
    FinishCheckModel model(r.core(), r.store().navigation(), r.store().viewEdits(), r.inspection(), draft);
    // What a model with no past makes of the same store. It gets its own empty draft, so the
    // tested model's field is not touched. The lambda returns the content by value, so it outlives
    // the temporary model.
    const auto fresh = [&r] {
        std::string otherDraft;
        return FinishCheckModel(r.core(), r.store().navigation(), r.store().viewEdits(), r.inspection(), otherDraft)
            .content();
    };
    // Where the file that stands for the shot (its tile's) sits in the project.
    const auto fileIndex = [&r](const platform::Uuid& shot) {
        // The shot must be in the review catalog, as at() throws for an unknown one. The index is
        // worked out at the time of the call, so a step asks for it just before its edit.
        const platform::Uuid standing = r.core().reviewCatalog()->representatives.at(shot).id;
        const auto& assets = r.open().assets;
        return static_cast<std::size_t>(std::find_if(assets.begin(), assets.end(),
                                                     [&](const AssetRecord& a) { return a.id == standing; }) -
                                        assets.begin());
    };
    const auto edit = [](testing::InspectionRig& rig, const std::function<void(ProjectRecord&)>& change) {
        ProjectRecord project = rig.open();
        change(project);
        ASSERT_TRUE(rig.core().commitProjectDomainMutation(project, rig.core().open().v12Record, std::nullopt,
                                                           std::nullopt));
    };
    // The steps run in this order on one rig, and later ones build on earlier ones: the copy
    // record cleared was made a few steps before, and the assignment needs both the checklist item
    // and the active photo. Moving or removing a step can leave another with nothing to change,
    // which the revision check then reports.
    const std::vector<FinishCacheStep> steps = {
        {"a decision keeps a single shot", [](testing::InspectionRig& rig) { rig.decide(rig.singleShots[0], R::keep); }},
        {"a decision keeps a shot of the comparison group",
         [](testing::InspectionRig& rig) { rig.decide(rig.comparisonShots[1], R::keep); }},
        {"a decision rejects a kept shot",
         [](testing::InspectionRig& rig) {
             // Rejects all files of the shot in one operation, so that the next step's single undo
             // takes the whole rejection back.
             std::set<platform::Uuid> files;
             for (const AssetRecord& file : rig.filesOf(rig.singleShots[0])) files.insert(file.id);
             rig.store().decisions().setReview(R::reject, files);
         }},
        {"the decision undone", [](testing::InspectionRig& rig) { rig.store().decisions().undoReview(); }},
        {"an inspection verdict",
         [](testing::InspectionRig& rig) {
             rig.inspection().startInspection(true, std::nullopt);
             rig.inspection().applyInspectionDecisions({rig.singleShots[2]}, {}, "採用");
             rig.drawPage();
             rig.inspection().commitInspection(false);
             rig.inspection().endInspection();
             rig.checkFiles();
         }},
        {"a kept photo renamed on disk",
         [&](testing::InspectionRig& rig) {
             const std::size_t at = fileIndex(rig.singleShots[2]);
             edit(rig, [&](ProjectRecord& p) { p.assets[at].currentRelativePath = "改名/" + p.assets[at].originalName; });
         }},
        {"a copy made of a photo no longer kept",
         [&](testing::InspectionRig& rig) {
             const std::size_t at = fileIndex(rig.singleShots[0]);
             edit(rig, [&](ProjectRecord& p) { p.assets[at].outputRecords.push_back(copyRecord(p.assets[at])); });
         }},
        // The count of kept shots without a copy follows the changed files
        // alone: a shot counts once, by any of its files.
        {"a copy made of a kept photo",
         [&](testing::InspectionRig& rig) {
             const std::size_t at = fileIndex(rig.singleShots[2]);
             edit(rig, [&](ProjectRecord& p) { p.assets[at].outputRecords.push_back(copyRecord(p.assets[at])); });
         }},
        {"one file of a kept pair copied, the other kept without one",
         [&](testing::InspectionRig& rig) {
             // The search starts at the fifth single shot, past those the steps above have decided
             // by index, and takes the first with two files.
             const auto pair = std::find_if(rig.singleShots.begin() + 4, rig.singleShots.end(),
                                            [&](const platform::Uuid& shot) { return rig.filesOf(shot).size() == 2; });
             ASSERT_NE(pair, rig.singleShots.end());
             rig.decide(*pair, R::keep);
             // Picks the file that does not represent the shot. The copy then sits on a file other
             // than the tile's, and the shot must still count as copied.
             const platform::Uuid other = rig.filesOf(*pair).back().id == rig.core().reviewCatalog()->representatives.at(*pair).id
                                              ? rig.filesOf(*pair).front().id
                                              : rig.filesOf(*pair).back().id;
             edit(rig, [&](ProjectRecord& p) {
                 for (AssetRecord& a : p.assets)
                     if (a.id == other) a.outputRecords.push_back(copyRecord(a));
             });
         }},
        {"a copied kept photo's copy record gone",
         [&](testing::InspectionRig& rig) {
             const std::size_t at = fileIndex(rig.singleShots[2]);
             edit(rig, [&](ProjectRecord& p) { p.assets[at].outputRecords.clear(); });
         }},
        {"a kept file taken into another shot",
         [&](testing::InspectionRig& rig) {
             rig.decide(rig.singleShots[5], R::keep);
             const std::size_t at = fileIndex(rig.singleShots[5]);
             // Just the file's shotID changes; its keep goes with it into the other shot. The
             // counts by shot must follow although no decision has changed.
             const platform::Uuid into = rig.singleShots[0];
             edit(rig, [&](ProjectRecord& p) { p.assets[at].shotID = into; });
         }},
        {"a photo moved to another group",
         [&](testing::InspectionRig& rig) {
             rig.decide(rig.singleShots[3], R::keep);
             edit(rig, [](ProjectRecord& p) {
                 // The ID is copied before the erase, which would leave a reference to the first
                 // element pointing at something else.
                 const platform::Uuid moved = p.groups[1].assetIDs.front();
                 p.groups[1].assetIDs.erase(p.groups[1].assetIDs.begin());
                 p.groups[0].assetIDs.push_back(moved);
             });
         }},
        {"a checklist item", [&](testing::InspectionRig&) {
             // Goes through the tested model itself, as its draft is this test's own string.
             draft = "家族";
             model.addChecklistItem();
         }},
        {"no active photo", [](testing::InspectionRig& rig) { rig.core().setSelectedAssetIDs({}); }},
        {"an active photo", [](testing::InspectionRig& rig) {
             const platform::Uuid id = rig.filesOf(rig.singleShots[2]).front().id;
             rig.core().setSelectedAssetIDs({id});
             rig.core().setViewActiveAssetID(id);
         }},
        {"the active photo assigned to the item", [&](testing::InspectionRig&) {
             model.toggleAssignment(model.content().checklist.at(0).itemID);
         }},
        {"another folder",
         [](testing::InspectionRig& rig) {
             // The decisions stay as they are and the folder's root changes, which the thumbnail
             // paths are built from.
             AppStoreTestAccess::setActiveContext(rig.core(), rig.rig.contextAt(rig.root() / "別の場所"));
         }},
        {"no folder", [](testing::InspectionRig& rig) { AppStoreTestAccess::setActiveContext(rig.core(), nullptr); }},
    };
    // Makes the first content before the loop, so that the first step already has a kept content
    // to go out of date.
    ASSERT_EQ(model.content(), fresh());
    for (const FinishCacheStep& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t before = model.contentRevision();
        // The asserts inside the steps end just their own lambdas; this one stops the test, since
        // the steps after a failed one would start from the wrong state.
        ASSERT_NO_FATAL_FAILURE(step.change(r));
        // Held as a reference, because its address is compared further down to tell a kept content
        // from an equal one made again.
        const FinishCheckContent& kept = model.content();
        EXPECT_NE(model.contentRevision(), before) << "the change went unseen";
        EXPECT_EQ(kept, fresh());
        // Asked again with nothing changed, or after a change of nothing it reads: the same content.
        const std::uint64_t made = model.contentRevision();
        // The activity text contains the step's name, so it really changes on each pass, and yet
        // it must cause no new content.
        r.core().setActivity(std::string("表示 ") + step.name);
        EXPECT_EQ(&model.content(), &kept);
        EXPECT_EQ(model.contentRevision(), made);
    }
}

}  // namespace
}  // namespace selvarin
