// The application end to end with the bundled plug-in: the real store with
// its Lightroom link publishes through its sync driver and reads back through
// its poll cycle, while the plug-in's own Lua code (under lua5.1 and lua5.4,
// over the tests' stand-in catalog) works the same mailbox folder. A sample project reaches a
// confirmed sync, the next decisions are confirmed too, and a stop in
// Lightroom, a hold of Selvarin, a second catalog and an old plug-in each
// show their texts.
#include "lightroom/LightroomStoreRig.h"
#include "lightroom/LuaPlugin.h"

#include <gtest/gtest.h>

#include <fstream>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using testing::LightroomStoreRig;
using testing::LuaPlugin;

constexpr const char* kEndToEndCatalog = "/home/photographer/Pictures/Lightroom/Selvarin.lrcat";
constexpr const char* kEndToEndOtherCatalog = "/home/photographer/Pictures/Lightroom/Wedding.lrcat";
constexpr const char* kEndToEndConfirmed = "最新の連携を確認済み";

class LightroomStoreEndToEndTest : public ::testing::TestWithParam<testing::LuaVersion> {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::findLua(GetParam())) << testing::luaMissing(GetParam());
        rig.open({ReviewState::keep, ReviewState::keep, ReviewState::reject, ReviewState::hold,
                  ReviewState::unreviewed});
        rig.publish();
        ASSERT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
    }

    void launch(const fs::path& pluginFolder = testing::bundledPlugin()) {
        plugin = std::make_unique<LuaPlugin>(pluginFolder, GetParam());
        syncClock();
        plugin->openCatalog(kEndToEndCatalog);
        for (const AssetRecord& asset : rig.core().project()->assets)
            plugin->reportDiskTime(rig.shoot / asset.currentRelativePath);
    }
    void start() {
        plugin->answer("folder", rig.link.string());
        plugin->answer("confirm", "yes");
        ASSERT_EQ(plugin->result("start"), "started");
    }
    // The plug-in's clock at the application's.
    void syncClock() { plugin->setNow(rig.store->clock.secondsSinceReferenceDate()); }
    // One tick of the application's poll timer, its poll step run.
    void poll() {
        rig.advance(2);
        rig.runPolls();
        syncClock();
    }
    LightroomSyncAssessment assessment() { return rig.lightroom().lightroomSyncAssessment(); }

    LightroomStoreRig rig;
    std::unique_ptr<LuaPlugin> plugin;
};

TEST_P(LightroomStoreEndToEndTest, ASampleProjectIsConfirmedAndSoAreTheNextDecisions) {
    launch();
    start();
    poll();
    LightroomSyncAssessment judged = assessment();
    EXPECT_EQ(judged.title, kEndToEndConfirmed);
    ASSERT_TRUE(judged.confirmation) << judged.detail;
    EXPECT_EQ(judged.confirmation->token, *rig.state().token);
    EXPECT_EQ(judged.confirmation->applied, 5);
    EXPECT_EQ(judged.confirmation->catalog, kEndToEndCatalog);
    EXPECT_EQ(rig.state().autoStatus, "Lightroomに連携済み（5枚）");
    ASSERT_TRUE(rig.lightroom().monitor().lastConfirmation());
    EXPECT_EQ(rig.lightroom().monitor().lastConfirmation()->revision, rig.core().project()->revision);
    const auto photos = plugin->dump().photos;
    ASSERT_EQ(photos.size(), 5u);
    EXPECT_EQ(photos[2].decision, "reject");
    EXPECT_EQ(photos[4].decision, "unreviewed");

    // The photographer decides more; the next publish is confirmed too.
    rig.decide(4, ReviewState::keep);
    rig.decide(0, ReviewState::reject);
    rig.publish();
    syncClock();
    EXPECT_EQ(plugin->result("tick"), "applied");
    poll();
    judged = assessment();
    ASSERT_TRUE(judged.confirmation) << judged.title << " " << judged.detail;
    EXPECT_EQ(judged.confirmation->revision, rig.core().project()->revision);
    EXPECT_EQ(judged.confirmation->keep, 2);
    EXPECT_EQ(judged.confirmation->reject, 2);
    EXPECT_EQ(judged.confirmation->unreviewed, 0);
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "keep");
}

TEST_P(LightroomStoreEndToEndTest, AStopInLightroomAndAHoldOfSelvarinGiveTheirTexts) {
    launch();
    start();
    poll();
    ASSERT_TRUE(assessment().confirmation);

    EXPECT_EQ(plugin->result("stop"), "stopped");
    poll();
    EXPECT_EQ(assessment().title, "Lightroom側で停止中");
    EXPECT_EQ(assessment().detail, "Lightroom側で自動連携を開始してください。");

    // Started again; then Selvarin holds the link while another application is in front.
    EXPECT_EQ(plugin->result("start"), "started");
    poll();
    ASSERT_TRUE(assessment().confirmation);
    rig.lightroom().setLightroomInteractionOnly(true);
    rig.lightroom().setApplicationActive(false);
    EXPECT_EQ(rig.controlOffer(), "paused");
    rig.decide(4, ReviewState::keep);
    rig.publish();
    syncClock();
    EXPECT_EQ(plugin->result("tick"), "refreshed");
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "unreviewed");
    EXPECT_EQ(assessment().title, "Selvarinでの操作待ち");
    EXPECT_EQ(rig.state().autoStatus, LightroomHoldReason::kInactive);

    // Back in front with a click: what waited is published and applied.
    rig.lightroom().setApplicationActive(true);
    rig.click();
    rig.publish();
    syncClock();
    EXPECT_EQ(plugin->result("tick"), "applied");
    poll();
    ASSERT_TRUE(assessment().confirmation) << assessment().title << " " << assessment().detail;
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "keep");
}

TEST_P(LightroomStoreEndToEndTest, ASecondCatalogIsNotWrittenAndSaysSo) {
    launch();
    start();
    poll();
    ASSERT_TRUE(assessment().confirmation);

    plugin->openCatalog(kEndToEndOtherCatalog);
    rig.decide(4, ReviewState::keep);
    rig.publish();
    syncClock();
    EXPECT_EQ(plugin->result("tick"), "catalog");
    poll();
    EXPECT_EQ(assessment().title, "連携先カタログの確認待ち");
    EXPECT_EQ(assessment().detail, "Lightroomで連携開始時に確認したカタログを開いてください。");
    EXPECT_TRUE(plugin->dump().photos.empty());
    // The last confirmation is still offered, as a previous one.
    ASSERT_TRUE(rig.lightroom().lightroomPreviousConfirmation());
}

TEST_P(LightroomStoreEndToEndTest, AnOldPlugInIsNotTakenForAConfirmation) {
    selvarin::testing::TempFolder copies;
    const fs::path copy = copies / "Selvarin.lrplugin";
    fs::copy(testing::bundledPlugin(), copy, fs::copy_options::recursive);
    std::ofstream(copy / "SelvarinVersion.lua", std::ios::trunc) << "return { number = 6, display = \"6\" }\n";
    launch(copy);
    start();
    poll();
    EXPECT_EQ(assessment().title, "連携待ち");
    EXPECT_EQ(assessment().detail,
              "Lightroomからの応答を待っています。必要な操作：Lightroomを起動してください。初回の設定後は自動で再接続します。");
    EXPECT_FALSE(assessment().confirmation);
}

INSTANTIATE_TEST_SUITE_P(Lua, LightroomStoreEndToEndTest, ::testing::ValuesIn(testing::kLuaVersions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin::lightroom
