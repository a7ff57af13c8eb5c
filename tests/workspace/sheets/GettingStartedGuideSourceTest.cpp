// What the getting-started guide reads over a real store and a help desk that
// answers as the test sets it: the open project, the choices waiting for
// Enter and the exposure being dragged from the store, each action's answer
// and the data folder from the desk (its path only once one is set up), the
// Lightroom title as the link gives it; the data folder choice is refused in
// a build that cannot switch the data folder, and a begun action reaches the
// desk with the guide's way to close.
#include "workspace/sheets/GettingStartedGuideSource.h"

#include "store/display/LoupeDisplay.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {
namespace {

class FakeDesk final : public GettingStartedDesk {
public:
    std::array<bool, 4> allowed{};
    bool switchOffered = true;
    bool configured = false;
    std::string path = "/media/記録";
    mutable int pathsAsked = 0;
    std::vector<std::pair<GettingStartedAction, std::function<void()>>> begun;

    bool canBeginGettingStarted(GettingStartedAction action) const override {
        return allowed[static_cast<std::size_t>(action)];
    }
    void beginGettingStarted(GettingStartedAction action, const std::function<void()>& close) override {
        begun.emplace_back(action, close);
    }
    bool storageSwitchOffered() const override { return switchOffered; }
    bool externalStorageConfigured() const override { return configured; }
    std::string externalStorageDisplayPath() const override {
        ++pathsAsked;
        return path;
    }
};

struct GuideSourceFixture : ::testing::Test {
    testing::SimpleWorkspaceRig r;
    FakeDesk desk;
    std::string lightroom = "自動連携オフ";
    GettingStartedGuideSource source{r.rig.store.core(), r.rig.store.loupe(), desk, [this] { return lightroom; }};
};

TEST_F(GuideSourceFixture, ReadsTheOpenProjectTheWaitingChoicesAndTheDraggedExposureFromTheStore) {
    GettingStartedGuideInputs inputs = source.inputs();
    EXPECT_FALSE(inputs.projectOpen);
    EXPECT_FALSE(inputs.hasExplicitDecisions);
    EXPECT_FALSE(inputs.exposureBeingDragged);
    EXPECT_EQ(inputs.lightroomStatusTitle, "自動連携オフ");

    r.openProject();
    EXPECT_TRUE(source.inputs().projectOpen);
    r.stage({0}, {});
    EXPECT_TRUE(source.inputs().hasExplicitDecisions);
    r.rig.store.loupe().liveLoupe().setExposure(0.5);
    EXPECT_TRUE(source.inputs().exposureBeingDragged);
    lightroom = "連携中";
    EXPECT_EQ(source.inputs().lightroomStatusTitle, "連携中") << "the title is read at each drawing";
}

TEST_F(GuideSourceFixture, EachActionIsAllowedExactlyWhenTheDeskSaysSo) {
    for (const GettingStartedAction allowed : kGettingStartedActions) {
        desk.allowed = {};
        desk.allowed[static_cast<std::size_t>(allowed)] = true;
        const GettingStartedGuideInputs inputs = source.inputs();
        for (const GettingStartedAction action : kGettingStartedActions)
            EXPECT_EQ(inputs.allows(action), action == allowed)
                << static_cast<int>(action) << " with only " << static_cast<int>(allowed) << " allowed";
    }
}

TEST_F(GuideSourceFixture, TheDataFolderIsReadOnlyOnceOneIsSetUp) {
    GettingStartedGuideInputs inputs = source.inputs();
    EXPECT_FALSE(inputs.externalStorageConfigured);
    EXPECT_EQ(inputs.externalStorageDisplayPath, "");
    EXPECT_EQ(desk.pathsAsked, 0);

    desk.configured = true;
    inputs = source.inputs();
    EXPECT_TRUE(inputs.externalStorageConfigured);
    EXPECT_EQ(inputs.externalStorageDisplayPath, "/media/記録");
}

TEST_F(GuideSourceFixture, OnlyTheDataFolderChoiceIsRefusedAndOnlyWhereItCannotBeSwitched) {
    for (const bool offered : {true, false}) {
        desk.switchOffered = offered;
        for (const GettingStartedAction action : kGettingStartedActions) {
            const bool refused = action == GettingStartedAction::storage && !offered;
            EXPECT_EQ(source.unavailable(action),
                      refused ? std::optional<std::string>(GettingStartedGuideSource::kStorageSwitchUnavailable)
                              : std::nullopt)
                << static_cast<int>(action) << (offered ? " offered" : " not offered");
        }
    }
}

TEST_F(GuideSourceFixture, ABegunActionReachesTheDeskWithTheWayToCloseTheGuide) {
    int closed = 0;
    source.begin(GettingStartedAction::sample, [&closed] { ++closed; });
    ASSERT_EQ(desk.begun.size(), 1u);
    EXPECT_EQ(desk.begun[0].first, GettingStartedAction::sample);
    desk.begun[0].second();
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace selvarin
