// The release notes (the help's 「この版の変更点」) against the features the
// program's menus offer, read from the menus themselves: each one is named by
// its title among what this release does, and none among what it does not do
// (a limit of a feature is said beside it, not there). So a feature added to a
// menu, or notes that leave one out or call it missing, fail here.
#include "faces/sheet/FaceReviewSheetModel.h"
#include "help/HelpLibrary.h"
#include "platform/Folders.h"
#include "workspace/settings/ExternalStorageSettingsModel.h"
#include "workspace/shell/MainMenuModel.h"
#include "workspace/simple/SimpleWorkspaceHeaderModel.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace selvarin {
namespace {

constexpr const char* kDoesHeading = "この版でできること";
constexpr const char* kDoesNotHeading = "この版でしないこと";

// The lines of the release notes under the heading `heading`, up to the next
// heading, as the help window shows them; none when there is no such heading.
std::vector<std::string> releaseNotesUnder(const std::string& heading) {
    const HelpDocument notes = HelpLibrary(platform::Folders::resourceFolder()).load(HelpTopic::updates);
    EXPECT_FALSE(notes.unavailable);
    std::vector<std::string> lines;
    bool inside = false;
    for (const HelpBlock& block : notes.blocks) {
        if (block.kind == HelpBlock::Kind::heading || block.kind == HelpBlock::Kind::title) {
            inside = block.kind == HelpBlock::Kind::heading && block.text == heading;
        } else if (inside) {
            lines.push_back(block.text);
        }
    }
    return lines;
}

// `title` without the "…" that says its item opens a window of its own.
std::string withoutEllipsis(std::string title) {
    const std::string ellipsis = "…";
    if (title.ends_with(ellipsis)) title.erase(title.size() - ellipsis.size());
    return title;
}

// The features the menus offer, by their titles: the simple interface's two
// ways of reviewing, every item of its tools menu and of the menu bar that
// opens a window or sheet of its own (its title ends in "…"), the face
// review's own menu, and the settings' group that moves this computer's records.
std::set<std::string> offeredFeatures() {
    testing::SimpleWorkspaceRig r;
    r.openProject();
    std::set<std::string> titles{SimpleHeaderContent::kCompare, SimpleHeaderContent::kOneByOne,
                                 FaceReviewSheetText::kAgentMenu, ExternalStorageSettingsContent::kTitle};
    auto addOpeners = [&titles](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items)
            if (item.kind == MenuItem::Kind::action && item.title.ends_with("…"))
                titles.insert(withoutEllipsis(item.title));
    };
    const SimpleWorkspaceHeaderModel header(SimpleWorkspaceHeaderSlices::of(r.slices), r.context);
    addOpeners(header.content().tools);
    const MainMenuModel bar(MainMenuSlices::of(r.slices), r.session, MainMenuModel::Seams{});
    for (const Menu& menu : bar.menus({})) addOpeners(menu.items);
    return titles;
}

TEST(ReleaseNotes, NameEveryFeatureTheMenusOfferAmongWhatThisReleaseDoes) {
    std::string does;
    for (const std::string& line : releaseNotesUnder(kDoesHeading)) does += line + "\n";
    ASSERT_FALSE(does.empty()) << "the release notes have no 「" << kDoesHeading << "」";
    const std::set<std::string> features = offeredFeatures();
    // The menus gave more than the four features named above.
    ASSERT_GT(features.size(), 4u);
    for (const std::string& feature : features)
        EXPECT_NE(does.find("「" + feature), std::string::npos)
            << "「" << kDoesHeading << "」 does not name 「" << feature << "」, which the menus offer";
}

TEST(ReleaseNotes, CallNoFeatureTheMenusOfferAThingThisReleaseDoesNot) {
    const std::vector<std::string> doesNot = releaseNotesUnder(kDoesNotHeading);
    ASSERT_FALSE(doesNot.empty()) << "the release notes have no 「" << kDoesNotHeading << "」";
    const std::set<std::string> features = offeredFeatures();
    for (const std::string& line : doesNot)
        for (const std::string& feature : features)
            EXPECT_EQ(line.find(feature), std::string::npos)
                << "「" << kDoesNotHeading << "」 names 「" << feature << "」, which the menus offer: " << line;
}

}  // namespace
}  // namespace selvarin
