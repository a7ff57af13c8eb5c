// The face review sheet's logic over the store with its face review slice:
// the list follows the filters and keeps the chosen photo while listed, the
// footer applies only what would change something and takes back only the
// proposal's step, and the cards' menu edits the policy as the user chose.
#include "faces/FaceReviewStoreRig.h"
#include "faces/sheet/FaceReviewSheetModel.h"
#include "store/AppStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace selvarin::testing {
namespace {

// Drives the sheet model against a real store holding four photos, two under each of two ids, with
// an analysis supplied by the test. Sheet calls hand work to the store, settle() lets that work
// finish, and the tests then read the outcome from the sheet or from the store's state. Analysis
// comes before a proposal, and a proposal before applying. The parameterized suite puts its own
// proposal into the store instead, and the text tests at the end need neither store nor sheet.
class FaceReviewSheetModelTest : public ::testing::Test, public FaceReviewStoreRig {
protected:
    void SetUp() override {
        analyze = analysis.analyze();
        const auto first = platform::Uuid::random(), second = platform::Uuid::random();
        addPhoto("A1.JPG", first);
        addPhoto("A2.JPG", first);
        addPhoto("B1.JPG", second);
        addPhoto("B2.JPG", second);
        start();
        review().openFaceReview();
        settle();
        // Built only once the project is open and settled. As a member of the fixture it is
        // destroyed before the rig in the base class, and so before the store whose slices it was
        // given.
        sheet = std::make_unique<FaceReviewSheetModel>(
            FaceReviewSheetSlices{store->core(), review(), store->decisions(), store->navigation(), nullptr});
        sheet->shown();
    }
    // Each step settles before the next, since proposing works from the finished analysis, and the
    // refresh lets the sheet take in the new proposal. ASSERT_TRUE leaves only this helper: after
    // a failure here the calling test still runs on.
    void analyseAndPropose() {
        sheet->analyze();
        settle();
        sheet->propose();
        settle();
        sheet->refresh();
        ASSERT_TRUE(state().proposal) << state().status;
    }
    OneFaceAnalysis analysis;
    std::unique_ptr<FaceReviewSheetModel> sheet;
};

TEST_F(FaceReviewSheetModelTest, theListFollowsTheFiltersAndTheChosenPhotoStaysWhileListed) {
    analyseAndPropose();
    ASSERT_EQ(sheet->ids().size(), 4u);
    sheet->select(asset("B1.JPG").id);
    sheet->selectFace(0);
    // Neither "a" nor "b" occurs in ".JPG", so each search picks exactly one pair of photos. B1 is
    // the first of the two B photos, hence the position "1 / 2".
    sheet->setSearch("b");
    EXPECT_EQ(sheet->ids().size(), 2u) << "the search ignores letter case";
    EXPECT_EQ(sheet->assetID(), asset("B1.JPG").id) << "still listed, still chosen";
    EXPECT_EQ(sheet->selectedFace(), std::optional<std::int64_t>(0));
    EXPECT_EQ(sheet->positionText(), "1 / 2");
    EXPECT_EQ(sheet->listCountText(), "2 / 4 ファイル");
    sheet->setSearch("A");
    EXPECT_EQ(sheet->assetID(), asset("A1.JPG").id) << "the first listed when the chosen one leaves";
    EXPECT_FALSE(sheet->selectedFace()) << "another photo clears the chosen face";
    // With nothing listed there is no photo to fall back on, so the choice, the detail row and
    // both directions of stepping must all be empty or off rather than point at the last photo.
    sheet->setSearch("nothing");
    EXPECT_FALSE(sheet->assetID());
    EXPECT_EQ(sheet->positionText(), "0 / 0");
    EXPECT_FALSE(sheet->canGoPrevious());
    EXPECT_FALSE(sheet->canGoNext());
    EXPECT_EQ(sheet->detailRow(), nullptr);
    EXPECT_EQ(sheet->countsText(), "要確認 0 / 4 ファイル") << "the header counts every photo";
    sheet->setSearch(std::string(301, 'a'));
    EXPECT_TRUE(sheet->ids().empty()) << "an invalid metadata filter lists nothing";
}

TEST_F(FaceReviewSheetModelTest, aFavouriteWritesTheReasonAndSwitchAndAnUnknownReasonMeansAll) {
    BrowsePresetValue value = sheet->browseValue();
    EXPECT_EQ(value.scope, BrowseScope::faces);
    EXPECT_EQ(value.reason, "全写真");
    value.reason = "未確認の写真";
    value.pendingOnly = true;
    value.category = "RAW";
    sheet->setBrowseValue(value);
    EXPECT_EQ(sheet->filter(), FaceReviewFilter::unreviewed);
    EXPECT_TRUE(sheet->pendingOnly());
    EXPECT_EQ(sheet->browseValue().category, "すべて") << "the category never reaches the sheet";
    // The reason is matched by its displayed label, not by the filter's name in code, so this text
    // is unknown and falls back to all photos instead of keeping the filter set before.
    value.reason = "unreviewed";
    sheet->setBrowseValue(value);
    EXPECT_EQ(sheet->filter(), FaceReviewFilter::all);
}

// One proposal and the footer's expected answer: each entry in reviews becomes one decision, holds
// and rejects are the two include switches, and enabled is whether apply should be offered. The
// name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ApplyCase {
    std::string name;
    std::vector<ReviewState> reviews;
    bool holds = false;
    bool rejects = false;
    bool enabled = false;
};
// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of its raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

// Inherits the four-photo SetUp. A case may therefore list at most four reviews, because review i
// is given to the open project's asset i.
class FaceReviewSheetApply : public FaceReviewSheetModelTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(FaceReviewSheetApply, isEnabledOnlyWhenADecisionWouldChangeSomething) {
    sheet->analyze();
    settle();
    const ApplyCase& c = GetParam();
    FaceCullProposal proposal;
    // Project id and revision are read after the analysis has settled, so the hand-made proposal
    // belongs to the project as it stands now.
    proposal.projectID = open().projectID;
    proposal.revision = open().revision;
    for (std::size_t i = 0; i < c.reviews.size(); ++i) {
        FaceCullDecision d;
        d.id = open().assets[i].shotID;
        d.assetIDs = {open().assets[i].id};
        d.review = c.reviews[i];
        d.reasons = {"理由"};
        proposal.decisions.push_back(d);
    }
    review().setFaceCullProposal(proposal);
    sheet->refresh();
    sheet->setIncludeHolds(c.holds);
    sheet->setIncludeRejects(c.rejects);
    EXPECT_EQ(sheet->applyEnabled(), c.enabled);
    const auto summary = sheet->proposalSummary();
    ASSERT_TRUE(summary);
    // The summary counts decisions whatever the switches say, and a proposal without decisions
    // still has a summary, with 0 shots.
    EXPECT_EQ(summary->shots, c.reviews.size());
}

// With both switches off only a keep enables apply. The reject without its switch has holds turned
// on, to show that one switch does not let the other kind through; the empty proposal has both on,
// to show that switches alone enable nothing.
INSTANTIATE_TEST_SUITE_P(
    Proposals, FaceReviewSheetApply,
    ::testing::Values(ApplyCase{"aKeep", {ReviewState::keep}, false, false, true},
                      ApplyCase{"onlyHolds", {ReviewState::hold, ReviewState::hold}, false, false, false},
                      ApplyCase{"onlyHoldsWithHolds", {ReviewState::hold}, true, false, true},
                      ApplyCase{"aRejectWithoutRejects", {ReviewState::reject}, true, false, false},
                      ApplyCase{"aRejectWithRejects", {ReviewState::reject}, false, true, true},
                      ApplyCase{"noDecisions", {}, true, true, false}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return info.param.name; });

// Applying uses up the proposal: its summary goes and undo takes its place. Undo is offered only
// while the proposal's step is the latest one, so that the button cannot take back a decision the
// user made afterwards.
TEST_F(FaceReviewSheetModelTest, theFooterSumsUpAppliesAndTakesBackOnlyTheProposalsStep) {
    analyseAndPropose();
    const auto summary = sheet->proposalSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), "提案 " + std::to_string(summary->shots) + "ショット／採用 " +
                                   std::to_string(summary->keeps));
    EXPECT_GT(summary->keeps, 0u);
    EXPECT_FALSE(sheet->undoEnabled());
    ASSERT_TRUE(sheet->applyEnabled());
    sheet->apply();
    settle();
    sheet->refresh();
    EXPECT_FALSE(sheet->proposalSummary());
    EXPECT_TRUE(sheet->undoEnabled());
    EXPECT_EQ(asset("A1.JPG").review, ReviewState::keep);
    // Any later undoable step takes the button away.
    store->decisions().setReview(ReviewState::reject, {asset("A2.JPG").id});
    settle();
    EXPECT_FALSE(sheet->undoEnabled());
}

TEST_F(FaceReviewSheetModelTest, theCardMenuExcludesAndConfirmsFacesOfThePhoto) {
    sheet->analyze();
    settle();
    const AssetRecord photo = asset("A1.JPG");
    // The analysis found one face; the policy takes any face number the report has.
    auto exclude = [&](std::int64_t face) {
        sheet->toggleExclusion(photo, face);
        settle();
    };
    exclude(0);
    EXPECT_TRUE(sheet->excluded(photo, 0));
    EXPECT_EQ(state().report->policy.excludedFaces.at(photo.id), std::vector<std::int64_t>{0});
    exclude(0);
    EXPECT_FALSE(sheet->excluded(photo, 0));
    // at() throws when the key is missing, so this checks both that the photo still has an entry
    // and that its list is empty.
    EXPECT_TRUE(state().report->policy.excludedFaces.at(photo.id).empty()) << "the entry stays, empty";

    sheet->confirmEyes(photo, 0, HumanEyeConfirmation::closed);
    settle();
    EXPECT_EQ(sheet->confirmation(photo, 0), HumanEyeConfirmation::closed);
    sheet->clearConfirmation(photo, 0);
    settle();
    EXPECT_FALSE(sheet->confirmation(photo, 0));
    EXPECT_TRUE(state().report->policy.eyeConfirmations.count(photo.id)) << "the photo's map stays";
}

// Values out of range are clamped, not refused: expected faces to 0 to 128 (500 becomes 128, -3
// becomes 0) and picks to 1 to 5 (9 becomes 5, 0 becomes 1). Expected faces and closed eyes are
// set through a photo but apply to its group.
TEST_F(FaceReviewSheetModelTest, thePolicyControlsStopAtTheirBoundsAndDropTheProposal) {
    analyseAndPropose();
    const AssetRecord photo = asset("B1.JPG");
    sheet->setExpectedFaces(photo, 500);
    settle();
    EXPECT_EQ(sheet->policy(photo).expectedFaces, 128);
    EXPECT_FALSE(state().proposal) << "a saved policy drops the proposal";
    sheet->setExpectedFaces(photo, -3);
    settle();
    EXPECT_EQ(sheet->policy(photo).expectedFaces, 0);
    // A stored 0 has a meaning of its own: as the control's text says, it stands for the largest
    // number of faces detected among the candidates.
    EXPECT_EQ(state().report->policy.expectedFaces.at(photo.groupID), 0) << "0 is stored, not removed";
    sheet->setPicksPerGroup(9);
    settle();
    EXPECT_EQ(sheet->policy(photo).picksPerGroup, 5);
    sheet->setPicksPerGroup(0);
    settle();
    EXPECT_EQ(sheet->policy(photo).picksPerGroup, 1);
    sheet->setAllowClosedEyes(photo, true);
    settle();
    EXPECT_TRUE(sheet->policy(photo).allowClosedEyes);
    EXPECT_FALSE(sheet->policy(asset("A1.JPG")).allowClosedEyes) << "per group";
    EXPECT_EQ(FaceReviewSheetModel::expectedFacesText(3), "想定人数：3（0＝候補内の最大検出数）");
    EXPECT_EQ(FaceReviewSheetModel::picksText(2), "候補ごとの推薦：最大2ショット");
}

// Quality is a fraction shown as a whole percentage (0.734 gives 73) and detail is rounded to a
// whole number (12.6 gives 13). Without a measure, quality reads as unknown while detail has no
// text at all.
TEST(FaceReviewSheetTexts, measuresAndTitlesReadAsShown) {
    FaceReviewFace face;
    face.id = 0;
    face.captureQuality = 0.734;
    face.detailMeasure = 12.6;
    EXPECT_EQ(FaceReviewSheetModel::qualityText(face), "撮影品質 73");
    EXPECT_EQ(FaceReviewSheetModel::detailText(face), "精細度 13");
    face.captureQuality.reset();
    face.detailMeasure.reset();
    EXPECT_EQ(FaceReviewSheetModel::qualityText(face), "撮影品質：不明");
    EXPECT_FALSE(FaceReviewSheetModel::detailText(face));
    // Titles count from 1 for the reader, while the identifier below keeps the face's own number,
    // starting at 0.
    EXPECT_EQ(FaceReviewSheetModel::faceTitle(0), "顔 1");
    const platform::Uuid id = platform::Uuid::random();
    EXPECT_EQ(FaceReviewSheetModel::faceIdentifier(id, 0), "faceReview.face." + id.text() + ".0");
    AssetRecord asset;
    asset.review = ReviewState::keep;
    EXPECT_EQ(FaceReviewSheetModel::detailStatus(asset), "既存の採用を保護");
    asset.review = ReviewState::unreviewed;
    EXPECT_EQ(FaceReviewSheetModel::detailStatus(asset), "未判定");
    FaceCullDecision decision;
    // 72.25 is exact in binary and so a true tie at one decimal; the expected 72.2 is the
    // round-half-to-even result, where rounding halves up would give 72.3.
    decision.score = 72.25;
    EXPECT_EQ(FaceReviewSheetModel::scoreText(decision), "撮影品質の参考値 72.2 / 100");
    decision.score.reset();
    EXPECT_FALSE(FaceReviewSheetModel::scoreText(decision));
}

// Four is the boundary: with exactly four reasons there is no disclosure title, and the fifth
// leaves the visible lines at four and is counted in the title as one remaining.
TEST(FaceReviewSheetTexts, fourReasonsStandOutAndTheRestWaitBehindTheDisclosure) {
    FaceReviewRow row;
    for (int i = 0; i < 4; ++i) row.issues.push_back({FaceReviewIssueKind::lowQuality, i, "理由" + std::to_string(i)});
    EXPECT_EQ(FaceReviewSheetModel::reasonLines(row).size(), 4u);
    EXPECT_FALSE(FaceReviewSheetModel::hiddenReasonsTitle(row));
    row.issues.push_back({FaceReviewIssueKind::lowQuality, 4, "理由4"});
    EXPECT_EQ(FaceReviewSheetModel::reasonLines(row).size(), 4u);
    EXPECT_EQ(FaceReviewSheetModel::hiddenReasonsTitle(row), "残り1件も見る");
    EXPECT_EQ(FaceReviewSheetModel::hiddenReasonLines(row), std::vector<std::string>{"• 理由4"});
    // A row without issues still gives one line, a note that nothing needs checking, so the
    // reasons are never blank.
    row.issues.clear();
    EXPECT_EQ(FaceReviewSheetModel::reasonLines(row),
              std::vector<std::string>{"現在の解析に要確認の理由はありません。表情や構図は全体写真でも確認してください。"});
}

}  // namespace
}  // namespace selvarin::testing
