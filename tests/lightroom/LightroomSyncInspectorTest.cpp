/*
 * Checks how the link's own state and the receipt files in the mailbox are judged as one status
 * with a title, a detail and, at the end, a confirmation. A scene starts with receipts that agree
 * on one hand-over; a test changes a few fields and evaluates it. The evaluation takes its
 * conditions in a fixed order and stops at the first that holds, so an early fault hides later
 * ones. The table of steps also serves as the reference for the tests after it, which look up
 * their expected texts there by position.
 */
#include "lightroom/LightroomSyncInspector.h"

#include "lightroom/LightroomReceiptScene.h"
#include "platform/UnicodeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace selvarin::lightroom {
namespace {

using testing::ReceiptScene;

// One row per step of the evaluation: the one change to a confirmed link
// that makes the evaluation stop at that step, and what it then says.
struct Step {
    // Counts from 1, so the row for step n sits at index n - 1 of kSteps.
    int number;
    const char* name;
    // Receives a confirmed scene and makes the change that should stop the evaluation at this
    // step.
    std::function<void(ReceiptScene&)> spoil;
    const char* title;
    std::string detail;
};

// Names the step in a failure message; the struct holds a std::function, which has no readable
// form.
void PrintTo(const Step& step, std::ostream* out) { *out << step.number << " " << step.name; }

class EvaluationSteps : public ::testing::TestWithParam<Step> {};

// Each run builds a new scene, so a change made for one step cannot reach another.
TEST_P(EvaluationSteps, StopsAtTheFirstStepWhoseConditionHolds) {
    ReceiptScene scene;
    GetParam().spoil(scene);
    const LightroomSyncAssessment assessment = scene.evaluate();
    EXPECT_EQ(assessment.title, GetParam().title);
    EXPECT_EQ(assessment.detail, GetParam().detail);
    // Only the last step confirms the link. A confirmation at an earlier step would claim a
    // delivery that the receipts do not prove.
    EXPECT_EQ(assessment.confirmation.has_value(), GetParam().number == 24);
}

// The rows must stay in step order without gaps, because later tests index this table: step 6, for
// example, is read as kSteps[5]. A row inserted in the middle shifts the numbers in the variants
// too.
const Step kSteps[] = {
    {1, "linkOff", [](ReceiptScene& s) { s.enabled = false; }, "自動連携オフ",
     "自動連携をオンにすると最新の判定を送ります。"},
    {2, "notReady", [](ReceiptScene& s) { s.ready = false; }, "連携待ち", "案件を開いてから連携します。"},
    {3, "preparationError", [](ReceiptScene& s) { s.error = "自動連携の準備失敗：容量不足"; }, "連携の準備を確認",
     "自動連携の準備失敗：容量不足"},
    {4, "preparing", [](ReceiptScene& s) { s.preparing = true; }, "送信準備中", "最新の選別記録を準備しています。"},
    {5, "controlLinePaused", [](ReceiptScene& s) { s["control.tsv"][4] = "paused"; }, "自動再接続を待機",
     "接続情報を更新しています。自動で再試行するので、フォルダの選び直しは不要です。"},
    {6, "noRuntimeState", [](ReceiptScene& s) { s.remove("runtime-state.tsv"); }, "連携待ち",
     "Lightroomからの応答を待っています。必要な操作：Lightroomを起動してください。初回の設定後は自動で再接続します。"},
    {7, "pluginWaiting", [](ReceiptScene& s) { s["runtime-state.tsv"][5] = "waiting"; }, "自動再接続を待機",
     "確認済みの連携開始を待っています。自動で再試行するので開始操作の繰返しは不要です。"},
    {8, "pluginStopped", [](ReceiptScene& s) { s["runtime-state.tsv"][5] = "stopped"; }, "Lightroom側で停止中",
     "Lightroom側で自動連携を開始してください。"},
    {9, "runningForAnotherProject",
     [](ReceiptScene& s) { s["runtime-state.tsv"][7] = platform::Uuid::random().text(); }, "連携待ち",
     "Lightroomがこの案件の最新記録を受け取るのを待っています。"},
    {10, "catalogNotACatalog", [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "/Pictures/Catalog.lrcat.zip"; },
     "連携待ち", "Lightroomの応答元カタログを確認できません。"},
    {11, "progressChecking", [](ReceiptScene& s) { s.progress("checking", 2, 6); }, "Lightroomで照合中",
     "現在の処理単位で、写真と保存済みの採否を照合しています（2 / 6ファイル）。"},
    {12, "noAcknowledgement", [](ReceiptScene& s) { s.remove("ack.tsv"); }, "連携待ち",
     "最新の判定をLightroomが受信した記録を待っています。"},
    {13, "acknowledgedWaiting", [](ReceiptScene& s) { s["ack.tsv"][4] = "waiting"; }, "写真の登録待ち",
     "Lightroomへの写真登録が完了するのを待っています。"},
    {14, "acknowledgedPaused", [](ReceiptScene& s) { s["ack.tsv"][4] = "paused"; }, "Lightroom側で停止中",
     "Lightroom側で自動連携を開始してください。"},
    {15, "acknowledgedOtherCatalog", [](ReceiptScene& s) { s["ack.tsv"][4] = "catalog"; }, "連携先カタログの確認待ち",
     "Lightroomで連携開始時に確認したカタログを開いてください。"},
    {16, "acknowledgedError",
     [](ReceiptScene& s) {
         s["ack.tsv"][4] = "error";
         // The plug-in's message travels percent-encoded in this field, and the expected detail is
         // its decoded text.
         s["ack.tsv"][7] = "%E6%9B%B8%E8%BE%BC%E3%81%BF%E5%A4%B1%E6%95%97";
     },
     "Lightroomの連携を確認", "書込み失敗"},
    {17, "acknowledgedUnknownStatus", [](ReceiptScene& s) { s["ack.tsv"][4] = "Applied"; }, "連携待ち",
     "Lightroomの受信結果を確認できません。"},
    {18, "onePhotoMissing", [](ReceiptScene& s) { s["ack.tsv"][5] = "5"; }, "受信枚数を確認",
     "Lightroomの受信枚数と現在の案件が一致していません。"},
    {19, "noDeliveryReceipt", [](ReceiptScene& s) { s.remove("delivery-ack.tsv"); }, "受信内容を確認中",
     "判定の受信後、全写真の登録と4種類の採否を読み戻して確認しています。必要な操作はありません。"},
    {20, "editInformationChanged", [](ReceiptScene& s) { s["delivery-ack.tsv"][19] = "1"; }, "編集内容の変化を確認",
     "採否は受信しましたが、既存写真の編集情報に変化がありました。他の編集操作も含めて確認が必要です。"},
    {21, "noCollections", [](ReceiptScene& s) { s.remove("collections-ack.tsv"); }, "コレクション確認待ち",
     "判定は受信済みです。採用・未確認コレクションの確認を待っています。"},
    {22, "collectionsError",
     [](ReceiptScene& s) {
         auto& c = s["collections-ack.tsv"];
         // An error receipt has exactly seven fields, with the status at index 5 and the message
         // at index 6, so the fields of the applied form are cut off. With eight fields the same
         // status gives step 23 instead, as a variant below shows.
         c.resize(7);
         c[5] = "error";
         // Percent-encoded like the acknowledgement's message: %20 becomes the space in "busy
         // catalog".
         c[6] = "busy%20catalog";
     },
     "コレクション更新を確認", "判定は受信済みです。busy catalog"},
    {23, "collectionsOfAnotherRevision", [](ReceiptScene& s) { s["collections-ack.tsv"][12] = "11"; },
     "コレクション確認待ち", "判定は受信済みです。コレクションの案件・枚数・保存世代を確認しています。"},
    {24, "confirmed", [](ReceiptScene&) {}, "最新の連携を確認済み", "採否と自動更新コレクションの応答が一致しました。"},
};

INSTANTIATE_TEST_SUITE_P(Steps, EvaluationSteps, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<Step>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, hence forms such as "step1_linkOff".
                             return "step" + std::to_string(info.param.number) + "_" + info.param.name;
                         });

// Further ways to reach one step, each with the step it must give.
struct Variant {
    const char* name;
    std::function<void(ReceiptScene&)> spoil;
    // The step's number as in kSteps, counted from 1.
    int step;
};

void PrintTo(const Variant& v, std::ostream* out) { *out << v.name; }

class EvaluationVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(EvaluationVariants, GiveTheirStep) {
    ReceiptScene scene;
    GetParam().spoil(scene);
    const LightroomSyncAssessment assessment = scene.evaluate();
    // Converts the step's number to its index: step 1 is kSteps[0] and step 24 is kSteps[23].
    const Step& expected = kSteps[GetParam().step - 1];
    // Several steps share a title (steps 2, 6, 9, 10, 12 and 17 have the same one), so the detail
    // has to be compared as well to tell them apart.
    EXPECT_EQ(assessment.title, expected.title) << "expected step " << GetParam().step << ", got " << assessment.detail;
    // Steps 3, 11, 16, 22 and 24 show texts of their own; their rows above check them.
    if (GetParam().step != 3 && GetParam().step != 11 && GetParam().step != 16 && GetParam().step != 22 &&
        GetParam().step != 24) {
        // The steps left out above have titles that no other step uses, so for them the title is
        // enough.
        EXPECT_EQ(assessment.detail, expected.detail);
    }
    EXPECT_EQ(assessment.confirmation.has_value(), GetParam().step == 24);
}

// The variants probe the edges of the steps: receipts that are too old, of another version, token
// or project, or with a field too many or too few. Many changes make a receipt count as absent, so
// they end at the step for the missing file: an acknowledgement 15 s old gives step 12, just as a
// removed one does. Variants expecting step 24 show what must still be accepted.
INSTANTIATE_TEST_SUITE_P(
    Variants, EvaluationVariants,
    ::testing::Values(
        Variant{"noProject", [](ReceiptScene& s) { s.projectOpen = false; }, 2},
        Variant{"emptyErrorBeforePreparing",
                [](ReceiptScene& s) {
                    // An error that is present but empty still counts as an error, and it is
                    // tested before preparing, so the result is step 3 and not step 4.
                    s.error = "";
                    s.preparing = true;
                },
                3},
        Variant{"noTokenYet", [](ReceiptScene& s) { s.token.reset(); }, 5},
        Variant{"pointerOfAnotherSession", [](ReceiptScene& s) { s["current.txt"][0] = platform::Uuid::random().text(); },
                5},
        Variant{"pointerInLowerCase",
                [](ReceiptScene& s) {
                    // The pointer's second field is compared with case: the same text in lower
                    // case no longer matches and the link waits at step 5.
                    for (auto& ch : s["current.txt"][1]) ch = static_cast<char>(std::tolower(ch));
                },
                5},
        Variant{"controlLineStale", [](ReceiptScene& s) { s["control.tsv"][3] = ReceiptScene::secondsAgo(15); }, 5},
        Variant{"controlLineOfAnotherVersion", [](ReceiptScene& s) { s["control.tsv"][1] = "2"; }, 5},
        Variant{"controlLineMissing", [](ReceiptScene& s) { s.remove("control.tsv"); }, 5},
        Variant{"pointerWithThreeFields", [](ReceiptScene& s) { s["current.txt"].push_back(""); }, 5},
        Variant{"controlLineWithSixFields", [](ReceiptScene& s) { s["control.tsv"].push_back("x"); }, 5},
        Variant{"runtimeStateOfAnotherTag", [](ReceiptScene& s) { s["runtime-state.tsv"][0] = "SELVARIN_RUNTIME"; },
                6},
        Variant{"pluginVersionSevenNeedsNoDeliveryReceipt",
                [](ReceiptScene& s) {
                    // Version 7 is accepted and needs no delivery receipt, while version 6 is
                    // refused as if there were no runtime state (step 6).
                    s["runtime-state.tsv"][2] = "7";
                    s.remove("delivery-ack.tsv");
                },
                24},
        Variant{"pluginVersionNotACount", [](ReceiptScene& s) { s["runtime-state.tsv"][2] = "11.0"; }, 6},
        Variant{"runtimeStateStale", [](ReceiptScene& s) { s["runtime-state.tsv"][4] = ReceiptScene::secondsAgo(20); },
                6},
        Variant{"pluginVersionSix", [](ReceiptScene& s) { s["runtime-state.tsv"][2] = "6"; }, 6},
        Variant{"pluginIdentifierEmpty", [](ReceiptScene& s) { s["runtime-state.tsv"][3] = ""; }, 6},
        Variant{"runtimeStateWithTenFields", [](ReceiptScene& s) { s["runtime-state.tsv"].push_back("x"); }, 6},
        Variant{"runningForAnotherToken",
                [](ReceiptScene& s) { s["runtime-state.tsv"][8] = platform::Uuid::random().text(); }, 9},
        Variant{"catalogInCapitals",
                [](ReceiptScene& s) {
                    // The extension is accepted in capitals. The delivery receipt must name the
                    // same catalog in percent-encoded form, so both fields change together; a
                    // different catalog there would give step 19.
                    s["runtime-state.tsv"][6] = "/Volumes/LR/MAIN.LRCAT";
                    s["delivery-ack.tsv"][7] = "%2FVolumes%2FLR%2FMAIN.LRCAT";
                },
                24},
        // Lightroom Classic runs on Windows and macOS: its catalog's path has that system's form.
        Variant{"catalogOnAWindowsDrive",
                [](ReceiptScene& s) {
                    // In the receipt the colon is written %3A and each backslash %5C; after
                    // decoding, both files name the same path.
                    s["runtime-state.tsv"][6] = "C:\\Users\\photographer\\Pictures\\Lightroom\\Main.lrcat";
                    s["delivery-ack.tsv"][7] = "C%3A%5CUsers%5Cphotographer%5CPictures%5CLightroom%5CMain.lrcat";
                },
                24},
        Variant{"catalogOnAWindowsDriveWrittenWithSlashes",
                [](ReceiptScene& s) {
                    // A drive letter in lower case and forward slashes are accepted too. What the
                    // path needs is a separator after the colon: "C:Main.lrcat" gives step 10.
                    s["runtime-state.tsv"][6] = "d:/Lightroom/Main.LRCAT";
                    s["delivery-ack.tsv"][7] = "d%3A%2FLightroom%2FMain.LRCAT";
                },
                24},
        Variant{"catalogOnAWindowsShare",
                [](ReceiptScene& s) {
                    // The four backslashes in the source are two in the path, followed by the
                    // server's name. With a third backslash in place of the server the path is
                    // refused at step 10.
                    s["runtime-state.tsv"][6] = "\\\\nas\\photos\\Lightroom\\Main.lrcat";
                    s["delivery-ack.tsv"][7] = "%5C%5Cnas%5Cphotos%5CLightroom%5CMain.lrcat";
                },
                24},
        Variant{"catalogOfADriveWithoutItsFolder", [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "C:Main.lrcat"; },
                10},
        Variant{"catalogWhoseWindowsFolderOnlyEndsLikeOne",
                [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "C:\\Main.lrcat\\notes.txt"; }, 10},
        Variant{"catalogOfAShareWithoutItsServer",
                [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "\\\\\\photos\\Main.lrcat"; }, 10},
        Variant{"catalogRelative", [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "Catalog.lrcat"; }, 10},
        Variant{"catalogHiddenName", [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "/Pictures/.lrcat"; }, 10},
        Variant{"catalogWithLineSeparator",
                [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "/Pictures/a\u2028b.lrcat"; }, 10},
        Variant{"catalogWithNextLine", [](ReceiptScene& s) { s["runtime-state.tsv"][6] = "/Pictures/a\u0085b.lrcat"; },
                10},
        Variant{"catalogWithNul",
                [](ReceiptScene& s) { s["runtime-state.tsv"][6] = std::string("/Pictures/a\0b.lrcat", 19); }, 10},
        Variant{"progressCompleteGoesOn", [](ReceiptScene& s) { s.progress("complete", 6, 6); }, 24},
        Variant{"progressCheckingHidesAnAppliedAcknowledgement", [](ReceiptScene& s) { s.progress("checking", 0, 0); },
                11},
        Variant{"progressOfAnotherRevisionIgnored",
                [](ReceiptScene& s) {
                    // Taken alone, this progress would stop the evaluation at step 11, as
                    // "checking" does even with 0 of 0 files.
                    s.progress("checking", 0, 6);
                    // The scene is at revision 12, so progress for revision 11 is ignored and the
                    // evaluation goes on to the confirmation.
                    s["sync-progress.tsv"][3] = "11";
                },
                24},
        Variant{"acknowledgementStale", [](ReceiptScene& s) { s["ack.tsv"][3] = ReceiptScene::secondsAgo(15); }, 12},
        Variant{"acknowledgementOfAnotherToken", [](ReceiptScene& s) { s["ack.tsv"][2] = platform::Uuid::random().text(); },
                12},
        Variant{"acknowledgementWithNineFields", [](ReceiptScene& s) { s["ack.tsv"].push_back(""); }, 12},
        Variant{"acknowledgementOfVersionTwo", [](ReceiptScene& s) { s["ack.tsv"][1] = "2"; }, 12},
        Variant{"receivedNotACount", [](ReceiptScene& s) { s["ack.tsv"][5] = "six"; }, 12},
        Variant{"keptExactlyTwicePerPhoto",
                [](ReceiptScene& s) {
                    // The kept count may be at most two for each photo: with 6 photos 12 is
                    // accepted, while 13 makes the acknowledgement unusable (step 12).
                    s["ack.tsv"][6] = "12";
                    // The delivery receipt must give the same kept count as the acknowledgement;
                    // if they differ, the result is step 19.
                    s["delivery-ack.tsv"][17] = "12";
                },
                24},
        Variant{"keptMoreThanTwicePerPhoto", [](ReceiptScene& s) { s["ack.tsv"][6] = "13"; }, 12},
        Variant{"onePhotoTooManyReceived", [](ReceiptScene& s) { s["ack.tsv"][5] = "7"; }, 18},
        Variant{"versionTenNeedsNoDeliveryReceipt",
                [](ReceiptScene& s) {
                    // Version 10 is confirmed without a delivery receipt, whereas the scene's own
                    // version stops at step 19 when that file is removed.
                    s["runtime-state.tsv"][2] = "10";
                    s.remove("delivery-ack.tsv");
                },
                24},
        Variant{"versionTenIgnoresChangedEdits",
                [](ReceiptScene& s) {
                    // A leading zero is accepted and the text is read as the number 10. Under that
                    // version the changed edit information in the next line does not matter; with
                    // the scene's own version it gives step 20.
                    s["runtime-state.tsv"][2] = "010";
                    s["delivery-ack.tsv"][19] = "1";
                },
                24},
        Variant{"deliveryKeptDiffersFromAcknowledgement", [](ReceiptScene& s) { s["ack.tsv"][6] = "1"; }, 19},
        Variant{"deliveryOfAnotherCatalog",
                [](ReceiptScene& s) { s["delivery-ack.tsv"][7] = "%2FPictures%2FOther.lrcat"; }, 19},
        Variant{"collectionsErrorWithEightFields",
                [](ReceiptScene& s) {
                    auto& c = s["collections-ack.tsv"];
                    // One field more than an error receipt has, so its message is not shown and
                    // the receipt falls to the general check of step 23.
                    c.resize(8);
                    c[5] = "error";
                },
                23},
        Variant{"collectionsAppliedWithSevenFields",
                [](ReceiptScene& s) { s["collections-ack.tsv"].resize(7); }, 23},
        Variant{"collectionsAppliedWithTwelveFields",
                [](ReceiptScene& s) { s["collections-ack.tsv"].resize(12); }, 23},
        Variant{"collectionsWithSixFields", [](ReceiptScene& s) { s["collections-ack.tsv"].resize(6); }, 21},
        Variant{"collectionsOfAnotherProject",
                [](ReceiptScene& s) { s["collections-ack.tsv"][2] = platform::Uuid::random().text(); }, 21},
        Variant{"collectionsOfVersionOne", [](ReceiptScene& s) { s["collections-ack.tsv"][1] = "1"; }, 21},
        Variant{"collectionsStale",
                [](ReceiptScene& s) { s["collections-ack.tsv"][4] = ReceiptScene::secondsAgo(16); }, 21},
        Variant{"collectionIdentifiersRepeated",
                [](ReceiptScene& s) {
                    auto& c = s["collections-ack.tsv"];
                    // Fields 8 to 10 hold the collections' identifiers, which must differ from one
                    // another and must not be zero; here 5 appears twice.
                    c[8] = "5", c[9] = "5", c[10] = "7";
                },
                23},
        Variant{"collectionIdentifierZero", [](ReceiptScene& s) { s["collections-ack.tsv"][9] = "0"; }, 23},
        Variant{"collectionsKeepCountWrong", [](ReceiptScene& s) { s["collections-ack.tsv"][6] = "3"; }, 23},
        Variant{"collectionsUnreviewedCountWrong", [](ReceiptScene& s) { s["collections-ack.tsv"][7] = "1"; }, 23}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// Compares the whole confirmation, so a field filled from the wrong receipt or left at its default
// fails the test.
TEST(LightroomSyncInspectorTest, TheConfirmationProvesTheProjectHandOverAndCounts) {
    ReceiptScene scene;
    const LightroomSyncAssessment assessment = scene.evaluate();
    ASSERT_TRUE(assessment.confirmation);
    LightroomSyncConfirmation expected;
    expected.projectID = scene.project.projectID;
    expected.token = *scene.token;
    // The scene's revision; a collections receipt that says 11 is held back at step 23.
    expected.revision = 12;
    // The time of the evaluation comes from its inputs and not from the system clock, so it can be
    // compared exactly.
    expected.checkedAt = testing::kNow;
    // The counts must add up to the photos of the project: 2 keep, 2 unreviewed, 1 reject and 1
    // hold make the 6 applied.
    expected.applied = 6;
    expected.preserved = 0;
    expected.keep = 2;
    expected.unreviewed = 2;
    expected.catalog = scene.catalog;
    expected.reject = 1;
    expected.hold = 1;
    EXPECT_EQ(*assessment.confirmation, expected);
    // The compact title shows the applied count, here 6.
    EXPECT_EQ(assessment.compactTitle(), "Lightroomに連携済み（6枚）");
}

TEST(LightroomSyncInspectorTest, KeptExistingRatingsAreNamedInTheDetailAndTheCompactTitle) {
    ReceiptScene scene;
    // Twelve is the highest count that 6 photos allow, two for each. Both receipts have to carry
    // it, or the evaluation stops before the confirmation.
    scene["ack.tsv"][6] = "12";
    scene["delivery-ack.tsv"][17] = "12";
    const LightroomSyncAssessment assessment = scene.evaluate();
    ASSERT_TRUE(assessment.confirmation);
    // With a kept count above zero the confirmed link names that count instead of showing the
    // usual text of step 24.
    EXPECT_EQ(assessment.detail, "既存の評価12項目を維持しました。");
    EXPECT_EQ(assessment.confirmation->preserved, 12);
    EXPECT_EQ(assessment.compactTitle(), "連携済み・既存評価12項目を維持");
}

// A hand-over of registered photos only to a catalog that lacks some: from
// version 12 on the plug-in's delivery receipt counts the photos it could
// not apply (its field 23), and the link ends there, saying how many and what
// to do, instead of waiting for ever for a delivery of every photo.
TEST(LightroomSyncInspectorTest, PhotosTheCatalogLacksEndTheHandOverWithTheirCountAndWhatToDo) {
    // The expected title depends on the plug-in's version and the unapplied count together, so a
    // case sets both.
    struct Case {
        const char* name;
        const char* version;
        const char* unapplied;
        const char* title;
    };
    // The same count of 2 matters for version 12 but not for 11. The last case claims 7 photos
    // although the project has 6, so the delivery receipt is not accepted and the link keeps
    // waiting at step 19.
    const Case cases[] = {
        {"two photos not applied", "12", "2", "未登録の写真は未反映"},
        {"every photo applied", "12", "0", "最新の連携を確認済み"},
        {"an older plug-in counts something else there", "11", "2", "最新の連携を確認済み"},
        {"more than the project holds", "12", "7", "受信内容を確認中"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptScene scene;
        scene["runtime-state.tsv"][2] = c.version;
        // Index 22 is the receipt's field 23, as the indexes count from 0.
        scene["delivery-ack.tsv"][22] = c.unapplied;
        const LightroomSyncAssessment assessment = scene.evaluate();
        EXPECT_EQ(assessment.title, c.title);
        if (std::string(c.title) == "未登録の写真は未反映") {
            EXPECT_EQ(assessment.detail,
                      "Lightroomのカタログにない写真2枚には判定を反映していません。必要な操作：Lightroomでその写真を読"
                      "み込んでから「今の結果を反映（登録済みの写真だけ）」を押すか、「未登録の写真も元の場所から追加」"
                      "をオンにして「今の案件をLightroomに追加・反映」を押してください。");
            // The hand-over has ended, but not with every photo applied, so it must not pass for a
            // confirmed one.
            EXPECT_FALSE(assessment.confirmation);
        }
    }
}

TEST(LightroomSyncInspectorTest, ALinkSwitchedOffSaysSoEvenWhenEverythingIsConfirmed) {
    ReceiptScene scene;
    // Establishes that the untouched scene is confirmed, so the titles below come from the switch
    // alone.
    ASSERT_TRUE(scene.evaluate().confirmation);
    scene.enabled = false;
    EXPECT_EQ(scene.evaluate().title, "自動連携オフ");
    EXPECT_EQ(scene.evaluate().compactTitle(), "自動連携オフ");
}

TEST(LightroomSyncInspectorTest, ASilentPluginFallsBackByItselfAsTimePasses) {
    ReceiptScene scene;
    // Takes the inputs out as a copy, so the time can move on while the receipts keep the times
    // they were written with.
    LightroomSyncInspector::Inputs inputs = scene.inputs();
    // At an age of 15 s the plug-in's runtime state no longer counts, although the file is still
    // there.
    inputs.now = testing::kNow.addingSeconds(15);
    // The control line the poll would have renewed meanwhile.
    scene["control.tsv"][3] = ReceiptScene::secondsAgo(-15);
    EXPECT_EQ(LightroomSyncInspector::evaluate(scene.receipts(), inputs).title, "連携待ち");
    // Index 5 is step 6, the missing runtime state; the title alone would also fit other steps.
    EXPECT_EQ(LightroomSyncInspector::evaluate(scene.receipts(), inputs).detail, kSteps[5].detail);
}

// Encodes every byte, including plain letters ("a" becomes "%61"), so the limit on a message's
// length can only come out right if it is applied after decoding.
std::string percentEncoded(const std::string& text) {
    std::string out;
    // Holds the percent sign, two hexadecimal digits and the terminating zero.
    char buffer[4];
    // Must be unsigned: where char is signed, a byte such as 0xE5 would turn into a negative int
    // and print as FFFFFFE5, which the buffer cuts to wrong digits.
    for (const unsigned char c : text) {
        std::snprintf(buffer, sizeof buffer, "%%%02X", c);
        out += buffer;
    }
    return out;
}

// The plug-in's messages are shown up to 500 user-perceived characters, counted after decoding.
TEST(LightroomSyncInspectorTest, MessagesAreCutAtFiveHundredCharacters) {
    struct Case {
        const char* name;
        std::string message;
        // Counted in the unit of the limit, not in bytes or code points.
        std::size_t shown;  // user-perceived characters
    };
    // Two code points in six bytes that count as one character. A limit of 500 code points would
    // show only 250 of them.
    const std::string decomposedGa = "\xE3\x81\x8B\xE3\x82\x99";  // か + combining voiced mark
    // Five code points, three people and two joiners, that count as one character. A cut inside
    // the sequence would leave a different picture at the end.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    auto repeated = [](const std::string& piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    const Case cases[] = {
        {"short", "失敗", 2},
        {"exactly five hundred", repeated("a", 500), 500},
        {"five hundred and one", repeated("a", 501), 500},
        {"decomposed kana count once each", repeated(decomposedGa, 501), 500},
        {"joined emoji count once each", repeated(family, 600), 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptScene acknowledged;
        acknowledged["ack.tsv"][4] = "error";
        acknowledged["ack.tsv"][7] = percentEncoded(c.message);
        const std::string detail = acknowledged.evaluate().detail;
        EXPECT_EQ(platform::graphemeCount(detail), c.shown);
        // The count alone would accept altered text. Finding the detail at position 0 shows that
        // the start of the message is kept unchanged and that nothing, such as an ellipsis, is
        // added.
        EXPECT_EQ(c.message.rfind(detail, 0), 0u);  // a prefix of the message

        ReceiptScene collections;
        auto& fields = collections["collections-ack.tsv"];
        fields.resize(7);
        fields[5] = "error";
        fields[6] = percentEncoded(c.message);
        const std::string prefixed = collections.evaluate().detail;
        // The collections message is cut at the same limit, and the fixed opening is added
        // afterwards without counting towards it: a long message gives 500 characters plus that
        // opening.
        EXPECT_EQ(prefixed, "判定は受信済みです。" + detail);
    }
}

TEST(LightroomSyncInspectorTest, AMessageThatDoesNotDecodeIsReplacedByTheFixedText) {
    ReceiptScene acknowledged;
    acknowledged["ack.tsv"][4] = "error";
    // The percent sign is not followed by two hexadecimal digits, so the text cannot be decoded;
    // the fixed text replaces the whole message, including the readable "100".
    acknowledged["ack.tsv"][7] = "100%";
    EXPECT_EQ(acknowledged.evaluate().detail, "Lightroom側の連携処理を確認してください。");

    ReceiptScene collections;
    auto& fields = collections["collections-ack.tsv"];
    fields.resize(7);
    fields[5] = "error";
    // Well-formed as an escape, but the byte 0xFF never occurs in UTF-8, so the decoded text is
    // refused. The fixed text for collections differs from the acknowledgement's and still follows
    // the usual opening.
    fields[6] = "%FF";
    EXPECT_EQ(collections.evaluate().detail, "判定は受信済みです。コレクションの更新を確認してください。");
}

}  // namespace
}  // namespace selvarin::lightroom
