// One face review image view's load: loading until its result comes back on
// the main loop, the result of a load replaced by a newer key never shown,
// and a failure shown as its message.
#include "faces/FaceReviewFailure.h"
#include "faces/sheet/FaceEvidenceLoad.h"
#include "faces/sheet/FacePixelRig.h"
#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <future>

namespace selvarin::testing {
namespace {

class FaceEvidenceLoadTest : public ::testing::Test, public FacePixelRig {
protected:
    FaceEvidenceRequest request(const AssetRecord& asset, std::optional<NormalizedRect> crop = std::nullopt) {
        return FaceEvidenceRequest{asset, folder.path(), std::nullopt, crop};
    }
    // Runs what the queue was given and what it handed back to the main loop.
    void finish() {
        queue.waitUntilAllFinished();
        loop.runUntilIdle();
    }

    platform::ManualMainLoop loop;
    platform::OperationQueue queue{"test.face-evidence", 2};
    int changes = 0;
};

TEST_F(FaceEvidenceLoadTest, showsTheImageOnceTheMainLoopTakesItAndLoadsAKeyOnce) {
    const AssetRecord a = photo("A.JPG", 300, 200);
    FaceEvidenceLoad load(queue, loop, services(), [&] { ++changes; });
    load.show(request(a));
    EXPECT_TRUE(load.loading());
    queue.waitUntilAllFinished();
    EXPECT_TRUE(load.loading()) << "nothing is written off the main thread";
    loop.runUntilIdle();
    ASSERT_NE(load.image(), nullptr);
    EXPECT_EQ(load.image()->width(), 300);
    EXPECT_EQ(changes, 1);
    load.show(request(a));
    finish();
    EXPECT_EQ(decodes, 1) << "the same key is not loaded again";
    load.show(request(a, NormalizedRect{0.4, 0.4, 0.2, 0.2}));
    EXPECT_TRUE(load.loading()) << "a new key starts from loading";
    finish();
    ASSERT_NE(load.image(), nullptr);
    EXPECT_LT(load.image()->width(), 300);
}

TEST_F(FaceEvidenceLoadTest, theResultOfAReplacedLoadNeverAppears) {
    const AssetRecord a = photo("A.JPG", 300, 200);
    const AssetRecord b = photo("B.JPG", 120, 80);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    duringDecode = [&, released](const std::string& name) {
        if (name != "A.JPG") return;
        started.set_value();
        released.wait();
    };
    FaceEvidenceLoad load(queue, loop, services());
    load.show(request(a));
    started.get_future().wait();  // A's decode is under way and runs to its end
    load.show(request(b));
    // Whichever comes back first, only B's is shown.
    release.set_value();
    finish();
    ASSERT_NE(load.image(), nullptr);
    EXPECT_EQ(load.image()->width(), 120);
}

TEST_F(FaceEvidenceLoadTest, aFailureIsShownAsItsMessageAndACancelledLoadShowsNothing) {
    const AssetRecord a = photo("A.JPG", 300, 200);
    FaceEvidenceLoad load(queue, loop, services());
    FaceEvidenceRequest changed = request(a);
    changed.stamp = FaceSourceStamp{"not the file", 1, 0};
    load.show(changed);
    finish();
    EXPECT_EQ(load.image(), nullptr);
    EXPECT_EQ(load.failure(), std::string(FaceReviewFailure::sourceChanged().what()));
    EXPECT_EQ(decodes, 0);

    load.show(request(a));
    load.cancel();
    finish();
    EXPECT_TRUE(load.loading()) << "the view went away before its load came back";
}

}  // namespace
}  // namespace selvarin::testing
