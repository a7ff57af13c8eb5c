// The automatic link of the real store: what a committed decision publishes
// and when, the pause before the build that lets a burst collapse into one
// hand-over, the signature that keeps an unchanged project from being
// published again, the retry back-off after another instance held the
// publisher lock, a failure that is not retried, switching off during a
// hand-over, and the folder choice.
#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomPublisherLease.h"
#include "lightroom/LightroomStoreRig.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/LightroomLinkFailure.h"

#include <gtest/gtest.h>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::readFile;
using testing::LightroomStoreRig;

constexpr ReviewState kKeep = ReviewState::keep;
constexpr ReviewState kReject = ReviewState::reject;
constexpr ReviewState kUnreviewed = ReviewState::unreviewed;

// Starts its tests from a link that has already published once, so a later token, status or file
// can be compared with that first hand-over.
class LightroomSyncDriverTest : public ::testing::Test {
protected:
    LightroomStoreRig rig;

    // Opening the project queues the first hand-over, and publish() carries it through the pause
    // and the held build. A failed ASSERT here keeps the test body from running on a link that
    // never published.
    void SetUp() override {
        rig.open({kKeep, kReject, kUnreviewed});
        rig.publish();
        ASSERT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
    }

    std::string current() { return readFile(rig.mailbox() / "current.txt"); }
};

TEST_F(LightroomSyncDriverTest, AnOpenedProjectIsPublishedAndOfferedOnceItsDocumentIsBuilt) {
    ASSERT_TRUE(rig.state().token);
    // The pointer file must name the same token as the link's state, since that token is also the
    // name of the document read below.
    EXPECT_NE(current().find(rig.state().token->text()), std::string::npos);
    EXPECT_EQ(rig.controlOffer(), rig.core().project()->projectID.text());
    const std::string document = readFile(rig.mailbox() / (rig.state().token->text() + ".tsv"));
    EXPECT_NE(document.find("PROJECT\t" + rig.core().project()->projectID.text()), std::string::npos);
    EXPECT_FALSE(rig.state().preparing);
    EXPECT_TRUE(rig.state().timerRunning);
}

TEST_F(LightroomSyncDriverTest, ADecisionPausesTheOfferThenPublishesAfterThePause) {
    // A copy, not a reference: the state's token is replaced by the coming hand-over.
    const platform::Uuid first = *rig.state().token;
    // The photo at index 2 was opened as unreviewed, so keep is a real change to the project.
    ASSERT_TRUE(rig.decide(2, kKeep));
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kQueued);
    EXPECT_TRUE(rig.state().preparing);
    // Nothing is offered while the new file is being prepared.
    EXPECT_EQ(rig.controlOffer(), "paused");
    // Stops 0.1 s short of the 0.7 s that publish() allows for the pause, so a build started too
    // early would already be held here.
    rig.advance(0.6);
    EXPECT_TRUE(rig.builds.empty()) << "the document is built only after the pause";
    rig.advance(0.1);
    // The pause has ended, but the rig holds the build, so the old token stands until runBuilds()
    // runs it.
    ASSERT_EQ(rig.builds.size(), 1u);
    rig.runBuilds();
    EXPECT_NE(*rig.state().token, first);
    EXPECT_EQ(rig.controlOffer(), rig.core().project()->projectID.text());
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
}

// Each decision differs from what SetUp opened (keep, reject, unreviewed), and the gaps of 0.2 s
// are shorter than the pause, so a new decision arrives while the previous hand-over is still
// waiting.
TEST_F(LightroomSyncDriverTest, ThreeDecisionsInHalfASecondPublishOneFile) {
    const platform::Uuid first = *rig.state().token;
    rig.decide(0, kReject);
    rig.advance(0.2);
    rig.decide(1, kKeep);
    rig.advance(0.2);
    rig.decide(2, kKeep);
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kQueued);
    // Moves on 0.7 s from the third decision, so the pause is measured from the last change and
    // not from the first.
    rig.publish();
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
    const platform::Uuid last = *rig.state().token;
    EXPECT_NE(last, first);
    // One decision file beside the previous one: the first two were cancelled in their pause.
    int documents = 0;
    for (const auto& entry : fs::directory_iterator(rig.mailbox())) {
        const std::string name = entry.path().filename().string();
        // A document is named by its token: 36 characters of UUID and 4 of ".tsv" make 40. The
        // length and the parse leave out the mailbox's other files, such as control.tsv.
        if (name.size() == 40 && name.ends_with(".tsv") && platform::Uuid::parse(name.substr(0, 36))) ++documents;
    }
    // One document from SetUp and one from the burst.
    EXPECT_EQ(documents, 2);
    EXPECT_NE(readFile(rig.mailbox() / (last.text() + ".tsv")).find("\tkeep\t"), std::string::npos);
}

TEST_F(LightroomSyncDriverTest, AnUnchangedProjectIsNotPublishedAgainUnlessForced) {
    const platform::Uuid token = *rig.state().token;
    // Not forced: the project still has the signature of the last publication, so the hand-over
    // ends without a new token and the preparing state is cleared.
    rig.lightroom().queueLightroomAutoSync(false);
    rig.publish();
    EXPECT_EQ(*rig.state().token, token);
    EXPECT_FALSE(rig.state().preparing);

    // Forced: the same unchanged project gets a new token, which shows that the signature
    // comparison is skipped.
    rig.lightroom().queueLightroomAutoSync(true);
    rig.publish();
    EXPECT_NE(*rig.state().token, token);
}

TEST_F(LightroomSyncDriverTest, ChangedStarsChangeTheSignatureAndPublish) {
    const std::string signature = *rig.state().signature;
    LightroomLinkSettings settings = rig.state().settings;
    settings.mode = LightroomLinkMode::stars;
    settings.keepStars = 3;
    // The signature is computed for settings that are not stored yet, so the difference comes from
    // the settings alone; the project is the same.
    EXPECT_NE(*rig.lightroom().signature(settings), signature);
    // Storing the settings also queues a hand-over, so no call to queueLightroomAutoSync is needed
    // before publish().
    rig.lightroom().setLightroomSettings(settings);
    rig.publish();
    EXPECT_NE(*rig.state().signature, signature);
    EXPECT_EQ(LightroomLinkSettings::load(rig.preferences()), settings);
    const std::string document = readFile(rig.mailbox() / (rig.state().token->text() + ".tsv"));
    EXPECT_NE(document.find("OPTIONS\tstars"), std::string::npos);
}

struct StarCase {
    const char* name;
    LightroomLinkSettings settings;
    bool accepted;
};

// Lets GoogleTest print the case's name in a failure instead of the raw bytes of the struct.
void PrintTo(const StarCase& c, std::ostream* out) { *out << c.name; }

class LightroomSettingsRangeTest : public ::testing::TestWithParam<StarCase> {};

// No project is opened, as only the settings are under test. A refused value must leave no trace:
// the state keeps its earlier settings and the preference key stays absent, because the rig itself
// never writes that key.
TEST_P(LightroomSettingsRangeTest, OnlyStarsInTheirRangesAreStored) {
    LightroomStoreRig rig;
    const LightroomLinkSettings before = rig.state().settings;
    rig.lightroom().setLightroomSettings(GetParam().settings);
    EXPECT_EQ(rig.state().settings == GetParam().settings, GetParam().accepted);
    EXPECT_EQ(rig.preferences().value(LightroomLinkSettings::kPreferenceKey).has_value(), GetParam().accepted);
    if (!GetParam().accepted) EXPECT_EQ(rig.state().settings, before);
}

// Sets the mode to both while the default is flags, so a case never equals the default settings.
// Otherwise a refused case could look accepted, since the test compares the state with the case's
// settings.
LightroomLinkSettings stars(std::int64_t keep, std::int64_t reject, std::int64_t hold, std::int64_t unreviewed) {
    LightroomLinkSettings settings;
    settings.mode = LightroomLinkMode::both;
    settings.keepStars = keep;
    settings.rejectStars = reject;
    settings.holdStars = hold;
    settings.unreviewedStars = unreviewed;
    return settings;
}

// Each refused case has a single field out of range, so it shows which check refused it. The value
// -1 is accepted for hold and unreviewed but refused for keep and reject; 5 is accepted in all
// four fields and 6 is refused for unreviewed.
INSTANTIATE_TEST_SUITE_P(
    Stars, LightroomSettingsRangeTest,
    ::testing::Values(StarCase{"HoldAndUnreviewedLeftAsTheyAre", stars(5, 0, -1, -1), true},
                      StarCase{"EveryFieldAtItsTop", stars(5, 5, 5, 5), true},
                      StarCase{"HoldBelowMinusOne", stars(5, 1, -2, 0), false},
                      StarCase{"UnreviewedAboveFive", stars(5, 1, 0, 6), false},
                      StarCase{"KeepLeftAsItIs", stars(-1, 1, 0, 0), false},
                      StarCase{"RejectLeftAsItIs", stars(5, -1, 0, 0), false}),
    [](const ::testing::TestParamInfo<StarCase>& info) { return info.param.name; });

TEST(LightroomRetryInStoreTest, AnotherInstanceHoldingTheLockIsRetriedWithAGrowingDelay) {
    // Another running instance holds the publisher lock of the same mailbox.
    LightroomStoreRig rig;
    // The mailbox must exist before the project is opened, so that the other lease can take the
    // lock there first.
    fs::create_directories(rig.mailbox());
    platform::PosixFileSystem files;
    // Held through a pointer so that the test can end the lease at a chosen moment with reset().
    auto other = std::make_unique<LightroomPublisherLease>(files, rig.mailbox(), LightroomPublisherHost::thisComputer(),
                                                          platform::Uuid::random());
    rig.open({kKeep, kReject, kUnreviewed});
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kRetrying);
    EXPECT_EQ(rig.state().retryReason, LightroomAutoFailure::publisherBusy().message());
    const LightroomSyncAssessment assessment = rig.lightroom().lightroomSyncAssessment();
    EXPECT_EQ(assessment.title, "自動再接続を待機");
    EXPECT_EQ(assessment.detail,
              std::string(LightroomAutoFailure::publisherBusy().message()) + " 必要な操作はありません。自動で再試行します。");

    // Each retry starts with a poll cycle once it fell due, and fails again:
    // the delay measured from each failure is the next one of the back-off.
    const auto delayFromNow = [&] {
        // Measured against the store's wall clock, which advance() moves before it runs the main
        // loop. A retry that fails inside advance() therefore sets its next time from the new
        // clock, and the difference is the whole delay.
        return rig.state().retryAt->secondsSinceReferenceDate() - rig.store->clock.secondsSinceReferenceDate();
    };
    std::vector<double> delays{delayFromNow()};
    std::optional<platform::Date> last = rig.state().retryAt;
    for (int retry = 0; retry < 4; ++retry) {
        // A change of retryAt marks the next failure. The 80 steps of 0.5 s cover 40 s, well over
        // the longest delay of 15 s, and the bound makes a retry that never comes fail the
        // assertions below instead of looping for ever.
        for (int step = 0; step < 80 && rig.state().retryAt == last; ++step) {
            rig.runPolls();
            rig.advance(0.5);
        }
        ASSERT_TRUE(rig.state().retryAt) << "retry " << retry;
        ASSERT_NE(rig.state().retryAt, last) << "retry " << retry;
        delays.push_back(delayFromNow());
        last = rig.state().retryAt;
    }
    // The first entry comes from opening the project, the other four from the retries. The delay
    // doubles from 2 to 4 to 8, and where doubling would give 16 it stays at 15.
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 15, 15}));
    EXPECT_EQ(rig.state().retryAttempt, 4);

    // The other instance quits: the next retry publishes and resets the count.
    other.reset();
    // Unlike the loop above, this one also runs the builds: with the lock free a retry gets as far
    // as a document build, which the rig holds until told to run it.
    for (int step = 0; step < 80 && rig.state().autoStatus != LightroomLinkTexts::kPublished; ++step) {
        rig.runPolls();
        rig.advance(0.5);
        rig.runBuilds();
    }
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
    EXPECT_EQ(rig.state().retryAttempt, 0);
    EXPECT_FALSE(rig.state().retryAt);
}

TEST_F(LightroomSyncDriverTest, APhotoReplacedByALinkFailsWithThePathRefusalAndIsNotRetried) {
    const fs::path photo = rig.shoot / "IMG_0002.JPG";
    // The link's target is a real file outside the shoot, so the refusal is about the link itself
    // and not about a missing file.
    selvarin::testing::writeFile(rig.folder / "elsewhere.jpg", "x");
    fs::remove(photo);
    fs::create_symlink(rig.folder / "elsewhere.jpg", photo);
    // Changes another photo than the replaced one. The decision serves only to queue a hand-over,
    // whose build then meets the link.
    rig.decide(0, kReject);
    rig.publish();
    EXPECT_EQ(rig.state().autoStatus,
              std::string(LightroomLinkTexts::kFailedPrefix) + "ファイル操作にシンボリックリンクは使用できません: IMG_0002.JPG");
    // No retry time is set, unlike for a busy lock: waiting does not turn the link back into a
    // photo.
    EXPECT_FALSE(rig.state().retryAt);
    EXPECT_TRUE(rig.state().lastError);
    // Until a new change queues another hand-over, every poll offers nothing.
    rig.advance(2);
    rig.runPolls();
    EXPECT_EQ(rig.controlOffer(), "paused");
}

TEST_F(LightroomSyncDriverTest, SwitchingOffDuringThePausePublishesNothing) {
    const platform::Uuid token = *rig.state().token;
    rig.decide(0, kReject);
    // Leaves the hand-over waiting, as 0.3 s is less than the 0.7 s pause.
    rig.advance(0.3);
    rig.lightroom().setLightroomAutoEnabled(false);
    // Goes past the moment the pause would have ended and then runs whatever was held, so a
    // hand-over that survived the switch would show as a new token.
    rig.advance(1);
    rig.runBuilds();
    EXPECT_EQ(*rig.state().token, token);
    EXPECT_EQ(rig.controlOffer(), "paused");
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kOff);
    EXPECT_FALSE(rig.state().timerRunning);
    // The fallback is true, so a missing preference fails the check: switching off must store
    // false.
    EXPECT_FALSE(rig.preferences().boolValue(LightroomLinkKeys::kEnabled).value_or(true));
}

TEST(LightroomFolderChoiceTest, SwitchingOnWithoutAFolderAsksForOneAndACancelLeavesTheLinkOff) {
    LightroomStoreRig rig(false);
    // The rig was made without a stored folder, so the switch cannot take effect yet and a folder
    // panel is requested instead.
    rig.lightroom().setLightroomAutoEnabled(true);
    ASSERT_EQ(rig.folderPanels.size(), 1u);
    EXPECT_EQ(rig.folderPanels[0].first.title, LightroomLinkTexts::kFolderPanelTitle);
    // An empty answer stands for a cancelled panel.
    rig.folderPanels[0].second(std::nullopt);
    EXPECT_FALSE(rig.state().autoEnabled);
    EXPECT_TRUE(rig.state().folderPath.empty());
}

TEST(LightroomFolderChoiceTest, AChosenFolderIsStoredAndTheLinkSwitchedOnWithItsMailbox) {
    LightroomStoreRig rig(false);
    rig.open({ReviewState::keep, ReviewState::hold});
    rig.lightroom().setLightroomAutoEnabled(true);
    ASSERT_EQ(rig.folderPanels.size(), 1u);
    // Answers the panel with a folder. The link is switched on and the mailbox created within this
    // call, before a hand-over is carried out.
    rig.folderPanels[0].second(rig.link);
    EXPECT_TRUE(rig.state().autoEnabled);
    EXPECT_EQ(rig.state().folderPath, rig.link.string());
    EXPECT_EQ(rig.preferences().stringValue(LightroomLinkKeys::kFolderPath), rig.link.string());
    EXPECT_TRUE(fs::is_directory(rig.mailbox()));
    rig.publish();
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
}

TEST(LightroomFolderChoiceTest, ASyncedFolderIsRefusedWithItsMessage) {
    LightroomStoreRig rig(false);
    // Hands over the path directly, without a panel. The path is relative, and the refusal reaches
    // the user through the store's error message while the link keeps no folder.
    rig.lightroom().useChosenFolder("relative/folder", true);
    EXPECT_EQ(rig.core().save().errorMessage, LightroomLinkFailure::unsafeDestination().message());
    EXPECT_FALSE(rig.state().autoEnabled);
    EXPECT_TRUE(rig.state().folderPath.empty());
}

}  // namespace
}  // namespace selvarin::lightroom
