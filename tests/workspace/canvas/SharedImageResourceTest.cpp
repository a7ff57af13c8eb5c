#include "workspace/canvas/SharedImageResource.h"

#include "imaging/ExposureAdjust.h"
#include "imaging/PixelProbe.h"
#include "workspace/canvas/ImageResourceRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <future>

namespace selvarin {
namespace {

using Kind = SharedImageResource::RotationKind;
using platform::OperationPriority;
using testing::ImageResourceRig;

class SharedImageResourceTest : public ::testing::Test {
protected:
    // The subscription comes after construction, so changes counts what is told from then on and
    // not what happens while the resource is being made.
    std::shared_ptr<SharedImageResource> make(bool speculative = false) {
        auto resource = SharedImageResource::make(file, speculative, rig.services());
        resource->subscribe([this](const SharedImageResource&) { ++changes; });
        return resource;
    }
    // A resource whose preview has arrived.
    std::shared_ptr<SharedImageResource> withPreview() {
        auto resource = make();
        rig.queues.previewDecodes.runAll();
        rig.loop.runUntilIdle();
        return resource;
    }
    // Runs the queue's jobs and then the main loop that takes their answers. A test that needs an
    // answer still on its way calls runAll alone and leaves the loop for later.
    void deliver(testing::SteppedWorkQueue& queue) {
        queue.runAll();
        rig.loop.runUntilIdle();
    }

    ImageResourceRig rig;
    std::filesystem::path file = rig.photo("A.png", 64, 48);
    int changes = 0;
};

TEST_F(SharedImageResourceTest, ThePreviewIsDecodedOffTheMainThreadAndInstalledWhenItComesBack) {
    const auto resource = make();
    ASSERT_TRUE(resource->previewOperation());
    EXPECT_EQ(resource->previewOperation()->priority(), OperationPriority::veryHigh);
    EXPECT_FALSE(resource->preview());
    EXPECT_EQ(rig.queues.previewDecodes.runAll(), 1u);
    EXPECT_FALSE(resource->preview()) << "nothing is installed before the main thread takes it";
    rig.loop.runUntilIdle();
    ASSERT_TRUE(resource->preview());
    EXPECT_EQ(resource->preview()->width(), 64);
    EXPECT_GE(changes, 1);
}

TEST_F(SharedImageResourceTest, APreviewAlreadyInMemoryIsTakenAtOnceWithoutAJob) {
    // The returned resource is dropped at once; it is the cache that keeps the picture for the
    // second one.
    withPreview();  // the cache now holds it
    const auto second = make();
    EXPECT_TRUE(second->preview());
    EXPECT_FALSE(second->previewOperation());
    EXPECT_EQ(rig.queues.previewDecodes.pending(), 0u);
}

TEST_F(SharedImageResourceTest, ASmallerPreviewInMemoryShowsAtOnceUntilTheDisplayPreviewArrives) {
    const std::filesystem::path large = rig.photo("L.png", 2000, 1500);
    const std::filesystem::path other = rig.photo("O.png", 2000, 1500);
    // A list's thumbnail of this photo and a larger one of another photo are in memory.
    std::async(std::launch::async, [&] {
        // Runs on another thread, and get() waits for it, so both pictures are in the cache before
        // the resource is made.
        rig.cache->preview(large, 80);
        rig.cache->preview(other, 600);
    }).get();
    const auto resource = SharedImageResource::make(large, false, rig.services());
    // The fixture's make() serves only its own 64 × 48 photo, so a resource made directly needs
    // its own count of notices.
    int told = 0;
    resource->subscribe([&](const SharedImageResource&) { ++told; });
    ASSERT_TRUE(resource->preview()) << "something shows at once";
    EXPECT_TRUE(resource->previewIsStandIn());
    EXPECT_EQ(resource->preview()->width(), 80) << "the photo's own thumbnail, not the other photo's picture";
    ASSERT_TRUE(resource->previewOperation()) << "the display preview is still decoded";
    EXPECT_EQ(resource->previewOperation()->priority(), OperationPriority::veryHigh);

    deliver(rig.queues.previewDecodes);
    ASSERT_TRUE(resource->preview());
    EXPECT_FALSE(resource->previewIsStandIn());
    EXPECT_EQ(resource->preview()->width(), SharedImageResource::kPreviewPixels);
    EXPECT_GE(told, 1);

    // Without a smaller one in memory nothing stands in.
    const auto bare = SharedImageResource::make(rig.photo("B.png", 2000, 1500), false, rig.services());
    EXPECT_FALSE(bare->preview());
    EXPECT_FALSE(bare->previewIsStandIn());
}

// An arw whose embedded preview is too small for the display size (its
// display preview is developed from the sensor data), the embedded pictures
// drawn in `embedded` so that a test tells them from the developed picture.
std::filesystem::path readyMadeRaw(ImageResourceRig& rig, const std::string& name, std::array<std::uint8_t, 3> embedded) {
    const auto file = rig.folder.path() / name;
    fixtures::PhotoFixtureOptions options;
    options.width = 800;
    options.height = 600;
    options.previewLongSide = 400;
    // Only the embedded preview is set to one solid colour here. The main picture keeps the
    // fixture's default pattern, which lets the tests tell a developed picture from an embedded
    // one.
    options.embeddedPattern = fixtures::FixturePattern::solid;
    options.colour = embedded;
    fixtures::writeArwFixture(file, options);
    return file;
}

// Whether the picture's colour at fractions (fx, fy) is `colour`'s, give or take the JPEG's error.
bool readyMadeNear(const imaging::Image& image, double fx, double fy, const std::array<std::uint8_t, 3>& colour) {
    return imaging::test::near(imaging::test::pixelAt(image, fx, fy), {colour[0], colour[1], colour[2]}, 24);
}

TEST_F(SharedImageResourceTest, AnUnpreparedRawShowsItsEmbeddedPreviewFirstThenItsDisplayPreview) {
    const std::array<std::uint8_t, 3> blue{0, 0, 255};
    const auto raw = readyMadeRaw(rig, "DSC1.ARW", blue);
    const auto resource = SharedImageResource::make(raw, false, rig.services());
    int told = 0;
    resource->subscribe([&](const SharedImageResource&) { ++told; });
    ASSERT_TRUE(resource->readyMadeOperation()) << "read beside the decode, not behind it";
    EXPECT_EQ(resource->readyMadeOperation()->priority(), OperationPriority::veryHigh);
    ASSERT_TRUE(resource->previewOperation());

    // Running just the ready-made queue leaves the decode waiting, so the picture that shows can't
    // have come from it; the decode count of 0 below confirms that.
    deliver(rig.queues.readyMade);
    ASSERT_TRUE(resource->preview()) << "the embedded preview shows while the development waits";
    EXPECT_TRUE(resource->previewIsStandIn());
    EXPECT_EQ(resource->preview()->width(), 400);
    EXPECT_TRUE(readyMadeNear(*resource->preview(), 0.1, 0.1, blue));
    EXPECT_GE(told, 1);
    EXPECT_EQ(rig.cache->previewDecodeCount(), 0);

    deliver(rig.queues.previewDecodes);
    ASSERT_TRUE(resource->preview());
    EXPECT_FALSE(resource->previewIsStandIn());
    EXPECT_GT(resource->preview()->width(), 400) << "the developed picture, larger than the embedded one";
    EXPECT_FALSE(readyMadeNear(*resource->preview(), 0.1, 0.1, blue));
}

TEST_F(SharedImageResourceTest, AReadyMadePictureThatComesAfterTheDisplayPreviewIsDropped) {
    const std::array<std::uint8_t, 3> blue{0, 0, 255};
    const auto raw = readyMadeRaw(rig, "DSC1.ARW", blue);
    const auto resource = SharedImageResource::make(raw, false, rig.services());
    // The ready-made read has run, its answer still on its way, when the preview lands first.
    rig.queues.readyMade.runAll();
    // Both answers now wait for the main loop together. The checks look at the state once both
    // have been taken: the developed picture must be the one left, and the ready-made operation
    // gone.
    deliver(rig.queues.previewDecodes);
    rig.loop.runUntilIdle();
    ASSERT_TRUE(resource->preview());
    EXPECT_FALSE(resource->previewIsStandIn());
    EXPECT_FALSE(readyMadeNear(*resource->preview(), 0.1, 0.1, blue));
    EXPECT_FALSE(resource->readyMadeOperation());
}

// What stands in for an arw's display preview, by what its file and its
// shot carry: the embedded preview (drawn in one colour), the shot's JPEG
// file (drawn in another), or nothing; and the quality while it shows.
struct StandInCase {
    const char* name;
    int embeddedSide;  // the arw's embedded preview's longer side; 0: none
    bool twin;         // the shot has a JPEG file beside the arw
    // Which picture must show, told by its colour: blue for embedded, green for twin.
    enum class Shows { embedded, twin, nothing } shows;
    ImageQuality qualityWhileShown;
};

// Reads only embeddedSide from the case; the JPEG is written separately, so the caller decides
// whether it exists.
std::filesystem::path standInRaw(ImageResourceRig& rig, const StandInCase& c) {
    const auto file = rig.folder.path() / "DSC7.ARW";
    fixtures::writeArwWithBluePreview(file, c.embeddedSide);
    return file;
}

// The tests hand this path to the resource themselves, through make or adoptJpegTwin. Its solid
// green differs from the raw's blue preview, so a single pixel says which of the two is showing.
std::filesystem::path standInTwin(ImageResourceRig& rig) {
    const auto file = rig.folder.path() / "DSC7.JPG";
    fixtures::PhotoFixtureOptions options;
    options.width = 1200;
    options.height = 900;
    options.pattern = fixtures::FixturePattern::solid;
    options.colour = {0, 200, 0};
    fixtures::writeJpegFixture(file, options);
    return file;
}

TEST_F(SharedImageResourceTest, AnArwsStandInIsItsEmbeddedPreviewElseItsShotsJpegAndNeverOverTheDisplayPreview) {
    using Shows = StandInCase::Shows;
    const std::array<std::uint8_t, 3> blue{0, 0, 255}, green{0, 200, 0};
    const StandInCase cases[] = {
        {"no embedded preview, a JPEG twin: the twin", 0, true, Shows::twin, ImageQuality::loading},
        {"an embedded preview too small, a JPEG twin: the larger twin", 400, true, Shows::twin, ImageQuality::loading},
        {"an embedded preview of the size, a JPEG twin: the embedded one", 1000, true, Shows::embedded,
         ImageQuality::embedded},
        {"an embedded preview too small, no twin: the embedded one", 400, false, Shows::embedded,
         ImageQuality::embedded},
        {"neither: nothing until the display preview", 0, false, Shows::nothing, ImageQuality::loading},
    };
    for (const StandInCase& c : cases) {
        // Five cases in two orders make ten runs: once the ready-made answer is taken before the
        // decode has run, and once both answers wait for the main loop together.
        for (const bool previewFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (previewFirst ? ", the display preview first" : ""));
            ImageResourceRig fresh;
            const auto raw = standInRaw(fresh, c);
            const auto twin = c.twin ? standInTwin(fresh) : std::filesystem::path();
            const auto resource = SharedImageResource::make(raw, false, fresh.services(), twin);
            EXPECT_EQ(resource->jpegTwin(), twin);
            // The read is started even when there is neither an embedded preview nor a twin; it
            // then yields no picture.
            ASSERT_TRUE(resource->readyMadeOperation());
            if (previewFirst) {
                // The ready-made read has run, its answer on its way, when the display preview lands.
                fresh.queues.readyMade.runAll();
                fresh.queues.previewDecodes.runAll();
                fresh.loop.runUntilIdle();
            } else {
                fresh.queues.readyMade.runAll();
                fresh.loop.runUntilIdle();
                // Has to be checked before the decode runs, because the display preview brings the
                // quality back to loading and would hide the embedded state.
                EXPECT_EQ(resource->quality(), c.qualityWhileShown);
                if (c.shows == Shows::nothing) {
                    EXPECT_FALSE(resource->preview()) << "nothing stands in";
                } else {
                    ASSERT_TRUE(resource->preview());
                    EXPECT_TRUE(resource->previewIsStandIn());
                    EXPECT_TRUE(readyMadeNear(*resource->preview(), 0.5, 0.5, c.shows == Shows::twin ? green : blue));
                    EXPECT_LE(std::max(resource->preview()->width(), resource->preview()->height()),
                              SharedImageResource::kReadyMadePixels);
                }
                EXPECT_EQ(fresh.cache->previewDecodeCount(), 0) << "the stand-in waits on no decode";
                fresh.queues.previewDecodes.runAll();
                fresh.loop.runUntilIdle();
            }
            // The developed display preview, its quality the photo's own again.
            ASSERT_TRUE(resource->preview());
            EXPECT_FALSE(resource->previewIsStandIn());
            EXPECT_EQ(resource->preview()->width(), 1200);
            EXPECT_FALSE(readyMadeNear(*resource->preview(), 0.1, 0.1, blue));
            EXPECT_FALSE(readyMadeNear(*resource->preview(), 0.1, 0.1, green));
            EXPECT_EQ(resource->quality(), ImageQuality::loading);
            EXPECT_FALSE(resource->readyMadeOperation());
        }
    }
}

TEST_F(SharedImageResourceTest, AResourceMadeAheadWithoutItsTwinTakesItWhenShown) {
    const StandInCase c{"no embedded preview", 0, true, StandInCase::Shows::twin, ImageQuality::loading};
    const auto raw = standInRaw(rig, c);
    const auto twin = standInTwin(rig);
    // A speculative resource starts no ready-made read, so there is still time to hand it the
    // twin. adoptJpegTwin has to come before promoteToVisible, which starts the read; after that
    // the twin is fixed.
    const auto ahead = SharedImageResource::make(raw, true, rig.services());
    EXPECT_FALSE(ahead->readyMadeOperation());
    ahead->adoptJpegTwin(twin);
    ahead->promoteToVisible();
    deliver(rig.queues.readyMade);
    ASSERT_TRUE(ahead->preview());
    EXPECT_TRUE(readyMadeNear(*ahead->preview(), 0.5, 0.5, {0, 200, 0}));
    // Once the read has started, another twin changes nothing.
    ahead->adoptJpegTwin(rig.folder.path() / "other.JPG");
    EXPECT_EQ(ahead->jpegTwin(), twin);
}

TEST_F(SharedImageResourceTest, EveryTileOfAGroupShowsItsOwnPhotosReadyMadePicture) {
    const std::vector<std::array<std::uint8_t, 3>> colours{{255, 0, 0}, {0, 200, 0}, {0, 0, 255}, {220, 220, 0}};
    std::vector<std::shared_ptr<SharedImageResource>> tiles;
    for (std::size_t i = 0; i < colours.size(); ++i)
        tiles.push_back(SharedImageResource::make(readyMadeRaw(rig, "DSC" + std::to_string(i) + ".ARW", colours[i]),
                                                  false, rig.services()));
    // A speculative one (the next page) reads nothing ahead until it is shown.
    const auto ahead =
        SharedImageResource::make(readyMadeRaw(rig, "DSC9.ARW", {255, 255, 255}), true, rig.services());
    EXPECT_FALSE(ahead->readyMadeOperation());
    // One run of the shared queue answers all four tiles, so a mix-up between them would show as a
    // wrong colour.
    deliver(rig.queues.readyMade);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        ASSERT_TRUE(tiles[i]->preview()) << i;
        EXPECT_TRUE(readyMadeNear(*tiles[i]->preview(), 0.5, 0.5, colours[i])) << i;
    }
    EXPECT_FALSE(ahead->preview());
    ahead->promoteToVisible();
    ASSERT_TRUE(ahead->readyMadeOperation());
    deliver(rig.queues.readyMade);
    ASSERT_TRUE(ahead->preview());
    EXPECT_TRUE(ahead->previewIsStandIn());
}

TEST_F(SharedImageResourceTest, ASpeculativeResourceDecodesAtLowPriorityUntilPromoted) {
    const auto resource = make(true);
    EXPECT_EQ(resource->previewOperation()->priority(), OperationPriority::low);
    resource->promoteToVisible();
    // The preview operation must be at veryHigh after promotion, or the photo now shown would
    // still wait at the priority of lookahead work.
    EXPECT_EQ(resource->previewOperation()->priority(), OperationPriority::veryHigh);
    EXPECT_FALSE(resource->speculative());
}

TEST_F(SharedImageResourceTest, CancelledBeforeItRunsTheDecodeNeverRuns) {
    const auto resource = make();
    resource->cancelPreparation();
    // The cancelled job is passed over, so runAll counts no job as run.
    EXPECT_EQ(rig.queues.previewDecodes.runAll(), 0u);
    rig.loop.runUntilIdle();
    EXPECT_FALSE(resource->preview());
}

TEST_F(SharedImageResourceTest, ADecodeThatFinishedBeforeTheCancellationIsRefusedOnTheMainThread) {
    const auto resource = make();
    rig.queues.previewDecodes.runAll();  // the result is on its way
    // The decode has already run, so cancelling can no longer stop it. The answer has to be
    // refused when the main loop takes it, and no change may be told.
    resource->cancelPreparation();
    rig.loop.runUntilIdle();
    EXPECT_FALSE(resource->preview());
    EXPECT_EQ(changes, 0);
}

TEST_F(SharedImageResourceTest, AResourceDroppedWhileItsDecodeRunsTakesNothing) {
    auto resource = make();
    rig.queues.previewDecodes.runAll();
    // Releases the test's reference while the answer still waits for the main loop, so the
    // delivery has to cope with the owner being gone.
    resource.reset();
    EXPECT_NO_FATAL_FAILURE(rig.loop.runUntilIdle());
    EXPECT_EQ(changes, 0);
}

TEST_F(SharedImageResourceTest, WithoutFolderAccessNothingIsEverLoaded) {
    // Has to come before make(), since the refusal is already recorded in the quality when the new
    // resource is returned.
    rig.access->granted = false;
    const auto resource = make();
    EXPECT_EQ(resource->quality(), ImageQuality::authorization);
    EXPECT_FALSE(resource->previewOperation());
    resource->ensureFullResolution();
    EXPECT_FALSE(resource->detailOperation());
    EXPECT_FALSE(resource->detailRequested());
}

TEST_F(SharedImageResourceTest, TheFullImageIsAskedForOnceAndArrivesWithItsQuality) {
    const auto resource = withPreview();
    resource->ensureFullResolution();
    // The second call finds the full image already asked for and queues nothing, so a single
    // decode runs.
    resource->ensureFullResolution();
    EXPECT_EQ(rig.queues.fullDecodes.pending(), 1u);
    deliver(rig.queues.fullDecodes);
    ASSERT_TRUE(resource->full());
    EXPECT_EQ(resource->quality(), ImageQuality::generalFull);
    EXPECT_EQ(rig.cache->fullDecodeCount(), 1);
}

TEST_F(SharedImageResourceTest, AFullDecodeThatFailsMarksTheImageUnsupported) {
    // Overwrites the photo before the resource is made, so both the preview decode and the full
    // decode meet bytes that are no image.
    fixtures::writeFileBytes(file, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const auto resource = make();
    resource->ensureFullResolution();
    rig.settle();
    EXPECT_FALSE(resource->preview());
    EXPECT_FALSE(resource->full());
    EXPECT_EQ(resource->quality(), ImageQuality::unsupported);
    EXPECT_GE(changes, 2) << "a failed preview and a failed full image are both told";
}

TEST_F(SharedImageResourceTest, TheSameExposureTwiceDoesNothingUnlessEarlierWorkWasCancelled) {
    const auto resource = withPreview();
    // The third argument marks a live value, one still being dragged; false means the value is
    // final.
    resource->setExposure(0.7, false, false);
    const auto first = resource->exposurePreviewOperation();
    ASSERT_TRUE(first);
    resource->setExposure(0.7, false, false);
    EXPECT_EQ(resource->exposurePreviewOperation(), first);
    EXPECT_EQ(rig.queues.exposurePreview.pending(), 1u);

    // After the cancellation 0.7 has no result and no job. Without the retry mark, the next call
    // with 0.7 would pass for a repeat and start nothing.
    resource->cancelPreparation();
    EXPECT_TRUE(resource->exposureNeedsRetry());
    resource->setExposure(0.7, false, false);
    EXPECT_TRUE(resource->exposurePreviewOperation());
    EXPECT_NE(resource->exposurePreviewOperation(), first);
    deliver(rig.queues.exposurePreview);
    EXPECT_TRUE(resource->adjustedPreviewImage(0));
}

TEST_F(SharedImageResourceTest, TheEndOfALiveChangeAtTheSameValueStartsTheFullSizeJob) {
    const auto resource = withPreview();
    resource->ensureFullResolution();
    deliver(rig.queues.fullDecodes);
    resource->setExposure(1.0, false, true);
    EXPECT_FALSE(resource->exposureOperation()) << "no full-size work while the value is live";
    // The value is still 1.0, but going from live to final must not count as a repeat, or the full
    // image would stay unadjusted.
    resource->setExposure(1.0, false, false);
    ASSERT_TRUE(resource->exposureOperation());
    deliver(rig.queues.exposure);
    EXPECT_TRUE(resource->adjustedFull());
    EXPECT_EQ(resource->completedExposure(), 1.0);
}

TEST_F(SharedImageResourceTest, ALiveDragKeepsOnePreviewJobAndShowsEachResultThenTheNewest) {
    const auto resource = withPreview();
    // Three values, one job: 0.3 starts it, while 0.6 and 0.9 only change what is to be made next.
    // By the time the first result is taken 0.9 has overtaken 0.6, which never gets a job of its
    // own.
    resource->setExposure(0.3, false, true);
    resource->setExposure(0.6, false, true);
    resource->setExposure(0.9, false, true);
    EXPECT_EQ(rig.queues.exposurePreview.pending(), 1u);
    deliver(rig.queues.exposurePreview);
    EXPECT_EQ(resource->completedPreviewExposure(), 0.3) << "the first job's result is shown";
    // interactivePreviewImage accepts a result made for an older value, while adjustedPreviewImage
    // wants the current one, here 0.9, and so returns nothing yet.
    EXPECT_TRUE(resource->interactivePreviewImage(0));
    EXPECT_FALSE(resource->adjustedPreviewImage(0)) << "not yet the current value";
    EXPECT_EQ(rig.queues.exposurePreview.pending(), 1u) << "exactly one job for the newest value";
    deliver(rig.queues.exposurePreview);
    EXPECT_EQ(resource->completedPreviewExposure(), 0.9);
    EXPECT_EQ(rig.queues.exposurePreview.pending(), 0u);
}

TEST_F(SharedImageResourceTest, AnOutdatedResultOfAFinalValueIsThrownAway) {
    const auto resource = withPreview();
    resource->setExposure(0.5, false, false);
    rig.queues.exposurePreview.runAll();  // made for 0.5, on its way
    // The 0.5 result is made but not yet taken. With final values it is dropped on arrival, unlike
    // in a live drag, where an older result is still shown.
    resource->setExposure(1.5, false, false);
    rig.loop.runUntilIdle();
    EXPECT_NE(resource->completedPreviewExposure(), 0.5);
    deliver(rig.queues.exposurePreview);
    EXPECT_EQ(resource->completedPreviewExposure(), 1.5);
}

TEST_F(SharedImageResourceTest, ExposureZeroDropsTheAdjustedImagesAtOnce) {
    const auto resource = withPreview();
    resource->setExposure(1, false, false);
    deliver(rig.queues.exposurePreview);
    // Called for its side effect: it queues the quarter turn of the adjusted preview, so that
    // there is a turned copy to drop later.
    resource->adjustedPreviewImage(1);
    deliver(rig.queues.rotation);
    ASSERT_FALSE(resource->rotatedMap(Kind::adjustedPreview).empty());
    const int before = changes;
    // Zero needs no adjusted image, so the adjusted preview and its turns go within the call
    // itself, with a single notice and no job on the three queues.
    resource->setExposure(0, false, false);
    EXPECT_FALSE(resource->adjustedPreview());
    EXPECT_TRUE(resource->rotatedMap(Kind::adjustedPreview).empty());
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(rig.queues.exposurePreview.pending() + rig.queues.exposure.pending() + rig.queues.rotation.pending(),
              0u);
}

TEST_F(SharedImageResourceTest, QuarterTurnsAreTakenModuloFourAndMadeOnce) {
    const auto resource = withPreview();
    const SharedImage preview = resource->preview();
    // 4 modulo 4 is 0, so the given image itself comes back and no job is queued.
    EXPECT_EQ(resource->rotated(preview, 4, Kind::preview), preview);
    EXPECT_EQ(rig.queues.rotation.pending(), 0u);
    // -1 counts as 3, so this call and the next ask for the same turn and share one job.
    EXPECT_EQ(resource->rotated(preview, -1, Kind::preview), preview) << "the given image while the turn is made";
    EXPECT_EQ(resource->rotated(preview, 3, Kind::preview), preview);
    EXPECT_EQ(rig.queues.rotation.pending(), 1u) << "the same turn is queued once";
    deliver(rig.queues.rotation);
    const SharedImage turned = resource->rotated(preview, -1, Kind::preview);
    EXPECT_NE(turned, preview);
    EXPECT_EQ(turned->width(), 48);
    // The map is keyed by the turn after the modulo, so the result asked for as -1 is filed under
    // 3.
    EXPECT_TRUE(resource->rotatedMap(Kind::preview).contains(3));
}

TEST_F(SharedImageResourceTest, AnotherTurnOfTheFullImageCancelsTheFirstAndKeepsOneEntry) {
    const auto resource = withPreview();
    resource->ensureFullResolution();
    deliver(rig.queues.fullDecodes);
    const SharedImage full = resource->full();
    resource->rotated(full, 1, Kind::full);
    // The full image keeps a single turn, so asking for 2 cancels the waiting job for 1 and one
    // job remains.
    resource->rotated(full, 2, Kind::full);
    EXPECT_EQ(rig.queues.rotation.pending(), 1u);
    deliver(rig.queues.rotation);
    EXPECT_EQ(resource->rotatedMap(Kind::full).size(), 1u);
    EXPECT_TRUE(resource->rotatedMap(Kind::full).contains(2));
    // Asking for 1 removes the entry for 2 right away, before the new turn is made, so the map is
    // empty in the meantime.
    resource->rotated(full, 1, Kind::full);
    EXPECT_TRUE(resource->rotatedMap(Kind::full).empty());
}

TEST_F(SharedImageResourceTest, AnAdjustedTurnFinishingAfterInvalidationIsNotStored) {
    const auto resource = withPreview();
    resource->setExposure(1, false, false);
    deliver(rig.queues.exposurePreview);
    resource->adjustedPreviewImage(1);
    rig.queues.rotation.runAll();  // finished, on its way
    // The finished turn was made from the adjusted preview as it was before this call. Its answer
    // must be dropped, or an outdated picture would get into the map.
    resource->invalidateAdjustedRotations();
    // Read after the invalidation, so that a notice from that call can't blur the check that the
    // late answer tells nobody.
    const int before = changes;
    rig.loop.runUntilIdle();
    EXPECT_TRUE(resource->rotatedMap(Kind::adjustedPreview).empty());
    EXPECT_EQ(changes, before);
}

TEST_F(SharedImageResourceTest, ALookaheadPreparesTheTurnedCopiesWithoutBeingAsked) {
    const auto resource = make();
    resource->ensureFullResolution();
    // Becoming a lookahead withdraws the request for the full image made just above:
    // detailRequested is cleared, and no full image is there even after everything has settled.
    resource->prepareLookahead(1, 5);
    EXPECT_EQ(resource->lookaheadRotation(), 1);
    EXPECT_TRUE(resource->speculative());
    EXPECT_FALSE(resource->detailRequested());
    rig.settle();
    EXPECT_FALSE(resource->full());
    ASSERT_TRUE(resource->adjustedPreview());
    // Both turned copies are filed under 1, although the test never asks for them through rotated
    // or adjustedPreviewImage.
    EXPECT_TRUE(resource->rotatedMap(Kind::preview).contains(1));
    EXPECT_TRUE(resource->rotatedMap(Kind::adjustedPreview).contains(1));
    resource->promoteToVisible();
    EXPECT_FALSE(resource->lookaheadRotation());
}

TEST(SharedImageResourceImage, TheExposureFollowsTheLinearLightFormula) {
    // One row holds each of the 256 grey values. An alpha of 77 is neither 0 nor 255, so an alpha
    // that was reset or brightened would show.
    imaging::Image image(256, 1, imaging::PixelFormat::rgba8);
    for (int x = 0; x < 256; ++x) {
        std::uint8_t* p = image.row(0) + x * 4;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x);
        p[3] = 77;
    }
    const auto toLinear = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    const auto toSrgb = [](double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; };
    for (const double ev : {-1.0, 0.5, 1.0}) {
        const SharedImage adjusted = SharedImageResource::adjust(image, ev);
        for (int x = 0; x < 256; ++x) {
            // Light is scaled by 2^ev in linear space and held at white. At EV 1, value 128 is
            // about 0.216 linear, doubles to 0.432 and comes back as about 175.6, while 255 would
            // pass 1.0 and stays 255. The tolerance of 1 leaves room for rounding to whole bytes.
            const double expected = std::min(toSrgb(toLinear(x / 255.0) * std::exp2(ev)), 1.0) * 255;
            const std::uint8_t* p = adjusted->row(0) + x * 4;
            EXPECT_NEAR(p[0], expected, 1.0) << "EV " << ev << " value " << x;
            EXPECT_EQ(p[0], p[2]);
            EXPECT_EQ(p[3], 77) << "alpha is kept";
        }
    }
}

TEST(SharedImageResourceImage, AQuarterTurnIsClockwiseOnAnAsymmetricImage) {
    // 3 × 2: each pixel's red value is its index, row by row from the top.
    imaging::Image image(3, 2, imaging::PixelFormat::rgb8);
    // Only the red byte is written and later compared, so the other two channels play no part.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.row(y)[x * 3] = static_cast<std::uint8_t>(y * 3 + x);
    // Pixel (x, y) of the turned image comes from column y, row 1 - x of the source. For (0, 1)
    // that is column 1, row 1, with the value 1 * 3 + 1 = 4.
    const SharedImage turned = SharedImageResource::makeRotated(image, 1);
    ASSERT_EQ(turned->width(), 2);
    ASSERT_EQ(turned->height(), 3);
    // Clockwise: the bottom-left pixel (3) comes to the top-left, the top-left (0) to the top-right.
    const int expected[3][2] = {{3, 0}, {4, 1}, {5, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(turned->row(y)[x * 3], expected[y][x]) << x << "," << y;
    const SharedImage half = SharedImageResource::makeRotated(image, 2);
    // A half turn brings the last pixel, 1 * 3 + 2 = 5, to the top-left.
    EXPECT_EQ(half->row(0)[0], 5);
    const SharedImage back = SharedImageResource::makeRotated(image, -1);
    EXPECT_EQ(back->row(0)[0], 2) << "three quarter turns bring the top-right pixel to the top-left";
}

}  // namespace
}  // namespace selvarin
