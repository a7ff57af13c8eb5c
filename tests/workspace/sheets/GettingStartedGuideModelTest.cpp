/*
 * Checks the guide's content as plain data: inputs go in, and items, buttons, a warning and status
 * lines come out. The Japanese texts are compared literally, so a wording change in the model has
 * to be made here as well. Items nest inside boxes, which is why searches go through flatten() and
 * allItems() rather than over the top level alone. The fixture at the end drives the asynchronous
 * path, the saving help button, by hand: press, change the conditions, then run the loop and see
 * what opened.
 */
#include "workspace/sheets/GettingStartedGuideModel.h"

#include "agent/screens/GroupingPanels.h"
#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using Kind = GettingStartedItem::Kind;

// canBegin is indexed by the numeric value of GettingStartedAction, so its order follows the enum.
// Fields not set here keep their defaults; a test that needs an open project or a waiting choice
// sets that on its own copy.
GettingStartedGuideInputs everythingAllowed() {
    GettingStartedGuideInputs inputs;
    inputs.canBegin = {true, true, true, true};
    inputs.lightroomStatusTitle = "自動連携オフ";
    return inputs;
}

// Every item of a section, boxes opened, in drawing order.
void flatten(const std::vector<GettingStartedItem>& items, std::vector<const GettingStartedItem*>& out) {
    for (const GettingStartedItem& item : items) {
        // The parent goes in before its children, so a box holding two items gives the box, the
        // first item, the second item.
        out.push_back(&item);
        flatten(item.children, out);
    }
}

// The pointers refer into content's own vectors. The caller has to keep content alive and
// unchanged while using them; a temporary passed here would leave them dangling once the full
// expression ends.
std::vector<const GettingStartedItem*> allItems(const std::vector<GettingStartedItem>& content) {
    std::vector<const GettingStartedItem*> out;
    flatten(content, out);
    return out;
}

// Finds the first button of the action at any depth. The result is nullptr when there is none, so
// a caller that dereferences it directly must ask for an action its section is known to offer.
const GettingStartedItem* buttonOf(const std::vector<GettingStartedItem>& content, GettingStartedAction action) {
    for (const GettingStartedItem* item : allItems(content)) {
        // The kind is compared too, because the action field belongs to the item type as a whole
        // and not just to buttons.
        if (item->kind == Kind::actionButton && item->action == action) return item;
    }
    return nullptr;
}

TEST(GettingStartedSections, AreTheThreeInOrderAndOnlyTheirTitlesNameThem) {
    std::vector<std::string> titles;
    for (const GettingStartedSection section : GettingStartedGuideModel::kSections) {
        titles.emplace_back(rawValue(section));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"はじめて使う", "前の版から", "連携・困ったとき"}));
    EXPECT_EQ(GettingStartedGuideModel::section("前の版から"), GettingStartedSection::transfer);
    // The lookup goes by the displayed title, not by the enumerator's name, and the match is
    // exact: a trailing space is enough to get nullopt.
    EXPECT_EQ(GettingStartedGuideModel::section("transfer"), std::nullopt);
    EXPECT_EQ(GettingStartedGuideModel::section("はじめて使う "), std::nullopt);
    EXPECT_EQ(GettingStartedGuideModel::section(""), std::nullopt);
}

TEST(GettingStartedGuide, FirstStepsAreThreeNumberedStepsThenTheSavingBox) {
    const auto content = GettingStartedGuideModel::content(GettingStartedSection::start, everythingAllowed());
    // Stops the test here on a wrong size, since the indexing below would otherwise run past the
    // end.
    ASSERT_EQ(content.size(), 4u);
    std::vector<std::string> steps;
    for (int i = 0; i < 3; ++i) steps.push_back(content[i].number + " " + content[i].title);
    EXPECT_EQ(steps, (std::vector<std::string>{"1 写真を開く", "2 似た写真から残すものを選ぶ", "3 拡大して確認・途中から続ける"}));
    EXPECT_NE(content[1].text.find("Ctrl+Zで取り消せます。"), std::string::npos);
    EXPECT_EQ(content[3].kind, Kind::groupBox);
    EXPECT_EQ(content[3].title, "保存は自動・連携は任意");
    ASSERT_EQ(content[3].children.size(), 3u);
    // The box's third child is itself a container, so the data location line and the button for
    // choosing a folder lie two levels below the section.
    const GettingStartedItem& disclosure = content[3].children[2];
    EXPECT_EQ(disclosure.kind, Kind::disclosure);
    EXPECT_EQ(disclosure.title, "記録の保存先を変更する場合");
    ASSERT_EQ(disclosure.children.size(), 3u);
    EXPECT_EQ(disclosure.children[0].kind, Kind::dataLocation);
    EXPECT_EQ(disclosure.children[2].title, "記録の保存先を選ぶ…");
    EXPECT_EQ(GettingStartedGuideModel::sectionSpacing(GettingStartedSection::start), 18);
}

TEST(GettingStartedGuide, TheTransferSectionNotesWhyImportWaitsWhileAProjectIsOpen) {
    GettingStartedGuideInputs inputs = everythingAllowed();
    const auto closed = GettingStartedGuideModel::content(GettingStartedSection::transfer, inputs);
    ASSERT_EQ(closed.size(), 5u);
    EXPECT_EQ(closed[2].title, "前の版の保存記録を取り込む…");
    inputs.projectOpen = true;
    // Setting projectOpen does not touch canBegin in these inputs, so the import slot is cleared
    // by hand to match what an open project brings.
    inputs.canBegin[static_cast<std::size_t>(GettingStartedAction::importRecords)] = false;
    const auto open = GettingStartedGuideModel::content(GettingStartedSection::transfer, inputs);
    // The note is an extra item, 5 + 1 = 6. It sits right after the import button at index 2, so
    // the step numbered 3 is found at index 4.
    ASSERT_EQ(open.size(), 6u);
    EXPECT_FALSE(open[2].enabled);
    EXPECT_EQ(open[3].kind, Kind::note);
    EXPECT_EQ(open[3].text, "現在の案件を保護するため、取込みは案件を開く前に行います。今の案件を消してやり直す必要はありません。");
    EXPECT_EQ(open[4].number, "3");
    EXPECT_NE(open[4].text.find("同じコンピュータの以前と同じ写真フォルダ"), std::string::npos);
}

TEST(GettingStartedGuide, TheConnectionsSectionShowsTheLinksStateAndTheSavingHelp) {
    const auto content = GettingStartedGuideModel::content(GettingStartedSection::connections, everythingAllowed());
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0].title, "Lightroom Classic（任意）");
    EXPECT_EQ(content[0].children[0].kind, Kind::status);
    // Title and text are joined before the comparison, so the test fixes the line as read and
    // leaves open where it is split.
    EXPECT_EQ(content[0].children[0].title + content[0].children[0].text, "現在：自動連携オフ");
    EXPECT_EQ(content[1].title, "ChatGPT・Codex（任意）");
    EXPECT_EQ(content[1].children.size(), 3u);
    EXPECT_EQ(content[2].title, "保存で困ったとき");
    EXPECT_EQ(content[2].children.back().kind, Kind::helpButton);
    EXPECT_EQ(content[2].children.back().title, "保存・復旧の説明を開く");
}

// The connections name where each page is in both interfaces: the simple
// header's "ツール" menu and the detailed interface's own way there.
TEST(GettingStartedGuide, TheConnectionsNameWhereEachPageIsInBothInterfaces) {
    const auto content = GettingStartedGuideModel::content(GettingStartedSection::connections, everythingAllowed());
    ASSERT_GE(content.size(), 2u);
    const std::string lightroom = content[0].children[1].text;
    const std::string agent = content[1].children[0].text;
    for (const std::string& text : {lightroom, agent}) {
        EXPECT_NE(text.find("シンプル表示は「ツール → "), std::string::npos) << text;
        EXPECT_NE(text.find("詳細表示は"), std::string::npos) << text;
    }
    EXPECT_NE(lightroom.find("「設定を開く → Lightroom連携 → 初回のプラグイン設定」"), std::string::npos) << lightroom;
    EXPECT_NE(agent.find("「表示 → 全員の顔・AI選別… → ChatGPT・AI連携」"), std::string::npos) << agent;
    // This text belongs to another screen but gives the same menu path, and checking it here keeps
    // the two from drifting apart. Its quotation closes one step earlier than the guide's, before
    // the ChatGPT・AI連携 page.
    EXPECT_NE(std::string(GroupingAssistanceContent::kLinkSetup).find("詳細表示はメニューの「表示 → 全員の顔・AI選別…」"),
              std::string::npos);
}

TEST(GettingStartedGuide, StagedChoicesOrADraggedExposureWarnAndDisableEveryAction) {
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two would have different closure types and the braced list could not be deduced.
    for (const auto set : {+[](GettingStartedGuideInputs& i) { i.hasExplicitDecisions = true; },
                           +[](GettingStartedGuideInputs& i) { i.exposureBeingDragged = true; }}) {
        GettingStartedGuideInputs inputs;  // the store refuses every action then
        set(inputs);
        EXPECT_EQ(GettingStartedGuideModel::warning(inputs),
                  "現在の写真に未確定の操作があります。「選別に戻る」で戻り、確定または取消してから別の写真を開いてください。");
        const auto row = GettingStartedGuideModel::bottomRow(inputs);
        // Closing begins no action, so it stays possible while the other two buttons are disabled.
        EXPECT_TRUE(row[0].enabled) << "閉じる";
        EXPECT_FALSE(row[1].enabled) << "サンプルを試す";
        EXPECT_FALSE(row[2].enabled) << "写真フォルダを開く…";
        const auto start = GettingStartedGuideModel::content(GettingStartedSection::start, inputs);
        EXPECT_FALSE(buttonOf(start, GettingStartedAction::storage)->enabled);
        const auto transfer = GettingStartedGuideModel::content(GettingStartedSection::transfer, inputs);
        EXPECT_FALSE(buttonOf(transfer, GettingStartedAction::importRecords)->enabled);
    }
    EXPECT_EQ(GettingStartedGuideModel::warning(everythingAllowed()), std::nullopt);
}

TEST(GettingStartedGuide, TheBottomRowEndsWithOpeningPhotosOrGoingBackToCulling) {
    GettingStartedGuideInputs inputs = everythingAllowed();
    EXPECT_EQ(GettingStartedGuideModel::bottomRow(inputs),
              (std::vector<GettingStartedButton>{{"閉じる", std::nullopt, true, false, ""},
                                                 {"サンプルを試す", GettingStartedAction::sample, true, false, ""},
                                                 {"写真フォルダを開く…", GettingStartedAction::photos, true, true,
                                                  "welcome.openPhotos"}}));
    inputs.projectOpen = true;
    // With a project open the last button carries no action and loses its welcome.openPhotos
    // string: it only leads back.
    EXPECT_EQ(GettingStartedGuideModel::bottomRow(inputs).back(),
              (GettingStartedButton{"選別に戻る", std::nullopt, true, true, ""}));
}

TEST(GettingStartedGuide, TheDataLocationLineSaysWhereRecordsAreKept) {
    GettingStartedGuideInputs inputs;
    EXPECT_EQ(GettingStartedGuideModel::dataLocationLine(inputs),
              "現在：このコンピュータ内に自動保存。案件側の選別記録も使う標準の保存方法です。");
    inputs.externalStorageConfigured = true;
    for (const std::string shown : {"/media/disk/SelvarinData", "保存先の設定を読めません。同じ保存先を選び直してください",
                                    "未選択（従来のローカル保存）"}) {
        // The display path goes in verbatim after the prefix. It need not be a path: a message
        // about unreadable settings or a missing choice is shown in the same place.
        inputs.externalStorageDisplayPath = shown;
        EXPECT_EQ(GettingStartedGuideModel::dataLocationLine(inputs), "設定した保存先：" + shown);
    }
}

TEST(GettingStartedGuide, SpeaksOfThisComputerAndItsKeys) {
    const GettingStartedGuideInputs inputs = everythingAllowed();
    for (const GettingStartedSection section : GettingStartedGuideModel::kSections) {
        const auto content = GettingStartedGuideModel::content(section, inputs);
        for (const GettingStartedItem* item : allItems(content)) {
            // These words belong to another platform. Nested items are searched as well, so a text
            // inside a closed disclosure counts too.
            for (const char* word : {"⌘", "Mac", "iCloud", "Finder"}) {
                EXPECT_EQ((item->title + item->text).find(word), std::string::npos) << item->title << item->text;
            }
        }
    }
}

// Pressing closes the guide at once and leaves opening the help to a later turn of the loop.
// Whether it may open is decided by the answer given in that turn, so tests change allowed or
// opener between press() and runUntilIdle().
class SavingHelpButton : public ::testing::Test {
protected:
    platform::ManualMainLoop loop;
    int closed = 0;
    std::vector<HelpTopic> opened;
    bool allowed = true;
    // The fixture holds the opener through a shared_ptr so that a test can end its life by
    // resetting this one pointer.
    std::shared_ptr<GettingStartedHelpOpener> opener = std::make_shared<GettingStartedHelpOpener>(
        GettingStartedHelpOpener{[this] { return allowed; }, [this](HelpTopic topic) { opened.push_back(topic); }});
    void press() { GettingStartedGuideModel::pressSavingHelp([this] { ++closed; }, loop, opener); }
};

TEST_F(SavingHelpButton, ClosesTheGuideThenOpensTheHelpAtSavingAndRecovery) {
    press();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(opened.empty()) << "only once the close has returned";
    loop.runUntilIdle();
    EXPECT_EQ(opened, std::vector<HelpTopic>{HelpTopic::recovery});
}

TEST_F(SavingHelpButton, OpensNothingWhenTheHelpCentreMayNotOpenThen) {
    press();
    allowed = false;  // another sheet came up meanwhile
    loop.runUntilIdle();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SavingHelpButton, OpensNothingWhenTheStoreIsGone) {
    press();
    // Drops the fixture's owning pointer while the opening is still queued. The queued step must
    // not own the opener: a strong reference there would keep it alive and the help would still
    // open.
    opener.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace selvarin
