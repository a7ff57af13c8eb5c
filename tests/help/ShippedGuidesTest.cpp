#include "help/HelpInlineText.h"
#include "help/HelpLibrary.h"
#include "help/HelpTopics.h"
#include "help/SupportContact.h"

#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace selvarin {
namespace {

// The guides as the application finds them: in the resources laid out beside the test program.
HelpLibrary shippedLibrary() { return HelpLibrary(platform::Folders::resourceFolder()); }

TEST(ShippedGuides, EveryTopicHasAGuideThatOpensWithItsTitle) {
    const HelpLibrary library = shippedLibrary();
    for (const HelpTopic topic : kHelpTopics) {
        const HelpDocument document = library.load(topic);
        ASSERT_FALSE(document.unavailable) << HelpLibrary::guideFileName(topic);
        ASSERT_FALSE(document.blocks.empty()) << HelpLibrary::guideFileName(topic);
        EXPECT_EQ(document.blocks.front().kind, HelpBlock::Kind::title) << HelpLibrary::guideFileName(topic);
        EXPECT_EQ(document.blocks.front().text, helpTopicTitle(topic)) << HelpLibrary::guideFileName(topic);
        EXPECT_GE(document.blocks.size(), 5u) << HelpLibrary::guideFileName(topic) << " says little";
    }
}

TEST(ShippedGuides, EveryLinkLeadsToAnotherGuide) {
    const HelpLibrary library = shippedLibrary();
    std::set<HelpTopic> linkedTo;
    for (const HelpTopic topic : kHelpTopics) {
        for (const HelpBlock& block : library.load(topic).blocks) {
            const std::vector<MarkdownLinkMatch> written = findMarkdownLinks(block.text);
            const std::string shown = HelpLibrary::internalLinks(block.text);
            const std::vector<MarkdownLinkMatch> rewritten = findMarkdownLinks(shown);
            // A link to anything but a guide would have been reduced to its label.
            ASSERT_EQ(rewritten.size(), written.size()) << HelpLibrary::guideFileName(topic) << ": " << block.text;
            for (const MarkdownLinkMatch& link : rewritten) {
                const std::optional<HelpTopic> target = HelpLibrary::topicFor(link.target);
                ASSERT_TRUE(target.has_value()) << block.text;
                EXPECT_NE(*target, topic) << HelpLibrary::guideFileName(topic) << " links to itself";
                EXPECT_FALSE(library.load(*target).unavailable);
                linkedTo.insert(*target);
            }
        }
    }
    // The topics the help centre shows as guides can all be reached from another guide.
    for (const HelpTopic topic : {HelpTopic::start, HelpTopic::recovery, HelpTopic::support, HelpTopic::compatibility,
                                  HelpTopic::privacy, HelpTopic::dependencies, HelpTopic::installation}) {
        EXPECT_TRUE(linkedTo.contains(topic)) << helpTopicIdentifier(topic) << " is linked from no guide";
    }
}

TEST(ShippedGuides, SpeakOfThisComputerAndItsKeys) {
    const HelpLibrary library = shippedLibrary();
    for (const HelpTopic topic : kHelpTopics) {
        for (const HelpBlock& block : library.load(topic).blocks) {
            for (const char* word : {"⌘", "⌥", "⇧", "Mac", "Finder", "iCloud", "Dock", "App Store", "Command", "Option+"}) {
                EXPECT_EQ(block.text.find(word), std::string::npos)
                    << HelpLibrary::guideFileName(topic) << " says \"" << word << "\": " << block.text;
            }
        }
    }
}

TEST(ShippedGuides, HaveNoMarkupLeftUnpaired) {
    const HelpLibrary library = shippedLibrary();
    for (const HelpTopic topic : kHelpTopics) {
        for (const HelpBlock& block : library.load(topic).blocks) {
            for (const HelpTextRun& run : HelpInlineText::blockRuns(block.text)) {
                if (run.code) continue;
                for (const char* markup : {"**", "`", "](", "__"}) {
                    EXPECT_EQ(run.text.find(markup), std::string::npos)
                        << HelpLibrary::guideFileName(topic) << ": " << block.text;
                }
            }
        }
    }
}

// The contact item's failure text sends the user to this guide for the
// address: the guide points to the address the contact item shows below it,
// the build's own, and writes none of its own.
TEST(ShippedGuides, TheSupportGuideSendsTheUserToTheBuildsContactAddressBelowIt) {
    bool found = false;
    for (const HelpBlock& block : shippedLibrary().load(HelpTopic::support).blocks) {
        found = found || block.text.find("問い合わせ先のアドレス") != std::string::npos;
        EXPECT_EQ(block.text.find("https://"), std::string::npos) << block.text;
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace selvarin
