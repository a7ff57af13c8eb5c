// The continuous display controls: the live value while dragging, its clamps,
// and the commit through the settings path that clears it; the display
// exposure in effect for all groups or per group.
#include "store/core/InspectionCoordinator.h"
#include "workspace/loupe/LoupeStoreFixture.h"
#include "support/NotANumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace selvarin {
namespace {

using testing::kNaN;
constexpr double kInf = std::numeric_limits<double>::infinity();

// A row pairs the setter of a live value with the getter that reads it back, so one test body
// serves three controls.
struct ClampCase {
    std::string name;
    std::function<void(AppStore&, double)> preview;
    std::function<std::optional<double>(const LiveLoupeState&)> live;
    double value;
    double expected;
};
std::ostream& operator<<(std::ostream& out, const ClampCase& c) { return out << c.name; }

// LoupeStoreFixture already is a GoogleTest fixture, as its use with TEST_F below shows, so the
// parameter comes from WithParamInterface; TestWithParam would add a second Test base.
class PreviewClamps : public testing::LoupeStoreFixture, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(PreviewClamps, ClampTheLiveValue) {
    const ClampCase& c = GetParam();
    c.preview(rig.store, c.value);
    // The getter returns an optional, and an empty one is unequal to any number, so this also
    // proves that a live value was set.
    EXPECT_EQ(c.live(live), c.expected);
    EXPECT_EQ(notifications, 1);
}

const auto size = [](AppStore& s, double v) { s.display().previewLoupeSize(v); };
const auto sizeLive = [](const LiveLoupeState& l) { return l.size(); };
const auto scale = [](AppStore& s, double v) { s.display().previewPhotoScale(v); };
const auto scaleLive = [](const LiveLoupeState& l) { return l.photoScale(); };
const auto zoom = [](AppStore& s, double v) { s.display().previewMagnification(v); };
const auto zoomLive = [](const LiveLoupeState& l) { return l.magnification(); };

// The ranges are 80 to 2000 for the size, 0.5 to 1.5 for the photo scale and 0.1 to 4 for the
// magnification. NaN must end at the lower bound of size and scale; as it compares false with both
// bounds, plain comparisons would let it through. Infinite magnification has no row because it is
// ignored rather than clamped.
INSTANTIATE_TEST_SUITE_P(DisplayAdjustments, PreviewClamps,
                         ::testing::Values(ClampCase{"sizeAbove", size, sizeLive, 5000, 2000},
                                           ClampCase{"sizeBelow", size, sizeLive, 10, 80},
                                           ClampCase{"sizeNaN", size, sizeLive, kNaN, 80},
                                           ClampCase{"scaleAbove", scale, scaleLive, 2, 1.5},
                                           ClampCase{"scaleBelow", scale, scaleLive, 0.1, 0.5},
                                           ClampCase{"scaleNaN", scale, scaleLive, kNaN, 0.5},
                                           ClampCase{"magnificationAbove", zoom, zoomLive, 8, 4},
                                           ClampCase{"magnificationBelow", zoom, zoomLive, 0.01, 0.1}),
                         [](const ::testing::TestParamInfo<ClampCase>& info) { return info.param.name; });

using DisplayAdjustments = testing::LoupeStoreFixture;

TEST_F(DisplayAdjustments, PlacementClampsEachAxis) {
    // Both axes stop at plus or minus 10: 12 becomes 10 and -20 becomes -10.
    rig.store.display().previewLoupePlacement({12, -20});
    EXPECT_EQ(live.placement(), (NormalizedPoint{10, -10}));
    // The x reads 10 and not NaN, and the valid y of the same point is still taken.
    rig.store.display().previewLoupePlacement({kNaN, 0.5});
    EXPECT_EQ(live.placement(), (NormalizedPoint{10, 0.5}));
}

TEST_F(DisplayAdjustments, ARepeatedMagnificationPostsNothingAndKeepsTheDrawnMarks) {
    rig.store.display().previewMagnification(3);
    // Placed after the first preview, so that the repeated one is what could remove it.
    rig.store.core().inspectionCoordinator().markDrawn(platform::Uuid::random(), platform::Uuid::random());
    rig.store.display().previewMagnification(3);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(rig.store.core().inspectionCoordinator().drawn.empty());
    // Infinity is ignored, not clamped to the upper bound of 4.
    rig.store.display().previewMagnification(kInf);
    EXPECT_EQ(live.magnification(), 3.0);
}

TEST_F(DisplayAdjustments, CommitsGoThroughTheSettingsPathAndEndTheLiveValue) {
    const auto revision = rig.store.core().project()->revision;
    rig.store.display().previewLoupeSize(500);
    // The committed value counts, not the previewed 500, and it is clamped as well: 5000 is stored
    // as 2000.
    rig.store.display().commitLoupeSize(5000);
    EXPECT_EQ(rig.store.core().displaySettings().loupeSize, 2000);
    EXPECT_FALSE(live.size());
    rig.store.display().previewPhotoScale(1.2);
    rig.store.display().commitPhotoScale(1.2);
    EXPECT_EQ(rig.store.core().displaySettings().photoScale, 1.2);
    EXPECT_FALSE(live.photoScale());
    // From here on no preview comes first; a commit works without one.
    rig.store.display().commitLoupePlacement({0.82, 0.62});
    EXPECT_EQ(rig.store.core().displaySettings().loupePlacement, (NormalizedPoint{0.82, 0.62}));
    rig.store.display().commitMagnification(3);
    EXPECT_EQ(rig.store.core().displaySettings().magnification, 3.0);
    EXPECT_EQ(rig.store.core().project()->revision, revision) << "display fields stay on this computer";
    // Asserted rather than expected, because the lines below dereference both optionals.
    ASSERT_TRUE(rig.store.core().open().localResume);
    ASSERT_TRUE(rig.store.core().open().localResume->display);
    EXPECT_EQ(rig.store.core().open().localResume->display->loupeSize, 2000) << "saved with the view position";
}

TEST_F(DisplayAdjustments, AnInfiniteMagnificationCommitChangesNothing) {
    rig.store.display().previewMagnification(2.5);
    // A commit that is turned down must not end the live value either: it stays at 2.5, and the
    // stored value at its starting 1.0.
    rig.store.display().commitMagnification(kInf);
    EXPECT_EQ(live.magnification(), 2.5);
    EXPECT_EQ(storedMagnification(), 1.0);
}

TEST_F(DisplayAdjustments, ExposureForAllGroups) {
    rig.store.display().setExposurePreview(1.0);
    EXPECT_EQ(rig.store.display().displayedExposure(), 1.0) << "the value being dragged";
    // Exposure stops at 3, so 5 is stored as 3. The commit also ends the preview of 1.0, and the
    // displayed value then comes from the settings.
    rig.store.display().commitExposure(5);
    EXPECT_EQ(rig.store.core().displaySettings().displayExposure, 3.0);
    EXPECT_FALSE(live.exposure());
    EXPECT_EQ(rig.store.display().displayedExposure(), 3.0);
    // NaN is dropped and the stored 3 stays, unlike a previewed size or scale, where it becomes
    // the lower bound.
    rig.store.display().commitExposure(kNaN);
    EXPECT_EQ(rig.store.core().displaySettings().displayExposure, 3.0);
}

TEST_F(DisplayAdjustments, PerGroupExposureIsAProjectChangeOfTheCurrentGroupOnly) {
    rig.store.display().commitExposure(1.5);
    // The switch carries the 1.5 over for the current group as a scoped preview in the view, so
    // the picture does not jump.
    rig.store.display().setExposureAppliesToAllGroups(false);
    const platform::Uuid group = *rig.store.core().view().selectedGroupID;
    EXPECT_EQ(rig.store.display().displayedExposure(), 1.5) << "the group keeps the brightness it had";
    EXPECT_EQ(rig.store.core().view().viewScopedExposurePreview.at(group), 1.5);
    // Counted after the switch, so the one added step belongs to the commit alone.
    const auto steps = rig.store.core().open().v12Record->undoHistory.size();
    // In this mode the value goes into the project's settings under the group's ID, which makes it
    // undoable.
    rig.store.display().commitExposure(-1);
    EXPECT_EQ(rig.store.core().project()->settings.groupDisplayExposures.at(group), -1.0);
    EXPECT_EQ(rig.store.core().open().v12Record->undoHistory.size(), steps + 1);
    EXPECT_EQ(rig.store.core().displaySettings().displayExposure, 1.5) << "the all-groups value stays";
    EXPECT_FALSE(rig.store.core().view().viewScopedExposurePreview.count(group)) << "the scoped preview ends";
    EXPECT_EQ(rig.store.display().displayedExposure(), -1.0);
}

TEST_F(DisplayAdjustments, AnotherGroupWithoutAValueShowsZeroInPerGroupMode) {
    rig.store.display().commitExposure(1.5);
    rig.store.display().setExposureAppliesToAllGroups(false);
    const auto& groups = rig.store.core().project()->groups;
    ASSERT_GE(groups.size(), 2u);
    // The 1.5 was carried over for the group that was current at the switch. This one has neither
    // a preview nor a stored value, so zero is shown and not the all-groups value.
    rig.store.core().setSelectedGroupID(groups[1].id);
    EXPECT_EQ(rig.store.display().displayedExposure(), 0.0);
}

TEST_F(DisplayAdjustments, PerGroupWithoutAGroupChangesNothing) {
    rig.store.display().setExposureAppliesToAllGroups(false);
    // Leaves per-group mode on with no group to store under. The revision is read after this, so
    // it measures the commit alone.
    rig.store.core().setSelectedGroupID(std::nullopt);
    const auto revision = rig.store.core().project()->revision;
    rig.store.display().commitExposure(2);
    EXPECT_EQ(rig.store.core().project()->revision, revision);
    EXPECT_EQ(rig.store.display().displayedExposure(), 0.0);
}

TEST_F(DisplayAdjustments, TheDockSplitPreviewEndsWithoutAStoredValue) {
    // This preview sits in the display state, not among the live loupe values, and setting nullopt
    // is what ends it.
    rig.store.display().setDockFractionPreview(0.4);
    EXPECT_EQ(rig.store.display().state().dockFractionPreview, 0.4);
    rig.store.display().setDockFractionPreview(std::nullopt);
    EXPECT_FALSE(rig.store.display().state().dockFractionPreview);
}

}  // namespace
}  // namespace selvarin
