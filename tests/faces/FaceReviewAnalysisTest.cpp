// The analysis of one photo on the test portrait (NASA, public domain; see
// tests/data/faces/README.md) and pictures derived from it, written as files
// of a project folder.
#include "faces/EyeGeometry.h"
#include "faces/FaceEngineRig.h"
#include "faces/FacePhotos.h"
#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "imaging/Image.h"
#include "imaging/ImageCache.h"
#include "imaging/PreviewDecoder.h"
#include "model/AssetRecord.h"
#include "model/OLError.h"
#include "platform/CancellationError.h"
#include "platform/ManualMainLoop.h"
#include "platform/PosixError.h"
#include "storage/PersistenceFakes.h"
#include "storage/failures/AccessFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <chrono>
#include <atomic>
#include <optional>
#include <future>
#include <thread>

namespace selvarin::testing {
namespace {

// Decoded as the image cache decodes a preview, for tests on the test's own thread.
std::shared_ptr<const imaging::Image> decoded(const std::filesystem::path& file, int maxPixel) {
    // A failed decode becomes a null picture, which the analysis reports as an OLError of its own;
    // the test of refusals relies on this.
    try {
        return std::make_shared<const imaging::Image>(imaging::decodePreview(file, maxPixel).image);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The portrait at 1200 pixels, where its eyes are about 40 pixels wide.
const imaging::Image& largePortrait() {
    // Enlarged once for all tests, from 512 to 1200 pixels a side.
    static const imaging::Image image = imaging::resizeImage(astronaut(), 1200, 1200);
    return image;
}

class FaceReviewAnalysisOfFiles : public ::testing::Test {
protected:
    // The analysis reads only beneath folders opened here; without this root it would end in an
    // AccessFailure.
    void SetUp() override { access->addRoot(folder.path()); }

    // Writes the file and returns a record of the same name, so that record and file match.
    AssetRecord write(const std::string& name, const imaging::Image& image) {
        writePhoto(folder.path() / name, image);
        return asset(name);
    }
    // Makes a record without touching the disk, so tests can also name files that are missing,
    // outside the folder or no pictures.
    static AssetRecord asset(const std::string& name) {
        AssetRecord a;
        a.id = platform::Uuid::random();
        a.shotID = platform::Uuid::random();
        a.originalName = name;
        a.originalRelativePath = name;
        a.currentRelativePath = name;
        return a;
    }
    // The preview source is the seam: a test passes its own to watch or disturb the moment at
    // which the picture is read.
    FaceReviewAnalysis analysis(FaceReviewAnalysis::PreviewSource previews = decoded) {
        return FaceReviewAnalysis({access, std::move(previews), FaceEngine::shared()});
    }
    FaceAssetReview analyze(const AssetRecord& a) { return analysis().analyze(a, folder.path()); }

    TempFolder folder;
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    // Few tests use this reference, but taking it holds the shared engine's model loaded, so the
    // analyses here do not each load it again.
    FaceEngine& engine = faceEngine();
};

TEST_F(FaceReviewAnalysisOfFiles, FindsThePortraitsFaceWithOpenEyesAndItsMeasures) {
    const AssetRecord photo = write("portrait.png", largePortrait());
    const FaceAssetReview review = analyze(photo);
    EXPECT_EQ(review.id, photo.id);
    EXPECT_EQ(review.pixelWidth, 1200);
    EXPECT_EQ(review.pixelHeight, 1200);
    EXPECT_EQ(review.detectedFaceCount, 1);
    EXPECT_FALSE(review.failure.has_value());
    // The stamp taken during the analysis equals one read afterwards, as nothing touched the file
    // between.
    EXPECT_EQ(review.source, FaceSourceStamp::read(photo, folder.path()));
    ASSERT_EQ(review.faces.size(), 1u);
    const FaceReviewFace& face = review.faces[0];
    EXPECT_EQ(face.id, 0);
    EXPECT_GE(face.detectionConfidence, 0.8);
    EXPECT_GE(face.landmarkConfidence, 0.8);
    // The face is in the upper middle of the portrait, counted from its lower edge.
    EXPECT_GT(face.bounds.x, 0.25);
    EXPECT_LT(face.bounds.x + face.bounds.width, 0.6);
    EXPECT_GT(face.bounds.y, 0.5);
    ASSERT_TRUE(face.captureQuality.has_value());
    EXPECT_GE(*face.captureQuality, 0.35) << "a sharp, well exposed face";
    ASSERT_TRUE(face.detailMeasure.has_value());
    EXPECT_GT(*face.detailMeasure, 0);
    for (const EyeEvidence* eye : {&face.leftEye, &face.rightEye}) {
        EXPECT_EQ(eye->estimate, EyeEstimate::openLikely) << eye->reason;
        // An absent width counts as 0 here and fails the comparison.
        EXPECT_GE(eye->pixelWidth.value_or(0), 30);
        EXPECT_EQ(eye->reason, EyeGeometry::kMeasured);
    }
    // The left eye is the one further left in the picture, which on a face turned to the camera is
    // the person's own right eye.
    EXPECT_LT(face.leftEye.center->x, face.rightEye.center->x);
    EXPECT_TRUE(FaceReviewAnalysis::canReuse(review)) << "a sound analysis of an unchanged file is used again";
}

TEST_F(FaceReviewAnalysisOfFiles, NumbersTwoPeopleLeftToRightTheSameWayEveryRun) {
    // The astronaut beside her own mirror image, the mirrored one shrunk so that the two differ.
    const imaging::Image right = imaging::resizeImage(mirrored(largePortrait()), 900, 900);
    // The canvas is 1200 + 900 = 2100 pixels wide, so the first portrait ends at 0.57 of it. Its
    // face, near the middle of its own picture, stays left of 0.5, and the mirrored one lies well
    // to the right.
    const AssetRecord photo = write("two.jpg", sideBySide(largePortrait(), right));
    const FaceAssetReview first = analyze(photo);
    ASSERT_EQ(first.faces.size(), 2u);
    EXPECT_EQ(first.detectedFaceCount, 2);
    EXPECT_EQ(first.faces[0].id, 0);
    EXPECT_EQ(first.faces[1].id, 1);
    EXPECT_LT(first.faces[0].bounds.midX(), 0.5);
    EXPECT_GT(first.faces[1].bounds.midX(), 0.5);
    // Both widths are fractions of the same canvas, so they compare directly, and they show that
    // the number follows the place and not the order of detection.
    EXPECT_GT(first.faces[0].bounds.width, first.faces[1].bounds.width) << "the larger face is on the left";
    // Compares the whole review, source stamp included, so the file must not be rewritten between
    // the two runs.
    EXPECT_EQ(analyze(photo), first) << "the same file gives the same result";
}

TEST_F(FaceReviewAnalysisOfFiles, EyesPaintedShutAreNotTakenForOpen) {
    // The test photos have no closed eyes: the portrait's own eyes are
    // painted over with her lids' skin and a lash line (FacePhotos.h).
    std::vector<EyeOutline> eyes;
    for (const FaceObservation& face : engine.findFaces(largePortrait()))
        for (const auto* region : {&face.landmarks.leftEye, &face.landmarks.rightEye}) {
            EyeOutline eye{};
            for (std::size_t i = 0; i < 6; ++i) {
                // Eye points are fractions of the face box, and the box is a fraction of the
                // picture. With a box at x 0.4 and 0.2 wide, a point at 0.25 lies at 0.45 of the
                // width, or pixel 540.
                eye.x[i] = (face.bounds.x + (*region)[i].x * face.bounds.width) * 1200;
                // Heights are counted from the lower edge but picture rows from the top, hence the
                // 1 minus. A box at y 0.6 and 0.2 high with a point at 0.7 gives 0.74, so row 0.26
                // × 1200 = 312.
                eye.y[i] = (1 - (face.bounds.y + (*region)[i].y * face.bounds.height)) * 1200;
            }
            eyes.push_back(eye);
        }
    // Stops if the portrait did not give one face with two eyes; with no outlines nothing would be
    // painted and the comparison below would mean nothing.
    ASSERT_EQ(eyes.size(), 2u);
    const FaceAssetReview open = analyze(write("open.png", largePortrait()));
    const FaceAssetReview shut = analyze(write("shut.png", withEyesClosed(largePortrait(), eyes)));
    ASSERT_EQ(shut.faces.size(), 1u);
    ASSERT_EQ(open.faces.size(), 1u);
    // Pointers to members let one loop compare the same eye in both reviews.
    for (const auto side : {&FaceReviewFace::leftEye, &FaceReviewFace::rightEye}) {
        const EyeEvidence& closed = shut.faces[0].*side;
        // Asks just that the eye is not called open; any other estimate passes, since painted lids
        // are no real blink.
        EXPECT_NE(closed.estimate, EyeEstimate::openLikely) << closed.apertureRatio.value_or(-1);
        ASSERT_TRUE(closed.apertureRatio && (open.faces[0].*side).apertureRatio);
        // The margin of 0.05 keeps a small wobble of the landmarks from passing as a closed eye.
        EXPECT_LT(*closed.apertureRatio, *(open.faces[0].*side).apertureRatio - 0.05);
    }
}

TEST_F(FaceReviewAnalysisOfFiles, APhotoWithoutAFaceHasNone) {
    // Keeps rows 300 to 511 of the portrait, below the face. Finding no face is a valid result
    // with a count of zero, not a failure.
    const FaceAssetReview review = analyze(write("body.png", imaging::cropImage(astronaut(), 0, 300, 512, 212)));
    EXPECT_EQ(review.detectedFaceCount, 0);
    EXPECT_TRUE(review.faces.empty());
    EXPECT_FALSE(review.failure.has_value());
}

TEST_F(FaceReviewAnalysisOfFiles, RunsThroughTheSharedImageCacheOffTheMainThread) {
    const AssetRecord photo = write("cached.jpg", imaging::resizeImage(astronaut(), 640, 640));
    platform::ManualMainLoop loop;
    imaging::ImageCache cache({access, &loop, 8ull << 30});
    FaceAssetReview review;
    // The review is written by the worker and read after the join, so the two threads need no
    // lock.
    std::thread worker([&] { review = analysis(FaceReviewAnalysis::previewsFrom(cache)).analyze(photo, folder.path()); });
    worker.join();
    EXPECT_EQ(review.faces.size(), 1u);
    // One analysis asks the cache for a single decode, though it goes through several steps.
    EXPECT_EQ(cache.previewDecodeCount(), 1);
    EXPECT_EQ(review.pixelWidth, 640);
}

// --- The memory bound ---------------------------------------------------------------------------

// An analysis bounded by an image cache whose full-image budget is `budget`
// beside the pictures alive when it is made.
class BoundedFaceReviewAnalysis : public FaceReviewAnalysisOfFiles {
protected:
    std::unique_ptr<imaging::ImageCache> boundingCache(std::int64_t budget) {
        imaging::ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        // A fixed 8 GiB, so the cache's limits do not depend on the machine the tests run on.
        services.physicalMemory = 8ull << 30;
        // Pictures already mapped, such as the portraits held in statics, count towards the limit.
        // Adding them leaves `budget` as the room that is really free, whichever tests ran before.
        services.fullCostLimit = imaging::pixelpages::mappedBytes() + budget;
        return std::make_unique<imaging::ImageCache>(std::move(services));
    }
    FaceReviewAnalysis bounded(imaging::ImageCache& cache, FaceReviewAnalysis::PreviewSource previews) {
        return FaceReviewAnalysis({access, std::move(previews), FaceEngine::shared(), &cache});
    }
    // Belongs to the fixture, so it outlives the caches, which are locals of the tests and keep a
    // pointer to it.
    platform::ManualMainLoop loop;
};

TEST_F(BoundedFaceReviewAnalysis, HoldsRoomForItsPreviewAndCopiesFromBeforeThePreviewIsReadUntilItEnds) {
    const AssetRecord photo = write("bounded.png", largePortrait());
    const auto cache = boundingCache(std::int64_t{1} << 30);
    // The value -1 shows that the preview source was not called, which 0 could not be told from.
    std::int64_t roomsWhenRead = -1, reservedWhenRead = -1;
    const auto previews = [&](const std::filesystem::path& file, int maxPixel) {
        // Recorded inside the preview source, the one moment that proves the room was taken before
        // the read and not after it.
        roomsWhenRead = cache->roomsHeld();
        reservedWhenRead = cache->reservedFullBytes();
        return decoded(file, maxPixel);
    };
    FaceAssetReview review;
    std::thread worker([&] { review = bounded(*cache, previews).analyze(photo, folder.path()); });
    worker.join();
    EXPECT_EQ(roomsWhenRead, 1);
    // A PNG's preview may carry alpha: four bytes a pixel, 1200 pixels square.
    EXPECT_EQ(reservedWhenRead, FaceReviewAnalysis::roomFor(1200, 1200, 4));
    // Greater than the sum less one means at least the sum: 5,760,000 bytes of preview plus what
    // the engine needs for its own copies.
    EXPECT_GT(FaceReviewAnalysis::roomFor(1200, 1200, 4), 1200 * 1200 * 4 + FaceEngine::analysisBytes(1200, 1200) - 1);
    EXPECT_EQ(cache->roomsHeld(), 0) << "given back when it ended";
    EXPECT_EQ(cache->reservedFullBytes(), 0);
    // The bound may delay an analysis but must not change what it finds.
    EXPECT_EQ(review, analyze(photo)) << "the same result as without a bound";
}

// Another analysis's room fills the budget: this one waits for room before
// it reads its preview, and goes on when that room is given back, or stops
// without reading anything when it is stopped meanwhile.
TEST_F(BoundedFaceReviewAnalysis, WaitsForRoomWhileTheBudgetIsFull) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped while waiting" : "the other room given back");
        const AssetRecord photo = write("waiting.png", largePortrait());
        // Room for exactly one analysis, so the second has to wait until the first gives its room
        // back.
        const auto cache = boundingCache(FaceReviewAnalysis::roomFor(1200, 1200, 4));
        std::promise<void> taken, giveBack;
        std::thread other([&] {
            // The room is held by this object and given back when the thread's function ends,
            // after the signal below.
            const auto room = cache->reserveRoom(FaceReviewAnalysis::roomFor(1200, 1200, 4));
            taken.set_value();
            giveBack.get_future().wait();
        });
        // Makes sure that the other room is taken before the worker starts; otherwise the worker
        // could get in first and not wait at all.
        taken.get_future().wait();
        std::atomic<int> asked{0};
        std::atomic<bool> read{false};
        const auto previews = [&](const std::filesystem::path& file, int maxPixel) {
            read = true;
            return decoded(file, maxPixel);
        };
        bool released = false;
        // The worker's own cancellation checks drive the test: once the count shows that it is
        // waiting, this either stops it or frees the other room, with no timed sleep.
        const auto cancelled = [&] {
            // The start's check, then the room's: each further ask is one more wait for room.
            if (++asked < 4) return false;
            if (stopped) return true;
            // A promise can be fulfilled once and throws the second time, while this function may
            // be asked again before the worker gets its room.
            if (!released) {
                released = true;
                giveBack.set_value();
            }
            return false;
        };
        std::optional<FaceAssetReview> review;
        bool stoppedThrown = false;
        std::thread worker([&] {
            try {
                review = bounded(*cache, previews).analyze(photo, folder.path(), cancelled);
            } catch (const platform::CancellationError&) {
                stoppedThrown = true;
            }
        });
        worker.join();
        // After a stop nobody has released the other thread yet, and the join below would wait for
        // ever.
        if (stopped) giveBack.set_value();
        other.join();
        EXPECT_GE(asked.load(), 4) << "it waited";
        EXPECT_EQ(stoppedThrown, stopped);
        // A stopped analysis has not touched the file, and one that went on has.
        EXPECT_EQ(read.load(), !stopped) << "the preview is read only with room";
        EXPECT_EQ(review.has_value(), !stopped);
        EXPECT_EQ(cache->roomsHeld(), 0);
        EXPECT_EQ(cache->reservedFullBytes(), 0);
    }
}

// --- Refusals -------------------------------------------------------------------------------

TEST_F(FaceReviewAnalysisOfFiles, RefusesWhatItMayNotOrCannotRead) {
    // Has a picture's name but plain text inside, so the refusal comes from decoding and not from
    // the name.
    writeFile(folder.path() / "notes.png", "not a picture");
    try {
        analyze(asset("notes.png"));
        ADD_FAILURE() << "analysed a file that is no picture";
    } catch (const OLError& error) {
        EXPECT_EQ(error.kind(), OLError::Kind::unsafe);
        EXPECT_EQ(error.description(), "解析用の画像を読み込めません");
    }
    EXPECT_THROW(analyze(asset("../outside.png")), OLError) << "a path leaving the folder";
    EXPECT_THROW(analyze(asset("missing.png")), platform::PosixError);
    // Opening a FIFO to read normally blocks until a writer comes. The analysis must recognise
    // that this is no regular file, or the test would hang here.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.png").c_str(), 0600), 0);
    try {
        analyze(asset("pipe.png"));
        ADD_FAILURE() << "analysed a FIFO";
    } catch (const FaceReviewFailure& failure) {
        EXPECT_EQ(failure.which(), FaceReviewFailure::Case::sourceChanged);
    }

    // This folder is not opened in the fake access, so even a sound portrait in it is refused.
    TempFolder elsewhere;
    writePhoto(elsewhere.path() / "portrait.png", astronaut());
    EXPECT_THROW(analysis().analyze(asset("portrait.png"), elsewhere.path()), AccessFailure)
        << "no open folder covers it";
    // The link lies inside the open folder and just its target is outside, so checking the path's
    // text would not be enough.
    std::filesystem::create_symlink(elsewhere.path() / "portrait.png", folder.path() / "link.png");
    EXPECT_THROW(analyze(asset("link.png")), OLError) << "a link is never followed";
}

TEST_F(FaceReviewAnalysisOfFiles, AFileChangedWhileItIsAnalysedIsASourceChange) {
    const AssetRecord photo = write("touched.png", astronaut());
    const auto touching = [&](const std::filesystem::path& file, int maxPixel) {
        auto image = decoded(file, maxPixel);
        // The time moves after the decode, between the first stamp and the end of the analysis.
        // The bytes stay the same, so the modification time alone counts as a change.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(3));
        return image;
    };
    try {
        analysis(touching).analyze(photo, folder.path());
        ADD_FAILURE() << "a changed file was taken";
    } catch (const FaceReviewFailure& failure) {
        EXPECT_EQ(failure.which(), FaceReviewFailure::Case::sourceChanged);
    }
}

TEST_F(FaceReviewAnalysisOfFiles, StopsWhenCancelled) {
    const AssetRecord photo = write("stop.png", astronaut());
    EXPECT_THROW(analysis().analyze(photo, folder.path(), [] { return true; }), platform::CancellationError);
    int asked = 0;
    // The first check passes and the second one stops, which shows that cancellation is asked for
    // again during the analysis and not just at its start.
    EXPECT_THROW(analysis().analyze(photo, folder.path(), [&] { return ++asked > 1; }), platform::CancellationError)
        << "after the faces were found";
}

// --- The identity stamp ------------------------------------------------------------------------

TEST_F(FaceReviewAnalysisOfFiles, TheStampNamesPathFileNumberSizeAndTime) {
    const AssetRecord photo = write("stamped.png", astronaut());
    const auto file = folder.path() / "stamped.png";
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    const FaceSourceStamp stamp = FaceSourceStamp::read(photo, folder.path());
    // Must be computed as the stamp does it, seconds plus nanoseconds over 1e9, because the key
    // holds the exact bits of this double.
    const double modified = static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    EXPECT_EQ(stamp.byteSize, status.st_size);
    EXPECT_EQ(stamp.modified, modified);
    // The time enters the key as the integer value of its bits, so no decimal rounding can make
    // two times look alike; 1.5 becomes 4609434218613702656.
    EXPECT_EQ(stamp.key, digest(file.string() + "|" + std::to_string(status.st_ino) + "|" +
                                std::to_string(status.st_size) + "|" +
                                std::to_string(std::bit_cast<std::uint64_t>(modified))));
    EXPECT_EQ(stamp.key.size(), 64u);
    EXPECT_EQ(FaceSourceStamp::keyText("/p/a.jpg", std::nullopt, 12, 1.5),
              "/p/a.jpg||12|" + std::to_string(std::bit_cast<std::uint64_t>(1.5)))
        << "no file number: an empty second part";

    // A quarter of a second may stay within the same whole second, so a stamp kept in whole
    // seconds could miss this change.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::milliseconds(250));
    const FaceSourceStamp touched = FaceSourceStamp::read(photo, folder.path());
    EXPECT_NE(touched, stamp);
    EXPECT_NE(touched.key, stamp.key);
    // The size has not changed, so the new key comes from the time alone.
    EXPECT_EQ(touched.byteSize, stamp.byteSize);
}

}  // namespace
}  // namespace selvarin::testing
