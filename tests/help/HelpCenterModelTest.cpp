/*
 * Drives the help window's model over a folder of small generated guides and reads back the pane,
 * the document, the rows and the list entries. A model starts on the topic it was opened with;
 * choosing an entry or following a link then moves document, pane and highlight together. The
 * guides lie on disk, and several tests rewrite or remove them, so that a guide read again can be
 * told from one kept in memory.
 */
#include "help/HelpCenterModel.h"

#include "help/HelpTopics.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace selvarin {
namespace {

using testing::TempFolder;
using testing::writeFile;

// Guides of their own: a title naming the topic, a bullet and a link to the next topic's guide.
class HelpCentre : public ::testing::Test {
protected:
    // Every guide has the same three blocks, in this order: title, bullet, paragraph with a link.
    // Tests rely on those positions when they index rows.
    HelpCentre() {
        for (std::size_t i = 0; i < kHelpTopics.size(); ++i) {
            const HelpTopic topic = kHelpTopics[i];
            // The remainder closes the ring: with ten topics, the last one (i = 9) links to topic
            // 0.
            const HelpTopic next = kHelpTopics[(i + 1) % kHelpTopics.size()];
            // The title is the topic's identifier and not its title in the list, so titleOf tells
            // exactly which file was loaded.
            writeFile(guides() / HelpLibrary::guideFileName(topic),
                      "# " + std::string(helpTopicIdentifier(topic)) + "\n- 項目\n次は[こちら](" +
                          HelpLibrary::guideFileName(next) + ")\n");
        }
    }
    std::filesystem::path guides() const { return temp.path() / "share" / "Guides"; }
    // The library is given the parent folder and finds Guides below it by itself.
    HelpLibrary library() const { return HelpLibrary(temp.path() / "share"); }
    // Returns an empty string for a document without blocks, since front on an empty vector is
    // undefined.
    static std::string titleOf(const HelpCenterModel& model) {
        return model.document().blocks.empty() ? "" : model.document().blocks.front().text;
    }
    // Lists the highlighted entries as title and spoken value joined by a bar. It returns all of
    // them, so a second highlight would be noticed, and it checks on the way that entries not
    // shown carry no spoken value.
    static std::vector<std::string> shownEntries(const HelpCenterModel& model) {
        std::vector<std::string> out;
        for (const HelpListEntry& entry : model.entries()) {
            if (entry.shown) out.push_back(entry.title + "|" + entry.accessibilityValue);
            else EXPECT_EQ(entry.accessibilityValue, "");
        }
        return out;
    }

    // As a member it exists before the constructor's body writes the guides and lasts until the
    // test ends.
    TempFolder temp;
};

TEST_F(HelpCentre, OpensOnTheOpenersTopicWithItsGuideAndItsEntryShown) {
    const HelpCenterModel start(library(), HelpTopic::start);
    EXPECT_EQ(start.pane(), HelpPane::guide);
    EXPECT_EQ(titleOf(start), "FIRST-STEPS");
    EXPECT_EQ(shownEntries(start), std::vector<std::string>{"はじめての方へ|表示中"});
    const HelpCenterModel recovery(library(), HelpTopic::recovery);
    EXPECT_EQ(titleOf(recovery), "SAVE-AND-RECOVERY");
    EXPECT_EQ(shownEntries(recovery), std::vector<std::string>{"保存・バックアップ・復旧|表示中"});
}

TEST_F(HelpCentre, ListsTheStatusEntryThenTheTenTopicsInOrder) {
    const std::vector<HelpListEntry> entries = HelpCenterModel(library(), HelpTopic::start).entries();
    ASSERT_EQ(entries.size(), 11u);
    // The status entry belongs to no topic, so its first field is empty. It is not highlighted
    // here because the model was opened on a topic.
    EXPECT_EQ(entries[0], (HelpListEntry{std::nullopt, "保存・連携の状態", "stethoscope",
                                         "selvarin.helpDiagnostics.navigation", false, ""}));
    // The status entry takes index 0, which moves topic i to entry i + 1.
    for (std::size_t i = 0; i < kHelpTopics.size(); ++i) {
        EXPECT_EQ(entries[i + 1].topic, kHelpTopics[i]);
        EXPECT_EQ(entries[i + 1].title, helpTopicTitle(kHelpTopics[i]));
    }
}

TEST_F(HelpCentre, ReleaseAndGroupingShowTheirSectionsInPlaceOfTheirGuides) {
    EXPECT_EQ(HelpCenterModel(library(), HelpTopic::release).pane(), HelpPane::release);
    EXPECT_EQ(HelpCenterModel(library(), HelpTopic::grouping).pane(), HelpPane::grouping);
    EXPECT_EQ(HelpCenterModel(library(), HelpTopic::support).pane(), HelpPane::guideWithSupportContact);
    // Only the support topic may carry the contact section; going through the whole list catches a
    // topic that gets it by mistake.
    for (const HelpTopic topic : kHelpTopics) {
        if (topic == HelpTopic::support) continue;
        EXPECT_NE(HelpCenterModel::paneFor(topic), HelpPane::guideWithSupportContact) << helpTopicIdentifier(topic);
    }
}

TEST_F(HelpCentre, TheStatusEntryShowsTheStatusScreenAndTakesTheHighlight) {
    HelpCenterModel model(library(), HelpTopic::start);
    // An empty topic selects the status entry. The call answers false, although pane and highlight
    // do change.
    EXPECT_FALSE(model.select(std::nullopt));
    EXPECT_EQ(model.pane(), HelpPane::status);
    EXPECT_EQ(shownEntries(model), std::vector<std::string>{"保存・連携の状態|表示中"});
}

TEST_F(HelpCentre, TheStatusScreensGuideButtonShowsTheGuideFromItsFirstBlock) {
    HelpCenterModel model(library(), HelpTopic::start);
    model.select(std::nullopt);
    model.select(HelpTopic::recovery);
    EXPECT_EQ(model.pane(), HelpPane::guide);
    EXPECT_EQ(titleOf(model), "SAVE-AND-RECOVERY");
    EXPECT_EQ(shownEntries(model), std::vector<std::string>{"保存・バックアップ・復旧|表示中"});
}

TEST_F(HelpCentre, AnInternalLinkSwitchesGuideAndHighlightAndScrollsToTheTop) {
    HelpCenterModel model(library(), HelpTopic::start);
    const std::vector<HelpBlockRow> rows = model.rows();
    ASSERT_EQ(rows.size(), 3u);
    // Refers into the local copy of the rows, so the link text stays valid while followLink
    // replaces the model's document. The link is the last run of the third block.
    const HelpTextRun& link = rows[2].runs.back();
    ASSERT_TRUE(link.link.has_value());
    bool scrolls = false;
    EXPECT_TRUE(model.followLink(*link.link, &scrolls));
    EXPECT_TRUE(scrolls);
    // Recovery follows start in the topic list, so the link written by the fixture leads there.
    EXPECT_EQ(model.selected(), HelpTopic::recovery);
    EXPECT_EQ(titleOf(model), "SAVE-AND-RECOVERY");
}

TEST_F(HelpCentre, ALinkToTheGuideShownChangesNothingAndDoesNotScroll) {
    HelpCenterModel model(library(), HelpTopic::privacy);
    // Changed on disk after the model loaded it: a second load would show the new title, and the
    // last assertion would fail.
    writeFile(guides() / "PRIVACY.md", "# 書き換え後\n");
    // Starts as true so that the false below must have been written by followLink. The link still
    // counts as handled.
    bool scrolls = true;
    EXPECT_TRUE(model.followLink("selvarin-help://guide/PRIVACY", &scrolls));
    EXPECT_FALSE(scrolls);
    EXPECT_EQ(titleOf(model), "PRIVACY") << "not even loaded again";
}

TEST_F(HelpCentre, ALinkToAnythingButAGuideOpensNothing) {
    HelpCenterModel model(library(), HelpTopic::privacy);
    // A web address, a guide name in the wrong case and a local file: followLink answers false to
    // each and the topic stays as it was.
    for (const char* url : {"https://selvarin.app/", "selvarin-help://guide/privacy", "file:///etc/passwd"}) {
        EXPECT_FALSE(model.followLink(url)) << url;
        EXPECT_EQ(model.selected(), HelpTopic::privacy);
    }
}

// The first half rewrites a guide before its first visit. The second rewrites the one loaded at
// construction, leaves for another topic and comes back, so the new title proves that returning
// does not reuse the old document.
TEST_F(HelpCentre, EveryMoveToAGuideReadsItAfresh) {
    HelpCenterModel model(library(), HelpTopic::privacy);
    writeFile(guides() / "SUPPORT.md", "# 新しい版\n");
    model.select(HelpTopic::support);
    EXPECT_EQ(titleOf(model), "新しい版");
    writeFile(guides() / "PRIVACY.md", "# また新しい版\n");
    model.select(HelpTopic::release);
    model.select(HelpTopic::privacy);
    EXPECT_EQ(titleOf(model), "また新しい版");
}

TEST_F(HelpCentre, BlocksAreDrawnInTheFontOfTheirKindAndBulletsGetTheirDot) {
    const std::vector<HelpBlockRow> rows = HelpCenterModel(library(), HelpTopic::start).rows();
    EXPECT_EQ(rows[0].font, HelpFont::title2Bold);
    EXPECT_FALSE(rows[0].bullet);
    EXPECT_EQ(rows[1].font, HelpFont::body13);
    EXPECT_TRUE(rows[1].bullet);
    EXPECT_EQ(rows[2].kind, HelpBlock::Kind::paragraph);
    // The generated guides contain no headings or subheadings of these kinds, so their fonts are
    // asked for directly.
    EXPECT_EQ(HelpCenterModel::fontFor(HelpBlock::Kind::heading), HelpFont::title3Bold);
    EXPECT_EQ(HelpCenterModel::fontFor(HelpBlock::Kind::subheading), HelpFont::headline);
}

TEST_F(HelpCentre, WithoutGuidesEveryGuideShowsTheNoticeAndTheOtherPanesStillWork) {
    // Removed before the model is built, so even the first load fails. The model then holds a
    // substitute document of two rows, flagged as unavailable.
    std::filesystem::remove_all(guides());
    HelpCenterModel model(library(), HelpTopic::start);
    EXPECT_TRUE(model.document().unavailable);
    ASSERT_EQ(model.rows().size(), 2u);
    EXPECT_EQ(model.rows()[0].runs, std::vector<HelpTextRun>{HelpTextRun{"ガイドを読み込めませんでした"}});
    model.select(HelpTopic::release);
    EXPECT_EQ(model.pane(), HelpPane::release);
    model.select(std::nullopt);
    EXPECT_EQ(model.pane(), HelpPane::status);
    model.select(HelpTopic::support);
    EXPECT_TRUE(model.document().unavailable);
    // The substitute document still belongs to the topic selected, not to the one shown before.
    EXPECT_EQ(model.document().topic, HelpTopic::support);
}

}  // namespace
}  // namespace selvarin
