// A comparison tile's controls over a real store: which it offers and what
// they read for a photo, and what the store holds after each is used,
// including the order of the decision buttons' two calls and of a click.
#include "store/facemode/FaceMode.h"
#include "workspace/comparison/TileActionsModel.h"
#include "workspace/shell/WorkspaceSlices.h"

#include "store/DecisionFixtures.h"
#include "store/facemode/FaceModeRig.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

// The decision fixture supplies the project and its store, while the seams are faked, so a test
// can set interface switches directly and still check real records.
class TileFixture : public ::testing::Test, public testing::DecisionFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    // The fakes are declared before the model that receives them, and tests change them
    // afterwards, so the model has to see the same object and not a copy.
    TileActionsModel tiles{TileActionsSlices::of(WorkspaceSlices::of(rig.store)), fakes};

    AppStore& store() { return rig.store; }
    // A tile description is a snapshot of the records at the time of the call. Tests ask for a new
    // one after each action to see the changed titles.
    TileActions of(int i) { return tiles.of(asset(i)); }
    static std::vector<std::string> titles(const std::vector<TileAction>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.title);
        return out;
    }
    // The command has to be present in the list. The result refers into that list, so when the
    // list belongs to a temporary tile it must be used within the same full expression, as the
    // calls to run do.
    static const TileAction& item(const std::vector<TileAction>& items, TileCommand command) {
        return *std::find_if(items.begin(), items.end(), [command](const TileAction& a) { return a.command == command; });
    }
};

TEST_F(TileFixture, TheSimpleInterfaceHidesTheReferenceTheDecisionRowAndTheMenu) {
    // The switch is set after the model was built and before the tile is asked for, so it is read
    // when the tile is described.
    fakes.simple = true;
    const TileActions t = of(2);
    EXPECT_FALSE(t.referenceTitle);
    EXPECT_TRUE(t.stateButtons.empty());
    EXPECT_TRUE(t.photoMenu.empty());
    EXPECT_FALSE(t.faceMenu) << "outside face mode";
}

TEST_F(TileFixture, ThePhotoMenuOffersUnpairingOnlyForAPairedPhoto) {
    // Photo 0 shares a shot with photo 1, which adds the unpairing item in third place. Photo 2
    // has no partner, so its list has three items and the split moves up to that place.
    EXPECT_EQ(titles(of(0).photoMenu), (std::vector<std::string>{"この位置を確認済みにする", "比較から外す",
                                                                "RAW/JPEGの統合を解除", "別グループへ分割"}));
    EXPECT_EQ(titles(of(2).photoMenu),
              (std::vector<std::string>{"この位置を確認済みにする", "比較から外す", "別グループへ分割"}));
}

TEST_F(TileFixture, TheSeenAndExclusionItemsReadTheRecordsAndToggleThem) {
    // One command serves both directions: the first run marks the position as seen and changes the
    // item's title, and the second run, with the item read again, takes the mark back.
    tiles.run(id(2), item(of(2).photoMenu, TileCommand::toggleSeen));
    EXPECT_EQ(of(2).photoMenu[0].title, "確認済みを解除");
    tiles.run(id(2), item(of(2).photoMenu, TileCommand::toggleSeen));
    EXPECT_EQ(of(2).photoMenu[0].title, "この位置を確認済みにする");

    tiles.run(id(3), item(of(3).photoMenu, TileCommand::toggleComparisonExclusion));
    EXPECT_EQ(of(3).photoMenu[1].title, "比較に戻す");
    // The title alone could come from the model, so the exclusion is also looked up in the record
    // the store holds.
    const auto& excluded = store().core().open().extensionRecord->excludedComparisonAssetIDs;
    EXPECT_NE(std::find(excluded.begin(), excluded.end(), id(3)), excluded.end());
}

TEST_F(TileFixture, WithoutCompanionRecordTheMenuOffersMarkingAndExcluding) {
    // With no record there are no seen marks or exclusions to read, and the items fall back to the
    // titles of an unmarked, included photo.
    store().core().setExtensionRecord(std::nullopt);
    EXPECT_EQ(of(2).photoMenu[0].title, "この位置を確認済みにする");
    EXPECT_EQ(of(2).photoMenu[1].title, "比較から外す");
}

TEST_F(TileFixture, UnpairingAndSplittingGoThroughTheStore) {
    // The count is taken before the split because the new group is checked as one more than
    // before, and by its title at the end of the list.
    const std::size_t groups = project().groups.size();
    tiles.run(id(2), item(of(2).photoMenu, TileCommand::separateAsset));
    EXPECT_EQ(project().groups.size(), groups + 1);
    EXPECT_EQ(project().groups.back().title, "手動分割");
    // Photos 0 and 1 begin as one shot. After unpairing, their shot ids differ and photo 0 no
    // longer reports a paired JPEG name.
    tiles.run(id(0), item(of(0).photoMenu, TileCommand::unpairShot));
    EXPECT_NE(asset(0).shotID, asset(1).shotID);
    EXPECT_FALSE(store().navigation().pairedJPEGName(id(0)));
}

TEST_F(TileFixture, TheReferenceButtonReadsTheReferenceAndSetsIt) {
    EXPECT_EQ(of(3).referenceTitle, "固定");
    EXPECT_FALSE(of(3).isReference);
    // Setting the reference changes three things checked below: the stored reference id, this
    // tile's title and highlight, and the order of the selected photos, where the reference moves
    // to the front. Photo 2 is checked as well, so that a change to every tile would be noticed.
    tiles.reference(id(3));
    EXPECT_EQ(store().core().view().viewReferenceAssetID, id(3));
    EXPECT_EQ(of(3).referenceTitle, "固定中");
    EXPECT_TRUE(of(3).isReference) << "the tile's button stands out for the reference photo";
    EXPECT_EQ(of(2).referenceTitle, "固定");
    EXPECT_FALSE(of(2).isReference);
    EXPECT_EQ(store().core().view().selectedAssetIDs.front(), id(3)) << "the reference photo is shown first";
}

TEST_F(TileFixture, AnInspectionPageHasNoReferencePhoto) {
    // A single-photo review is switched on through the workflow record. The tile then has no
    // reference title at all, which differs from the unset title, while its photo menu stays
    // available.
    store().viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    ASSERT_TRUE(store().core().workflow().singletonReview);
    EXPECT_FALSE(of(3).referenceTitle);
    EXPECT_FALSE(of(3).isReference);
    EXPECT_FALSE(of(3).photoMenu.empty());
}

// One row of the tint table: the photo's decision and the tint expected on its hold button. The
// printer is a friend so that GoogleTest finds it by argument lookup and shows the case name
// instead of raw bytes.
struct TintCase {
    const char* name;
    friend void PrintTo(const TintCase& c, std::ostream* os) { *os << c.name; }
    ReviewState review;
    TileTint hold;
};

// Combines the store fixture with the parameter, so each case starts from a new store.
class StateButtonTint : public TileFixture, public ::testing::WithParamInterface<TintCase> {};

TEST_P(StateButtonTint, OrangeOnlyForTheHoldOfAHeldPhoto) {
    arrange({{2, {GetParam().review, DecisionOrigin::manual, true}}});
    // Copied out because the tile that owns the list is a temporary.
    const auto buttons = of(2).stateButtons;
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0], (TileStateButton{ReviewState::hold, "保留", GetParam().hold}));
    // The expected tint here is fixed and not taken from the case: the undecided button stays gray
    // even in the case where the photo is undecided.
    EXPECT_EQ(buttons[1], (TileStateButton{ReviewState::unreviewed, "未判定", TileTint::gray}));
}

// The last argument turns each case name into part of the test's name. GoogleTest accepts just
// letters, digits and underscores there, and the names must differ from each other.
INSTANTIATE_TEST_SUITE_P(Cases, StateButtonTint,
                         ::testing::Values(TintCase{"held", ReviewState::hold, TileTint::orange},
                                           TintCase{"unreviewed", ReviewState::unreviewed, TileTint::gray},
                                           TintCase{"kept", ReviewState::keep, TileTint::gray}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TileFixture, HoldingAPhotoThatIsNotActiveMakesItActiveThenHoldsIt) {
    store().core().setViewActiveAssetID(id(2));
    // The selection holds the active photo 2 and photo 3 but not photo 4. If the hold were applied
    // before photo 4 became active, or to the selection, photo 2 would be the one to show it.
    store().display().setDisplayRotationSelection(ids({2, 3}));
    tiles.decide(id(4), ReviewState::hold);
    EXPECT_EQ(store().core().view().viewActiveAssetID, id(4));
    EXPECT_EQ(asset(4).review, ReviewState::hold);
    EXPECT_EQ(asset(2).review, ReviewState::unreviewed) << "outside the selection: the tile's photo alone";
}

TEST_F(TileFixture, AClickActivatesThenPlacesTheAnchorOnlyWhilePlacingAndOnTheImage) {
    // No point means the click fell beside the image. The photo still becomes active, but no
    // anchor is written to the position set.
    tiles.click(id(3), std::nullopt);
    EXPECT_EQ(store().core().view().viewActiveAssetID, id(3));
    EXPECT_TRUE(store().navigation().activePositionSet()->anchors.empty()) << "a click beside the image only activates";

    store().navigation().setAnchorEditing(true);
    // With placing on and a point given, both steps happen: photo 4 becomes active and the point
    // is stored as its anchor unchanged.
    tiles.click(id(4), NormalizedPoint{0.25, 0.75});
    EXPECT_EQ(store().core().view().viewActiveAssetID, id(4));
    EXPECT_EQ(store().navigation().anchor(id(4)), (NormalizedPoint{0.25, 0.75}));

    // Placing is switched off again and the click does carry a point, so the missing anchor is due
    // to the mode and not to the click's position.
    store().navigation().setAnchorEditing(false);
    tiles.click(id(2), NormalizedPoint{0.5, 0.5});
    EXPECT_FALSE(store().navigation().anchor(id(2))) << "outside anchor placing the click picks an eye, not an anchor";
}

TEST_F(TileFixture, ThePhotoViewsPreviewsReachTheLiveLoupe) {
    // The three previews are separate values of the live loupe. The size goes to 400 there while
    // the stored setting stays at 220, so a drag can be shown without changing the project.
    tiles.loupeSizePreview(400);
    tiles.loupePlacementPreview({0.3, 0.4});
    tiles.magnificationPreview(3);
    EXPECT_EQ(store().loupe().liveLoupe().size(), 400.0);
    EXPECT_EQ(store().loupe().liveLoupe().placement(), (NormalizedPoint{0.3, 0.4}));
    EXPECT_EQ(store().loupe().liveLoupe().magnification(), 3.0);
    EXPECT_EQ(store().core().displaySettings().loupeSize, 220) << "previews store nothing";
}

// --- The face menu ------------------------------------------------------------------------------------

class TileFaceFixture : public ::testing::Test {
public:
    // The rig comes first because the model below is made from slices of its store.
    testing::FaceModeRig rig;
    testing::FakeWorkspaceSeams fakes;
    TileActionsModel tiles{TileActionsSlices::of(WorkspaceSlices::of(rig.s())), fakes};

    void SetUp() override {
        // Photos 0 and 1 each get two faces at nearly the same places, and photo 2 gets no script.
        // Detection runs last because it reads these scripts for the page.
        rig.detection->script(rig.name(0), {testing::faceAt(0.3, 0.4), testing::faceAt(0.7, 0.4)});
        rig.detection->script(rig.name(1), {testing::faceAt(0.31, 0.4), testing::faceAt(0.69, 0.41)});
        rig.detectPage();
    }
    // This needs face mode to be on, since the menu is absent otherwise. Tests that leave face
    // mode check the optional itself.
    TileFaceMenu menu(int i) { return *tiles.of(rig.asset(i)).faceMenu; }
};

TEST_F(TileFaceFixture, OneItemPerFaceNumberedFromOneThenTheFixedItems) {
    const TileFaceMenu m = menu(0);
    EXPECT_EQ(m.title, rig.s().faceMode().faceCaption(rig.id(0)));
    // Two items for the two faces plus five fixed ones make seven. Photo 2 has no faces and is
    // left with the five.
    ASSERT_EQ(m.items.size(), 7u);
    // The title counts faces from one while the command carries an index from zero, so face 1 is
    // index 0.
    EXPECT_EQ(m.items[0], (TileAction{"この写真の顔1を確認", TileCommand::chooseFace, 0}));
    EXPECT_EQ(m.items[1], (TileAction{"この写真の顔2を確認", TileCommand::chooseFace, 1}));
    // Going back to the estimate uses the same command without an index. That keeps it apart from
    // index 0, which is a real face.
    EXPECT_EQ(m.items[2], (TileAction{"位置推定に戻す", TileCommand::chooseFace, std::nullopt}));
    EXPECT_EQ(m.items[3].title, "選択中の目を手動指定（各写真をクリック）");
    EXPECT_EQ(m.items[4].title, "この目の手動位置を解除");
    EXPECT_EQ(m.items[5].title, "手動指定を終了");
    EXPECT_EQ(m.items[6].title, "自動を止めて手動位置合わせ");
    EXPECT_EQ(menu(2).items.size(), 5u) << "a photo without faces has only the fixed items";
}

TEST_F(TileFaceFixture, ChoosingAFaceAndGoingBackToTheEstimateAreDifferentChoices) {
    tiles.run(rig.id(1), menu(1).items[0]);
    // The presence of an entry is checked apart from its value, because a chosen face 0 would look
    // like no choice if the value were tested as true or false.
    ASSERT_TRUE(rig.faces().manualFaceChoices.count(rig.id(1)));
    EXPECT_EQ(rig.faces().manualFaceChoices.at(rig.id(1)), 0) << "face 0 is a choice";
    // With two faces in the menu, the item at index 2 is the return to the estimate. It removes
    // the photo's entry instead of storing a special value.
    tiles.run(rig.id(1), menu(1).items[2]);
    EXPECT_FALSE(rig.faces().manualFaceChoices.count(rig.id(1))) << "no face is no choice";
}

TEST_F(TileFaceFixture, PlacingEyesByHandAndEndingIt) {
    // The menu is read once and its items are used through the whole sequence. They sit after two
    // face items, so index 3 starts placing, 4 clears the eye and 5 ends placing.
    const auto m = menu(1);
    tiles.run(rig.id(1), m.items[3]);
    EXPECT_TRUE(rig.s().navigation().state().anchorEditing);
    // The same click that stores an anchor outside face mode is routed to the hand-set eye here,
    // because placing was switched on one step earlier.
    tiles.click(rig.id(1), NormalizedPoint{0.6, 0.6});
    EXPECT_EQ(rig.s().faceMode().manualEyePoint(rig.id(1)), (NormalizedPoint{0.6,
                                                                             0.6})) << "in face mode the anchor is the eye";
    tiles.run(rig.id(1), m.items[4]);
    EXPECT_FALSE(rig.s().faceMode().manualEyePoint(rig.id(1)));
    tiles.run(rig.id(1), m.items[5]);
    // Clearing the eye and ending the placing are separate steps: the eye was already gone before
    // this flag went off.
    EXPECT_FALSE(rig.s().navigation().state().anchorEditing);
}

// What face mode draws on a tile: the caption, the current person's face and
// eye (the eye target's point), a hand-set eye instead once one is placed,
// and nothing outside face mode.
TEST_F(TileFaceFixture, TheMarksShowTheCaptionTheFaceAndTheEyeTheLoupeLooksAt) {
    const auto marks = tiles.faceMarks(rig.id(0));
    ASSERT_TRUE(marks.has_value());
    EXPECT_EQ(marks->caption, rig.s().faceMode().faceCaption(rig.id(0)));
    EXPECT_FALSE(marks->manual);
    const std::optional<DetectedFace> face = rig.s().faceMode().faceForAsset(rig.id(0));
    ASSERT_TRUE(face.has_value());
    ASSERT_TRUE(marks->face.has_value());
    EXPECT_NEAR(marks->face->midX(), face->bounds.midX(), 1e-9);
    EXPECT_NEAR(marks->face->midY(), face->bounds.midY(), 1e-9);
    ASSERT_TRUE(marks->eye.has_value());
    // The eye is compared with the store's own display point and not with fixed numbers, so the
    // mark and the loupe's target cannot drift apart unnoticed.
    const std::optional<NormalizedPoint> loupe = rig.s().faceMode().eyeDisplayPoint(rig.id(0));
    ASSERT_TRUE(loupe.has_value());
    EXPECT_NEAR(marks->eye->x, loupe->x, 1e-9) << "without a loupe offset the mark is where the loupe looks";
    EXPECT_NEAR(marks->eye->y, loupe->y, 1e-9);
    // The tile description has to carry the same marks as the direct call, since both are ways to
    // reach them.
    EXPECT_EQ(tiles.of(rig.asset(0)).faceMarks, marks);

    // A hand-set eye replaces the detected one exactly, so it is compared without a tolerance. The
    // caption is checked to still match the store's.
    rig.s().faceMode().setEyePoint(NormalizedPoint{0.2, 0.8}, rig.id(0));
    const auto manual = tiles.faceMarks(rig.id(0));
    ASSERT_TRUE(manual.has_value());
    EXPECT_TRUE(manual->manual);
    EXPECT_EQ(manual->eye, (NormalizedPoint{0.2, 0.8}));
    EXPECT_EQ(manual->caption, rig.s().faceMode().faceCaption(rig.id(0)));

    // Photo 2 still has marks in face mode, just without a box. Outside face mode the marks as a
    // whole are absent, which the next checks tell apart.
    EXPECT_FALSE(tiles.faceMarks(rig.id(2))->face.has_value()) << "a photo without faces has no face box";
    rig.s().faceMode().setFaceMode(false);
    EXPECT_FALSE(tiles.faceMarks(rig.id(0)).has_value());
    EXPECT_FALSE(tiles.of(rig.asset(0)).faceMarks.has_value());
}

TEST_F(TileFaceFixture, StoppingTheAutomaticAlignmentSwitchesToManualAnchors) {
    // With two faces, index 6 is the last item. One command has to change three states together:
    // face mode off, synchronising by anchors, and placing on, so the user can click right away.
    tiles.run(rig.id(0), menu(0).items[6]);
    EXPECT_FALSE(rig.view().viewFaceMode);
    EXPECT_EQ(rig.s().core().displaySettings().syncMode, SyncMode::anchor);
    EXPECT_TRUE(rig.s().navigation().state().anchorEditing);
    EXPECT_FALSE(tiles.of(rig.asset(0)).faceMenu);
}

TEST_F(TileFaceFixture, TurningFaceModeOnEndsAnchorPlacing) {
    // Face mode is on after the setup, so it is left first. Otherwise switching it on below would
    // be no change and could not show that placing ends.
    rig.s().faceMode().setFaceMode(false);
    rig.s().navigation().setAnchorEditing(true);
    rig.s().faceMode().setFaceMode(true);
    EXPECT_FALSE(rig.s().navigation().state().anchorEditing);
}

}  // namespace
}  // namespace selvarin
