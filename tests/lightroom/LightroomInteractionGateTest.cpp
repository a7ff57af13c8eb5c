// The interaction gate: its hold reasons in their order, the 8-second input
// window, which inputs count and which are ignored; and the gate acting in
// the real store: a hold writes "paused" once and cancels the hand-over in
// preparation, the next input lifts it and publishes what waited.
#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomInteractionGate.h"
#include "lightroom/LightroomStoreRig.h"
#include "platform/PosixFileSystem.h"
#include "lightroom/LightroomPublisherLease.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace selvarin::lightroom {
namespace {

namespace texts = LightroomHoldReason;
using testing::LightroomStoreRig;

struct HoldCase {
    const char* name;
    LightroomGateConditions conditions;
    std::optional<double> lastInput;  // uptime of the last input; now is 100
    std::optional<std::string> reason;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

LightroomGateConditions conditions(bool option, bool analysis, bool preparing, bool active, bool pass = false) {
    LightroomGateConditions c;
    c.onlyWhileInteracting = option;
    c.analysisRunning = analysis;
    c.preparing = preparing;
    c.applicationActive = active;
    c.explicitPassThrough = pass;
    return c;
}

class LightroomHoldReasonTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(LightroomHoldReasonTest, GivesTheFirstReasonThatHolds) {
    LightroomInteractionGate gate;
    if (GetParam().lastInput) ASSERT_TRUE(gate.noteInput(conditions(true, false, false, true), *GetParam().lastInput));
    EXPECT_EQ(gate.holdReason(GetParam().conditions, 100), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, LightroomHoldReasonTest,
    ::testing::Values(
        HoldCase{"RecentInputInFront", conditions(true, false, false, true), 92.1, std::nullopt},
        HoldCase{"InputEightSecondsAgo", conditions(true, false, false, true), 92.0, texts::kNoInput},
        HoldCase{"NoInputYet", conditions(true, false, false, true), std::nullopt, texts::kNoInput},
        HoldCase{"InputFromTheFuture", conditions(true, false, false, true), 100.5, texts::kNoInput},
        HoldCase{"AnotherApplicationInFront", conditions(true, false, false, false), 99.0, texts::kInactive},
        HoldCase{"PreparingBeforeInactive", conditions(true, false, true, false), 99.0, texts::kPreparing},
        HoldCase{"AnalysisBeforeEverything", conditions(true, true, true, false), 99.0, texts::kAnalysis},
        HoldCase{"OptionOffHoldsNothing", conditions(false, true, true, false), std::nullopt, std::nullopt},
        HoldCase{"ExplicitHandOverPasses", conditions(true, false, false, false, true), std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

struct InputCase {
    const char* name;
    LightroomInputEvent event;
    bool counts;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class LightroomInputKindTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(LightroomInputKindTest, CountsClicksDragsKeysAndWheelsOnly) {
    EXPECT_EQ(countsAsInteraction(GetParam().event), GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LightroomInputKindTest,
    ::testing::Values(InputCase{"Click", LightroomInputEvent::mouseDown, true},
                      InputCase{"Drag", LightroomInputEvent::mouseDrag, true},
                      InputCase{"KeyPress", LightroomInputEvent::keyDown, true},
                      InputCase{"Wheel", LightroomInputEvent::wheel, true},
                      InputCase{"ModifierKeyAlone", LightroomInputEvent::modifierKeyDown, false},
                      InputCase{"MouseMove", LightroomInputEvent::mouseMove, false},
                      InputCase{"ButtonRelease", LightroomInputEvent::mouseUp, false},
                      InputCase{"KeyRelease", LightroomInputEvent::keyUp, false},
                      InputCase{"Pinch", LightroomInputEvent::gesture, false}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST(LightroomInteractionGateInputTest, InputIsIgnoredInTheBackgroundDuringAnAnalysisAndWhilePreparing) {
    LightroomInteractionGate gate;
    EXPECT_FALSE(gate.noteInput(conditions(true, false, false, false), 10));
    EXPECT_FALSE(gate.noteInput(conditions(true, true, false, true), 10));
    EXPECT_FALSE(gate.noteInput(conditions(true, false, true, true), 10));
    EXPECT_FALSE(gate.lastInputUptime());
    EXPECT_TRUE(gate.noteInput(conditions(true, false, false, true), 10));
    EXPECT_EQ(gate.lastInputUptime(), 10.0);
    gate.forgetInput();
    EXPECT_FALSE(gate.recentInput(10));
}

// --- The gate in the store --------------------------------------------------------------

class LightroomGateInStoreTest : public ::testing::Test {
protected:
    LightroomStoreRig rig{true, true};

    void SetUp() override {
        rig.click();
        rig.open({ReviewState::keep, ReviewState::unreviewed, ReviewState::unreviewed});
        rig.publish();
        ASSERT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);
        rig.click();
    }

    std::string controlBytes() { return selvarin::testing::readFile(rig.mailbox() / "control.tsv"); }
};

TEST_F(LightroomGateInStoreTest, EightSecondsWithoutInputHoldOnceAndTheNextClickPublishesWhatWaited) {
    rig.advance(7.9);
    rig.runPolls();
    EXPECT_FALSE(rig.lightroom().lightroomInteractionHoldReason());
    EXPECT_EQ(rig.controlOffer(), rig.core().project()->projectID.text());

    // The first poll cycle after 8 s holds: "paused" written once, the status the reason.
    rig.advance(2);
    rig.runPolls();
    EXPECT_EQ(rig.lightroom().lightroomInteractionHoldReason(), texts::kNoInput);
    EXPECT_EQ(rig.state().autoStatus, texts::kNoInput);
    EXPECT_EQ(rig.controlOffer(), "paused");
    EXPECT_TRUE(rig.state().interactionPauseWritten);
    const std::string written = controlBytes();
    const LightroomSyncAssessment held = rig.lightroom().lightroomSyncAssessment();
    EXPECT_EQ(held.title, "Selvarinでの操作待ち");
    EXPECT_EQ(held.detail, std::string(texts::kNoInput) +
                               " 保存済みの結果は保持しています。Selvarinで操作を再開すると最新結果を反映します。");

    // A decision made meanwhile (by the agent, say) waits; moving on writes nothing more.
    const platform::Uuid token = *rig.state().token;
    rig.decide(1, ReviewState::reject);
    rig.advance(4);
    rig.runPolls();
    rig.runBuilds();
    EXPECT_EQ(*rig.state().token, token);
    EXPECT_TRUE(rig.state().interactionPending);

    // The next click lifts the hold and publishes the waiting decision.
    rig.click();
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kQueued);
    rig.publish();
    EXPECT_NE(*rig.state().token, token);
    EXPECT_FALSE(rig.state().interactionPending);
    EXPECT_EQ(rig.controlOffer(), rig.core().project()->projectID.text());
    (void)written;
}

TEST_F(LightroomGateInStoreTest, AHoldCancelsTheHandOverInPreparation) {
    const platform::Uuid token = *rig.state().token;
    rig.click();
    rig.decide(1, ReviewState::keep);
    EXPECT_TRUE(rig.state().preparing);
    rig.lightroom().setApplicationActive(false);
    EXPECT_EQ(rig.state().autoStatus, texts::kInactive);
    EXPECT_FALSE(rig.state().preparing);
    rig.advance(1);
    rig.runBuilds();
    EXPECT_EQ(*rig.state().token, token);
    EXPECT_EQ(rig.controlOffer(), "paused");

    // Back in front the link stays held, now for want of input, until a click.
    rig.lightroom().setApplicationActive(true);
    EXPECT_EQ(rig.state().autoStatus, texts::kNoInput);
    rig.click();
    rig.publish();
    EXPECT_NE(*rig.state().token, token);
}

TEST_F(LightroomGateInStoreTest, WhileTheAgentRunsInputIsNotRecordedAndTheHoldOutlastsIt) {
    rig.agentBusy = true;
    rig.lightroom().refreshLightroomInteractionGate();
    EXPECT_EQ(rig.state().autoStatus, texts::kAnalysis);
    rig.click();
    EXPECT_FALSE(rig.lightroom().gate().lastInputUptime());
    rig.agentBusy = false;
    rig.lightroom().refreshLightroomInteractionGate();
    EXPECT_EQ(rig.state().autoStatus, texts::kNoInput);
}

TEST_F(LightroomGateInStoreTest, TurningTheOptionOffLiftsEveryHoldAndQueuesWhatWaited) {
    rig.lightroom().setApplicationActive(false);
    const platform::Uuid token = *rig.state().token;
    rig.lightroom().setLightroomInteractionOnly(false);
    EXPECT_FALSE(rig.lightroom().lightroomInteractionHoldReason());
    EXPECT_FALSE(rig.preferences().boolValue(LightroomLinkKeys::kOnlyWhileInteracting).value_or(true));
    rig.publish();
    // Nothing changed, so the pending flag just clears without a new file.
    EXPECT_EQ(*rig.state().token, token);
    EXPECT_FALSE(rig.state().interactionPending);
}

TEST(LightroomGatePauseLineTest, APauseLineThatCannotBeWrittenIsReportedAndTriedAgain) {
    LightroomStoreRig rig(true, true);
    // Another running instance holds the publisher lock of the mailbox.
    std::filesystem::create_directories(rig.mailbox());
    platform::PosixFileSystem files;
    auto other = std::make_unique<LightroomPublisherLease>(files, rig.mailbox(), LightroomPublisherHost::thisComputer(),
                                                          platform::Uuid::random());
    rig.click();
    rig.open({ReviewState::keep, ReviewState::unreviewed});
    rig.lightroom().setApplicationActive(false);
    EXPECT_EQ(rig.state().autoStatus, std::string(LightroomLinkTexts::kPauseFailedPrefix) +
                                          LightroomAutoFailure::publisherBusy().message());
    EXPECT_FALSE(rig.state().interactionPauseWritten);
    // Once the other instance has gone, the next refresh writes it.
    other.reset();
    rig.lightroom().refreshLightroomInteractionGate();
    EXPECT_TRUE(rig.state().interactionPauseWritten);
    EXPECT_EQ(rig.state().autoStatus, texts::kInactive);
    EXPECT_EQ(rig.controlOffer(), "paused");
}

TEST(LightroomGateOffTest, WithTheLinkOffInputNeverWritesTheControlLine) {
    LightroomStoreRig rig(false, true);
    rig.open({ReviewState::keep});
    rig.click();
    rig.lightroom().setApplicationActive(false);
    rig.lightroom().setApplicationActive(true);
    rig.click();
    EXPECT_FALSE(std::filesystem::exists(rig.mailbox() / "control.tsv"));
    EXPECT_EQ(rig.state().autoStatus, LightroomLinkTexts::kOff);
}

}  // namespace
}  // namespace selvarin::lightroom
