// The poll cycle and the store's assessment: one poll at a time however long
// its step takes, results dropped when the project or the hand-over changed
// meanwhile, a failing step's status and the assessment it leads to, the
// sample project never offered, and an unconfirmed save judged before any
// receipt.
#include "lightroom/FakeLightroomPlugin.h"
#include "lightroom/LightroomStoreRig.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using testing::LightroomStoreRig;

class LightroomPollCycleTest : public ::testing::Test {
protected:
    LightroomStoreRig rig;

    void SetUp() override {
        rig.open({ReviewState::keep, ReviewState::unreviewed});
        rig.publish();
        ASSERT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
        rig.holdPolls = true;
    }
};

TEST_F(LightroomPollCycleTest, APollThatTakesLongerThanATickStartsNoSecondOne) {
    rig.advance(2);
    ASSERT_EQ(rig.polls.size(), 1u);
    EXPECT_TRUE(rig.state().pollInFlight);
    rig.advance(2);
    rig.advance(2);
    EXPECT_EQ(rig.polls.size(), 1u);
    rig.runPolls();
    EXPECT_FALSE(rig.state().pollInFlight);
    // The step offered the published project and its result set the status.
    EXPECT_EQ(rig.controlOffer(), rig.core().project()->projectID.text());
    EXPECT_EQ(rig.state().autoStatus, "連携待ち");
    rig.advance(2);
    EXPECT_EQ(rig.polls.size(), 1u);
}

TEST_F(LightroomPollCycleTest, AResultIsDroppedWhenTheOpenProjectChangedMeanwhile) {
    rig.advance(2);
    ASSERT_EQ(rig.polls.size(), 1u);
    ProjectRecord other = *rig.core().project();
    other.projectID = platform::Uuid::random();
    AppStoreTestAccess::setProject(rig.app(), other);
    rig.runPolls();
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished) << "the status is not touched by it";
    EXPECT_FALSE(rig.state().pollInFlight);
}

TEST_F(LightroomPollCycleTest, AHandOverQueuedMeanwhileVoidsThePoll) {
    rig.advance(2);
    ASSERT_EQ(rig.polls.size(), 1u);
    rig.decide(1, ReviewState::reject);  // the queue waits for the step, then moves the generation on
    EXPECT_TRUE(rig.polls.empty());
    EXPECT_FALSE(rig.state().pollInFlight);
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kQueued);
}

TEST_F(LightroomPollCycleTest, AFailingStepSaysSoAndTheAssessmentWaitsForTheFolder) {
    // Something that is not a folder where the mailbox belongs.
    fs::remove_all(rig.mailbox());
    selvarin::testing::writeFile(rig.mailbox(), "not a folder");
    rig.holdPolls = false;
    rig.advance(2);
    ASSERT_TRUE(rig.state().autoStatus.starts_with(LightroomLinkTexts::kPollFailedPrefix)) << rig.state().autoStatus;
    EXPECT_TRUE(rig.lightroom().monitor().receipts().files.empty());
    const LightroomSyncAssessment assessment = rig.lightroom().lightroomSyncAssessment();
    EXPECT_EQ(assessment.title, "連携フォルダの確認待ち");
    EXPECT_EQ(assessment.detail, rig.state().autoStatus);
}

// Receipts that arrive 20 s after they were written (a sync's delay): the
// monitor follows their arrivals from poll to poll, so the status stays
// confirmed while they keep coming; the clock line tells the plug-in how
// late they arrive here; and a failed poll forgets what arrived before it.
TEST_F(LightroomPollCycleTest, TheStoreFollowsTheReceiptsArrivalsAndAFailedPollForgetsThem) {
    rig.holdPolls = false;
    testing::FakeLightroomPlugin plugin(rig.mailbox());
    const auto late = [&] { plugin.applyCurrent(rig.store->clock.secondsSinceReferenceDate() - 20); };
    const auto poll = [&] {
        rig.advance(2);
        return rig.lightroom().lightroomSyncAssessment();
    };
    late();
    EXPECT_FALSE(poll().confirmation) << "a receipt seen once proves nothing";
    for (int i = 0; i < 5; ++i) {
        late();
        ASSERT_TRUE(poll().confirmation) << i;
    }
    const std::string clock = selvarin::testing::readFile(rig.mailbox() / "selvarin-clock.tsv");
    EXPECT_EQ(clock.substr(clock.rfind('\t') + 1), "22.000\n") << "written 20 s before the poll that read it 2 s later";

    const fs::path away = rig.mailbox().string() + ".away";
    fs::rename(rig.mailbox(), away);
    selvarin::testing::writeFile(rig.mailbox(), "not a folder");
    EXPECT_EQ(poll().title, "連携フォルダの確認待ち");
    fs::remove(rig.mailbox());
    fs::rename(away, rig.mailbox());
    EXPECT_FALSE(poll().confirmation) << "the receipts from before the failure count by their times alone";
    late();
    EXPECT_TRUE(poll().confirmation) << "newer ones arrived";
}

TEST_F(LightroomPollCycleTest, AnUnconfirmedSaveComesBeforeEveryReceipt) {
    rig.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                   rig.core().project()->projectID);
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kUnconfirmedSave);
    const LightroomSyncAssessment assessment = rig.lightroom().lightroomSyncAssessment();
    EXPECT_EQ(assessment.title, "保存結果の確認待ち");
    EXPECT_FALSE(assessment.confirmation);
    // The pause ran one cycle at once, which offers nothing.
    rig.runPolls();
    EXPECT_EQ(rig.controlOffer(), "paused");
    EXPECT_EQ(rig.lightroom().currentLightroomPollStatus(rig.lightroom().monitor().receipts(), rig.store->clock),
              LightroomLinkTexts::kUnconfirmedSave);
    // And no hand-over is queued meanwhile.
    rig.lightroom().queueLightroomAutoSync(true);
    EXPECT_FALSE(rig.state().preparing);
}

TEST(LightroomSampleProjectTest, TheSampleProjectIsNeverOffered) {
    LightroomStoreRig rig;
    rig.open(testing::projectWithPhotos(rig.store->resources / "SampleData", {ReviewState::keep}, 1));
    ASSERT_TRUE(rig.core().isBundledSample());
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kOpenProject);
    rig.publish();
    rig.advance(2);
    EXPECT_FALSE(rig.state().token);
    EXPECT_EQ(rig.controlOffer(), "paused");
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kOpenProject);
}

}  // namespace
}  // namespace selvarin::lightroom
