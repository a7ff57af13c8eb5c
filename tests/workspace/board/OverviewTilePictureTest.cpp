// A board tile's picture as its loads make it: scaled on the worker to fill
// the box the tile draws it in, the picture shown before taken again only
// while the file is in the state it was made from and the box is the same,
// and a picture read while the file changed never taken again. And the
// tiles' landings taken together: however many land before the main queue
// runs, one take with each of them once.
#include "workspace/board/OverviewTileLandings.h"
#include "workspace/board/OverviewTilePicture.h"

#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// A photo's small picture as the tile source reads it, of one flat colour.
struct TilePictureSource {
    int width = 192, height = 128;
    std::uint8_t red = 200;
    std::atomic<int> reads{0};
    OverviewImageLoader::Preview preview() {
        return [this](const std::filesystem::path&, int, const OverviewImageLoader::Cancelled&) {
            ++reads;
            imaging::Image image(width, height, imaging::PixelFormat::rgb8);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) image.row(y)[3 * x] = red;
            return std::make_shared<const imaging::Image>(std::move(image));
        };
    }
};

// The file's states as the worker reads them, one per look (the last repeats); none: it cannot be looked at.
struct TilePictureStates {
    std::deque<std::optional<std::string>> next{std::string("state-1")};
    OverviewImageLoader::FileState state() {
        return [this](const std::filesystem::path&, int) {
            const std::optional<std::string> now = next.front();
            if (next.size() > 1) next.pop_front();
            return now;
        };
    }
};

const std::filesystem::path kTilePhoto = "/shoot/A.JPG";

TEST(OverviewTilePicture, thePictureIsScaledOnTheWorkerToFillTheTilesBox) {
    struct Case {
        const char* name;
        int width, height;  // what the tile source reads
        int boxWidth, boxHeight;
        int expectWidth, expectHeight;
    };
    const Case cases[] = {
        {"landscape into a square box fills its width", 192, 128, 100, 100, 100, 67},
        {"portrait into a square box fills its height", 128, 192, 100, 100, 67, 100},
        {"a wide box is filled in height", 192, 128, 300, 90, 135, 90},
        {"a picture smaller than its box is enlarged to fill it", 192, 128, 300, 300, 300, 200},
        {"a picture already at its box is left as read", 192, 128, 192, 150, 192, 128},
        {"no box: left as read", 192, 128, 0, 0, 192, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilePictureSource source;
        source.width = c.width;
        source.height = c.height;
        TilePictureStates states;
        auto picture = std::make_shared<OverviewTilePicture>();
        picture->setFit(c.boxWidth, c.boxHeight);
        const auto preview = OverviewTilePicture::preview(picture, source.preview(), states.state());
        const imaging::SharedImage image = preview(kTilePhoto, 192, {});
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), c.expectWidth);
        EXPECT_EQ(image->height(), c.expectHeight);
        EXPECT_EQ(image->row(image->height() / 2)[3 * (image->width() / 2)], 200) << "the photo's own colour";
        const auto landed = picture->landed();
        ASSERT_TRUE(landed.has_value());
        EXPECT_EQ(landed->image, image);
        EXPECT_EQ(landed->state, "state-1");
        EXPECT_EQ(landed->fitWidth, c.boxWidth);
    }
}

TEST(OverviewTilePicture, thePictureShownBeforeIsTakenAgainOnlyWhileTheFileAndTheBoxAreAsTheyWere) {
    struct Case {
        const char* name;
        std::string stateOnReturn;
        int boxOnReturn;
        bool takenAgain;
    };
    const Case cases[] = {
        {"the file as it was", "state-1", 100, true},
        {"the file rewritten meanwhile", "state-2", 100, false},
        {"another tile size", "state-1", 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilePictureSource source;
        TilePictureStates states;
        auto picture = std::make_shared<OverviewTilePicture>();
        picture->setFit(100, 100);
        const auto preview = OverviewTilePicture::preview(picture, source.preview(), states.state());
        const imaging::SharedImage first = preview(kTilePhoto, 192, {});
        ASSERT_NE(first, nullptr);
        const auto shown = picture->landed();
        ASSERT_TRUE(shown.has_value());
        // The tile comes back: its new load may take the picture again.
        states.next = {c.stateOnReturn};
        source.red = 90;  // what the file shows now when it is read
        picture->setFit(c.boxOnReturn, c.boxOnReturn);
        picture->setRemembered(shown);
        const imaging::SharedImage again = preview(kTilePhoto, 192, {});
        ASSERT_NE(again, nullptr);
        if (c.takenAgain) {
            EXPECT_EQ(again, first);
            EXPECT_EQ(source.reads, 1) << "the photo is not read again";
        } else {
            EXPECT_NE(again, first);
            EXPECT_EQ(source.reads, 2);
            EXPECT_EQ(again->row(0)[0], 90) << "the file as it is now";
        }
        EXPECT_EQ(picture->landed()->image, again);
        EXPECT_EQ(picture->landed()->state, c.stateOnReturn);
    }
}

TEST(OverviewTilePicture, aPictureReadWhileTheFileChangedOrCouldNotBeLookedAtIsNeverTakenAgain) {
    struct Case {
        const char* name;
        std::deque<std::optional<std::string>> states;
    };
    const Case cases[] = {
        {"changed during the read", {std::string("state-1"), std::string("state-2")}},
        {"not looked at", {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilePictureSource source;
        TilePictureStates states;
        states.next = c.states;
        auto picture = std::make_shared<OverviewTilePicture>();
        picture->setFit(100, 100);
        const auto preview = OverviewTilePicture::preview(picture, source.preview(), states.state());
        const imaging::SharedImage first = preview(kTilePhoto, 192, {});
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(picture->landed().has_value());
        EXPECT_EQ(picture->landed()->state, "");
        // Even handed back, it does not stand for the file's state now.
        picture->setRemembered(picture->landed());
        const imaging::SharedImage again = preview(kTilePhoto, 192, {});
        EXPECT_NE(again, first);
        EXPECT_EQ(source.reads, 2);
    }
}

// A tile's first look goes through its picture too: the picture shown before
// stands as the tile's own while the file is as it was; a smaller look (the
// file's thumbnail) is scaled up to fill the box and never kept to be taken
// again; the tile's own picture from memory is kept as a read one is.
TEST(OverviewTilePicture, aFirstLookFillsTheBoxAndOnlyTheTilesOwnPictureIsKept) {
    struct Case {
        const char* name;
        bool remembered;  // the tile showed its picture before, the file as it was
        bool own;         // the source's look is the tile's own picture
        bool expectOwn;
        bool expectKept;
    };
    const Case cases[] = {
        {"the picture shown before", true, false, true, true},
        {"the file's small thumbnail", false, false, false, false},
        {"the tile's own picture from memory", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilePictureSource source;
        TilePictureStates states;
        auto picture = std::make_shared<OverviewTilePicture>();
        picture->setFit(320, 214);
        imaging::SharedImage before;
        if (c.remembered) {
            before = OverviewTilePicture::preview(picture, source.preview(), states.state())(kTilePhoto, 192, {});
            picture->setRemembered(picture->landed());
        }
        const int readsBefore = source.reads;
        std::atomic<int> looks{0};
        const OverviewImageLoader::First look = [&](const std::filesystem::path& url, int pixels,
                                                    const OverviewImageLoader::Cancelled& cancelled) {
            ++looks;
            source.width = 160;
            source.height = 107;
            return OverviewImageLoader::FirstLook{source.preview()(url, pixels, cancelled), c.own};
        };
        auto fresh = std::make_shared<OverviewTilePicture>();
        if (c.remembered) fresh = picture;
        else fresh->setFit(320, 214);
        const OverviewImageLoader::FirstLook got = OverviewTilePicture::first(fresh, look, states.state())(kTilePhoto, 192, {});
        ASSERT_NE(got.image, nullptr);
        EXPECT_EQ(got.own, c.expectOwn);
        if (c.remembered) {
            EXPECT_EQ(got.image, before);
            EXPECT_EQ(looks, 0) << "nothing read";
            EXPECT_EQ(source.reads, readsBefore);
        } else {
            EXPECT_EQ(got.image->width(), 320) << "scaled up to fill the box";
            EXPECT_EQ(got.image->height(), 214);
        }
        EXPECT_EQ(fresh->landed().has_value(), c.expectKept);
        if (c.expectKept) {
            EXPECT_EQ(fresh->landed()->image, got.image);
            EXPECT_EQ(fresh->landed()->state, "state-1");
        }
    }
}

TEST(OverviewTileLandings, theLandingsBeforeTheQueueRunsAreTakenTogetherEachOnce) {
    platform::ManualMainLoop loop;
    std::vector<std::vector<platform::Uuid>> taken;
    OverviewTileLandings landings(loop, [&](const std::vector<platform::Uuid>& tiles) { taken.push_back(tiles); });
    const platform::Uuid a = platform::Uuid::random(), b = platform::Uuid::random(), c = platform::Uuid::random();
    landings.landed(a);
    landings.landed(b);
    landings.landed(a);
    EXPECT_TRUE(taken.empty()) << "taken on the main queue, after what waits there";
    loop.runUntilIdle();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (std::vector<platform::Uuid>{a, b}));
    EXPECT_EQ(landings.takes(), 1);
    // A landing after the take comes in the next one; none is lost.
    landings.landed(c);
    loop.runUntilIdle();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1], (std::vector<platform::Uuid>{c}));
    loop.runUntilIdle();
    EXPECT_EQ(taken.size(), 2u) << "nothing landed, nothing taken";
}

TEST(OverviewTileLandings, aTakeStillWaitingWhenTheBoardGoesNeverRuns) {
    platform::ManualMainLoop loop;
    int takes = 0;
    {
        OverviewTileLandings landings(loop, [&](const std::vector<platform::Uuid>&) { ++takes; });
        landings.landed(platform::Uuid::random());
    }
    loop.runUntilIdle();
    EXPECT_EQ(takes, 0);
}

}  // namespace
}  // namespace selvarin
