// The "位置" menu of an inspection tile over a real store whose faces come
// from a table: the line naming the loupe's position, one item per face with
// its eye point or the centre of its box, and a choice that moves that shot's
// loupe (a locked position stays).
#include "workspace/inspection/InspectionPositionMenu.h"

#include "model/IndependentLoupePosition.h"
#include "store/core/InspectionCoordinator.h"
#include "store/inspection/InspectionRig.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using testing::InspectionRig;

class InspectionPositionMenuFixture : public ::testing::Test {
protected:
    InspectionPositionMenuFixture() {
        DetectedFace eyes;
        eyes.id = 0;
        eyes.bounds = {0.1, 0.1, 0.2, 0.2};
        eyes.eyes = NormalizedPoint{0.25, 0.3};
        DetectedFace face;
        face.id = 1;
        face.bounds = {0.5, 0.4, 0.2, 0.4};
        r.faces->faces["IMG_1000.ARW"] = {eyes, face};
        r.inspection().startInspection(true, std::nullopt);
        while (r.faceQueue->runNext()) {}
        r.rig.loop.runUntilIdle();
    }
    const PresentationSlot& slot(std::size_t i) { return r.core().presentation().presentation.slots.at(i); }

    InspectionRig r;
};

TEST_F(InspectionPositionMenuFixture, namesThePositionAndOffersEachFace) {
    const InspectionPositionMenu menu = InspectionPositionMenu::of(r.core(), slot(0).shotID);
    EXPECT_EQ(menu.current, IndependentLoupePosition::kAutomaticSource);
    ASSERT_EQ(menu.faces.size(), 2u);
    EXPECT_EQ(menu.faces[0].title, "顔1・目元");
    EXPECT_EQ(menu.faces[0].point, (NormalizedPoint{0.25, 0.3}));
    EXPECT_EQ(menu.faces[1].title, "顔2・顔中心");
    EXPECT_DOUBLE_EQ(menu.faces[1].point.x, 0.6);
    EXPECT_DOUBLE_EQ(menu.faces[1].point.y, 0.6);
    // A photo without faces: only the line, "中央".
    const InspectionPositionMenu none = InspectionPositionMenu::of(r.core(), slot(2).shotID);
    EXPECT_EQ(none.current, IndependentLoupePosition::kCenterSource);
    EXPECT_TRUE(none.faces.empty());
    EXPECT_EQ(InspectionPositionMenu::of(r.core(), platform::Uuid::random()).current, "中央");
}

TEST_F(InspectionPositionMenuFixture, aFaceMovesThatShotsLoupeUnlessItIsLocked) {
    const InspectionPositionMenu menu = InspectionPositionMenu::of(r.core(), slot(0).shotID);
    InspectionPositionMenu::choose(r.core(), slot(0), menu.faces[1].point);
    const auto& positions = r.core().inspectionCoordinator().positions;
    EXPECT_DOUBLE_EQ(positions.at(slot(0).shotID).center.x, 0.6);
    EXPECT_EQ(positions.at(slot(0).shotID).locationSource, IndependentLoupePosition::kManualSource);
    EXPECT_EQ(InspectionPositionMenu::of(r.core(), slot(0).shotID).current, IndependentLoupePosition::kManualSource);
    EXPECT_NE(positions.at(slot(1).shotID).locationSource, IndependentLoupePosition::kManualSource);

    r.store().commands().lockInspection(slot(0).shotID);
    ASSERT_TRUE(positions.at(slot(0).shotID).locked);
    InspectionPositionMenu::choose(r.core(), slot(0), menu.faces[0].point);
    EXPECT_DOUBLE_EQ(positions.at(slot(0).shotID).center.x, 0.6) << "a locked position stays";
}

}  // namespace
}  // namespace selvarin
