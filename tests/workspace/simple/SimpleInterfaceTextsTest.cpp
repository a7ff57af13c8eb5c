// The texts, chips and key hints of the simple interface through a real
// store: the review chips, the key-hint rules, the flow guide's steps and the
// agent completion line.
#include "platform/JsonTree.h"
#include "workspace/simple/ReviewFilterChipsModel.h"
#include "workspace/simple/ReviewFlowGuideModel.h"
#include "workspace/keys/ShortcutHintText.h"

#include "faces/store/FaceReview.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/simple/SimpleWorkspaceRig.h"
#include "platform/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using testing::SimpleWorkspaceRig;

// Feeds hand-built review data and settings to the chips, key-hint rules and flow guide and
// compares the results with exact expected values. The chip builder and the hint rules are free
// functions and are called directly. The overview button and the guide are models over a rig that
// holds a real store, a session and a fake face status. Their content is asked for again after
// each change, so a result must follow the present state and not the state at construction.
// Parameterized cases carry their input or a setup function, and for the guide that setup runs
// after the project opens and before the model is built.
std::vector<AssetRecord> filesWith(std::initializer_list<std::pair<ReviewState, int>> counts) {
    std::vector<AssetRecord> assets;
    // The records come out grouped in the order of the pairs: {keep, 3}, {reject, 2} gives three
    // keeps followed by two rejects. A count of zero or less adds nothing.
    for (const auto& [state, n] : counts)
        for (int i = 0; i < n; ++i) {
            // Only the review state is set; the other fields keep what a default record has, so a
            // test that depends on them must fill them itself.
            AssetRecord asset;
            asset.review = state;
            assets.push_back(asset);
        }
    return assets;
}

// The four counts all differ, so a chip that counted the wrong state would show in its title. The
// total is 3 + 2 + 1 + 4 = 10. The input runs keep, reject, hold, unreviewed while the expected
// chips run all, unreviewed, keep, reject, hold, which shows that the order does not come from the
// files.
TEST(ReviewFilterChips, countFilesOfEachStateInTheirFixedOrder) {
    const auto chips = reviewFilterChips(filesWith({{ReviewState::keep, 3},
                                                    {ReviewState::reject, 2},
                                                    {ReviewState::hold, 1},
                                                    {ReviewState::unreviewed, 4}}),
                                         BrowseReview::reject);
    std::vector<std::string> titles, identifiers;
    for (const auto& chip : chips) {
        titles.push_back(chip.title);
        identifiers.push_back(chip.identifier);
        // Checks both directions at once: the reject chip must be selected and every other chip
        // must not be.
        EXPECT_EQ(chip.selected, chip.review == BrowseReview::reject) << chip.title;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"すべて 10", "未確認 4", "採用 3", "不採用 2", "保留 1"}));
    EXPECT_EQ(identifiers, (std::vector<std::string>{"overview.review.all", "overview.review.unreviewed",
                                                     "overview.review.keep", "overview.review.reject",
                                                     "overview.review.hold"}));
    // An empty list of files is valid input, and each chip that comes back must then count zero.
    for (const auto& chip : reviewFilterChips({}, BrowseReview::all)) EXPECT_EQ(chip.count, 0) << chip.title;
}

// The button model is built before the project opens and is kept through the whole test. It starts
// disabled, becomes enabled once a project is there, and must pick up the hint setting without
// being rebuilt.
TEST(ReviewFilterChips, theOverviewButtonShowsItsKeyWhileHintsAreOnAndOpensEverything) {
    SimpleWorkspaceRig r;
    ReviewOverviewButtonModel button(r.context);
    EXPECT_FALSE(button.content().enabled);
    r.openProject();
    EXPECT_TRUE(button.content().enabled);
    EXPECT_EQ(button.content().help, ReviewOverviewButtonContent::kHelp);
    EXPECT_EQ(button.content().keyHint, "Ctrl+Shift+A");
    // Switching hints off removes only the key hint. The result is nullopt and not an empty
    // string, which is how the hint functions say that nothing is to be drawn.
    r.session.setShowsShortcutHints(false);
    EXPECT_EQ(button.content().keyHint, std::nullopt);
    button.press();
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
    // Pressing also sets the board's review filter to all, so the board opens on everything.
    EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.review, BrowseReview::all);
}

struct StoredHintCase {
    std::string name;
    // GoogleTest finds this friend through argument-dependent lookup and prints the case by name
    // in failure messages. Without it the struct would be printed as raw bytes.
    friend void PrintTo(const StoredHintCase& c, std::ostream* os) { *os << c.name; }
    // nullopt means that nothing is written to the preferences, which differs from a stored value
    // of the wrong type. Both must load as on.
    std::optional<platform::PreferenceValue> stored;
    bool on;
};

class ShortcutGuideLoad : public ::testing::TestWithParam<StoredHintCase> {};

// Hints are on unless a real boolean false is stored. The text "no" and the number 0 look like a
// refusal but are not booleans, so they load as on, just like an absent value.
TEST_P(ShortcutGuideLoad, readsOnlyABooleanAsOff) {
    platform::InMemoryPreferenceStore defaults;
    // The key is written out here and not set through a session. If the loader read another key,
    // the storedFalse case would fail, because load() would find nothing and return true.
    if (GetParam().stored) defaults.setValue("Selvarin.inlineShortcutHints.v1", *GetParam().stored);
    EXPECT_EQ(ShortcutGuide::load(&defaults), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(SimpleWorkspace, ShortcutGuideLoad,
                         ::testing::Values(StoredHintCase{"absent", std::nullopt, true},
                                           StoredHintCase{"storedFalse", platform::PreferenceValue(false), false},
                                           StoredHintCase{"storedTrue", platform::PreferenceValue(true), true},
                                           StoredHintCase{"storedText", platform::PreferenceValue(std::string("no")), true},
                                           StoredHintCase{"storedNumber", platform::PreferenceValue(std::int64_t{0}), true}),
                         [](const auto& info) { return info.param.name; });

// A hint appears only when there is a key, the key is not empty and hints are on. Each of the
// three nullopt results for shortcutKeyHint breaks exactly one of these conditions, and the label
// built with an empty key must follow the same rule.
TEST(ShortcutHints, anEmptyOrMissingKeyOrHiddenHintsDrawNothing) {
    EXPECT_EQ(shortcutKeyHint(std::string("X"), true), "X");
    EXPECT_EQ(shortcutKeyHint(std::string(""), true), std::nullopt);
    EXPECT_EQ(shortcutKeyHint(std::nullopt, true), std::nullopt);
    EXPECT_EQ(shortcutKeyHint(std::string("X"), false), std::nullopt);
    EXPECT_EQ(GuidedControlLabel("採用", "checkmark", std::string(""), true).keyHint, std::nullopt);
    // Only the first key of the list counts, and it is shown in upper case: {"p", "z"} gives "P"
    // and "z" is ignored. An empty list gives nullopt, which shortcutKeyHint accepts as a missing
    // key.
    EXPECT_EQ(firstKeyInCapitals({"p", "z"}), "P");
    EXPECT_EQ(firstKeyInCapitals({}), std::nullopt);
}

TEST(ShortcutHints, theToggleHidesEveryHintAtOnceAndTheValueSurvivesARestart) {
    SimpleWorkspaceRig r;
    r.openProject();
    ReviewOverviewButtonModel button(r.context);
    r.session.setShowsShortcutHints(false);
    EXPECT_EQ(button.content().keyHint, std::nullopt);
    // Reads the preferences directly, to prove that the setting was written there and not just
    // held by the session.
    EXPECT_FALSE(ShortcutGuide::load(r.rig.persistence.defaults.get()));
    // A second session over the same store and the same preferences plays the part of a restart.
    // Nothing sets the flag on it, so the value it reports must come from what the first session
    // left behind.
    ShellSession restarted{r.rig.store.core(), r.rig.store.commands(), r.rig.store.keepCopyControls(),
                           r.rig.persistence.defaults.get(), r.rig.loop};
    EXPECT_FALSE(restarted.state().showsShortcutHints);
}

struct NextKeyCase {
    std::string name;
    friend void PrintTo(const NextKeyCase& c, std::ostream* os) { *os << c.name; }
    // The two flags are the whole input of the rule: single is the single-shot check, explicitMode
    // is choosing first and confirming with Enter.
    bool single;
    bool explicitMode;
    std::optional<std::string> key;
};
class NextDecisionKey : public ::testing::TestWithParam<NextKeyCase> {};
// The Enter sign is due as soon as either flag is set. Only instant comparison, with both flags
// false, has no key for moving on.
TEST_P(NextDecisionKey, isReturnInTheCheckAndWhileChoosingThenEnter) {
    EXPECT_EQ(nextDecisionKeyHint(GetParam().single, GetParam().explicitMode), GetParam().key);
}
// The four rows are the full truth table of the two flags, so a change to the rule has to change a
// row here.
INSTANTIATE_TEST_SUITE_P(SimpleWorkspace, NextDecisionKey,
                         ::testing::Values(NextKeyCase{"instantComparison", false, false, std::nullopt},
                                           NextKeyCase{"chooseThenEnter", false, true, "↵"},
                                           NextKeyCase{"singleShotCheck", true, false, "↵"},
                                           NextKeyCase{"singleShotWithExplicit", true, true, "↵"}),
                         [](const auto& info) { return info.param.name; });

// The arguments are, in order, whether the check is on, the docked shot, the shots of the page and
// the selected shot. Outside the check the key shows even with the rest missing. In the check it
// shows only when the docked shot is the selected one, because the key acts on the selection.
TEST(ShortcutHints, theDockLockKeyFollowsTheSelectedShotInTheCheck) {
    const platform::Uuid a = platform::Uuid::random(), b = platform::Uuid::random();
    EXPECT_EQ(dockLockKeyHint({false, std::nullopt, std::nullopt, std::nullopt}), "Shift+Space");
    // Shot a is docked but b is selected, so the hint on a's dock goes. The next line docks b with
    // the same selection and the hint is back.
    EXPECT_EQ(dockLockKeyHint({true, a, std::vector{a, b}, b}), std::nullopt);
    EXPECT_EQ(dockLockKeyHint({true, b, std::vector{a, b}, b}), "Shift+Space");
    // Without a selection the first shot of the page stands in for it: the page is {a, b}, so a
    // counts as selected and its dock gets the hint. The empty page on the next line has no first
    // shot, so nothing matches.
    EXPECT_EQ(dockLockKeyHint({true, a, std::vector{a, b}, std::nullopt}), "Shift+Space") << "the first shot";
    EXPECT_EQ(dockLockKeyHint({true, a, std::vector<platform::Uuid>{}, std::nullopt}), std::nullopt);
    EXPECT_EQ(dockLockKeyHint({true, std::nullopt, std::vector{a}, a}), std::nullopt) << "no docked slot";
    // Docked and selected shot are equal here, yet without a page there is no hint: a match alone
    // is not enough.
    EXPECT_EQ(dockLockKeyHint({true, a, std::nullopt, a}), std::nullopt) << "no page";
}

// --- The review flow guide ------------------------------------------------------

struct GuideModeCase {
    std::string name;
    friend void PrintTo(const GuideModeCase& c, std::ostream* os) { *os << c.name; }
    // Brings an already open project into the mode under test. The empty setup of the first case
    // means that instant comparison is what a freshly opened project is in.
    std::function<void(SimpleWorkspaceRig&)> setup;
    std::string text;
};
class ReviewFlowGuideModes : public ::testing::TestWithParam<GuideModeCase> {};
TEST_P(ReviewFlowGuideModes, explainTheWayOfTheCurrentMode) {
    SimpleWorkspaceRig r;
    r.openProject();
    GetParam().setup(r);
    // The model is built after the setup and its text is compared whole, so any change of wording
    // has to be made here too.
    EXPECT_EQ(ReviewFlowGuideModel(ReviewFlowGuideSlices::of(r.slices), r.context).content().modeText, GetParam().text);
}
// Two choices select the text. Outside the check it depends on the explicit batch mode; in the
// check it depends on whether Enter rejects the remaining undecided photos.
INSTANTIATE_TEST_SUITE_P(
    SimpleWorkspace, ReviewFlowGuideModes,
    ::testing::Values(
        GuideModeCase{"instantComparison", [](SimpleWorkspaceRig&) {},
                      "番号を押すと、その写真を採用して次へ進みます。両方採用したいときは「選んでEnter」へ切り替えてね。"},
        GuideModeCase{"chooseThenEnter",
                      [](SimpleWorkspaceRig& r) { AppStoreTestAccess::setViewExplicitBatchMode(r.rig.store.core(), true); },
                      "① 採用したい写真を選ぶ → ② Enterで保存して次へ。選ばなかった表示中の未確認は不採用にします。"
                      "両方採用も選べます。既存判定・未表示写真は保護します。"},
        GuideModeCase{"checkRejectingTheRest",
                      [](SimpleWorkspaceRig& r) {
                          r.singleShot();
                          r.rig.store.inspection().setInspectionRejectRemainderOnEnter(true);
                      },
                      "番号またはボタンで採否を選ぶと保存します。0で表示中を全不採用。Enterで残りの未判定を不採用にして次へ。"
                      "採用がなければ全不採用になります。保留は先に判断し、採用の原寸準備を待ちます。処理内容は右下に表示します。"},
        GuideModeCase{"checkOneByOne",
                      [](SimpleWorkspaceRig& r) {
                          // Both check cases set the remainder option themselves, one to true and
                          // one to false, so neither text depends on the option's default.
                          r.singleShot();
                          r.rig.store.inspection().setInspectionRejectRemainderOnEnter(false);
                      },
                      "番号またはボタンで採否を選ぶと保存します。全写真を個別に判定し、採用の原寸を確認したらEnterで次へ。"
                      "「操作」で残りの未判定を不採用にする方式にも切り替えられます。"}),
    [](const auto& info) { return info.param.name; });

TEST(ReviewFlowGuide, duringAnAnalysisTheButtonAndGuideShowItsProgress) {
    SimpleWorkspaceRig r;
    // That an analysis is running comes from this hook, while the count and status text come from
    // the fake face status. Both are needed to get a progress display.
    r.rig.hooks.faceReviewBusy = true;
    r.faces.progress = 12;
    r.faces.status = "解析中";
    ReviewFlowGuideModel guide(ReviewFlowGuideSlices::of(r.slices), r.context);
    // No project is open yet, so the button shows the plain photo count, 12/0. The guide's content
    // raises the same total to 1, so its progress never has a total of zero.
    EXPECT_EQ(guide.button().title, "AI解析 12/0");
    EXPECT_EQ(guide.content().progress, (ReviewFlowGuideContent::Progress{12, 1, "解析中"})) << "total at least 1";
    // Opening eight photos changes the total from 0 to 8 in the same model, while the progress
    // stays at 12. The progress is shown as reported and is not cut down to the total.
    r.openProject(8);
    EXPECT_EQ(guide.button().title, "AI解析 12/8");
    EXPECT_EQ(guide.button().symbol, "hourglass");
    const ReviewFlowGuideContent content = guide.content();
    EXPECT_EQ(content.progress->total, 8);
    EXPECT_FALSE(content.actionsEnabled);
    // No report has been set up, which would normally bring the no-report line. While an analysis
    // runs, the progress takes its place.
    EXPECT_EQ(content.noReport, std::nullopt);
}

struct GuideReportCase {
    std::string name;
    friend void PrintTo(const GuideReportCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(testing::FakeFaceStatus&)> setup;
    // The three expected lines are independent of each other, and nullopt means that the line is
    // absent from the guide.
    std::optional<std::string> noReport;
    std::optional<std::string> proposal;
    std::optional<std::string> agent;
};
class ReviewFlowGuideReports : public ::testing::TestWithParam<GuideReportCase> {};
TEST_P(ReviewFlowGuideReports, showTheReportProposalAndAgentLines) {
    SimpleWorkspaceRig r;
    r.openProject();
    // The setup changes only the fake face status. No analysis is running in any of these cases,
    // so the actions must stay enabled whatever the report says.
    GetParam().setup(r.faces);
    const ReviewFlowGuideContent content =
        ReviewFlowGuideModel(ReviewFlowGuideSlices::of(r.slices), r.context).content();
    EXPECT_EQ(content.noReport, GetParam().noReport);
    EXPECT_EQ(content.proposalLine, GetParam().proposal);
    EXPECT_EQ(content.agentStatus, GetParam().agent);
    EXPECT_TRUE(content.actionsEnabled);
}
INSTANTIATE_TEST_SUITE_P(
    SimpleWorkspace, ReviewFlowGuideReports,
    ::testing::Values(
        GuideReportCase{"noReport", [](testing::FakeFaceStatus&) {}, ReviewFlowGuideContent::kNoReport, std::nullopt,
                        std::nullopt},
        GuideReportCase{"anEmptyReportIsNoReport",
                        [](testing::FakeFaceStatus& f) {
                            // A report that covers zero photos is treated like no report at all.
                            // The agent is switched on as well, to show that no agent line appears
                            // without a usable report.
                            f.reportAssets = 0;
                            f.agent = true;
                        },
                        ReviewFlowGuideContent::kNoReport, std::nullopt, std::nullopt},
        GuideReportCase{"reportWithoutProposal", [](testing::FakeFaceStatus& f) { f.reportAssets = 5; }, std::nullopt,
                        std::nullopt, std::nullopt},
        GuideReportCase{"proposalKeepingNobody",
                        [](testing::FakeFaceStatus& f) {
                            f.reportAssets = 5;
                            // A proposal exists but holds no keep, so the guide shows its own line
                            // for zero keeps. That differs from the case before, where no proposal
                            // exists and the line is absent.
                            f.proposal = std::vector{ReviewState::hold, ReviewState::reject};
                        },
                        std::nullopt, ReviewFlowGuideContent::kZeroProposal, std::nullopt},
        GuideReportCase{"proposalKeepingTwoWithTheAgentOn",
                        [](testing::FakeFaceStatus& f) {
                            f.reportAssets = 5;
                            // Only the keeps are counted: keep, hold, keep gives the 2 in the
                            // expected line.
                            f.proposal = std::vector{ReviewState::keep, ReviewState::hold, ReviewState::keep};
                            f.agent = true;
                            f.agentLine = "ChatGPT：待機中";
                        },
                        std::nullopt, "現在の提案は採用2ショット。提案だけでは採否は変わりません。", "ChatGPT：待機中"}),
    [](const auto& info) { return info.param.name; });

TEST(ReviewFlowGuide, eachActionClosesTheGuideFirst) {
    SimpleWorkspaceRig r;
    r.openProject();
    ReviewFlowGuideModel guide(ReviewFlowGuideSlices::of(r.slices), r.context);
    EXPECT_TRUE(guide.button().enabled);
    guide.toggle();
    EXPECT_TRUE(r.rig.store.commands().state().showingReviewGuide);
    guide.openUnreviewedList();
    EXPECT_FALSE(r.rig.store.commands().state().showingReviewGuide);
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
    EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.review, BrowseReview::unreviewed);
    // toggle() flips the guide, so each round relies on the action before having closed it. Had
    // the guide stayed open, this call would close it.
    guide.toggle();
    guide.openFaceReview();
    EXPECT_FALSE(r.rig.store.commands().state().showingReviewGuide);
    EXPECT_TRUE(r.rig.store.faceReview().state().showingFaceReview);
    EXPECT_TRUE(r.rig.store.navigation().state().showingFaceReview);
    // Closed again so that the help step starts without the face review on screen.
    r.rig.store.faceReview().closeFaceReview();
    guide.toggle();
    guide.openGroupingHelp();
    EXPECT_TRUE(r.rig.store.commands().state().showingHelpCenter);
    EXPECT_EQ(r.rig.store.commands().state().helpInitialTopic, HelpTopic::grouping);
    // A modal window in front disables both the button and the grouping entry, although the
    // project is still open.
    r.modalUp = true;
    EXPECT_FALSE(guide.button().enabled);
    EXPECT_FALSE(guide.content().groupingEnabled);
}

}  // namespace
}  // namespace selvarin
