/*
 * Checks how the dock loupe's layout is worked out, changed and read back from JSON. Until the
 * local view state holds a layout, inForce derives one from the project's workflow. An update runs
 * a change function over the layout in force and then stores the result in both the view state and
 * the local workflow, or returns false and leaves both as they were. The side, fraction, shape and
 * automaticFraction calls only build such change functions, which is why a case table can hold
 * them as data.
 */
#include "workspace/loupe/DockLoupeLayout.h"

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "workspace/loupe/LoupeStoreFixture.h"

#include <cmath>
#include <ostream>

namespace selvarin {
namespace {

using testing::LoupeStoreFixture;
using Layout = DockLoupeLayoutPreference;

TEST_F(LoupeStoreFixture, AFreshProjectTakesTheWorkflowsDefaults) {
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()),
              (Layout{DockSide::automatic, std::nullopt, ViewportShape::adaptiveRectangle, std::nullopt}));
}

struct WorkflowCase {
    const char* name;
    // GoogleTest finds this friend through argument-dependent lookup, so a failing case is
    // reported by its name and not as raw bytes.
    friend void PrintTo(const WorkflowCase& c, std::ostream* os) { *os << c.name; }
    DockSide side;
    double fraction;
    // Empty means that no fixed share is set and the engine picks one.
    std::optional<double> expected;
};

class LayoutFromWorkflow : public LoupeStoreFixture, public ::testing::WithParamInterface<WorkflowCase> {};

// An empty share needs both conditions at once: the automatic side and the default fraction.
TEST_P(LayoutFromWorkflow, TheDefaultShareOfTheAutomaticSideIsLeftToTheEngine) {
    rig.editWorkflow([](FocusWorkflowRecord& w) {
        w.dockSide = GetParam().side;
        w.dockFraction = GetParam().fraction;
    });
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).fraction, GetParam().expected);
}

// With the automatic side, 0.33 comes out empty, while 0.3302 differs enough to count as a chosen
// share and is kept. On the right side, the same 0.33 is kept as a number.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutFromWorkflow,
                         ::testing::Values(WorkflowCase{"autoAtTheDefault", DockSide::automatic, 0.3300, std::nullopt},
                                           WorkflowCase{"autoJustOff", DockSide::automatic, 0.3302, 0.3302},
                                           WorkflowCase{"rightAtTheDefault", DockSide::right, 0.33, 0.33}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change and what the layout and the mirrored workflow are afterwards; or a refusal.
struct ChangeCase {
    const char* name;
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
    std::optional<double> storedFraction;  // a view state already holding this layout fraction
    std::function<void(Layout&)> change;
    // When this is false the test returns before it reads the two fractions below, so refused
    // cases fill them with an empty value and 0.
    bool accepted;
    std::optional<double> fraction;
    // A plain number, because the workflow has no empty state for its fraction: an automatic
    // layout is mirrored there as 0.33.
    double workflowFraction;
};

class LayoutChange : public LoupeStoreFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(LayoutChange, GoesThroughTheOnePath) {
    const ChangeCase& k = GetParam();
    // The layout is planted through test access and not through update, since update would refuse
    // a fraction such as 0.9. The argument of value_or is evaluated even when a view state exists,
    // so the project must be open here.
    if (k.storedFraction) {
        LocalViewResume resume =
            rig.store.core().open().localResume.value_or(LocalViewResume::forProject(*rig.store.core().project()));
        resume.loupeLayout = Layout{DockSide::right, k.storedFraction, ViewportShape::circle, true};
        AppStoreTestAccess::setLocalResume(rig.store.core(), resume);
    }
    // Both are copies. A reference would follow the store, and the comparison after a refusal
    // would then compare a value with itself.
    const auto resumeBefore = rig.store.core().open().localResume;
    const auto workflowBefore = rig.store.core().open().localWorkflow;
    EXPECT_EQ(DockLoupeLayout::update(rig.store.core(), k.change), k.accepted);
    // A refusal must leave the view state and the workflow alike untouched, or the two would
    // disagree about the layout.
    if (!k.accepted) {
        EXPECT_EQ(rig.store.core().open().localResume, resumeBefore);
        EXPECT_EQ(rig.store.core().open().localWorkflow, workflowBefore);
        return;
    }
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).fraction, k.fraction);
    EXPECT_EQ(rig.store.core().workflow().dockFraction, k.workflowFraction);
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::saved);
}

// A committed fraction is clamped to 0.2 to 0.6, so 0.75 becomes 0.6 and 0.1 becomes 0.2. A stored
// 0.9 is not clamped by a change that leaves it alone: setting the side or the shape is refused
// while it is there. Changes that replace it succeed, as when switching automatic off writes 0.5.
// NaN written straight into the layout is refused, not clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutChange,
    ::testing::Values(
        ChangeCase{"toggleOffGivesHalf", std::nullopt, DockLoupeLayout::automaticFraction(false), true, 0.5, 0.5},
        ChangeCase{"toggleOnLeavesItToTheEngine", 0.4, DockLoupeLayout::automaticFraction(true), true, std::nullopt,
                   0.33},
        ChangeCase{"commitAboveTheRange", std::nullopt, DockLoupeLayout::fraction(0.75, std::nullopt), true, 0.6, 0.6},
        ChangeCase{"commitBelowTheRange", std::nullopt, DockLoupeLayout::fraction(0.1, std::nullopt), true, 0.2, 0.2},
        ChangeCase{"sideOfAStoredOutOfRangeFraction", 0.9, DockLoupeLayout::side(DockSide::bottom), false, {}, 0},
        ChangeCase{"shapeOfAStoredOutOfRangeFraction", 0.9, DockLoupeLayout::shape(ViewportShape::square), false, {},
                   0},
        ChangeCase{"toggleMendsAStoredOutOfRangeFraction", 0.9, DockLoupeLayout::automaticFraction(false), true, 0.5,
                   0.5},
        ChangeCase{"commitMendsAStoredOutOfRangeFraction", 0.9, DockLoupeLayout::fraction(0.45, std::nullopt), true,
                   0.45, 0.45},
        ChangeCase{"aNonFiniteFractionIsRefused", std::nullopt, [](Layout& l) { l.fraction = NAN; }, false, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A square that comes only from the workflow is still displayed as the adaptive rectangle.
// Choosing the same shape through update sets the explicit flag, and from then on the square is
// displayed.
TEST_F(LoupeStoreFixture, ThePickedShapeIsDrawnASquareOnlyOnceChosen) {
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.shape = ViewportShape::square; });
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).displayShape(), ViewportShape::adaptiveRectangle);
    ASSERT_TRUE(DockLoupeLayout::update(rig.store.core(), DockLoupeLayout::shape(ViewportShape::square)));
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).displayShape(), ViewportShape::square);
    // Comparing the optional with true fails for an absent flag as well as for false. The earlier
    // ASSERT guards the two dereferences.
    EXPECT_EQ(rig.store.core().open().localResume->loupeLayout->shapeWasExplicitlyChosen, true);
}

TEST_F(LoupeStoreFixture, AFractionCommitCanFixTheSide) {
    ASSERT_TRUE(DockLoupeLayout::update(rig.store.core(), DockLoupeLayout::fraction(0.4, DockSide::right)));
    // The explicit flag is left out of the expected layout: committing a fraction and a side does
    // not count as choosing a shape.
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()), (Layout{DockSide::right, 0.4,
                                                                  ViewportShape::adaptiveRectangle}));
    EXPECT_EQ(rig.store.core().workflow().dockSide, DockSide::right);
}

// The change itself is valid, so the false result comes from the save. By then the new values may
// be in memory, and both must be put back together.
TEST_F(LoupeStoreFixture, AFailedSavePutsTheViewStateAndWorkflowBack) {
    rig.makeViewUnstorable();
    const auto resumeBefore = rig.store.core().open().localResume;
    const auto workflowBefore = rig.store.core().open().localWorkflow;
    EXPECT_FALSE(DockLoupeLayout::update(rig.store.core(), DockLoupeLayout::side(DockSide::bottom)));
    EXPECT_EQ(rig.store.core().open().localResume, resumeBefore);
    EXPECT_EQ(rig.store.core().open().localWorkflow, workflowBefore);
}

// The preview has to end even when the commit is refused, otherwise the divider would keep showing
// a share that was not stored. 0.9 is stored as 0.6; NaN stores nothing and leaves that 0.6 in
// force.
TEST_F(LoupeStoreFixture, TheDividerCommitStoresAFiniteShareAndEndsThePreviewAlways) {
    rig.store.display().setDockFractionPreview(0.5);
    EXPECT_TRUE(DockLoupeLayout::commitDockFraction(rig.store.core(), rig.store.display(), 0.9, std::nullopt));
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).fraction, 0.6);
    EXPECT_FALSE(rig.store.display().state().dockFractionPreview);
    // A new preview is needed here because the first commit cleared the last one; without it the
    // final check would pass trivially.
    rig.store.display().setDockFractionPreview(0.3);
    EXPECT_FALSE(DockLoupeLayout::commitDockFraction(rig.store.core(), rig.store.display(), NAN, DockSide::right));
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).fraction, 0.6) << "nothing stored";
    EXPECT_FALSE(rig.store.display().state().dockFractionPreview) << "but the divider preview ends";
}

// Uses a bare rig, not the fixture, because the fixture comes with an open project.
TEST(DockLoupeLayoutWithoutProject, EveryChangeIsRefused) {
    testing::StoreRig rig;
    EXPECT_FALSE(DockLoupeLayout::update(rig.store.core(), DockLoupeLayout::side(DockSide::right)));
}

// Exact comparison works because clamping returns the bound itself, and 0.35, already in range,
// passes through unchanged.
TEST(DockLoupeLayoutPreview, TheSliderValueIsClampedAndANonFiniteOneIgnored) {
    EXPECT_EQ(DockLoupeLayout::fractionPreview(0.7), 0.6);
    EXPECT_EQ(DockLoupeLayout::fractionPreview(0.05), 0.2);
    EXPECT_EQ(DockLoupeLayout::fractionPreview(0.35), 0.35);
    EXPECT_EQ(DockLoupeLayout::fractionPreview(NAN), std::nullopt);
}

// --- The stored record ---------------------------------------------------------------------

struct RecordCase {
    const char* name;
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
    const char* json;
    std::optional<Layout> expected;  // none: refused
};

class LayoutRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(LayoutRecord, ReadsOrRefuses) {
    const RecordCase& k = GetParam();
    // Parsing happens inside the lambda, so malformed text and a refused field both surface as a
    // throw from the one call. The parsed value is a named local so that it outlives the reader
    // built on it.
    const auto read = [&k] {
        const platform::Json value = platform::parseJson(k.json);
        return DockLoupeLayoutPreference::fromJson(platform::JsonReader(value));
    };
    if (!k.expected) {
        EXPECT_ANY_THROW(read());
        return;
    }
    EXPECT_EQ(read(), *k.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutRecord,
    ::testing::Values(
        RecordCase{"sideAndShapeOnly", R"({"side":"right","shape":"circle"})",
                   Layout{DockSide::right, std::nullopt, ViewportShape::circle, std::nullopt}},
        RecordCase{"everyKey", R"({"side":"auto","fraction":0.45,"shape":"square","shapeWasExplicitlyChosen":false})",
                   Layout{DockSide::automatic, 0.45, ViewportShape::square, false}},
        RecordCase{"nullsAreAbsent", R"({"side":"bottom","fraction":null,"shape":"adaptiveRectangle",
                    "shapeWasExplicitlyChosen":null,"other":1})",
                   Layout{DockSide::bottom, std::nullopt, ViewportShape::adaptiveRectangle, std::nullopt}},
        RecordCase{"aStoredFractionIsNotRangeTested", R"({"side":"right","fraction":0.9,"shape":"circle"})",
                   Layout{DockSide::right, 0.9, ViewportShape::circle, std::nullopt}},
        RecordCase{"unknownSide", R"({"side":"left","shape":"circle"})", std::nullopt},
        RecordCase{"caseNameOfAuto", R"({"side":"automatic","shape":"circle"})", std::nullopt},
        RecordCase{"noShape", R"({"side":"right"})", std::nullopt},
        RecordCase{"nullSide", R"({"side":null,"shape":"circle"})", std::nullopt},
        RecordCase{"fractionAsText", R"({"side":"right","fraction":"0.4","shape":"circle"})", std::nullopt},
        RecordCase{"flagAsNumber", R"({"side":"right","shape":"circle","shapeWasExplicitlyChosen":1})",
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
