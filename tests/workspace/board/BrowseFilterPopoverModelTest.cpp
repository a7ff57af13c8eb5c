// The browse filter popover over a screen's value: its button, the camera
// and body choices, the date toggles' defaults and minute rounding, the reset
// that keeps the scope, and the favourites (at most 8 per screen, a name of
// at most 40 characters with its own refusal).
#include "workspace/board/BrowseFilterPopoverModel.h"

#include "model/CaptureClock.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace selvarin {
namespace {

class Popover : public ::testing::Test {
protected:
    testing::StoreRig rig;
    BrowsePresetValue value;
    std::vector<AssetRecord> assets;
    std::int64_t shown = 0;
    platform::Date now = platform::Date::fromSecondsSince1970(1'700'000'123.4);
    BrowseFilterPopoverModel model{rig.store.browse(),
                                   {[this] { return value; }, [this](const BrowsePresetValue& v) { value = v; }},
                                   [this]() -> const std::vector<AssetRecord>& { return assets; },
                                   [this] { return shown; },
                                   [this] { return now; }};

    void photo(std::optional<std::string> camera, std::optional<std::string> raw = std::nullopt) {
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.cameraModel = std::move(camera);
        asset.captureTime.raw = std::move(raw);
        asset.originalName = "P" + std::to_string(assets.size()) + ".JPG";
        assets.push_back(asset);
    }
};

TEST_F(Popover, theButtonShowsWhetherAnythingNarrows) {
    EXPECT_EQ(model.buttonTitle(), "絞り込み・お気に入り");
    value.metadata.includeUnknownTime = false;
    value.category = "重複写真";
    EXPECT_FALSE(model.active()) << "neither the unknown-time switch nor the category counts";
    value.metadata.search = "DSC";
    EXPECT_EQ(model.buttonTitle(), "絞り込み中・お気に入り");
    value = BrowsePresetValue{};
    value.scope = BrowseScope::faces;
    value.reason = "目元の確認";
    EXPECT_TRUE(model.active()) << "the face review's reason counts there";
}

TEST_F(Popover, theHeaderCountsShownAgainstAllFiles) {
    photo("A");
    photo("B");
    shown = 1;
    EXPECT_EQ(model.countText(), "1 / 2 ファイル");
}

TEST_F(Popover, theCameraChoicesListEveryModelTheBlankOneAndTheCurrentSelection) {
    photo(std::string("Z9"));
    photo(std::string(" A1 "));
    photo(std::nullopt);
    photo(std::string("Z9"));
    value.metadata.camera = "R5";  // from a favourite of another project
    const auto choices = model.cameraChoices();
    std::vector<std::string> titles;
    for (const auto& choice : choices) titles.push_back(choice.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"すべて", "記録なし", "A1", "R5", "Z9"}));
    EXPECT_EQ(choices[0].value, std::nullopt);
    EXPECT_EQ(choices[1].value, std::string());
    model.setCamera(choices[1].value);
    EXPECT_EQ(value.metadata.camera, std::string());
}

TEST_F(Popover, theDateTogglesStartFromTheShootAndRoundToTheMinute) {
    photo("A", "2024:06:15 10:30:42");
    photo("A", "2024:06:15 09:05:07");
    photo("A");
    model.setFromEnabled(true);
    model.setThroughEnabled(true);
    ASSERT_TRUE(value.metadata.from && value.metadata.through);
    const double from = value.metadata.from->secondsSinceReferenceDate();
    const double through = value.metadata.through->secondsSinceReferenceDate();
    EXPECT_EQ(std::fmod(from, 60.0), 0.0);
    EXPECT_NEAR(std::fmod(through, 60.0), 59.999, 1e-6);
    EXPECT_EQ(*value.metadata.from, BrowseFilterPopoverModel::roundedStart(*CaptureClock::date(assets[1].captureTime)));
    EXPECT_EQ(*value.metadata.through, BrowseFilterPopoverModel::roundedEnd(*CaptureClock::date(assets[0].captureTime)));
    EXPECT_TRUE(model.showsUnknownTime());
    model.setFromEnabled(false);
    model.setThroughEnabled(false);
    EXPECT_FALSE(model.showsUnknownTime());

    assets.clear();
    model.setFromEnabled(true);
    EXPECT_EQ(*value.metadata.from, BrowseFilterPopoverModel::roundedStart(now)) << "without photos: now";
}

TEST_F(Popover, anInvalidRangeWarnsAndCannotBeSavedButStaysInTheValue) {
    value.metadata.from = platform::Date::fromSecondsSince1970(2000);
    value.metadata.through = platform::Date::fromSecondsSince1970(1000);
    EXPECT_TRUE(model.showsInvalidWarning());
    EXPECT_FALSE(model.canSave("範囲"));
    EXPECT_TRUE(value.metadata.from.has_value());
}

TEST_F(Popover, theResetKeepsOnlyTheScope) {
    value.scope = BrowseScope::faces;
    value.reason = "未解析";
    value.pendingOnly = true;
    value.metadata.search = "x";
    model.reset();
    BrowsePresetValue expected;
    expected.scope = BrowseScope::faces;
    EXPECT_EQ(value, expected);
}

TEST_F(Popover, favouritesAreKeptPerScreenUpToEightAndAppliedWhole) {
    EXPECT_EQ(model.messageLine(), "画面ごとに8件まで。このコンピュータで他の案件にも使えます。");
    EXPECT_FALSE(model.canSave("  "));
    value.metadata.camera = "Z9";
    ASSERT_TRUE(model.save("Z9だけ"));
    EXPECT_EQ(model.messageLine(), "お気に入りを保存しました");
    ASSERT_EQ(model.favorites().size(), 1u);
    // A favourite of the other screen is not listed here.
    BrowsePresetValue faces;
    faces.scope = BrowseScope::faces;
    ASSERT_TRUE(rig.store.browse().saveBrowseFavorite("顔", faces));
    EXPECT_EQ(model.favorites().size(), 1u);

    for (int i = 1; i < 8; ++i) ASSERT_TRUE(model.save("条件" + std::to_string(i)));
    EXPECT_FALSE(model.save("九つ目"));
    EXPECT_EQ(model.messageLine(), "お気に入りは画面ごとに8件までです。不要な項目を削除してください。");
    EXPECT_TRUE(model.save("z9だけ")) << "the same name in another case updates its favourite";
    EXPECT_EQ(model.favorites().size(), 8u);

    value = BrowsePresetValue{};
    model.apply(model.favorites()[0]);
    EXPECT_EQ(value.metadata.camera, "Z9");
    EXPECT_TRUE(model.remove(model.favorites()[0].id));
    EXPECT_EQ(model.messageLine(), "お気に入りを削除しました");
    EXPECT_EQ(model.favorites().size(), 7u);
}

TEST_F(Popover, anOverLongNameHasItsOwnRefusal) {
    EXPECT_FALSE(model.save(std::string(41, 'n')));
    EXPECT_EQ(model.messageLine(), "お気に入りの名前は40文字以内で、改行や制御文字を含めずに入力してください。");
    EXPECT_TRUE(model.favorites().empty());
}

}  // namespace
}  // namespace selvarin
