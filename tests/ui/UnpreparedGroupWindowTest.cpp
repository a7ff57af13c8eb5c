// A group whose previews are not prepared yet, in the real application
// offscreen: while every decode of a photo file is held back, each tile of
// the page already draws the picture its own arw carries ready-made (its
// embedded preview), the loading wheel turning over it; once the decodes go
// on, each tile draws its display preview developed from the sensor data.
// An arw short of an embedded preview draws its shot's JPEG file meanwhile,
// and one without either draws nothing but the loading text. The embedded
// preview is named on its tile; the other stand-ins are not.
// Screenshots of both ($SELVARIN_SCREENSHOT_DIR, else a folder of the test's own).
#include "ui/AppWindowRig.h"

#include "imaging/PreviewDecoder.h"
#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/comparison/PhotoTileWidget.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/shell/RootView.h"
#include "ui/widgets/BusySpinner.h"
#include "workspace/canvas/SharedImageResource.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <memory>
#include <mutex>

namespace selvarin::testing {
namespace {

namespace fs = std::filesystem;

// Holds every photo decode of the image cache until opened.
struct UnpreparedDecodeGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int held = 0;

    void wait() {
        std::unique_lock lock(mutex);
        ++held;
        opened.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    int heldCount() {
        std::lock_guard lock(mutex);
        return held;
    }
};

// Opens the gate on every way out of the test, before the application goes.
struct UnpreparedGateOpener {
    std::shared_ptr<UnpreparedDecodeGate> gate;
    ~UnpreparedGateOpener() { gate->release(); }
};

app::SelvarinAppParts heldDecodeParts(const std::shared_ptr<UnpreparedDecodeGate>& gate) {
    app::SelvarinAppParts parts;
    parts.willDecodePhoto = [gate](const fs::path&) { gate->wait(); };
    return parts;
}

// Four frames of one burst, arw with their sensor data and an embedded
// preview of 400 pixels (too small for the display size: developed).
std::vector<fs::path> writeUnpreparedBurst(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 1600;
        options.height = 1068;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = 3;
        options.frame = i * 8;
        options.previewLongSide = 400;
        options.make = "SONY";
        options.model = "ILCE-7M3";
        options.dateTimeOriginal = "2024:06:15 10:00:0" + std::to_string(i);
        files.push_back(folder / ("DSC0010" + std::to_string(i) + ".ARW"));
        fixtures::writeArwFixture(files.back(), options);
    }
    return files;
}

bool samePicture(const imaging::Image& a, const imaging::Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * a.channels()) != 0) return false;
    return true;
}

TEST(UnpreparedGroupWindow, eachTileShowsItsOwnEmbeddedPreviewAtOnceThenItsDisplayPreview) {
    const auto gate = std::make_shared<UnpreparedDecodeGate>();
    AppWindowRig rig(heldDecodeParts(gate));
    UnpreparedGateOpener opener{gate};
    const fs::path folder = rig.photos.path() / "unprepared";
    const auto files = writeUnpreparedBurst(folder);
    rig.openForReview(folder);
    ui::WorkspaceView* workspace = rig.root().workspace();
    ASSERT_NE(workspace, nullptr);

    const auto tiles = [&] { return workspace->grid()->tiles(); };
    const auto fileOf = [&](const platform::Uuid& id) -> fs::path {
        for (const auto& asset : rig.store().core().project()->assets)
            if (asset.id == id) return fs::path(rig.store().core().project()->projectRootPath) / asset.currentRelativePath;
        return {};
    };
    const auto everyTile = [&](auto&& test) {
        (void)rig.window().grab();  // paints every canvas once
        const auto shown = tiles();
        if (shown.empty()) return false;
        for (ui::PhotoTileWidget* tile : shown) {
            const auto& resource = tile->canvas()->resource();
            const auto& plan = tile->canvas()->drawnPlan();
            if (!resource || !plan || !test(*tile, *resource, *plan)) return false;
        }
        return true;
    };

    // Decodes held: every tile draws its photo's ready-made picture.
    ASSERT_TRUE(rig.settle([&] {
        return everyTile([](ui::PhotoTileWidget&, const SharedImageResource& r, const CanvasDrawPlan& plan) {
            return r.preview() && plan.image != CanvasImage::none;
        });
    })) << "the tiles never drew a picture while the decodes were held";
    EXPECT_GE(gate->heldCount(), 1) << "the display previews are waiting on their decodes";
    EXPECT_EQ(tiles().size(), files.size()) << "the burst is one group of four";
    for (ui::PhotoTileWidget* tile : tiles()) {
        const auto& resource = *tile->canvas()->resource();
        const fs::path own = fileOf(tile->tile().slot.assetID);
        EXPECT_EQ(resource.url(), own) << "a tile draws its own photo";
        EXPECT_TRUE(resource.previewIsStandIn());
        const auto ready = imaging::decodeReadyMadePreview(own, SharedImageResource::kReadyMadePixels);
        ASSERT_TRUE(ready);
        EXPECT_TRUE(samePicture(*resource.preview(), *ready)) << own << ": its own embedded preview, pixel for pixel";
        for (const auto& other : files)
            if (other != own) EXPECT_FALSE(samePicture(*resource.preview(), *imaging::decodeReadyMadePreview(other, 720)));
        EXPECT_TRUE(tile->canvas()->spinner()->isVisible()) << "still loading";
        EXPECT_EQ(resource.quality(), ImageQuality::embedded);
        const auto& paint = tile->canvas()->drawnPaint();
        ASSERT_TRUE(paint);
        EXPECT_EQ(paint->qualityLabel, std::optional<std::string>("埋め込みプレビュー")) << "named on the tile";
        EXPECT_FALSE(paint->loadingLabel) << "in place of the loading text";
    }
    rig.screenshot("unprepared-group-embedded-previews");

    // The decodes go on: every tile draws its developed display preview.
    gate->release();
    ASSERT_TRUE(rig.settle([&] {
        return everyTile([](ui::PhotoTileWidget&, const SharedImageResource& r, const CanvasDrawPlan& plan) {
            return r.preview() && !r.previewIsStandIn() && plan.image != CanvasImage::none;
        });
    })) << "the display previews never replaced the embedded ones";
    for (ui::PhotoTileWidget* tile : tiles()) {
        const auto& resource = *tile->canvas()->resource();
        EXPECT_EQ(resource.url(), fileOf(tile->tile().slot.assetID));
        EXPECT_GT(resource.preview()->width(), 400) << "developed, larger than the embedded preview";
        EXPECT_NE(resource.quality(), ImageQuality::embedded) << "the display preview's own quality again";
        const auto& paint = tile->canvas()->drawnPaint();
        ASSERT_TRUE(paint);
        EXPECT_FALSE(paint->qualityLabel);
        EXPECT_FALSE(paint->loadingLabel);
        EXPECT_FALSE(tile->canvas()->spinner()->isVisible());
    }
    rig.screenshot("unprepared-group-display-previews");
}

// One burst of four arw: what each carries decides what its tile shows first.
struct UnpreparedMixFrame {
    const char* name;
    int embeddedSide;  // 0: the arw carries no embedded preview
    bool twin;         // a JPEG file of the same shot beside it
};
constexpr UnpreparedMixFrame kUnpreparedMix[] = {
    {"DSC00200", 400, false},  // its embedded preview, named
    {"DSC00201", 0, true},     // its JPEG twin
    {"DSC00202", 0, false},    // nothing until its display preview
    {"DSC00203", 400, true},   // its JPEG twin, larger than its embedded preview
};

fixtures::PhotoFixtureOptions unpreparedMixOptions(int i) {
    fixtures::PhotoFixtureOptions options;
    options.width = 1600;
    options.height = 1068;
    options.pattern = fixtures::FixturePattern::photographic;
    options.seed = 5;
    options.frame = i * 8;
    options.make = "SONY";
    options.model = "ILCE-7M3";
    options.dateTimeOriginal = "2024:06:15 11:00:0" + std::to_string(i);
    return options;
}

TEST(UnpreparedGroupWindow, anArwShortOfAnEmbeddedPreviewShowsItsShotsJpegAndOneWithNeitherTheLoadingText) {
    const auto gate = std::make_shared<UnpreparedDecodeGate>();
    AppWindowRig rig(heldDecodeParts(gate));
    UnpreparedGateOpener opener{gate};
    const fs::path folder = rig.photos.path() / "mixed";
    fs::create_directories(folder);
    std::map<std::string, UnpreparedMixFrame> frames;
    for (int i = 0; i < 4; ++i) {
        const UnpreparedMixFrame& frame = kUnpreparedMix[i];
        fixtures::PhotoFixtureOptions options = unpreparedMixOptions(i);
        options.embeddedPreview = frame.embeddedSide > 0;
        options.previewLongSide = frame.embeddedSide;
        fixtures::writeArwFixture(folder / (std::string(frame.name) + ".ARW"), options);
        if (frame.twin) {
            fixtures::writeJpegFixture(folder / (std::string(frame.name) + ".JPG"), unpreparedMixOptions(i));
        }
        frames.emplace(frame.name, frame);
    }
    rig.openForReview(folder);
    ui::WorkspaceView* workspace = rig.root().workspace();
    ASSERT_NE(workspace, nullptr);
    const auto tiles = [&] { return workspace->grid()->tiles(); };
    const auto frameOf = [&](ui::PhotoTileWidget* tile) -> const UnpreparedMixFrame* {
        const auto& resource = tile->canvas()->resource();
        if (!resource) return nullptr;
        const auto found = frames.find(resource->url().stem().string());
        return found == frames.end() ? nullptr : &found->second;
    };
    const auto twinOf = [&](const UnpreparedMixFrame& frame) { return folder / (std::string(frame.name) + ".JPG"); };
    const auto painted = [&](auto&& test) {
        (void)rig.window().grab();
        const auto shown = tiles();
        if (shown.size() != frames.size()) return false;
        for (ui::PhotoTileWidget* tile : shown) {
            const UnpreparedMixFrame* frame = frameOf(tile);
            if (!frame || !tile->canvas()->drawnPaint() || !test(*frame, *tile->canvas()->resource())) return false;
        }
        return true;
    };

    // Decodes held: every tile with a stand-in draws it.
    ASSERT_TRUE(rig.settle([&] {
        return painted([](const UnpreparedMixFrame& f, const SharedImageResource& r) {
            return (f.embeddedSide == 0 && !f.twin) || (r.preview() && r.previewIsStandIn());
        });
    })) << "the stand-ins never came while the decodes were held";
    EXPECT_GE(gate->heldCount(), 1);
    for (ui::PhotoTileWidget* tile : tiles()) {
        const UnpreparedMixFrame& frame = *frameOf(tile);
        SCOPED_TRACE(frame.name);
        const auto& resource = *tile->canvas()->resource();
        const auto& paint = *tile->canvas()->drawnPaint();
        EXPECT_TRUE(tile->canvas()->spinner()->isVisible()) << "the display preview is still on its way";
        if (frame.twin) {
            const auto twin = imaging::decodeReadyMadePreview(twinOf(frame), SharedImageResource::kReadyMadePixels);
            ASSERT_TRUE(twin);
            ASSERT_TRUE(resource.preview());
            EXPECT_TRUE(samePicture(*resource.preview(), *twin)) << "the twin's picture, pixel for pixel";
            EXPECT_EQ(resource.quality(), ImageQuality::loading);
            EXPECT_FALSE(paint.qualityLabel);
            EXPECT_EQ(paint.loadingLabel, std::optional<std::string>("プレビューを読み込み中…"));
        } else if (frame.embeddedSide > 0) {
            ASSERT_TRUE(resource.preview());
            EXPECT_EQ(std::max(resource.preview()->width(), resource.preview()->height()), frame.embeddedSide);
            EXPECT_EQ(paint.qualityLabel, std::optional<std::string>("埋め込みプレビュー"));
            EXPECT_FALSE(paint.loadingLabel);
        } else {
            EXPECT_FALSE(resource.preview()) << "nothing stands in";
            EXPECT_EQ(tile->canvas()->drawnPlan()->status, "読み込み中");
            EXPECT_EQ(paint.loadingLabel, std::optional<std::string>("プレビューを読み込み中…"));
            EXPECT_FALSE(paint.qualityLabel);
        }
    }
    rig.screenshot("unprepared-mixed-stand-ins");

    // The decodes go on: every tile draws its display preview, developed from the arw.
    gate->release();
    ASSERT_TRUE(rig.settle([&] {
        return painted([](const UnpreparedMixFrame&, const SharedImageResource& r) {
            return r.preview() && !r.previewIsStandIn();
        });
    })) << "the display previews never replaced the stand-ins";
    for (ui::PhotoTileWidget* tile : tiles()) {
        const UnpreparedMixFrame& frame = *frameOf(tile);
        SCOPED_TRACE(frame.name);
        const auto& resource = *tile->canvas()->resource();
        EXPECT_EQ(resource.preview()->width(), 1400);
        if (frame.twin) {
            const auto twin = imaging::decodeReadyMadePreview(twinOf(frame), 1400);
            ASSERT_TRUE(twin);
            EXPECT_FALSE(samePicture(*resource.preview(), *twin)) << "the arw's own development, not its twin";
        }
        EXPECT_FALSE(tile->canvas()->drawnPaint()->qualityLabel);
        EXPECT_FALSE(tile->canvas()->drawnPaint()->loadingLabel);
    }
    rig.screenshot("unprepared-mixed-display-previews");
}

}  // namespace
}  // namespace selvarin::testing
