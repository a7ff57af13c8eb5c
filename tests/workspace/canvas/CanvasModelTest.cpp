/*
 * Checks that an update reports just the canvases that are new or changed since the previous one,
 * and that draw input combines the live loupe, the project's rotation and the display preferences.
 * The model and the views read the same store, so an edit made through the fixture shows in the
 * next call.
 */
#include "workspace/canvas/CanvasModel.h"

#include "workspace/loupe/LoupeStoreFixture.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

class CanvasModelTest : public testing::LoupeStoreFixture {
public:
    // The generation is read when the view is built, so a view made before a presentation change
    // carries the older one.
    CanvasView view(std::size_t slot, bool loupe) const {
        CanvasView v;
        v.slot = slots().at(slot);
        v.loupe = loupe;
        v.generation = rig.store.core().presentation().presentation.generation;
        v.bounds = Rect{0, 0, 300, 200};
        v.backingScale = 2;
        return v;
    }
    // The store and the live loupe belong to the base fixture, so they exist before the model and
    // outlive it.
    CanvasModel model{rig.store.core(), rig.store.navigation(), rig.store.images(), live, rig.store.faceMode(),
                      rig.store.images().imageCache()};
};

TEST_F(CanvasModelTest, EachPassNamesOnlyTheCanvasesThatChanged) {
    const std::vector<CanvasView> views{view(0, false), view(0, true), view(1, false)};
    const auto first = model.update(views);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_TRUE(model.update(views).empty());
    // A canvas dropped and given again is new again; one without a resource draws only its background.
    model.update({views[0], views[1]});
    const auto again = model.update(views);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], (CanvasModel::Key{views[2].slot.assetID, false}));
    ASSERT_TRUE(model.entry(again[0]));
    EXPECT_TRUE(model.entry(again[0])->stale);
}

TEST_F(CanvasModelTest, InputFollowsTheLiveLoupeTheTurnAndTheLayout) {
    const platform::Uuid asset = slots().at(0).assetID;
    // Five quarter turns reduce to one, the rotation expected below.
    editProject([&](ProjectRecord& p) { p.settings.displayRotationSteps[asset] = 5; });
    live.setPoint(NormalizedPoint{0, 1});
    live.setMagnification(3.0);
    const CanvasDrawInput in = model.inputOf(view(0, true));
    EXPECT_EQ(in.rotation, 1);
    EXPECT_EQ(in.displayPoint, (NormalizedPoint{1, 1}));  // the photo's top-left, turned once clockwise
    EXPECT_EQ(in.magnification, 3.0);
    EXPECT_EQ(in.shape, ViewportShape::adaptiveRectangle);
    editDisplay([](LocalDisplayPreferences& p) { p.loupeLocked = true; p.loupePoint = NormalizedPoint{0.2, 0.3}; });
    const CanvasDrawInput locked = model.inputOf(view(1, false));
    EXPECT_EQ(locked.displayPoint, (NormalizedPoint{0.2, 0.3}));  // the locked point, not the live one
    // Rotation is stored per asset, so the other slot's photo stays upright.
    EXPECT_EQ(locked.rotation, 0);
}

}  // namespace
}  // namespace selvarin
