/*
 * Checks how the line in sync-progress.tsv becomes an optional LightroomSyncProgress, and how that
 * value becomes the texts shown to the user. The parameterised cases all start from the same valid
 * line, change its fields and ask only whether a value still comes back. The two plain tests then
 * check the values read and the wording for each phase. Times in the line are judged against kNow,
 * which is passed in, so the machine's clock plays no part in the reading.
 */
#include "lightroom/LightroomSyncProgress.h"

#include "lightroom/LightroomReceiptScene.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvarin::lightroom {
namespace {

using testing::kNow;
using testing::ReceiptScene;

// The expected project, session and token come from the scene itself, so a case that changes one
// of these fields in the line makes it disagree with what the reader is told to expect. The
// scene's token must be set, as it is dereferenced here.
std::optional<LightroomSyncProgress> readProgress(const ReceiptScene& scene) {
    return LightroomSyncProgress::read(scene.receipts(), scene.project, scene.session, *scene.token, kNow);
}

// A change to a valid progress line (checking, 2 of 6 files) and whether the line is still read.
struct Rule {
    const char* name;
    // Edits the line's fields in place, counted from 0; it may also change how many there are.
    std::function<void(std::vector<std::string>&)> change;
    bool read;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name for the parameter
// instead of its raw bytes.
void PrintTo(const Rule& rule, std::ostream* out) { *out << rule.name; }

class ProgressRules : public ::testing::TestWithParam<Rule> {};

TEST_P(ProgressRules, DecideWhetherTheLineIsRead) {
    ReceiptScene scene;
    scene.progress("checking", 2, 6);
    // The subscript gives the scene's own fields, so the change must come before readProgress
    // takes the receipts.
    GetParam().change(scene["sync-progress.tsv"]);
    EXPECT_EQ(readProgress(scene).has_value(), GetParam().read);
}

// Limits are mostly tested in pairs, the last value accepted and the first refused. With a total
// of 6 the counters in fields 11, 12 and 13 may reach 5 × 6 = 30, 2 × 6 = 12 and 6 + 2 = 8; 31, 13
// and 9 are refused. Since these limits follow the total, zeroOfZero clears the counters as well.
INSTANTIATE_TEST_SUITE_P(
    Fields, ProgressRules,
    ::testing::Values(Rule{"unchanged", [](auto&) {}, true},
                      Rule{"thirteenFields", [](auto& f) { f.pop_back(); }, false},
                      Rule{"anotherTag", [](auto& f) { f[0] = "SELVARIN_SYNC_PROGRES"; }, false},
                      Rule{"versionTwo", [](auto& f) { f[1] = "2"; }, false},
                      Rule{"anotherProject", [](auto& f) { f[2] = platform::Uuid::random().text(); }, false},
                      Rule{"projectInLowerCase",
                           [](auto& f) {
                               // The same UUID in other letters: the project is matched as exact
                               // text.
                               for (auto& c : f[2]) c = static_cast<char>(std::tolower(c));
                           },
                           false},
                      Rule{"olderRevision", [](auto& f) { f[3] = "11"; }, false},
                      Rule{"revisionWithPlus", [](auto& f) { f[3] = "+12"; }, true},
                      Rule{"anotherSession", [](auto& f) { f[4] = platform::Uuid::random().text(); }, false},
                      Rule{"anotherToken", [](auto& f) { f[5] = platform::Uuid::random().text(); }, false},
                      Rule{"phaseInCapitals", [](auto& f) { f[6] = "Checking"; }, false},
                      Rule{"unknownPhase", [](auto& f) { f[6] = "done"; }, false},
                      Rule{"processedAboveTotal", [](auto& f) { f[7] = "7", f[8] = "6"; }, false},
                      Rule{"processedNegative", [](auto& f) { f[7] = "-1"; }, false},
                      Rule{"totalAbovePhotoCount", [](auto& f) { f[8] = "7"; }, false},
                      Rule{"zeroOfZero", [](auto& f) { f[7] = "0", f[8] = "0", f[11] = "0", f[12] = "0", f[13] = "0"; },
                           true},
                      Rule{"startedAfterUpdated", [](auto& f) { f[9] = ReceiptScene::secondsAgo(0.5); }, false},
                      Rule{"startedEqualsUpdated", [](auto& f) { f[9] = f[10]; }, true},
                      Rule{"startedThreeSecondsAhead",
                           [](auto& f) {
                               // A negative age lies in the future. Both times move together so
                               // that the start is still not after the update, and only the
                               // distance ahead of kNow can refuse the line.
                               f[9] = ReceiptScene::secondsAgo(-3);
                               f[10] = ReceiptScene::secondsAgo(-3);
                           },
                           false},
                      Rule{"startedTwoSecondsAhead",
                           [](auto& f) {
                               // Two seconds ahead is still accepted, which leaves room for clocks
                               // that differ slightly.
                               f[9] = ReceiptScene::secondsAgo(-2);
                               f[10] = ReceiptScene::secondsAgo(-2);
                           },
                           true},
                      Rule{"startedLongAgo", [](auto& f) { f[9] = ReceiptScene::secondsAgo(86400); }, true},
                      Rule{"startedNotANumber", [](auto& f) { f[9] = "nan"; }, false},
                      Rule{"updatedFifteenSecondsAgo",
                           [](auto& f) {
                               // The start moves back too, to 20 seconds, so that it stays before
                               // the update; the line is refused for the age of its update alone.
                               // A start a day old is accepted in startedLongAgo.
                               f[9] = ReceiptScene::secondsAgo(20);
                               f[10] = ReceiptScene::secondsAgo(15);
                           },
                           false},
                      Rule{"updatedWithLeadingSpace", [](auto& f) { f[10] = " " + f[10]; }, false},
                      Rule{"firstCounterFiveTimesTotal", [](auto& f) { f[11] = "30"; }, true},
                      Rule{"firstCounterOneMore", [](auto& f) { f[11] = "31"; }, false},
                      Rule{"secondCounterTwiceTotal", [](auto& f) { f[12] = "12"; }, true},
                      Rule{"secondCounterOneMore", [](auto& f) { f[12] = "13"; }, false},
                      Rule{"thirdCounterTotalPlusTwo", [](auto& f) { f[13] = "8"; }, true},
                      Rule{"thirdCounterOneMore", [](auto& f) { f[13] = "9"; }, false},
                      Rule{"counterNegative", [](auto& f) { f[13] = "-1"; }, false},
                      Rule{"counterNotANumber", [](auto& f) { f[12] = "x"; }, false}),
    [](const ::testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });

TEST(LightroomSyncProgressTest, ReadsThePhaseAndItsCounter) {
    ReceiptScene scene;
    scene.progress("verifying", 3, 5);
    EXPECT_EQ(readProgress(scene), (LightroomSyncProgress{"verifying", 3, 5}));
    // Without the file there is no progress at all, rather than one of 0 / 0.
    scene.remove("sync-progress.tsv");
    EXPECT_EQ(readProgress(scene), std::nullopt);
}

TEST(LightroomSyncProgressTest, EachPhaseHasItsTextsAndCompleteHasNone) {
    struct Case {
        const char* phase;
        const char* title;
        const char* detail;
    };
    // All cases are run with 0 of 0 files, so the texts that carry counts show 0 / 0; the other
    // four phases have fixed texts.
    const Case cases[] = {
        {"checking", "Lightroomで照合中", "現在の処理単位で、写真と保存済みの採否を照合しています（0 / 0ファイル）。"},
        {"importing", "Lightroomへ写真を追加中",
         "元の場所を参照して写真を追加しています（処理済み0 / "
         "0ファイル）。Lightroom側の読戻し後に登録完了と表示します。"},
        {"waiting_write", "Lightroomの書込み待ち",
         "Lightroomのカタログが書込み可能になるのを待っています。処理の終了をお待ちください。"},
        {"applying", "Lightroomに反映中", "変更のある判定欄だけを反映しています（0 / 0ファイル）。"},
        {"verifying", "Lightroomの保存を確認中", "保存後の判定欄を読み戻しています（0 / 0ファイル）。"},
        {"collections", "コレクションを確認中", "採用・未確認コレクションの内容を照合しています。"},
        {"error", "Lightroomの連携を確認", "連携処理を完了できませんでした。Lightroomの受信記録を確認しています。"},
        {"reconnecting", "自動再接続を待機",
         "接続情報の更新を待ち、自動で再試行します。フォルダの選び直しや開始の繰返しは不要です。"},
    };
    for (const auto& c : cases) {
        const auto shown = LightroomSyncProgress{c.phase, 0, 0}.assessment();
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(shown) << c.phase;
        EXPECT_EQ(shown->title, c.title);
        EXPECT_EQ(shown->detail, c.detail);
        // Progress alone never counts as a confirmed link in these phases.
        EXPECT_FALSE(shown->confirmation);
    }
    // Two different numbers show that the processed count comes first and the total second.
    EXPECT_EQ((LightroomSyncProgress{"applying", 12, 340}.assessment()->detail),
              "変更のある判定欄だけを反映しています（12 / 340ファイル）。");
    EXPECT_EQ((LightroomSyncProgress{"complete", 6, 6}.assessment()), std::nullopt);
}

}  // namespace
}  // namespace selvarin::lightroom
