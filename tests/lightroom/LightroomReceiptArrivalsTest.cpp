// The record of when the plug-in's receipts arrived here, and the
// evaluation with it: receipts count while they keep arriving, whatever the
// Lightroom computer's clock says and however late a sync carries them; the
// limits stay as they were where the clocks agree and the receipts come at
// once; a receipt missing or half written for a moment is late, not gone;
// the first stamp seen proves nothing; and the clocks' measures say which
// computer's clock differs, by how much at least.
#include "lightroom/LightroomReceiptArrivals.h"

#include "lightroom/LightroomMailboxText.h"
#include "lightroom/LightroomReceiptScene.h"
#include "lightroom/LightroomSyncInspector.h"

#include <gtest/gtest.h>

namespace selvarin::lightroom::receipt_arrivals_test {
namespace {

using Currency = LightroomReceiptArrivals::Currency;
using testing::kNow;
using testing::ReceiptScene;

constexpr const char* kRuntime = "runtime-state.tsv";

platform::Date at(double seconds) { return kNow.addingSeconds(seconds); }

// A runtime state written at `seconds` after the tests' now.
std::string runtimeWritten(double seconds) {
    return "SELVARIN_RUNTIME_STATE\t1\t13\tplugin\t" + MailboxText::formatTime(at(seconds)) +
           "\trunning\t/c.lrcat\t-\t-\n";
}

LightroomSyncReceipts withRuntime(const std::string& bytes) {
    LightroomSyncReceipts receipts;
    receipts.files[kRuntime] = bytes;
    return receipts;
}

// The currency of the runtime state the record holds, at `seconds`.
Currency runtimeAt(const LightroomReceiptArrivals& arrivals, const LightroomSyncReceipts& judged, double seconds) {
    const auto fields = judged.fields(kRuntime);
    if (!fields) return Currency::stale;
    return arrivals.currency(kRuntime, (*fields)[4], at(seconds));
}

// Receipts written every two seconds and read `lag` seconds later (a sync's
// delay, or the Lightroom clock behind by it), from 0 to `until`.
struct Arriving {
    LightroomReceiptArrivals arrivals;
    LightroomSyncReceipts judged;
    double lastWritten = 0;
    void run(double lag, double until, double from = 0, double every = 2) {
        for (double written = from; written <= until; written += every) {
            judged = arrivals.record(withRuntime(runtimeWritten(written)), at(written + lag));
            lastWritten = written;
        }
    }
};

TEST(LightroomReceiptArrivalsTest, WhereTheClocksAgreeAReceiptCountsForFifteenSecondsFromItsTime) {
    Arriving link;
    link.run(1.5, 20);  // each one read 1.5 s after it was written
    EXPECT_EQ(runtimeAt(link.arrivals, link.judged, 20 + 14.999), Currency::fresh);
    EXPECT_EQ(runtimeAt(link.arrivals, link.judged, 20 + 15), Currency::stale);
}

// Late by a sync's delay of 12 s or 30 s, or by a Lightroom clock 40 s
// behind: current while they keep coming, and for 13 seconds after the last
// one arrived (15 from its arrival, an arrival counting as 2 s old).
TEST(LightroomReceiptArrivalsTest, AReceiptThatKeepsArrivingLateIsCurrentByItsArrival) {
    for (const double lag : {12.0, 30.0, 40.0}) {
        SCOPED_TRACE(lag);
        Arriving link;
        link.run(lag, 60);
        const double arrived = 60 + lag;
        EXPECT_NE(runtimeAt(link.arrivals, link.judged, arrived + 1), Currency::stale);
        EXPECT_EQ(runtimeAt(link.arrivals, link.judged, arrived + 12.999), Currency::arrived);
        EXPECT_EQ(runtimeAt(link.arrivals, link.judged, arrived + 13), Currency::stale);
        // By their stamps alone they would have counted only now and then.
        EXPECT_EQ(currencyOf(nullptr, kRuntime, MailboxText::formatTime(at(60)), at(arrived + 1)),
                  lag < 14 ? Currency::fresh : Currency::stale);
    }
}

// A sync that carries the folder only every 20 s (or every 50 s): a receipt
// counts until the next one is due (the longest gap between two arrivals of
// the last minute and one poll), up to 45 s however rare; arrivals a minute
// or more apart tell of no rhythm.
TEST(LightroomReceiptArrivalsTest, ArrivalsFarApartCountUntilTheNextOneIsDue) {
    struct Case {
        double every;
        double counts;  // seconds after the last arrival
    };
    for (const Case c : {Case{20, 22}, Case{50, 45}}) {
        SCOPED_TRACE(c.every);
        Arriving link;
        link.run(3, 200, 0, c.every);
        const double arrived = 200 + 3;
        EXPECT_EQ(link.arrivals.limit(at(arrived)), c.counts);
        EXPECT_EQ(runtimeAt(link.arrivals, link.judged, arrived + c.counts - 0.5), Currency::arrived);
        EXPECT_EQ(runtimeAt(link.arrivals, link.judged, arrived + c.counts), Currency::stale);
    }
    Arriving rare;
    rare.run(3, 240, 0, 60);
    EXPECT_EQ(rare.arrivals.limit(at(243)), 0.0);
    // Arrivals two seconds apart leave the freshness limit alone.
    Arriving link;
    link.run(3, 20);
    EXPECT_EQ(link.arrivals.limit(at(23)), 4.0);
    EXPECT_EQ(runtimeAt(link.arrivals, link.judged, 23 + 12.9), Currency::arrived);
    EXPECT_EQ(runtimeAt(link.arrivals, link.judged, 23 + 13), Currency::stale);
}

// A Lightroom clock 40 s ahead: stamps from the future count once they move.
TEST(LightroomReceiptArrivalsTest, ReceiptsFromAClockAheadCountOnceTheyMove) {
    Arriving link;
    link.run(-40, 0);
    EXPECT_EQ(runtimeAt(link.arrivals, link.judged, -40), Currency::stale);
    link.run(-40, 2, 2);
    EXPECT_EQ(runtimeAt(link.arrivals, link.judged, -38), Currency::arrived);
    EXPECT_EQ(link.arrivals.lag(at(-38)), -40.0);
}

// A file a plug-in left long ago, or one seen once from the future, proves
// nothing: it counts only when a newer one arrives after it.
TEST(LightroomReceiptArrivalsTest, TheFirstStampSeenCountsOnlyWhenFresh) {
    LightroomReceiptArrivals arrivals;
    LightroomSyncReceipts judged = arrivals.record(withRuntime(runtimeWritten(-3600)), at(0));
    EXPECT_EQ(runtimeAt(arrivals, judged, 0), Currency::stale);
    judged = arrivals.record(withRuntime(runtimeWritten(-3600)), at(2));
    EXPECT_EQ(runtimeAt(arrivals, judged, 2), Currency::stale);
    EXPECT_EQ(arrivals.lag(at(2)), std::nullopt);
    judged = arrivals.record(withRuntime(runtimeWritten(-3598)), at(4));
    EXPECT_EQ(runtimeAt(arrivals, judged, 4), Currency::arrived);
}

// Between two reads a sync removed the receipt, or was writing it in place,
// or carried an older one after the newer: the newest that arrived stands,
// by its own arrival, until it ages out.
TEST(LightroomReceiptArrivalsTest, AReceiptMissingHalfWrittenOrOlderLeavesTheNewestStanding) {
    struct Case {
        const char* name;
        std::optional<std::string> read;  // none: missing
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty while written in place", std::string()},
        {"half written", runtimeWritten(30).substr(0, 20)},
        {"an older one", runtimeWritten(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arriving link;
        link.run(20, 30);  // the last one arrived at 50
        LightroomSyncReceipts read;
        if (c.read) read.files[kRuntime] = *c.read;
        const LightroomSyncReceipts judged = link.arrivals.record(read, at(52));
        EXPECT_EQ(judged.files.at(kRuntime), runtimeWritten(30));
        EXPECT_EQ(runtimeAt(link.arrivals, judged, 52), Currency::arrived);
        EXPECT_EQ(runtimeAt(link.arrivals, judged, 50 + 13), Currency::stale);
    }
}

TEST(LightroomReceiptArrivalsTest, AReceiptWrittenAgainAtTheSameTimeCountsWithItsNewContent) {
    LightroomReceiptArrivals arrivals;
    arrivals.record(withRuntime(runtimeWritten(0)), at(0));
    std::string stopped = runtimeWritten(0);
    stopped.replace(stopped.find("running"), 7, "stopped");
    EXPECT_EQ(arrivals.record(withRuntime(stopped), at(1)).files.at(kRuntime), stopped);
}

// The plug-in removes its progress line when a hand-over fails and writes
// the acknowledgement of the failure: the progress line goes with it.
TEST(LightroomReceiptArrivalsTest, AProgressLineThatWentGivesWayToTheAcknowledgementWrittenAfterIt) {
    ReceiptScene scene;
    scene.progress("checking", 1, 6);
    scene["sync-progress.tsv"][10] = ReceiptScene::secondsAgo(3);
    LightroomReceiptArrivals arrivals;
    LightroomSyncReceipts judged = arrivals.record(scene.receipts(), kNow);
    ASSERT_EQ(judged.files.count("sync-progress.tsv"), 1u);
    scene.remove("sync-progress.tsv");
    judged = arrivals.record(scene.receipts(), kNow);
    EXPECT_EQ(judged.files.count("sync-progress.tsv"), 0u);

    // Missing while the acknowledgement is older: late, it stands.
    scene.progress("checking", 1, 6);
    scene["ack.tsv"][3] = ReceiptScene::secondsAgo(5);
    LightroomReceiptArrivals late;
    late.record(scene.receipts(), kNow);
    scene.remove("sync-progress.tsv");
    EXPECT_EQ(late.record(scene.receipts(), kNow).files.count("sync-progress.tsv"), 1u);
}

TEST(LightroomReceiptArrivalsTest, AClockSetBackStartsTheReceiptAnew) {
    Arriving link;
    link.run(0, 10);
    // The Lightroom computer's clock set back by five minutes.
    LightroomSyncReceipts judged = link.arrivals.record(withRuntime(runtimeWritten(-290)), at(12));
    EXPECT_EQ(judged.files.at(kRuntime), runtimeWritten(-290));
    EXPECT_EQ(runtimeAt(link.arrivals, judged, 12), Currency::stale);
    judged = link.arrivals.record(withRuntime(runtimeWritten(-288)), at(14));
    EXPECT_EQ(runtimeAt(link.arrivals, judged, 14), Currency::arrived);
}

TEST(LightroomReceiptArrivalsTest, TheLagIsTheLeastOfTheLastMinuteAndForgottenOnReset) {
    LightroomReceiptArrivals arrivals;
    arrivals.record(withRuntime(runtimeWritten(-30)), at(3));  // a file left before: no measure
    arrivals.record(withRuntime(runtimeWritten(2)), at(9));    // 7 s
    arrivals.record(withRuntime(runtimeWritten(4)), at(8));   // 4 s
    arrivals.record(withRuntime(runtimeWritten(6)), at(14));  // 8 s
    EXPECT_EQ(arrivals.lag(at(14)), 4.0);
    EXPECT_EQ(arrivals.lag(at(8 + 60)), 8.0);
    EXPECT_EQ(arrivals.lag(at(14 + 60)), std::nullopt);
    arrivals.reset();
    EXPECT_EQ(arrivals.lag(at(14)), std::nullopt);
    EXPECT_TRUE(arrivals.record({}, at(15)).files.empty());
}

// The confirmed scene of the evaluation's tests, every receipt of the
// plug-in written `lag` seconds before it is read (twice, two seconds
// apart, so that they arrived after earlier ones), with the plug-in's clock
// line reporting `pluginLag`.
struct LateScene {
    ReceiptScene scene;
    LightroomReceiptArrivals arrivals;
    LightroomSyncReceipts judged;

    LateScene(double lag, std::optional<double> pluginLag = std::nullopt) {
        scene["lightroom-clock.tsv"] = {"SELVARIN_LIGHTROOM_CLOCK", "1", "plugin-7f", "",
                                        pluginLag ? MailboxText::formatSeconds(*pluginLag) : "-"};
        for (const double written : {-2.0, 0.0}) {
            const std::string stamp = ReceiptScene::secondsAgo(lag - written);
            scene["runtime-state.tsv"][4] = stamp;
            scene["ack.tsv"][3] = stamp;
            scene["delivery-ack.tsv"][23] = stamp;
            scene["collections-ack.tsv"][4] = stamp;
            scene["lightroom-clock.tsv"][3] = stamp;
            judged = arrivals.record(scene.receipts(), kNow.addingSeconds(written));
        }
    }

    LightroomSyncAssessment evaluate(double after = 1) const {
        auto inputs = scene.inputs();
        inputs.now = kNow.addingSeconds(after);
        inputs.arrivals = &arrivals;
        return LightroomSyncInspector::evaluate(judged, inputs);
    }
};

constexpr const char* kConfirmedDetail = "採否と自動更新コレクションの応答が一致しました。";
constexpr const char* kLateNote =
    "Lightroomからの受信記録は、連携フォルダの同期などで遅れて届いています。届き続けている間は、この表示を保ちます。";
constexpr const char* kClockAction = "連携は続けます。必要な操作：両方のコンピュータで、時計を自動で合わせる設定にしてください。";

// What the status says of the receipts' lag here and the plug-in's lag of
// the control lines.
struct NoteCase {
    const char* name;
    double lag;                       // of the receipts here
    std::optional<double> pluginLag;  // of the control lines there
    std::string detail;
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class LightroomLateReceiptsTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(LightroomLateReceiptsTest, TheConfirmationStandsAndTheDetailSaysWhatTheLagsTell) {
    const LateScene late(GetParam().lag, GetParam().pluginLag);
    const LightroomSyncAssessment assessment = late.evaluate();
    EXPECT_EQ(assessment.title, "最新の連携を確認済み");
    EXPECT_TRUE(assessment.confirmation);
    EXPECT_EQ(assessment.detail, GetParam().detail);
}

INSTANTIATE_TEST_SUITE_P(
    Lags, LightroomLateReceiptsTest,
    ::testing::Values(
        NoteCase{"atOnce", 1, 1, kConfirmedDetail},
        NoteCase{"twelveSecondsLateBothWays", 12, 12, std::string(kConfirmedDetail) + kLateNote},
        NoteCase{"thirtySecondsLateWithoutThePluginsMeasure", 30, std::nullopt, std::string(kConfirmedDetail) + kLateNote},
        // Ten seconds "late" that the Lightroom clock ten seconds behind explains.
        NoteCase{"aClockTenSecondsBehindIsNotLate", 10, -10, kConfirmedDetail},
        NoteCase{"lightroomFortySecondsBehind", 40, -38,
                 std::string(kConfirmedDetail) +
                     "Lightroomのコンピュータの時計が、このコンピュータより38秒以上遅れています。" + kClockAction},
        NoteCase{"lightroomFortySecondsAhead", -40, 42,
                 std::string(kConfirmedDetail) +
                     "Lightroomのコンピュータの時計が、このコンピュータより40秒以上進んでいます。" + kClockAction}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the record of arrivals the receipts count by their stamps alone.
TEST(LightroomLateReceiptsTest, WithoutArrivalsLateReceiptsAreNotCurrent) {
    const LateScene late(30);
    auto inputs = late.scene.inputs();
    inputs.now = kNow.addingSeconds(1);
    EXPECT_EQ(LightroomSyncInspector::evaluate(late.judged, inputs).title, "連携待ち");
}

TEST(LightroomLateReceiptsTest, TheyFallBackThirteenSecondsAfterTheLastArrival) {
    const LateScene late(30);
    EXPECT_TRUE(late.evaluate(12.9).confirmation);
    const LightroomSyncAssessment stopped = late.evaluate(13);
    EXPECT_EQ(stopped.title, "連携待ち");
    EXPECT_EQ(stopped.detail,
              "Lightroomからの応答を待っています。必要な操作：Lightroomを起動してください。初回の設定後は自動で再接続します。");
}

// A delivery and a progress line from a Lightroom clock 40 s ahead carry
// times from this computer's future; they are bound by the plug-in's clock.
TEST(LightroomLateReceiptsTest, TimesInsideAReceiptFromAClockAheadAreBoundByThatClock) {
    LateScene late(-40);
    late.scene.progress("applying", 2, 6);
    late.scene["sync-progress.tsv"][9] = ReceiptScene::secondsAgo(-37);   // started
    late.scene["sync-progress.tsv"][10] = ReceiptScene::secondsAgo(-38);  // updated
    late.scene["delivery-ack.tsv"][6] = ReceiptScene::secondsAgo(-40);    // delivered
    late.arrivals.record(late.scene.receipts(), kNow);
    late.scene["sync-progress.tsv"][10] = ReceiptScene::secondsAgo(-40);
    late.judged = late.arrivals.record(late.scene.receipts(), kNow.addingSeconds(0.5));
    EXPECT_EQ(late.evaluate().title, "Lightroomに反映中");

    late.scene["sync-progress.tsv"][6] = "complete";
    late.judged = late.arrivals.record(late.scene.receipts(), kNow.addingSeconds(0.5));
    EXPECT_TRUE(late.evaluate().confirmation);

    // A delivery time beyond the receipt's own clock is refused as before.
    late.scene["delivery-ack.tsv"][6] = ReceiptScene::secondsAgo(-43);
    late.judged = late.arrivals.record(late.scene.receipts(), kNow.addingSeconds(0.5));
    EXPECT_EQ(late.evaluate().title, "受信内容を確認中");
}

}  // namespace
}  // namespace selvarin::lightroom::receipt_arrivals_test
