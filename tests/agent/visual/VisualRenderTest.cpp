/*
 * Checks how a detail request becomes a pixel rectangle, and how a page of shots or a single photo
 * becomes a JPEG. The render tests share one shoot, a fake access object and an image cache, and
 * make the call on a worker thread that turns its exception into a short string to compare. Two
 * callbacks let a test step in during a render: one runs before a decode, the other is polled to
 * learn whether to stop. The cache's decode counters show how far a render got.
 */
#include "agent/visual/VisualDetail.h"
#include "agent/visual/VisualSelection.h"

#include "agent/visual/VisualOutcome.h"
#include "agent/visual/VisualShoot.h"
#include "imaging/ImageCache.h"
#include "imaging/JpegCodec.h"
#include "platform/JsonTree.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

namespace selvarin {
namespace {

using testing::outcomeOf;
using testing::VisualShoot;

struct RectCase {
    std::string name;
    friend void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }
    double width;
    double height;
    VisualDetailRequest request;  // its asset id is not looked at
    std::optional<VisualPixelRect> expected;  // none: refused
};

class DetailRects : public ::testing::TestWithParam<RectCase> {};

// The size is centred on a fraction of the image, then moved inside it. For BottomRight the left
// edge would be 6000 − 512 = 5488, so it moves back to 6000 − 1024 = 4976 and the size stays 1024.
// The size gives way only where the image itself is smaller, as with 800 × 600.
TEST_P(DetailRects, TheWantedSizeCentredAndShiftedInwardsNeverShrunk) {
    const RectCase& c = GetParam();
    if (!c.expected) {
        EXPECT_EQ(outcomeOf([&] { c.request.rect(c.width, c.height); }), "invalid");
        return;
    }
    EXPECT_EQ(c.request.rect(c.width, c.height), *c.expected);
}

VisualDetailRequest want(double x, double y, std::int64_t w, std::int64_t h) { return {{}, x, y, w, h}; }

// x and y are fractions from 0 to 1, both ends allowed, and the refused cases sit just outside the
// limits: widths 63 and 1025, centres −0.01 and 1.01. An odd image gives half a pixel, 101 × 0.5 −
// 32 = 18.5, which goes down to 18. googletest needs the names to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , DetailRects,
    ::testing::Values(RectCase{"Centre", 6000, 4000, want(0.5, 0.5, 1024, 1024), VisualPixelRect{2488, 1488, 1024, 1024}},
                      RectCase{"BottomRight", 6000, 4000, want(1, 1, 1024, 1024), VisualPixelRect{4976, 2976, 1024, 1024}},
                      RectCase{"TopRight", 6000, 4000, want(1, 0, 1024, 512), VisualPixelRect{4976, 0, 1024, 512}},
                      RectCase{"SmallestAtTheOrigin", 6000, 4000, want(0, 0, 64, 64), VisualPixelRect{0, 0, 64, 64}},
                      RectCase{"LargerThanTheImage", 800, 600, want(0.5, 0.5, 1024, 1024), VisualPixelRect{0, 0, 800, 600}},
                      RectCase{"OddImage", 101, 101, want(0.5, 0.5, 64, 64), VisualPixelRect{18, 18, 64, 64}},
                      RectCase{"TwoPixels", 2, 2, want(0.5, 0.5, 64, 64), VisualPixelRect{0, 0, 2, 2}},
                      RectCase{"OnePixelWide", 1, 100, want(0.5, 0.5, 64, 64), std::nullopt},
                      RectCase{"Width63", 1024, 1024, want(0.5, 0.5, 63, 64), std::nullopt},
                      RectCase{"Width1025", 1024, 1024, want(0.5, 0.5, 1025, 64), std::nullopt},
                      RectCase{"CentreBelowZero", 1024, 1024, want(-0.01, 0.5, 64, 64), std::nullopt},
                      RectCase{"CentrePastOne", 1024, 1024, want(0.5, 1.01, 64, 64), std::nullopt},
                      RectCase{"CentreNotANumber", 1024, 1024, want(std::nan(""), 0.5, 64, 64), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(DetailRequests, TheRequestReadsWithAllFiveKeys) {
    const VisualDetailRequest request{platform::Uuid::random(), 0.25, 0.75, 128, 256};
    const platform::Json json = request.toJson();
    EXPECT_EQ(VisualDetailRequest::fromJson(platform::JsonReader(json)), request);
    platform::Json missing = json;
    missing.erase("pixelHeight");
    EXPECT_THROW(VisualDetailRequest::fromJson(platform::JsonReader(missing)), platform::JsonDecodeError);
}

// Drawing needs the Qt GUI application (its fonts) and runs off the main thread.
class VisualRender : public testing::QtTest {
protected:
    // The base class goes first here and last in TearDown, so the cache lives entirely inside the
    // Qt set-up.
    void SetUp() override {
        QtTest::SetUp();
        access->addRoot(shoot.root());
        imaging::ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = 8ULL << 30;
        services.willDecode = [this](const std::filesystem::path& file) {
            if (beforeDecode) beforeDecode(file);
        };
        cache = std::make_unique<imaging::ImageCache>(std::move(services));
    }
    void TearDown() override {
        // The cache was given a raw pointer to loop and a lambda that captures this. beforeDecode
        // is declared after the cache and would be destroyed before it, so the cache has to go
        // while the whole fixture is still alive.
        cache.reset();
        QtTest::TearDown();
    }

    // `work` on a thread of its own, as the render queue runs it.
    std::string offMain(const std::function<void()>& work) {
        std::string outcome;
        // The exception is caught inside the thread, since one that leaves a std::thread's
        // function ends the process. The join comes before outcome is read, so the two threads do
        // not touch the string at the same time.
        std::thread worker([&] { outcome = outcomeOf(work); });
        worker.join();
        return outcome;
    }

    VisualShoot shoot{{2, 1}, 960, 640};
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::unique_ptr<imaging::ImageCache> cache;
    std::function<void(const std::filesystem::path&)> beforeDecode;
};

TEST_F(VisualRender, APageBecomesOneLabelledSheetOfTheLayoutsSize) {
    const std::vector<VisualSelection::Shot> page = VisualSelection::page(shoot.project, 0, 3);
    VisualSelection::RenderPacket packet;
    EXPECT_EQ(offMain([&] { packet = VisualSelection::renderPacket(shoot.project, shoot.root(), page, true, {cache.get(), {}}); }),
              "ok");
    ASSERT_FALSE(packet.jpeg.empty());
    EXPECT_LE(packet.jpeg.size(), VisualSelection::kMaximumJpegBytes);
    const imaging::Image sheet = imaging::JpegCodec::decode(packet.jpeg.data(), packet.jpeg.size());
    // Three 960 × 640 pictures: two columns of 720 × 512 tiles, the height
    // raised to the page's aspect.
    EXPECT_EQ(sheet.width(), 1440);
    // Three pictures in two columns make two rows, 2 × 512 = 1024, and 1440 × 3/4 gives 1080.
    EXPECT_EQ(sheet.height(), 1080);
    EXPECT_EQ(packet.sceneSignatures.size(), 3u);
    // The label band: white text on the dark background of the first tile.
    int bright = 0;
    // The first of three bytes per pixel is sampled over 30 rows and 52 columns. More than 20
    // bright pixels out of 1560 show text without depending on the font's exact shapes.
    for (int y = 2; y < 32; ++y) {
        for (int x = 8; x < 60; ++x) bright += sheet.row(y)[x * 3] > 200 ? 1 : 0;
    }
    EXPECT_GT(bright, 20);
    // The background of the sheet's unused corner stays dark grey.
    EXPECT_NEAR(sheet.row(1070)[1430 * 3], 20, 6);
}

// An empty page and one of 17 shots are invalid, while a shot that disagrees with the project is
// stale. The counter at the end shows that no preview was decoded for them.
TEST_F(VisualRender, RefusalsBeforeAnyFileIsRead) {
    std::vector<VisualSelection::Shot> page = shoot.shots();
    EXPECT_EQ(offMain([&] { VisualSelection::renderPacket(shoot.project, shoot.root(), {}, false, {cache.get(), {}}); }),
              "invalid");
    std::vector<VisualSelection::Shot> seventeen(17, page[0]);
    EXPECT_EQ(offMain([&] { VisualSelection::renderPacket(shoot.project, shoot.root(), seventeen, false, {cache.get(), {}}); }),
              "invalid");
    page[0].representativeID = platform::Uuid::random();
    EXPECT_EQ(offMain([&] { VisualSelection::renderPacket(shoot.project, shoot.root(), page, false, {cache.get(), {}}); }),
              "stale");
    EXPECT_EQ(cache->previewDecodeCount(), 0);
}

// The hook is reached from renderPacket through the cache's willDecode callback. The outcome is
// invalid here, where a change after the decode gives sourceChanged.
TEST_F(VisualRender, APhotoChangedWhileItIsDecodedIsNeverDescribed) {
    // Changed as the decode starts: the decoder itself gives nothing.
    beforeDecode = [this](const std::filesystem::path&) { shoot.touch(shoot.project.assets[0]); };
    const std::vector<VisualSelection::Shot> page = VisualSelection::page(shoot.project, 0, 1);
    EXPECT_EQ(offMain([&] { VisualSelection::renderPacket(shoot.project, shoot.root(), page, false, {cache.get(), {}}); }),
              "invalid");
    beforeDecode = {};
}

TEST_F(VisualRender, APhotoChangedOnceDecodedIsCaughtByItsStamp) {
    // Changed after the decode, while the sheet is drawn or the crop encoded.
    const auto touchOnceDecoded = [this](const AssetRecord& photo, const std::function<std::int64_t()>& decodes) {
        // This takes the place of the cancel check and answers false, so the render goes on. At
        // the first poll after a decode it changes the file, once. photo is captured by reference
        // and must outlive the render, as an element of shoot.project.assets does.
        return [this, &photo, decodes, touched = false]() mutable {
            if (decodes() > 0 && !touched) {
                touched = true;
                shoot.touch(photo);
            }
            return false;
        };
    };
    const std::vector<VisualSelection::Shot> page = VisualSelection::page(shoot.project, 0, 2);
    EXPECT_EQ(offMain([&] {
                  VisualSelection::renderPacket(
                      shoot.project, shoot.root(), page, false,
                      {cache.get(), touchOnceDecoded(shoot.project.assets[0], [this] { return cache->previewDecodeCount(); })});
              }),
              "sourceChanged");
    // A crop decodes the full image, so the other counter is watched, on a photo that the first
    // half has not changed.
    const VisualDetailRequest request{shoot.project.assets[2].id, 0.5, 0.5, 256, 256};
    EXPECT_EQ(offMain([&] {
                  VisualDetail::render(
                      shoot.project, shoot.root(), request,
                      {cache.get(), touchOnceDecoded(shoot.project.assets[2], [this] { return cache->fullDecodeCount(); })});
              }),
              "sourceChanged");
}

// A check that answers true ends the render with an exception that is neither of the two failure
// types, hence the prefix. The zero count shows that it is polled before the first preview decode.
TEST_F(VisualRender, ACancelledTaskStopsBeforeDecoding) {
    const std::vector<VisualSelection::Shot> page = VisualSelection::page(shoot.project, 0, 2);
    EXPECT_EQ(offMain([&] {
                  VisualSelection::renderPacket(shoot.project, shoot.root(), page, false, {cache.get(), [] { return true; }});
              }),
              "other: cancelled");
    EXPECT_EQ(cache->previewDecodeCount(), 0);
}

TEST_F(VisualRender, ACropIsCutFromTheFullImagePixelForPixel) {
    const AssetRecord& photo = shoot.project.assets[2];
    // The centre is the top right corner, (960, 0). A 300 × 200 crop would start at (810, −100)
    // and is moved to (660, 0), which pixelX and pixelY report below.
    const VisualDetailRequest request{photo.id, 1, 0, 300, 200};
    VisualDetail::Crop crop;
    EXPECT_EQ(offMain([&] { crop = VisualDetail::render(shoot.project, shoot.root(), request, {cache.get(), {}}); }), "ok");
    const imaging::Image image = imaging::JpegCodec::decode(crop.jpeg.data(), crop.jpeg.size());
    EXPECT_EQ(image.width(), 300);
    EXPECT_EQ(image.height(), 200);
    const platform::Json info = crop.info.toJson();
    EXPECT_EQ(info.size(), 12u);
    EXPECT_EQ(info.at("assetID"), photo.id.text());
    EXPECT_EQ(info.at("shotID"), photo.shotID.text());
    EXPECT_EQ(info.at("sourceWidth"), 960);
    EXPECT_EQ(info.at("sourceHeight"), 640);
    EXPECT_EQ(info.at("pixelX"), 660);
    EXPECT_EQ(info.at("pixelY"), 0);
    EXPECT_EQ(info.at("sourcePixelsPerOutputPixel"), 1);
    EXPECT_EQ(info.at("coordinateSystem"), "upright source, top-left origin");
    EXPECT_EQ(info.at("quality"), "JPEG原寸");
    EXPECT_EQ(info.at("limitation"),
              "Original-pixel crop encoded as JPEG; not the source file. This crop does not prove that every face or "
              "the entire image was inspected.");
    // An id that the project does not hold is invalid for a crop, while a sheet's shot with an
    // unknown representative is stale.
    EXPECT_EQ(offMain([&] {
                  VisualDetail::render(shoot.project, shoot.root(), {platform::Uuid::random(), 0.5, 0.5, 64, 64},
                                       {cache.get(), {}});
              }),
              "invalid");
}

}  // namespace
}  // namespace selvarin
