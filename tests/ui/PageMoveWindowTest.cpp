// A page move in the real application, offscreen, in the detailed and the
// simple interface (→, the next group) and on the inspection page (Ctrl+→):
// while the move's previews are decoded every tile shows either nothing yet
// or a picture of its own photo (a smaller one standing in, then its own
// display preview), never a picture of the page before; once decoded each
// tile shows its own photo. Every photo is one flat colour of its own, so a
// tile's middle tells which photo it shows. Screenshots of the new page once
// its photos are drawn ($SELVARIN_SCREENSHOT_DIR, else a folder of the
// test's own).
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "support/PhotoFixtures.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/comparison/PhotoTileWidget.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/shell/RootView.h"
#include "workspace/canvas/SharedImageResource.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using selvarin::platform::Uuid;
namespace ui = selvarin::ui;

constexpr int kPhotos = 18;

// The flat colour of photo `i`: hues far apart, fully saturated.
QColor photoColour(int i) { return QColor::fromHsv((i * 360 / kPhotos) % 360, 255, 230); }

// `kPhotos` flat photos: in groups of three (a second apart within a group,
// ten minutes between groups), or each a single shot of its own; or, when
// `groupSizes` is given, in groups of those sizes, in order.
fs::path writeFlatShoot(const fs::path& parent, bool singles, const std::vector<int>& groupSizes = {}) {
    const fs::path folder = parent / (singles ? "単独" : "組");
    fs::create_directories(folder);
    std::vector<int> groupOf;
    for (std::size_t g = 0; g < groupSizes.size(); ++g) groupOf.insert(groupOf.end(), groupSizes[g], int(g));
    for (int i = 0; i < kPhotos; ++i) {
        selvarin::fixtures::PhotoFixtureOptions options;
        options.width = 600;
        options.height = 400;
        options.pattern = selvarin::fixtures::FixturePattern::solid;
        const QColor c = photoColour(i);
        options.colour = {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                          static_cast<std::uint8_t>(c.blue())};
        const int group = singles ? i : i < int(groupOf.size()) ? groupOf[i] : i / 3;
        const int firstOfGroup = int(std::find(groupOf.begin(), groupOf.end(), group) - groupOf.begin());
        const int minutes = group * 10;
        const int seconds = singles ? 0 : i < int(groupOf.size()) ? i - firstOfGroup : i % 3;
        char time[32];
        std::snprintf(time, sizeof time, "2024:06:15 %02d:%02d:%02d", 10 + minutes / 60, minutes % 60, seconds);
        options.dateTimeOriginal = time;
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 5000 + i);
        selvarin::fixtures::writeJpegFixture(folder / name, options);
    }
    return folder;
}

struct MoveCase {
    const char* name;
    bool simple;
    bool inspection;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class PageMoveWindow : public ::testing::TestWithParam<MoveCase> {};

class PageMoveRig : public selvarin::testing::AppWindowRig {
public:
    explicit PageMoveRig(const MoveCase& c) : move(c) {
        app.session().setSimpleInterface(c.simple);
        pump();
        for (int i = 0; i < 3; ++i) closeSheets();
    }

    ui::WorkspaceView* workspace() { return root().workspace(); }
    // The index of the photo a slot shows, by its file's name.
    int photoOf(const selvarin::PresentationSlot& slot) {
        const auto* catalog = store().core().reviewCatalog();
        const auto* asset = catalog->asset(slot.assetID, store().core().project()->assets);
        return asset ? std::stoi(asset->originalName.substr(3, 5)) - 5000 : -1;
    }
    // The photo whose colour is nearest the tile's picture left of its
    // middle (clear of the loading marks), or -1 when no photo is drawn there.
    int shownPhoto(ui::PhotoTileWidget* tile) {
        ui::PhotoCanvasWidget* canvas = tile->canvas();
        const auto& plan = canvas->drawnPlan();
        if (!plan || plan->image == selvarin::CanvasImage::none || plan->photoRect.isEmpty()) return -1;
        const QImage image = canvas->grab().toImage();
        const double x = plan->photoRect.x + plan->photoRect.width * 0.2;
        const double y = canvas->height() - (plan->photoRect.y + plan->photoRect.height * 0.5);
        const QColor seen = image.pixelColor(static_cast<int>(x * image.devicePixelRatio()),
                                             static_cast<int>(y * image.devicePixelRatio()));
        int best = -1;
        int bestDistance = 1 << 30;
        for (int i = 0; i < kPhotos; ++i) {
            const QColor c = photoColour(i);
            const int d = (c.red() - seen.red()) * (c.red() - seen.red()) +
                          (c.green() - seen.green()) * (c.green() - seen.green()) +
                          (c.blue() - seen.blue()) * (c.blue() - seen.blue());
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return bestDistance < 60 * 60 ? best : -1;
    }
    bool tilesOfThePage() {
        const auto& slots = store().core().presentation().presentation.slots;
        const auto& tiles = workspace()->grid()->tiles();
        if (slots.empty() || tiles.size() != slots.size()) return false;
        for (std::size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i]->canvas()->slot() != slots[i]) return false;
        return true;
    }
    // Every tile of the page has its own display preview (no stand-in) and drew it.
    bool pageDecoded() {
        (void)app.window().grab();
        if (!tilesOfThePage()) return false;
        for (ui::PhotoTileWidget* tile : workspace()->grid()->tiles()) {
            const auto& resource = tile->canvas()->view().resource;
            const auto& plan = tile->canvas()->drawnPlan();
            if (!resource || !resource->preview() || resource->previewIsStandIn() || !plan ||
                plan->image == selvarin::CanvasImage::none)
                return false;
        }
        return true;
    }
    void moveKey() {
        QWidget* to = workspace()->grid()->tiles().front()->canvas();
        const Qt::KeyboardModifiers keys = move.inspection ? Qt::ControlModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, keys);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, keys);
        QApplication::sendEvent(to, &release);
    }

    MoveCase move;
};

TEST_P(PageMoveWindow, EveryTileShowsOnlyItsOwnPhotoWhileTheMovesPreviewsAreDecoded) {
    const MoveCase& c = GetParam();
    PageMoveRig rig(c);
    rig.openForReview(writeFlatShoot(rig.photos.path(), c.inspection));
    if (c.inspection) {
        ASSERT_TRUE(rig.store().inspection().startInspection(true, std::nullopt));
        rig.store().inspection().resizeInspectionBatch(4);
    }
    ASSERT_TRUE(rig.settle([&] { return rig.pageDecoded(); }));

    for (int move = 0; move < 3; ++move) {
        const auto before = rig.store().core().presentation().presentation.slots;
        std::vector<int> shownBefore;
        for (const auto& slot : before) shownBefore.push_back(rig.photoOf(slot));
        rig.moveKey();
        const bool decoded = rig.settle([&] {
            if (!rig.tilesOfThePage()) return false;
            const auto& slots = rig.store().core().presentation().presentation.slots;
            if (slots == before) return false;
            const auto& tiles = rig.workspace()->grid()->tiles();
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const int own = rig.photoOf(slots[i]);
                const int shown = rig.shownPhoto(tiles[i]);
                if (shown >= 0)
                    EXPECT_EQ(shown, own) << c.name << ", move " << move << ", tile " << i
                                          << ": another photo's picture";
            }
            return rig.pageDecoded();
        });
        ASSERT_TRUE(decoded) << c.name << ", move " << move;
        const auto& slots = rig.store().core().presentation().presentation.slots;
        const auto& tiles = rig.workspace()->grid()->tiles();
        ASSERT_FALSE(slots.empty());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const int own = rig.photoOf(slots[i]);
            EXPECT_EQ(rig.shownPhoto(tiles[i]), own) << c.name << ", move " << move << ", tile " << i;
            for (const int earlier : shownBefore) EXPECT_NE(own, earlier) << "the page moved on";
        }
    }
    rig.screenshot(std::string("page-move-") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, PageMoveWindow,
                         ::testing::Values(MoveCase{"detailed", false, false}, MoveCase{"simple", true, false},
                                           MoveCase{"inspection", false, true}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// Groups of three, two and three photos, each with its own decisions: moving
// on, the grid shows one tile per photo of the new group (fewer tiles after
// three, more after two, as many on a page of the same size), each tile with its own photo's picture and its own
// decision's badge and frame, one tile marked as the judgment target, and
// the arrow key still reaches the page.
class PageMoveShapes : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PageMoveShapes, APageOfAnotherSizeShowsOneTilePerPhotoWithItsOwnDecision) {
    const MoveCase& c = GetParam();
    PageMoveRig rig(c);
    const std::vector<int> sizes{3, 2, 3, 3, 2, 2, 3};
    rig.openForReview(writeFlatShoot(rig.photos.path(), false, sizes));
    ASSERT_TRUE(rig.settle([&] { return rig.pageDecoded(); }));
    // Decisions on the later groups' photos, made before the page reaches them.
    const auto& assets = rig.store().core().project()->assets;
    std::set<Uuid> kept, rejected;
    for (const auto& asset : assets) {
        const int photo = std::stoi(asset.originalName.substr(3, 5)) - 5000;
        if (photo == 3 || photo == 6) kept.insert(asset.id);
        if (photo == 7) rejected.insert(asset.id);
    }
    ASSERT_EQ(kept.size(), 2u);
    rig.store().decisions().setReview(selvarin::ReviewState::keep, kept);
    rig.store().decisions().setReview(selvarin::ReviewState::reject, rejected);
    std::set<selvarin::ReviewState> seen;
    ASSERT_TRUE(rig.settle([&] { return rig.pageDecoded(); }));
    ASSERT_EQ(rig.workspace()->grid()->tiles().size(), 3u) << "the first group's three photos";

    for (std::size_t move = 1; move < 4; ++move) {
        const auto before = rig.store().core().presentation().presentation.slots;
        rig.moveKey();
        ASSERT_TRUE(rig.settle([&] {
            return rig.store().core().presentation().presentation.slots != before && rig.pageDecoded();
        })) << c.name << ", move " << move;
        const auto& slots = rig.store().core().presentation().presentation.slots;
        const auto& tiles = rig.workspace()->grid()->tiles();
        ASSERT_EQ(tiles.size(), static_cast<std::size_t>(sizes[move])) << c.name << ", move " << move;
        ASSERT_EQ(slots.size(), tiles.size());
        const auto active = rig.store().core().activeAssetID();
        int shown = 0;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const selvarin::PhotoTile& tile = tiles[i]->tile();
            EXPECT_EQ(rig.shownPhoto(tiles[i]), rig.photoOf(slots[i])) << c.name << ", move " << move << ", tile " << i;
            // The photo's own decision as the project holds it.
            const auto* catalog = rig.store().core().reviewCatalog();
            const auto* asset = catalog->asset(slots[i].assetID, rig.store().core().project()->assets);
            ASSERT_NE(asset, nullptr);
            const selvarin::ReviewState decided = asset->review;
            seen.insert(decided);
            if (kept.count(asset->id)) EXPECT_EQ(decided, selvarin::ReviewState::keep);
            EXPECT_EQ(tile.state, decided) << c.name << ", move " << move << ", tile " << i;
            EXPECT_EQ(tile.badgeWord, selvarin::PhotoGridModel::badge(rig.store().staged(), slots[i].assetID, true).word);
            EXPECT_EQ(tile.frameWidth, decided == selvarin::ReviewState::unreviewed ? 1 : 2.5);
            EXPECT_EQ(tiles[i]->canvas()->slot(), slots[i]);
            EXPECT_TRUE(tiles[i]->isVisible());
            if (tile.shown) {
                ++shown;
                EXPECT_EQ(active, slots[i].assetID) << "the marked tile is the judgment target";
            }
            // Each tile stands inside the grid, clear of the others.
            EXPECT_TRUE(rig.workspace()->grid()->rect().contains(tiles[i]->geometry())) << c.name << ", tile " << i;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(tiles[i]->geometry().intersects(tiles[j]->geometry())) << c.name << ", tiles " << j << "/" << i;
        }
        EXPECT_EQ(shown, 1) << c.name << ", move " << move;
        rig.screenshot(std::string("page-move-shape-") + c.name + "-" + std::to_string(move));
    }
    EXPECT_TRUE(seen.count(selvarin::ReviewState::keep) && seen.size() >= 2) << "tiles of different decisions met";
}

INSTANTIATE_TEST_SUITE_P(Interfaces, PageMoveShapes,
                         ::testing::Values(MoveCase{"detailed", false, false}, MoveCase{"simple", true, false}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

}  // namespace
