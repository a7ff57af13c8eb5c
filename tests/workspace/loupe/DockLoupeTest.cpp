/*
 * Exercises zooming, panning and resetting the dock loupe through the store's operations. A zoom
 * is previewed as a live value under the caller's id, then finished, which stores it, or
 * cancelled, which drops it; the latest previewer owns it. Calls carry a context taken from the
 * current presentation, and once that is stale, pans and previews are refused and a finish stores
 * nothing. In comparison mode a pan moves one shared live point, while in single-shot review it
 * moves a position kept for each shot by the inspection coordinator.
 */
#include "workspace/loupe/LoupeStoreFixture.h"

#include "store/core/InspectionCoordinator.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::LoupeStoreFixture;

// --- The zoom arithmetic ------------------------------------------------------------------

struct ZoomCase {
    const char* name;
    friend void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }
    double magnification, factor;
    // Empty means the input was refused, which is distinct from a clamped result.
    std::optional<double> expected;
};

class Zoomed : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoomed, MultipliesAndClamps) {
    EXPECT_EQ(DockLoupeMath::zoomed(GetParam().magnification, GetParam().factor), GetParam().expected);
}

// The product is clamped to 0.1 to 4.0: 3.0 times 2 is 6 and becomes 4.0, and 0.2 times 0.25 is
// 0.05 and becomes 0.1. Zero, negative or non-finite input is refused, since clamping it would
// turn a meaningless zoom into a plausible one.
INSTANTIATE_TEST_SUITE_P(Cases, Zoomed,
                         ::testing::Values(ZoomCase{"plain", 1.0, 1.5, 1.5}, ZoomCase{"clampedHigh", 3.0, 2, 4.0},
                                           ZoomCase{"clampedLow", 0.2, 0.25, 0.1},
                                           ZoomCase{"zeroMagnification", 0, 2, std::nullopt},
                                           ZoomCase{"negativeMagnification", -1, 2, std::nullopt},
                                           ZoomCase{"zeroFactor", 1, 0, std::nullopt},
                                           ZoomCase{"infiniteMagnification", INFINITY, 1, std::nullopt},
                                           ZoomCase{"nanMagnification", NAN, 1, std::nullopt},
                                           ZoomCase{"infiniteFactor", 1, INFINITY, std::nullopt},
                                           ZoomCase{"nanFactor", 1, NAN, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Zoom ownership ----------------------------------------------------------------------

enum class Act { previewX, previewY, finishX, finishY, cancelX, cancelY, slider, rebuild };
struct Step {
    Act act;
    // Read only by the two previews and the slider; the other acts ignore it.
    double value = 0;
};
// Stands in the table for the owner ids, which are random and exist only once the test runs.
enum class Owner { none, x, y };

struct OwnerCase {
    const char* name;
    friend void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }
    std::vector<Step> steps;
    Owner owner;
    // The uncommitted zoom, empty once it has been committed or dropped.
    std::optional<double> live;
    double stored;
    // The total over all steps of a case, not the count for the last one.
    int notifications;
};

class ZoomOwnership : public LoupeStoreFixture, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(ZoomOwnership, OnlyTheCurrentOwnerFinishesOrCancels) {
    const Uuid x = Uuid::random(), y = Uuid::random();
    // Each holds the context from that caller's latest preview. Its finish passes the same one
    // back, so a rebuild in between makes the finish stale.
    std::optional<DockLoupeContext> cx, cy;
    for (const Step& step : GetParam().steps) {
        switch (step.act) {
            case Act::previewX:
                cx = context();
                EXPECT_TRUE(ops.previewDockZoom(step.value, x, *cx));
                break;
            case Act::previewY:
                cy = context(1);
                EXPECT_TRUE(ops.previewDockZoom(step.value, y, *cy));
                break;
            // With no earlier preview, a current context is used, so the missing owner is the only
            // reason for the finish to do nothing.
            case Act::finishX: ops.finishDockZoom(x, cx.value_or(context())); break;
            case Act::finishY: ops.finishDockZoom(y, cy.value_or(context())); break;
            case Act::cancelX: ops.cancelDockZoom(x); break;
            case Act::cancelY: ops.cancelDockZoom(y); break;
            // The slider passes no id, so its value replaces the live zoom and leaves it without
            // an owner.
            case Act::slider: controls.previewMagnification(step.value); break;
            case Act::rebuild: rig.store.core().presentationChanged(true); break;
        }
    }
    const OwnerCase& k = GetParam();
    // Wrapping the ids in optional gives the branches a common type with nullopt.
    const std::optional<Uuid> owner =
        k.owner == Owner::x ? std::optional(x) : k.owner == Owner::y ? std::optional(y) : std::nullopt;
    EXPECT_EQ(live.zoomOwner(), owner);
    EXPECT_EQ(live.magnification(), k.live);
    EXPECT_EQ(storedMagnification(), k.stored);
    EXPECT_EQ(notifications, k.notifications);
}

// In lastPreviewerWins, X previews 2 and Y previews 3, so X's finish is ignored: Y still owns the
// live 3, the stored zoom stays 1 and two notifications were sent. Y's own finish then stores 3
// and makes it three. Previewing 1, which is already the stored value, takes ownership but
// notifies nobody, and neither does finishing or cancelling it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomOwnership,
    ::testing::Values(
        OwnerCase{"previewMakesTheCallerOwner", {{Act::previewX, 2}}, Owner::x, 2.0, 1.0, 1},
        OwnerCase{"previewIsClamped", {{Act::previewX, 9}}, Owner::x, 4.0, 1.0, 1},
        OwnerCase{"finishCommits", {{Act::previewX, 2}, {Act::finishX}}, Owner::none, std::nullopt, 2.0, 2},
        OwnerCase{"lastPreviewerWins", {{Act::previewX, 2}, {Act::previewY, 3}, {Act::finishX}}, Owner::y, 3.0, 1.0,
                  2},
        OwnerCase{"theSecondOwnerCommits",
                  {{Act::previewX, 2}, {Act::previewY, 3}, {Act::finishX}, {Act::finishY}},
                  Owner::none, std::nullopt, 3.0, 3},
        OwnerCase{"aSliderClearsTheOwner", {{Act::previewX, 2}, {Act::slider, 1.5}, {Act::finishX}}, Owner::none, 1.5,
                  1.0, 2},
        OwnerCase{"aStaleFinishDropsTheValue", {{Act::previewX, 2}, {Act::rebuild}, {Act::finishX}}, Owner::none,
                  std::nullopt, 1.0, 2},
        OwnerCase{"theOwnerCancels", {{Act::previewX, 2}, {Act::cancelX}}, Owner::none, std::nullopt, 1.0, 2},
        OwnerCase{"anotherCannotCancel", {{Act::previewX, 2}, {Act::cancelY}}, Owner::x, 2.0, 1.0, 1},
        OwnerCase{"cancelWithoutALiveValueTellsNobody", {{Act::previewX, 1}, {Act::cancelX}}, Owner::none,
                  std::nullopt, 1.0, 0},
        OwnerCase{"theSameValueCommitsTheStoredOneAgain", {{Act::previewX, 1}, {Act::finishX}}, Owner::none,
                  std::nullopt, 1.0, 0},
        OwnerCase{"aFinishWithoutOwnerDoesNothing", {{Act::finishX}}, Owner::none, std::nullopt, 1.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoupeStoreFixture, AFinishedZoomIsKeptInThisComputersViewState) {
    const Uuid owner = Uuid::random();
    // Read before the zoom, to show that a finished zoom goes to the local view state and leaves
    // the project's revision alone.
    const std::int64_t revision = rig.store.core().project()->revision;
    ops.previewDockZoom(2, owner, context());
    ops.finishDockZoom(owner, context());
    // These assertions stop the test before the dereference below could touch an empty optional.
    ASSERT_TRUE(rig.store.core().open().localResume);
    ASSERT_TRUE(rig.store.core().open().localResume->display);
    EXPECT_EQ(rig.store.core().open().localResume->display->magnification, 2.0);
    EXPECT_EQ(rig.store.core().project()->revision, revision) << "not a change of the project";
}

// --- Stale contexts ---------------------------------------------------------------------

struct StaleCase {
    const char* name;
    friend void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }
    // Takes the fixture as an argument because the table is built before a fixture exists.
    std::function<void(LoupeStoreFixture&)> change;
};

class StaleContext : public LoupeStoreFixture, public ::testing::WithParamInterface<StaleCase> {
public:
    void apply() { GetParam().change(*this); }
};

// The preview has to be running before the change is applied; otherwise the last finish would have
// no live zoom to drop. After the change the same owner with the same context can neither pan nor
// preview, and its finish clears the live 2 without storing it, so the stored zoom stays 1.
TEST_P(StaleContext, RefusesPansAndZoomsAndTurnsAFinishIntoACancel) {
    const Uuid owner = Uuid::random();
    const DockLoupeContext taken = context();
    ASSERT_TRUE(ops.previewDockZoom(2, owner, taken));
    apply();
    EXPECT_FALSE(ops.matches(taken));
    EXPECT_FALSE(ops.panDockLoupe({0.2, 0.3}, taken));
    EXPECT_FALSE(ops.previewDockZoom(3, owner, taken));
    EXPECT_FALSE(live.point());
    ops.finishDockZoom(owner, taken);
    EXPECT_FALSE(live.magnification());
    EXPECT_EQ(storedMagnification(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleContext,
    ::testing::Values(
        StaleCase{"presentationRebuilt", [](LoupeStoreFixture& f) { f.rig.store.core().presentationChanged(true); }},
        StaleCase{"slotPhotoRotated",
                  [](LoupeStoreFixture& f) {
                      // One rotation step on the first slot's photo is enough to make the context
                      // stale, without a call that rebuilds the presentation.
                      f.editProject([&f](ProjectRecord& p) { p.settings.displayRotationSteps[f.slots().at(0).assetID] = 1; });
                  }},
        StaleCase{"overviewBoard",
                  [](LoupeStoreFixture& f) { f.rig.store.navigation().setShowingOverviewBoard(true); }},
        StaleCase{"finishCheck", [](LoupeStoreFixture& f) { f.rig.store.navigation().setShowingFinishCheck(true); }},
        StaleCase{"startBoard", [](LoupeStoreFixture& f) { f.rig.store.opening().setShowingStartBoard(true); }},
        StaleCase{"fileOperation", [](LoupeStoreFixture& f) { f.rig.store.core().setStorageBusy(true); }},
        // The face review sheet up, as the face review slice raises it.
        StaleCase{"faceReviewSheet",
                  [](LoupeStoreFixture& f) { f.rig.store.navigation().setShowingFaceReview(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Comparison mode ---------------------------------------------------------------------

TEST_F(LoupeStoreFixture, APanMovesTheSharedLivePointAndForgetsTheDraws) {
    // A draw is recorded first, so that the empty set after the pan shows it was cleared and not
    // just never filled.
    rig.store.core().inspectionCoordinator().markDrawn(slots()[0].shotID, Uuid::random());
    // The pan comes from the second slot, yet it moves the one point that the slots share.
    EXPECT_TRUE(ops.panDockLoupe({0.2, 0.7}, context(1)));
    EXPECT_EQ(live.point(), (NormalizedPoint{0.2, 0.7}));
    EXPECT_TRUE(rig.store.core().inspectionCoordinator().drawn.empty());
    EXPECT_FALSE(ops.panDockLoupe({NAN, 0.7}, context(1)));
}

// The lock covers the position only: the magnification can still be previewed and stored.
TEST_F(LoupeStoreFixture, ALockedLoupeRefusesPansButNotZooms) {
    editDisplay([](LocalDisplayPreferences& p) { p.loupeLocked = true; });
    EXPECT_TRUE(ops.dockLoupeLocked());
    EXPECT_FALSE(ops.panDockLoupe({0.2, 0.7}, context()));
    const Uuid owner = Uuid::random();
    EXPECT_TRUE(ops.previewDockZoom(2, owner, context()));
    ops.finishDockZoom(owner, context());
    EXPECT_EQ(storedMagnification(), 2.0);
}

TEST_F(LoupeStoreFixture, ResetClearsTheStoredAndLivePointsLockedOrNot) {
    // Both points are set, at different places, so the test shows that each is cleared. In
    // comparison mode a reset removes the points and does not write a centre, and the lock does
    // not prevent it.
    editDisplay([](LocalDisplayPreferences& p) {
        p.loupeLocked = true;
        p.loupePoint = NormalizedPoint{0.1, 0.1};
    });
    live.setPoint(NormalizedPoint{0.3, 0.3});
    ops.resetDockLoupeCenter();
    EXPECT_FALSE(live.point());
    EXPECT_FALSE(rig.store.core().displaySettings().loupePoint);
}

// --- Single-shot review ----------------------------------------------------------------------

class SingleShotLoupe : public LoupeStoreFixture {
protected:
    // The base set-up has to run first, because the workflow can only be edited once the rig is
    // ready.
    void SetUp() override {
        LoupeStoreFixture::SetUp();
        rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    }
    // Returns a reference into the coordinator, so tests can seed or change a position directly.
    // Indexing creates a default entry for a shot that has none, while a slot number out of range
    // throws.
    IndependentLoupePosition& position(std::size_t slot) {
        return rig.store.core().inspectionCoordinator().positions[slots().at(slot).shotID];
    }
};

TEST_F(SingleShotLoupe, WithoutASessionTheActiveSlotIsTheFirst) {
    EXPECT_EQ(ops.activeDockLoupeSlot(), slots().front());
}

using SingleShotLoupeInCheck = testing::InspectionLoupeFixture;

// The order is the loupe's shot, then the session's selected shot, then the first slot. A
// candidate counts only while it is among the presented slots.
TEST_F(SingleShotLoupeInCheck, TheActiveSlotFollowsTheLoupeShotThenTheSelectedShotThenTheFirst) {
    startCheck(r.singleShots[1]);
    ASSERT_FALSE(r.inspection().state().inspectionLoupeShotID) << "the check has not pointed its loupe yet";
    ASSERT_EQ(r.session().selectedShotID, r.singleShots[1]);
    // Without this the selected shot and the first slot could be the same, and the next check
    // would not tell the two rules apart.
    ASSERT_NE(slots().front().shotID, r.singleShots[1]);
    EXPECT_EQ(ops.activeDockLoupeSlot()->shotID, r.singleShots[1]) << "the session's selected shot";
    followSlot(2);
    EXPECT_EQ(ops.activeDockLoupeSlot(), slots()[2]) << "the loupe's shot over the selected one";
    const Uuid followed = slots()[2].shotID;
    r.inspection().moveInspectionPage(1);
    // Lets pending work finish before the slots are read again for the new page.
    r.rig.loop.runUntilIdle();
    // The loupe still names the followed shot, so the fallback below is due to that shot not being
    // presented and not to a cleared id.
    ASSERT_EQ(r.inspection().state().inspectionLoupeShotID, followed);
    ASSERT_TRUE(std::none_of(slots().begin(), slots().end(),
                             [&](const PresentationSlot& s) { return s.shotID == followed; }));
    EXPECT_EQ(ops.activeDockLoupeSlot(), slots().front()) << "a loupe shot not presented falls through";
}

TEST_F(SingleShotLoupe, EachShotPansOnItsOwnAndALockedOneRefuses) {
    EXPECT_TRUE(ops.panDockLoupe({0.2, 0.3}, context(1)));
    // Uses at, which throws if the pan stored nothing, where indexing would quietly add an empty
    // entry.
    const auto& stored = rig.store.core().inspectionCoordinator().positions.at(slots()[1].shotID);
    EXPECT_EQ(stored.center, (NormalizedPoint{0.2, 0.3}));
    EXPECT_EQ(stored.locationSource, IndependentLoupePosition::kManualSource);
    EXPECT_TRUE(rig.store.core().inspectionCoordinator().dirty);
    EXPECT_FALSE(live.point()) << "the shared point is untouched";

    // Locks the shot that was just panned, so only the lock can explain the refusal.
    position(1).locked = true;
    EXPECT_FALSE(ops.panDockLoupe({0.9, 0.9}, context(1)));
}

// The seeded position carries the slot's current fingerprint, so its lock still applies and
// survives the reset. The centre goes to 0.5, 0.5 and the source text changes with it. Subscribers
// hear of it once, and a draft save is scheduled.
TEST_F(SingleShotLoupe, ResetCentresALockedShotAndKeepsItsLock) {
    position(0) = IndependentLoupePosition{slots()[0].fingerprint, {0.1, 0.2}, true, "手動位置"};
    int announced = 0;
    rig.store.core().inspectionCoordinator().subscribe([&announced](const Uuid&) { ++announced; });
    ops.resetDockLoupeCenter();
    EXPECT_EQ(position(0), (IndependentLoupePosition{slots()[0].fingerprint, {0.5, 0.5}, true, "中央"}));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(ops.dockLoupeLocked());
    EXPECT_TRUE(rig.store.core().save().draftSaveWork) << "the draft save is scheduled";
}

// A lock holds only for the fingerprint it was stored with. "older" does not match the slot, so
// the reset starts a new unlocked position under the current fingerprint.
TEST_F(SingleShotLoupe, ResetOfAPositionWithAnotherFingerprintIsUnlocked) {
    position(0) = IndependentLoupePosition{"older", {0.1, 0.2}, true, "手動位置"};
    ops.resetDockLoupeCenter();
    EXPECT_FALSE(position(0).locked);
    EXPECT_EQ(position(0).fingerprint, slots()[0].fingerprint);
}

}  // namespace
}  // namespace selvarin
