// The link end to end on a temporary folder, with the tests' own plug-in on
// the other side of the mailbox: a hand-over is published, the plug-in
// reports its progress, its delivery and its collections, and the link
// confirms only what the plug-in proved; stale, torn and linked receipts and
// a second publisher are refused with their texts.
#include "lightroom/FakeLightroomPlugin.h"
#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomLinkedInstance.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::readFile;
using selvarin::testing::TempFolder;
using testing::FakeLightroomPlugin;
using testing::kNow;
using testing::LinkedInstance;

constexpr const char* kWaitingForLightroom =
    "Lightroomからの応答を待っています。必要な操作：Lightroomを起動してください。初回の設定後は自動で再接続します。";
constexpr const char* kWaitingForReceipt = "最新の判定をLightroomが受信した記録を待っています。";

class LightroomLinkEndToEndTest : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path link = folder / "LightroomLink";
    fs::path shoot = folder / "Shoot 2026";
    fs::path mailbox = link / "Selvarin-Lightroom-Auto" / "v2";
    std::unique_ptr<LinkedInstance> app;
    FakeLightroomPlugin plugin{mailbox};
    double now = kNow.secondsSinceReferenceDate();

    void SetUp() override {
        fs::create_directories(link);
        fs::create_directories(shoot);
        app = std::make_unique<LinkedInstance>(
            link, testing::projectWithPhotos(shoot, {ReviewState::keep, ReviewState::keep, ReviewState::reject,
                                                     ReviewState::hold, ReviewState::unreviewed}));
        app->handOver();
    }
};

TEST_F(LightroomLinkEndToEndTest, APublishedHandOverIsConfirmedOnlyOnceThePluginProvedIt) {
    // The plug-in finds the pointer and a complete document with every photo.
    const auto handover = plugin.readCurrent();
    ASSERT_TRUE(handover);
    EXPECT_EQ(handover->session, app->session().text());
    EXPECT_EQ(handover->token, app->token()->text());
    const auto document = plugin.readDocument(handover->token);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->projectID, app->project().projectID.text());
    EXPECT_EQ(document->revision, 3);
    EXPECT_EQ(document->options, (std::vector<std::string>{"flags", "preserve", "add"}));
    ASSERT_EQ(document->photos.size(), 5u);
    EXPECT_EQ(document->photos[0].path, (shoot / "IMG_0001.JPG").string());
    EXPECT_EQ(document->photos[0].size, static_cast<std::int64_t>(fs::file_size(shoot / "IMG_0001.JPG")));
    EXPECT_EQ(document->photos[2].decision, "reject");
    EXPECT_EQ(document->photos[2].flag, "-1");

    // Nothing from Lightroom yet.
    LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.detail, kWaitingForLightroom);

    // The plug-in runs and reports its progress: shown, never a confirmation.
    plugin.writeRuntime(now - 1, "running", 11, "/home/photographer/Lightroom/Catalog.lrcat", document->projectID,
                        handover->token);
    plugin.writeProgress(now - 1, *document, *handover, "importing", 2, 5);
    assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, "Lightroomへ写真を追加中");
    EXPECT_EQ(assessment.detail,
              "元の場所を参照して写真を追加しています（処理済み2 / "
              "5ファイル）。Lightroom側の読戻し後に登録完了と表示します。");
    EXPECT_FALSE(assessment.confirmation);

    // Received and applied, but the delivery is not proven yet.
    plugin.writeProgress(now - 1, *document, *handover, "complete", 5, 5);
    plugin.writeAcknowledgement(now - 1, handover->token, "applied", 5, 0);
    assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, "受信内容を確認中");
    EXPECT_FALSE(assessment.confirmation);

    // The delivery and the collections complete the proof.
    plugin.applyCurrent(now - 0.5);
    assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, "最新の連携を確認済み");
    ASSERT_TRUE(assessment.confirmation);
    EXPECT_EQ(assessment.confirmation->token, *app->token());
    EXPECT_EQ(assessment.confirmation->applied, 5);
    EXPECT_EQ(assessment.confirmation->keep, 2);
    EXPECT_EQ(assessment.confirmation->catalog, "/home/photographer/Lightroom/Catalog.lrcat");
    EXPECT_EQ(assessment.compactTitle(), "Lightroomに連携済み（5枚）");

    // The plug-in falls silent: the proof ages out by itself.
    assessment = app->pollAndEvaluate(kNow.addingSeconds(15));
    EXPECT_EQ(assessment.detail, kWaitingForLightroom);
}

TEST_F(LightroomLinkEndToEndTest, ANewDecisionIsNotConfirmedByTheReceiptsOfTheLastHandOver) {
    plugin.applyCurrent(now - 1);
    ASSERT_TRUE(app->pollAndEvaluate().confirmation);

    app->project().assets[4].review = ReviewState::keep;
    ++app->project().revision;
    EXPECT_EQ(app->pollAndEvaluate().title, "受信内容を確認中");

    app->handOver();
    EXPECT_EQ(app->pollAndEvaluate().detail, "Lightroomがこの案件の最新記録を受け取るのを待っています。");
    const auto document = plugin.applyCurrent(now - 1);
    EXPECT_EQ(document.keep, 3);
    EXPECT_EQ(app->pollAndEvaluate().confirmation->keep, 3);
    // The mailbox keeps the current decision file and the one before it.
    EXPECT_EQ(selvarin::testing::countEntries(mailbox, "verified-"), 2);
}

// A receipt is judged by its time until this computer sees a newer one
// arrive: a stale one proves nothing by itself; one that arrived counts
// from its arrival and falls back when no newer one follows.
TEST_F(LightroomLinkEndToEndTest, AStaleReceiptIsIgnoredUntilANewerOneArrives) {
    plugin.applyCurrent(now - 15);
    EXPECT_EQ(app->pollAndEvaluate().detail, kWaitingForLightroom);
    plugin.applyCurrent(now - 14);
    EXPECT_TRUE(app->pollAndEvaluate().confirmation);
    EXPECT_TRUE(app->evaluate(kNow.addingSeconds(12.9)).confirmation);
    EXPECT_EQ(app->evaluate(kNow.addingSeconds(13)).detail, kWaitingForLightroom);
}

// A receipt written by a plug-in whose clock runs ahead is refused as well,
// until a newer one arrives: then the clock's lead does not matter.
TEST_F(LightroomLinkEndToEndTest, AReceiptFromAClockAheadCountsOnceANewerOneArrives) {
    plugin.applyCurrent(now + 2.5);
    EXPECT_EQ(app->pollAndEvaluate().detail, kWaitingForLightroom);
    plugin.applyCurrent(now + 4.5);
    EXPECT_TRUE(app->pollAndEvaluate(kNow.addingSeconds(2)).confirmation);
}

TEST_F(LightroomLinkEndToEndTest, ATornReceiptIsIgnored) {
    plugin.applyCurrent(now - 1);
    const std::string whole = readFile(mailbox / "ack.tsv");
    plugin.writeFile("ack.tsv", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(app->pollAndEvaluate().detail, kWaitingForReceipt);
    plugin.writeFile("ack.tsv", whole.substr(0, whole.size() - 1) + "\r\n");
    EXPECT_EQ(app->pollAndEvaluate().detail, kWaitingForReceipt);
    plugin.writeFile("ack.tsv", whole + whole);
    EXPECT_EQ(app->pollAndEvaluate().detail, kWaitingForReceipt);
    plugin.writeFile("ack.tsv", whole);
    EXPECT_TRUE(app->pollAndEvaluate().confirmation);
}

TEST_F(LightroomLinkEndToEndTest, AReceiptThroughALinkIsNeverFollowed) {
    plugin.applyCurrent(now - 1);
    fs::rename(mailbox / "ack.tsv", folder / "ack.tsv");
    fs::create_symlink(folder / "ack.tsv", mailbox / "ack.tsv");
    EXPECT_EQ(app->pollAndEvaluate().detail, kWaitingForReceipt);
}

TEST_F(LightroomLinkEndToEndTest, ASecondPublisherIsRefusedAndChangesNothing) {
    plugin.applyCurrent(now - 1);
    ASSERT_TRUE(app->pollAndEvaluate().confirmation);
    const std::string current = readFile(mailbox / "current.txt");
    const std::string control = readFile(mailbox / "control.tsv");

    LinkedInstance second(link, app->project());
    try {
        second.handOver();
        FAIL() << "the second instance published";
    } catch (const LightroomAutoFailure& failure) {
        EXPECT_EQ(failure.which(), LightroomAutoFailure::Case::publisherBusy);
        EXPECT_STREQ(failure.what(), "別のSelvarinが連携中です。終了を待って自動で再接続します。");
        EXPECT_TRUE(LightroomAutoFailure::isTransient(failure));
    }
    EXPECT_THROW(second.pollAndEvaluate(), LightroomAutoFailure);
    EXPECT_EQ(readFile(mailbox / "current.txt"), current);
    EXPECT_EQ(readFile(mailbox / "control.tsv"), control);
    EXPECT_TRUE(app->pollAndEvaluate().confirmation);

    // Once the first instance quits, the second one takes over at its next poll.
    app.reset();
    EXPECT_EQ(second.pollAndEvaluate().title, "自動再接続を待機");
    second.handOver();
    EXPECT_NE(readFile(mailbox / "current.txt"), current);
}

}  // namespace
}  // namespace selvarin::lightroom
