// Explicit hand-overs and automatic completion: the lease lengths and their
// end, the retry back-off, the completion key, the refusals of a begin with
// their real reasons, a repeated request answered with the same lease, the
// lease's effective settings, its end by a confirmation of its own
// hand-over, and the automatic offer once nothing is left unreviewed.
#include "lightroom/LightroomExplicitLease.h"
#include "lightroom/LightroomExplicitRefusal.h"
#include "lightroom/LightroomStoreRig.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace selvarin::lightroom {
namespace {

using testing::LightroomStoreRig;

// --- Tables ----------------------------------------------------------------------------

struct LeaseCase {
    const char* name;
    bool includesUnregistered;
    double at;  // uptime; the lease began at 1000
    bool running;
};

void PrintTo(const LeaseCase& c, std::ostream* out) { *out << c.name; }

class LightroomLeaseLengthTest : public ::testing::TestWithParam<LeaseCase> {};

TEST_P(LightroomLeaseLengthTest, RunsForItsLengthFromItsStart) {
    LightroomExplicitLease lease;
    lease.includesUnregistered = GetParam().includesUnregistered;
    lease.deadline = 1000 + LightroomExplicitLease::lengthSeconds(lease.includesUnregistered);
    EXPECT_EQ(lease.runningAt(GetParam().at), GetParam().running);
}

INSTANTIATE_TEST_SUITE_P(
    Leases, LightroomLeaseLengthTest,
    ::testing::Values(LeaseCase{"RegisteredJustBeforeItsEnd", false, 1299.999, true},
                      LeaseCase{"RegisteredAtItsEnd", false, 1300, false},
                      LeaseCase{"UnregisteredAfterFiveMinutes", true, 1300, true},
                      LeaseCase{"UnregisteredJustBeforeItsEnd", true, 3699.999, true},
                      LeaseCase{"UnregisteredAtItsEnd", true, 3700, false},
                      LeaseCase{"UptimeNotANumber", false, std::nan(""), false},
                      LeaseCase{"UptimeInfinite", true, -std::numeric_limits<double>::infinity(), false}),
    [](const ::testing::TestParamInfo<LeaseCase>& info) { return info.param.name; });

TEST(LightroomRetryTest, BacksOffTwoFourEightThenFifteenSeconds) {
    std::vector<double> delays;
    int attempt = 0;
    for (int failure = 0; failure < 6; ++failure) {
        attempt = LightroomRetry::nextAttempt(attempt);
        delays.push_back(LightroomRetry::delaySeconds(attempt));
    }
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 15, 15, 15}));
    EXPECT_EQ(attempt, 4);
}

struct KeyCase {
    const char* name;
    std::function<void(LightroomAutomaticCompletionKey&)> change;
    bool equal;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class LightroomCompletionKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LightroomCompletionKeyTest, IsOneStateOfProjectRevisionFolderAndSettings) {
    const LightroomAutomaticCompletionKey key{platform::Uuid::random(), 7, platform::Uuid::random(), {}};
    LightroomAutomaticCompletionKey other = key;
    GetParam().change(other);
    EXPECT_EQ(key == other, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LightroomCompletionKeyTest,
    ::testing::Values(KeyCase{"Same", [](LightroomAutomaticCompletionKey&) {}, true},
                      KeyCase{"AnotherProject", [](auto& k) { k.projectID = platform::Uuid::random(); }, false},
                      KeyCase{"NextRevision", [](auto& k) { ++k.revision; }, false},
                      KeyCase{"AnotherFolderContext",
                              [](auto& k) { k.contextGeneration = platform::Uuid::random(); }, false},
                      KeyCase{"OtherStars", [](auto& k) { k.settings.keepStars = 4; }, false},
                      KeyCase{"AddingSwitchedOff", [](auto& k) { k.settings.addMissingPhotos = false; }, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// --- Refusals of a begin ----------------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::function<void(LightroomStoreRig&)> arrange;
    bool includeUnregistered;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class LightroomBeginRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LightroomBeginRefusalTest, NamesItsRealReason) {
    LightroomStoreRig rig;
    rig.open({ReviewState::keep, ReviewState::unreviewed});
    rig.publish();
    GetParam().arrange(rig);
    const std::optional<LightroomExplicitLease> before = rig.state().explicitLease;
    try {
        rig.lightroom().beginExplicitLightroomSync(platform::Uuid::random(), GetParam().includeUnregistered);
        ADD_FAILURE() << "no refusal";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
    EXPECT_EQ(rig.state().explicitLease, before);
}

const std::string kBusy = SelvarinAgentFailure::busy().message();

INSTANTIATE_TEST_SUITE_P(
    Refusals, LightroomBeginRefusalTest,
    ::testing::Values(
        RefusalCase{"LinkOff", [](auto& r) { r.lightroom().setLightroomAutoEnabled(false); }, false,
                    LightroomExplicitRefusal::linkOff().message()},
        RefusalCase{"NoProject", [](auto& r) { AppStoreTestAccess::setProject(r.app(), std::nullopt); }, false,
                    LightroomExplicitRefusal::noProject().message()},
        RefusalCase{"AddingUnregisteredSwitchedOff",
                    [](auto& r) {
                        LightroomLinkSettings settings = r.state().settings;
                        settings.addMissingPhotos = false;
                        r.lightroom().setLightroomSettings(settings);
                    },
                    true, LightroomExplicitRefusal::unregisteredOff().message()},
        RefusalCase{"AgentOperationRunning", [](auto& r) { r.agentBusy = true; }, false, kBusy},
        RefusalCase{"FaceAnalysisRunning", [](auto& r) { r.store->hooks.faceBusy = true; }, false, kBusy},
        RefusalCase{"FileOperationRunning", [](auto& r) { r.core().setFileOperationRunning(true); }, false, kBusy},
        RefusalCase{"ContextNoLongerAccepting", [](auto& r) { r.context->stopAccepting(); }, false, kBusy},
        RefusalCase{"AnotherLeaseRunning",
                    [](auto& r) { r.lightroom().beginExplicitLightroomSync(platform::Uuid::random(), false); },
                    false, kBusy}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// --- Leases in the store ------------------------------------------------------------------

class LightroomExplicitLeaseTest : public ::testing::Test {
protected:
    LightroomStoreRig rig;

    void SetUp() override {
        rig.open({ReviewState::keep, ReviewState::unreviewed, ReviewState::reject});
        rig.publish();
    }
};

TEST_F(LightroomExplicitLeaseTest, ABeginStartsANewSessionAndAForcedHandOverOfTheSavedProject) {
    const platform::Uuid session = rig.state().session;
    const platform::Uuid operation = platform::Uuid::random();
    const LightroomExplicitLease lease = rig.lightroom().beginExplicitLightroomSync(operation, false);
    EXPECT_EQ(lease.operationID, operation);
    EXPECT_EQ(lease.projectID, rig.core().project()->projectID);
    EXPECT_EQ(lease.revision, rig.core().project()->revision);
    EXPECT_EQ(lease.deadline, 1000 + 0.7 + 300);
    EXPECT_FALSE(lease.automaticCompletion);
    EXPECT_TRUE(rig.lightroom().explicitLightroomSyncActive());
    EXPECT_NE(rig.state().session, session);
    EXPECT_FALSE(rig.state().token);
    rig.publish();
    ASSERT_TRUE(rig.state().token);
    EXPECT_NE(selvarin::testing::readFile(rig.mailbox() / "current.txt").find(rig.state().session.text()),
              std::string::npos);
}

TEST_F(LightroomExplicitLeaseTest, TheSameOperationTwiceGetsTheSameLeaseAndOneHandOver) {
    const platform::Uuid operation = platform::Uuid::random();
    const LightroomExplicitLease first = rig.lightroom().beginExplicitLightroomSync(operation, false);
    rig.publish();
    const platform::Uuid token = *rig.state().token;
    EXPECT_EQ(rig.lightroom().beginExplicitLightroomSync(operation, false), first);
    rig.publish();
    EXPECT_EQ(*rig.state().token, token);
    try {
        rig.lightroom().beginExplicitLightroomSync(operation, true);
        ADD_FAILURE() << "no refusal";
    } catch (const SelvarinAgentFailure& failure) {
        EXPECT_EQ(failure.which(), SelvarinAgentFailure::Case::busy);
    }
}

TEST_F(LightroomExplicitLeaseTest, ALeaseSetsTheAddingOfPhotosAndEndsWithAnyChangeOfSettings) {
    LightroomLinkSettings settings = rig.state().settings;
    ASSERT_TRUE(settings.addMissingPhotos);
    rig.lightroom().beginExplicitLightroomSync(platform::Uuid::random(), false);
    EXPECT_FALSE(rig.lightroom().lightroomEffectiveSettings().addMissingPhotos);
    rig.publish();
    const std::string document = selvarin::testing::readFile(rig.mailbox() / (rig.state().token->text() + ".tsv"));
    EXPECT_NE(document.find("\texisting\n"), std::string::npos);
    settings.keepStars = 4;
    rig.lightroom().setLightroomSettings(settings);
    EXPECT_FALSE(rig.lightroom().explicitLightroomSyncActive());
    EXPECT_TRUE(rig.lightroom().lightroomEffectiveSettings().addMissingPhotos);
}

TEST_F(LightroomExplicitLeaseTest, ACommittedDecisionDropsTheLeaseAndTheButtonStopsARunningOne) {
    rig.lightroom().beginExplicitLightroomSync(platform::Uuid::random(), false);
    rig.decide(0, ReviewState::reject);
    EXPECT_FALSE(rig.state().explicitLease);

    rig.lightroom().requestExplicitLightroomSync(false);
    EXPECT_TRUE(rig.lightroom().explicitLightroomSyncActive());
    rig.lightroom().requestExplicitLightroomSync(false);
    EXPECT_FALSE(rig.state().explicitLease);
}

TEST_F(LightroomExplicitLeaseTest, ALeaseRunsOutAfterItsTime) {
    rig.lightroom().beginExplicitLightroomSync(platform::Uuid::random(), false);
    rig.uptime += 299;
    EXPECT_TRUE(rig.lightroom().explicitLightroomSyncActive());
    rig.uptime += 1;
    EXPECT_FALSE(rig.lightroom().explicitLightroomSyncActive());
}

TEST_F(LightroomExplicitLeaseTest, TheButtonShowsARefusalAsTheErrorMessage) {
    rig.lightroom().setLightroomAutoEnabled(false);
    rig.lightroom().requestExplicitLightroomSync(false);
    EXPECT_EQ(rig.core().save().errorMessage, LightroomExplicitRefusal::linkOff().message());
}

TEST_F(LightroomExplicitLeaseTest, AConfirmationOfItsOwnHandOverEndsALeaseThatAddsPhotos) {
    rig.lightroom().beginExplicitLightroomSync(platform::Uuid::random(), true);
    rig.publish();
    LightroomSyncConfirmation confirmation;
    confirmation.projectID = rig.core().project()->projectID;
    confirmation.revision = rig.core().project()->revision;
    confirmation.token = platform::Uuid::random();  // an earlier hand-over's
    rig.lightroom().finishExplicitLightroomImport(confirmation);
    EXPECT_TRUE(rig.lightroom().explicitLightroomSyncActive());
    confirmation.token = *rig.state().token;
    rig.lightroom().finishExplicitLightroomImport(confirmation);
    EXPECT_FALSE(rig.state().explicitLease);
}

// --- Automatic completion -------------------------------------------------------------------

TEST(LightroomAutomaticCompletionTest, TheLastDecisionWithRecentInputOffersALeaseOnce) {
    LightroomStoreRig rig(true, true);
    rig.click();
    rig.open({ReviewState::keep, ReviewState::unreviewed});
    rig.publish();
    rig.click();
    rig.decide(1, ReviewState::reject);
    ASSERT_TRUE(rig.state().explicitLease);
    EXPECT_TRUE(rig.state().explicitLease->automaticCompletion);
    EXPECT_TRUE(rig.state().explicitLease->includesUnregistered);
    EXPECT_EQ(rig.state().explicitLease->deadline, rig.uptime + 2700);
    EXPECT_TRUE(rig.lightroom().explicitLightroomSyncActive());
    // The same state is not offered twice.
    EXPECT_FALSE(rig.lightroom().offerAutomaticLightroomCompletion(LightroomAutomaticCompletionOrigin::edit));
    // The lease carries the result on in the background, without input.
    rig.lightroom().setApplicationActive(false);
    EXPECT_FALSE(rig.lightroom().lightroomInteractionHoldReason());
    rig.publish();
    EXPECT_EQ(rig.controlOffer(), rig.core().project()->projectID.text());
}

TEST(LightroomAutomaticCompletionTest, ADecisionWithoutRecentInputOffersNothing) {
    LightroomStoreRig rig(true, true);
    rig.open({ReviewState::keep, ReviewState::unreviewed});
    rig.advance(9);
    rig.decide(1, ReviewState::keep);
    EXPECT_FALSE(rig.state().explicitLease);
}

TEST(LightroomAutomaticCompletionTest, OpeningADecidedProjectOffersALeaseWithoutInput) {
    LightroomStoreRig rig(true, true);
    rig.open({ReviewState::keep, ReviewState::reject});
    ASSERT_TRUE(rig.state().explicitLease);
    EXPECT_TRUE(rig.state().explicitLease->automaticCompletion);
    EXPECT_FALSE(rig.lightroom().offerAutomaticLightroomCompletion(LightroomAutomaticCompletionOrigin::opening));
    rig.publish();
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
}

// A photo folder that no longer proves to be the project's stops the
// automatic completion, and the reason is published, so the link's screens
// show it at once.
TEST(LightroomAutomaticCompletionTest, AFailedIdentityCheckIsPublishedWithItsReason) {
    LightroomStoreRig rig(true, true);
    ProjectRecord project = testing::projectWithPhotos(rig.shoot, {ReviewState::keep, ReviewState::reject}, 1);
    rig.store->persistence.access->addRoot(project.projectRootPath);
    // The folder's context proves another folder's identity.
    auto context = std::make_shared<ActiveProjectContext>(
        ProjectAccessLease::make(project.projectRootPath, false), std::nullopt, ActiveProjectContext::Role::external,
        project.projectID, ProjectAccessCoordinator::identity(rig.link), rig.store->accessServices.services().access());
    rig.app().opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                   ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                   rig.core().openRequest().scanRequest, context);
    rig.loop().runUntilIdle();
    ASSERT_FALSE(rig.state().explicitLease);
    ASSERT_TRUE(rig.state().lastError) << "the refusal leaves no reason";

    StoreChanges told = 0;
    const auto observer = rig.core().subscribe([&](StoreChanges changes) { told |= changes; });
    EXPECT_FALSE(rig.lightroom().offerAutomaticLightroomCompletion(LightroomAutomaticCompletionOrigin::opening));
    rig.loop().runUntilIdle();
    rig.core().unsubscribe(observer);
    EXPECT_NE(told & bit(StoreChange::lightroom), 0u) << "the reason is stored without a word to the screens";
    EXPECT_FALSE(rig.state().explicitLease);
}

}  // namespace
}  // namespace selvarin::lightroom
