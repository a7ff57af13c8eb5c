// The face analysis on the test portrait and on photos derived from it, the
// folder rules of its file reads, its cache and its page key.
#include "faces/DlibFaceDetection.h"

#include "faces/FaceEngineRig.h"
#include "faces/FacePageKey.h"
#include "faces/FacePhotos.h"
#include "platform/PosixFileSystem.h"
#include "platform/Sha256.h"
#include "storage/PersistenceFakes.h"
#include "storage/failures/AccessFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>

namespace selvarin::testing {
namespace {

// One detector for the whole suite: loading the landmark model is slow.
struct SharedDetector {
    // The detector is handed this access object and a plain pointer to the file system below, so
    // both are declared before it and live as long as it does.
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    platform::PosixFileSystem files;
    std::shared_ptr<DlibFaceDetection> detection =
        std::make_shared<DlibFaceDetection>(DlibFaceDetection::Services{access, &files});
    // The detector is never destroyed, so nothing waits for the model's digest
    // it takes on a thread of its own: it is awaited here, so that no run ends
    // (and takes the hashing library down) while the model is still read.
    SharedDetector() { detection->engineIdentity(); }
};

// Built at the first call and shared by all tests of the fixture, so its cache and its count of
// analyses carry over from one test to the next.
SharedDetector& shared() {
    static SharedDetector* instance = new SharedDetector;  // lives to the end of the run
    return *instance;
}

class FaceAnalysis : public ::testing::Test {
protected:
    // Roots are added and not taken away again, so the shared access collects one for each test; a
    // test reads photos through its own folder.
    void SetUp() override { shared().access->addRoot(folder.path()); }
    DlibFaceDetection& detection() { return *shared().detection; }
    std::filesystem::path write(const std::string& name, const imaging::Image& image) {
        const auto file = folder.path() / "photos" / name;
        writePhoto(file, image);
        return file;
    }
    TempFolder folder;
};

// --- Faces of derived photos ---------------------------------------------------------

struct DerivedPhotoCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    // GoogleTest prints a parameter through this function; without it a failure would show the raw
    // bytes of the struct.
    friend void PrintTo(const DerivedPhotoCase& c, std::ostream* os) { *os << c.name; }
    const char* file;
    // A function and not a finished image, so the picture is made when its test runs and not while
    // the cases are being registered.
    std::function<imaging::Image()> make;
    std::size_t faces;
};

class FaceAnalysisOfDerivedPhotos : public FaceAnalysis, public ::testing::WithParamInterface<DerivedPhotoCase> {};

TEST_P(FaceAnalysisOfDerivedPhotos, FindsTheFacesAFrontalDetectorCanSee) {
    const DerivedPhotoCase& c = GetParam();
    const auto faces = detection().detect(write(c.file, c.make()));
    // Stops on a wrong count. Where no face is expected, the loop below has nothing to go through
    // and this is the whole check.
    ASSERT_EQ(faces.size(), c.faces);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const DetectedFace& face = faces[i];
        // Ids are positions in the answer, starting at 0, and the last check of the loop shows
        // that the answer runs from left to right.
        EXPECT_EQ(face.id, static_cast<std::int64_t>(i));
        EXPECT_GT(face.bounds.width, 0);
        EXPECT_GE(face.bounds.x, 0);
        // Bounds are fractions of the photo's width; the small slack absorbs rounding in the sum.
        EXPECT_LE(face.bounds.x + face.bounds.width, 1.0 + 1e-9);
        // Has to be an ASSERT, because the optionals are dereferenced from here on.
        ASSERT_TRUE(face.eyes && face.imageLeftEye && face.imageRightEye) << "both eyes are open and in view";
        // Left and right are meant as seen in the picture, not from the person's side.
        EXPECT_LT(face.imageLeftEye->x, face.imageRightEye->x);
        // The eyes lie in the upper half of the face, inside its bounds; y runs upwards as the loupe's does.
        for (const NormalizedPoint& eye : {*face.imageLeftEye, *face.imageRightEye}) {
            EXPECT_GT(eye.x, face.bounds.x);
            EXPECT_LT(eye.x, face.bounds.x + face.bounds.width);
            EXPECT_GT(eye.y, face.bounds.midY());
            EXPECT_LT(eye.y, face.bounds.y + face.bounds.height);
        }
        // The single eye point is the midpoint of the two: eyes at x 0.40 and 0.50 give 0.45.
        EXPECT_NEAR(face.eyes->x, (face.imageLeftEye->x + face.imageRightEye->x) / 2, 1e-12);
        if (i > 0) EXPECT_LT(faces[i - 1].bounds.midX(), face.bounds.midX()) << "left to right";
    }
}

// The portrait is taken as 512 by 512 pixels: the crop that removes the head keeps the 212 rows
// from 300 down to the lower edge. The cases with no face fix the detector's limits, namely
// upright heads that are not too small, so a change that starts finding those faces has to change
// the counts here.
INSTANTIATE_TEST_SUITE_P(
    Portrait, FaceAnalysisOfDerivedPhotos,
    ::testing::Values(
        DerivedPhotoCase{"original", "original.png", [] { return astronaut(); }, 1},
        DerivedPhotoCase{"asJpeg", "original.jpg", [] { return astronaut(); }, 1},
        DerivedPhotoCase{"mirrored", "mirrored.png", [] { return mirrored(astronaut()); }, 1},
        DerivedPhotoCase{"halfSize", "half.png", [] { return imaging::resizeImage(astronaut(), 256, 256); }, 1},
        DerivedPhotoCase{"twoPeopleSideBySide", "two.jpg",
                         [] { return sideBySide(astronaut(), mirrored(astronaut())); }, 2},
        DerivedPhotoCase{"headCroppedAway", "body.png", [] { return imaging::cropImage(astronaut(), 0, 300, 512, 212); },
                         0},
        DerivedPhotoCase{"turnedOnItsSide", "side.png", [] { return imaging::rotateQuarterTurns(astronaut(), 1); }, 0},
        DerivedPhotoCase{"upsideDown", "down.png", [] { return imaging::rotateQuarterTurns(astronaut(), 2); }, 0},
        DerivedPhotoCase{"tooSmall", "tiny.png", [] { return imaging::resizeImage(astronaut(), 64, 64); }, 0}),
    [](const ::testing::TestParamInfo<DerivedPhotoCase>& info) { return info.param.name; });

// The astronaut's eyes are in the upper third of the portrait: high up, as
// the loupe counts from the photo's lower edge.
TEST_F(FaceAnalysis, PointsCountUpwardsFromThePhotosLowerEdgeAsTheLoupesDo) {
    const auto faces = detection().detect(write("up.png", astronaut()));
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(faces[0].eyes.has_value());
    // A point a third of the way down has y = 1 - 0.33 = 0.67. Counted from the top it would be
    // 0.33 and fail, so this catches a flipped axis.
    EXPECT_GT(faces[0].eyes->y, 0.6);
    EXPECT_GT(faces[0].bounds.y, 0.3) << "the lower edge of the face is above the photo's middle third";
}

TEST_F(FaceAnalysis, AMirroredPhotoMirrorsTheFaceAndSwapsNothingButTheEyesSides) {
    const auto original = detection().detect(write("a.png", astronaut()));
    const auto flipped = detection().detect(write("b.png", mirrored(astronaut())));
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(flipped.size(), 1u);
    // Mirroring sends x to 1 - x, so a face centred at 0.45 moves to 0.55 while its height stays.
    // The tolerance is there because the detector searches the mirrored pixels afresh; 0.02 is
    // about 10 of 512 pixels.
    EXPECT_NEAR(flipped[0].bounds.midX(), 1 - original[0].bounds.midX(), 0.02);
    EXPECT_NEAR(flipped[0].bounds.midY(), original[0].bounds.midY(), 0.02);
    // The eye on the left of the mirrored picture is the one that was on the right, so the sides
    // are crossed in both comparisons.
    EXPECT_NEAR(flipped[0].imageLeftEye->x, 1 - original[0].imageRightEye->x, 0.02);
    EXPECT_NEAR(flipped[0].imageRightEye->y, original[0].imageLeftEye->y, 0.02);
}

TEST_F(FaceAnalysis, TheSameFaceIsFoundAtTheSamePlaceAtEverySize) {
    const auto full = detection().detect(write("full.png", astronaut()));
    const auto half = detection().detect(write("half.png", imaging::resizeImage(astronaut(), 256, 256)));
    ASSERT_EQ(full.size(), 1u);
    ASSERT_EQ(half.size(), 1u);
    // Positions are fractions of the photo, so the two sizes compare directly. The distance
    // between the centres may be 0.03, about 15 pixels of the full 512.
    EXPECT_LT(std::hypot(full[0].bounds.midX() - half[0].bounds.midX(), full[0].bounds.midY() - half[0].bounds.midY()),
              0.03);
    EXPECT_TRUE(FaceDetection::match(full[0], half)) << "the matcher pairs them";
}

// --- Reading files only inside the open folder ----------------------------------------

TEST_F(FaceAnalysis, AFileOutsideEveryOpenFolderIsRefused) {
    // Never added to the access as a root, unlike the fixture's own folder.
    TempFolder elsewhere;
    const auto file = elsewhere.path() / "outside.png";
    writePhoto(file, astronaut());
    // The error is the folder access's own kind, not a detection failure: the photo itself could
    // be read.
    EXPECT_THROW(detection().detect(file), AccessFailure);
}

TEST_F(FaceAnalysis, ALinkIsNeverFollowedEvenWhereTheFolderAccessLetsItThrough) {
    TempFolder elsewhere;
    const auto target = elsewhere.path() / "portrait.png";
    writePhoto(target, astronaut());
    // The test's folder access checks only that a path lies below the folder.
    std::filesystem::create_directories(folder.path() / "photos");
    // Two ways a link can occur: here the photo itself is one, and below a folder on the way to a
    // real photo is.
    std::filesystem::create_symlink(target, folder.path() / "photos" / "link.png");
    std::filesystem::create_directory_symlink(elsewhere.path(), folder.path() / "linked");
    // Caught by hand, because both the case and the message shown to the user are checked.
    try {
        detection().detect(folder.path() / "photos" / "link.png");
        ADD_FAILURE() << "a linked photo was read";
    } catch (const FaceDetectionFailure& failure) {
        EXPECT_EQ(failure.which(), FaceDetectionFailure::Case::unreadable);
        EXPECT_STREQ(failure.what(), "顔検出用の画像を読み込めません");
    }
    EXPECT_THROW(detection().detect(folder.path() / "linked" / "portrait.png"), FaceDetectionFailure)
        << "a linked folder on the way";
}

TEST_F(FaceAnalysis, SomethingThatIsNoPhotoCannotBeRead) {
    // Three kinds of unreadable input: a file with the wrong content, one that does not exist, and
    // one that is not a regular file.
    writeFile(folder.path() / "photos" / "notes.png", "not a picture");
    EXPECT_THROW(detection().detect(folder.path() / "photos" / "notes.png"), FaceDetectionFailure);
    EXPECT_THROW(detection().detect(folder.path() / "photos" / "missing.png"), FaceDetectionFailure);
    const auto fifo = folder.path() / "photos" / "pipe.png";
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here. A reader that opened it that way would hang this test and not merely fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(detection().detect(fifo), FaceDetectionFailure) << "and a FIFO does not hold the reader";
}

// --- Cache and page key ------------------------------------------------------------------

TEST_F(FaceAnalysis, AnUnchangedFileIsAnsweredFromTheCacheAndAChangedOneAnalysedAgain) {
    const auto file = write("cached.png", astronaut());
    const auto first = detection().detect(file);
    // The counter belongs to the shared detector and includes earlier tests, so only differences
    // from this value mean anything.
    const std::size_t analyses = detection().analysisCount();
    // The same answer alone could also come from a second analysis; the unchanged count below
    // shows that none was made.
    EXPECT_EQ(detection().detect(file), first);
    EXPECT_EQ(detection().analysisCount(), analyses);

    writePhoto(file, imaging::cropImage(astronaut(), 0, 300, 512, 212));
    // Moves the time on explicitly, since a rewrite straight after the first write may fall within
    // the file system's time resolution.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_TRUE(detection().detect(file).empty());
    // Exactly one more: the changed file was analysed again, and only once.
    EXPECT_EQ(detection().analysisCount(), analyses + 1);
}

TEST_F(FaceAnalysis, AFileRewrittenWithTheSameSizeAndTimeKeepsItsCachedFaces) {
    const auto file = write("rewritten.png", astronaut());
    const auto faces = detection().detect(file);
    ASSERT_EQ(faces.size(), 1u);
    const std::size_t analyses = detection().analysisCount();
    // Time and size are both taken before the file is overwritten, as they are what the rewritten
    // file has to match.
    const auto when = std::filesystem::last_write_time(file);
    const auto size = std::filesystem::file_size(file);
    // The new content is no picture, so reading it would throw. Getting the faces back therefore
    // shows that the file was not opened as a photo again.
    writeFile(file, std::string(size, 'x'));  // in place, the same size
    // Writing has changed the time, so it is put back afterwards; in the other order the file
    // would count as changed.
    std::filesystem::last_write_time(file, when);
    EXPECT_EQ(detection().detect(file), faces) << "the fingerprint is path, size and time";
    EXPECT_EQ(detection().analysisCount(), analyses);
}

TEST_F(FaceAnalysis, AFailedDetectionIsNotCachedAndIsTriedAgain) {
    const auto file = folder.path() / "photos" / "later.png";
    writeFile(file, "not a picture yet");
    // The failure must leave nothing behind that would answer the second call, which finds a real
    // photo under the same path.
    EXPECT_THROW(detection().detect(file), FaceDetectionFailure);
    const auto when = std::filesystem::last_write_time(file);
    writePhoto(file, imaging::resizeImage(astronaut(), 256, 256));
    std::filesystem::last_write_time(file, when);
    EXPECT_EQ(detection().detect(file).size(), 1u);
}

TEST_F(FaceAnalysis, FindsTheFacesOnTheSameEngineAsTheReview) {
    const auto faces = detection().detect(write("engine.png", astronaut()));
    // This engine gets the picture from memory, while the detector read it from a PNG. PNG is
    // lossless, so both see the same pixels and the boxes can be compared exactly.
    const auto observed = faceEngine().findFaces(astronaut());
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(faces[0].bounds, observed[0].bounds) << "the detector's box, unchanged";
    EXPECT_EQ(detection().engineIdentity(), faceEngine().identity());
}

TEST_F(FaceAnalysis, ThePageKeyNamesEachFileByPathSizeAndTimeWithTheEngine) {
    const auto file = write("keyed.png", astronaut());
    const platform::Uuid group = platform::Uuid::random();
    const platform::Uuid asset = platform::Uuid::random();
    const platform::Uuid missing = platform::Uuid::random();
    // Never created; it is paired with the id `missing` to show how an absent file enters the key.
    const auto gone = folder.path() / "photos" / "gone.png";

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    const std::string fingerprint = detection().fileFingerprint(file);
    // Only the beginning is compared, up to the whole seconds, because the fingerprint goes on
    // with the fraction of the time.
    EXPECT_TRUE(fingerprint.starts_with(file.string() + "|" + std::to_string(status.st_size) + "|" +
                                        std::to_string(status.st_mtim.tv_sec)))
        << fingerprint;
    // An absent file has a fixed fingerprint with size -1 and time -1.0, so a page that lists one
    // still gets a key instead of an error.
    EXPECT_EQ(detection().fileFingerprint(gone), gone.string() + "|-1|-1.0");

    const std::string identity = detection().engineIdentity();
    // The digest of the model is part of the identity, so another landmark model leads to other
    // page keys even when no photo has changed.
    EXPECT_EQ(identity, "dlib 19.24.0 / " + platform::sha256HexOfFile(DlibFaceDetection::kDefaultModel));

    const std::string key = detection().pageKey(group, asset, {{asset, file}, {missing, gone}});
    // The key is worked out again from its parts, which shows that pageKey() adds nothing beyond
    // the group, the asset, the fingerprints and the engine identity.
    EXPECT_EQ(key, facePageKey(group, asset, {{asset, fingerprint}, {missing, gone.string() + "|-1|-1.0"}}, identity));
    // The length of a SHA-256 digest in hex, however many files the page has.
    EXPECT_EQ(key.size(), 64u);

    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    // Only the time of one listed file was changed, and that is enough for a new key.
    EXPECT_NE(detection().pageKey(group, asset, {{asset, file}, {missing, gone}}), key) << "a changed file";
}

TEST(FaceAnalysisModel, AMissingModelFailsTheAnalysisNotTheProcess) {
    platform::PosixFileSystem files;
    // A detector of its own, as the shared one has a working model. Constructing it with a bad
    // path does not throw; the problem shows only when it is used.
    DlibFaceDetection detection(
        DlibFaceDetection::Services{std::make_shared<FakeAccess>(), &files, "/nonexistent/landmarks.dat"});
    // The identity can still be asked for and has a fixed text in place of the digest.
    EXPECT_EQ(detection.engineIdentity(), "dlib 19.24.0 / unreadable");
    try {
        // Takes the image directly, so no folder access or file read is involved and the missing
        // model is what fails.
        detection.analyse(astronaut());
        ADD_FAILURE() << "analysed without a model";
    } catch (const FaceDetectionFailure& failure) {
        // Told apart from `unreadable`, which is the case for a photo that cannot be read.
        EXPECT_EQ(failure.which(), FaceDetectionFailure::Case::analysis);
    }
}

}  // namespace
}  // namespace selvarin::testing
