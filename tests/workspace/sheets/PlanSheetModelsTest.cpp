/*
 * Checks the models behind the organisation sheet and the keep-copy sheet against PlanOutput, a
 * fake that holds the published plans and logs what it is asked. The models read the plan back
 * from the fake, so a cancel shows up at once as an empty plan() or content(). The keep-copy tests
 * add an inspection rig, whose unchecked single shots feed the count line and the confirm label.
 * The call log is compared whole, so an unexpected extra request fails a test just as a missing
 * one does.
 */
#include "workspace/sheets/OrganizationSheetModel.h"
#include "workspace/sheets/OutputSheetModel.h"

#include "store/StoreTestRig.h"
#include "store/inspection/InspectionRig.h"
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/WorkspaceSlices.h"
#include "support/IdleKeepCopyControls.h"
#include "workspace/shell/KeepCopyStandInSlices.h"
#include "workspace/shell/ShellSession.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// The keep-copy and organisation slice as the sheets reach it: its plans
// (published), and what it was asked, in order.
class PlanOutput final : public testing::IdleKeepCopyControls {
public:
    // Set independently of destination, so a test can leave a destination behind in local mode.
    bool external = false;
    std::optional<std::filesystem::path> destination;
    std::vector<std::string> calls;

    // Resets the plan besides logging, because the model sees the result of its cancel only
    // through published. With the log alone, plan() would still hold a value afterwards.
    void clearOrganizationPlan() override {
        calls.push_back("clearOrganization");
        published.organizationPlan.reset();
    }
    void clearOutputPlan() override {
        calls.push_back("clearOutput");
        published.outputPlan.reset();
    }
    // The two execute calls only log. The published plan stays, so a plan that disappears in a
    // test was cleared by an explicit clear call.
    void executeOrganization() override { calls.push_back("executeOrganization"); }
    void executeOutput() override { calls.push_back("executeOutput"); }
    bool externalDataMode() const override { return external; }
    std::optional<std::filesystem::path> externalCopyDestinationRoot() const override { return destination; }
};

// --- Organisation ------------------------------------------------------------------

struct ByteCase {
    const char* name;
    // googletest finds this by argument-dependent lookup and prints the case's name in a failure,
    // where it would otherwise dump the raw bytes of the struct.
    friend void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }
    std::int64_t bytes;
    const char* text;
};

class ByteCountText : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteCountText, FollowsTheFileManagerStyle) {
    EXPECT_EQ(OrganizationSheetModel::byteCountText(GetParam().bytes), GetParam().text);
}

// Units step by 1000, not 1024, and trailing zeros are dropped. Rounding can carry into the next
// unit: 999,500 bytes are 999.5 KB, which rounds to 1000 KB and is shown as 1 MB, and 999,999,999
// becomes 1 GB in the same way. Zero is a case of its own, written in KB although one byte is
// written in bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ByteCountText,
    ::testing::Values(ByteCase{"nothing", 0, "0 KB"}, ByteCase{"oneByte", 1, "1 バイト"},
                      ByteCase{"justBelowAKilobyte", 999, "999 バイト"}, ByteCase{"oneKilobyte", 1000, "1 KB"},
                      ByteCase{"kilobytesRoundToWholeOnes", 1500, "2 KB"},
                      ByteCase{"roundsUpIntoTheNextUnit", 999'500, "1 MB"},
                      ByteCase{"megabytesKeepOneDecimal", 12'345'678, "12.3 MB"},
                      ByteCase{"aWholeMegabyteDropsItsZero", 3'000'000, "3 MB"},
                      ByteCase{"gigabytesKeepTwoDecimals", 1'234'567'890, "1.23 GB"},
                      ByteCase{"justBelowAGigabyte", 999'999'999, "1 GB"},
                      ByteCase{"terabytes", 2'500'000'000'000, "2.5 TB"}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

TEST(OrganizationSheetModel, ListsEveryMoveInPlanOrderAndSumsThemUp) {
    PlanOutput output;
    OrganizationPlan plan;
    for (int i = 0; i < 250; ++i) {
        const std::string name = "DSC" + std::to_string(1000 + i) + ".ARW";
        plan.moves.push_back(OrganizationMove{name, "全データ/" + name});
    }
    // The summary's size comes from this field; the moves built above hold names only. The count,
    // 250, comes from the moves.
    plan.totalBytes = 5'300'000'000;
    output.published.organizationPlan = plan;
    const std::string list = OrganizationSheetModel::moveList(plan);
    EXPECT_EQ(OrganizationSheetModel::summary(plan), "移動対象 250件・5.3 GB");
    EXPECT_TRUE(list.starts_with("DSC1000.ARW → 全データ/DSC1000.ARW\nDSC1001.ARW → 全データ/DSC1001.ARW\n"));
    EXPECT_TRUE(list.ends_with("\nDSC1249.ARW → 全データ/DSC1249.ARW"));
    // Newlines stand between moves and not after the last, so 250 moves give 249. Unlike the
    // keep-copy sheet's name list, this one is not cut at thirty.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 249);
}

TEST(OrganizationSheetModel, AnEmptyPlanShowsNoMovesAndTheZeroSize) {
    const OrganizationPlan plan;
    EXPECT_EQ(OrganizationSheetModel::summary(plan), "移動対象 0件・0 KB");
    EXPECT_EQ(OrganizationSheetModel::moveList(plan), "");
}

TEST(OrganizationSheetModel, CancelOnlyDropsThePlanAndConfirmRunsIt) {
    PlanOutput output;
    // A plan without moves still counts as a plan: plan() depends on whether one is published, not
    // on what it holds.
    output.published.organizationPlan = OrganizationPlan{};
    OrganizationSheetModel model(output);
    EXPECT_TRUE(model.plan());
    model.cancel();
    EXPECT_EQ(output.calls, std::vector<std::string>{"clearOrganization"});
    EXPECT_FALSE(model.plan());

    output.calls.clear();
    // The cancel above removed the plan, so confirm() needs a newly published one.
    output.published.organizationPlan = OrganizationPlan{};
    model.confirm();
    EXPECT_EQ(output.calls, std::vector<std::string>{"executeOrganization"});
}

// --- Keep-copy ---------------------------------------------------------------------

OutputPlan planOf(int items) {
    // The held and unreviewed counts are fixed, whatever the number of items, so only the file
    // count varies in the summary. Item i pairs source number 2000 + i with output number i + 1:
    // the thirtieth item is DSC2029 and 採用_30.
    OutputPlan plan;
    plan.mode = "JPEG優先";
    plan.heldCount = 2;
    plan.unreviewedCount = 5;
    for (int i = 0; i < items; ++i)
        plan.items.push_back(CopyItem{platform::Uuid::random(), "全データ/DSC" + std::to_string(2000 + i) + ".JPG",
                                      "採用_" + std::to_string(i + 1) + ".JPG", 100});
    return plan;
}

// What the sheet shows over the single-shot check of `check`'s shoot.
OutputSheetContent contentOver(testing::InspectionRig& check, PlanOutput& output, bool& namingAfterOutput) {
    // The model lives only for this call. Its content is returned by value, so the caller may keep
    // it.
    OutputSheetModel model(check.core(), output, check.inspection(), namingAfterOutput);
    const auto content = model.content();
    EXPECT_TRUE(content);
    return content.value_or(OutputSheetContent{});
}

// Over a shoot with no single shot: nothing waits for the check.
class OutputSheet : public ::testing::Test {
protected:
    testing::InspectionRig check{0};
    // Refers to the rig inside check, so check has to be declared first: members are initialised
    // in declaration order.
    testing::StoreRig& rig = check.rig;
    PlanOutput output;
    bool namingAfterOutput = false;

    OutputSheetContent content() { return contentOver(check, output, namingAfterOutput); }
};

TEST_F(OutputSheet, ListsTheFirstThirtyNamesWhileTheSummaryCountsEveryItem) {
    output.published.outputPlan = planOf(31);
    // The local variable hides the fixture's method of the same name from its own declaration on,
    // hence the explicit this.
    const OutputSheetContent content = this->content();
    EXPECT_EQ(content.summary, "モード: JPEG優先／実ファイル 31件／保留 2／未判定 5");
    // Thirty names have 29 newlines between them. A plan of 31 is the smallest that shows the cut,
    // and the summary still counts all 31.
    EXPECT_EQ(std::count(content.nameList.begin(), content.nameList.end(), '\n'), 29);
    EXPECT_TRUE(content.nameList.starts_with("全データ/DSC2000.JPG → 採用_1.JPG\n"));
    EXPECT_TRUE(content.nameList.ends_with("\n全データ/DSC2029.JPG → 採用_30.JPG"));
    EXPECT_EQ(content.nameList.find("採用_31"), std::string::npos);
}

struct PendingCase {
    const char* name;
    friend void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }
    // Used twice: as the number of single shots to build and as the count the sheet should report.
    std::size_t pending;
    const char* line;
    const char* confirm;
};

class OutputSheetPending : public ::testing::TestWithParam<PendingCase> {};

// A shoot of as many single shots as the case has pending, none checked yet.
TEST_P(OutputSheetPending, TheCountLineAndTheConfirmLabelFollowThePendingShots) {
    testing::InspectionRig check(static_cast<int>(GetParam().pending));
    // Checks the setup itself, so that a wrong count further down points to the sheet model and
    // not to the rig.
    ASSERT_EQ(check.inspection().inspectionPendingShots().size(), GetParam().pending);
    PlanOutput output;
    bool namingAfterOutput = false;
    output.published.outputPlan = planOf(3);
    const OutputSheetContent content = contentOver(check, output, namingAfterOutput);
    EXPECT_EQ(content.pendingShots, static_cast<std::int64_t>(GetParam().pending));
    EXPECT_EQ(content.pendingLine, GetParam().line);
    EXPECT_EQ(content.confirmTitle, GetParam().confirm);
}

// The label changes only between zero and one: 1 and 12 pending shots share the wording that says
// unchecked ones are included, while the count line always gives the number.
INSTANTIATE_TEST_SUITE_P(
    Pending, OutputSheetPending,
    ::testing::Values(PendingCase{"noneLeft", 0, "単独の拡大未確認：0ショット", "採用だけをコピー"},
                      PendingCase{"oneLeft", 1, "単独の拡大未確認：1ショット", "未確認を含む採用をコピー"},
                      PendingCase{"severalLeft", 12, "単独の拡大未確認：12ショット", "未確認を含む採用をコピー"}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return info.param.name; });

struct DestinationCase {
    const char* name;
    friend void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }
    bool external;
    bool chosen;
    // True only when external and chosen both are; the four cases below cover every combination.
    bool shown;
};

// OutputSheet already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class OutputSheetDestination : public OutputSheet, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(OutputSheetDestination, TheDestinationShowsOnlyForAChosenOneInExternalDataMode) {
    output.published.outputPlan = planOf(1);
    output.external = GetParam().external;
    if (GetParam().chosen) output.destination = "/media/外付け/採用";
    const OutputSheetContent content = this->content();
    if (GetParam().shown) {
        EXPECT_EQ(content.destinationLine, std::optional<std::string>("出力先：/media/外付け/採用"));
    } else {
        EXPECT_EQ(content.destinationLine, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, OutputSheetDestination,
                         ::testing::Values(DestinationCase{"externalWithDestination", true, true, true},
                                           DestinationCase{"localWithADestinationLeftOver", false, true, false},
                                           DestinationCase{"externalNotChosenYet", true, false, false},
                                           DestinationCase{"localWithout", false, false, false}),
                         [](const ::testing::TestParamInfo<DestinationCase>& info) { return info.param.name; });

TEST_F(OutputSheet, CancelDropsOnlyThePlanAndConfirmRunsTheCopy) {
    // Built before any plan is published. This works because the model looks up the plan when
    // asked and keeps no copy from construction.
    OutputSheetModel model(rig.store.core(), output, check.inspection(), namingAfterOutput);
    output.published.outputPlan = planOf(2);
    model.cancel();
    EXPECT_EQ(output.calls, std::vector<std::string>{"clearOutput"});
    // Cancelling must not leave a request for the naming settings behind; only the naming button
    // raises this flag.
    EXPECT_FALSE(namingAfterOutput);
    EXPECT_FALSE(model.content());

    output.calls.clear();
    output.published.outputPlan = planOf(2);
    model.confirm();
    EXPECT_EQ(output.calls, std::vector<std::string>{"executeOutput"});
}

TEST_F(OutputSheet, TheConfirmWaitsWhileAnotherFileOperationRuns) {
    OutputSheetModel model(rig.store.core(), output, check.inspection(), namingAfterOutput);
    output.published.outputPlan = planOf(2);
    rig.store.core().setStorageBusy(true);
    EXPECT_FALSE(model.content()->confirmEnabled);
    // Called directly, past the disabled button, to show that confirm() makes the same check
    // itself and sends nothing while storage is busy.
    model.confirm();
    EXPECT_TRUE(output.calls.empty());
    rig.store.core().setStorageBusy(false);
    EXPECT_TRUE(model.content()->confirmEnabled);
}

TEST_F(OutputSheet, TheNamingButtonHandsOverToTheSettingsOnceTheSheetHasClosed) {
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop};
    // The slices are given the fake in place of the store's own keep-copy controls, so the root
    // and the sheet model look at the same published plan.
    RootViewModel root(RootViewSlices::of(testing::workspaceSlicesWithKeepCopy(rig.store, output)), session);
    // The model gets the root's own flag, not a local one as in the other tests, so what
    // setNames() writes is what the root reads on dismissal.
    OutputSheetModel model(rig.store.core(), output, check.inspection(), root.namingAfterOutput);
    output.published.outputPlan = planOf(2);
    ASSERT_EQ(root.sheet()->kind, SheetKind::outputPlan);
    // Raises the flag and drops the plan, which in turn makes root.sheet() empty. The settings
    // come in a second step, when the dismissal is reported.
    model.setNames();
    EXPECT_TRUE(root.namingAfterOutput);
    EXPECT_FALSE(output.published.outputPlan);
    EXPECT_EQ(root.sheet(), std::nullopt);
    // Uses up the flag: it is lowered again, the export tab is chosen and the settings are shown.
    // A later dismissal therefore finds no request left over.
    root.sheetDismissed(SheetKind::outputPlan);
    EXPECT_FALSE(root.namingAfterOutput);
    EXPECT_EQ(root.settingsTab, "書き出し");
    EXPECT_TRUE(rig.store.commands().state().showingSettings);
}

// Over a shoot of thirteen single shots, the first page of six confirmed.
TEST(OutputSheetOverTheCheck, CountsTheShotsStillToCheckAndGoesBackToTheCheckWithEarlierConfirmations) {
    testing::InspectionRig check;
    check.inspection().startInspection(true, std::nullopt);
    // Only one shot gets a decision, yet the commit below confirms the whole page it is on.
    check.inspection().applyInspectionDecisions({check.singleShots[0]}, {}, "採用");
    check.drawPage();
    check.inspection().commitInspection(false);
    check.inspection().endInspection();

    PlanOutput output;
    bool namingAfterOutput = false;
    OutputSheetModel model(check.core(), output, check.inspection(), namingAfterOutput);
    output.published.outputPlan = planOf(2);
    // 13 single shots less the 6 confirmed leave 7.
    EXPECT_EQ(model.content()->pendingShots, 7);
    EXPECT_EQ(model.content()->pendingLine, "単独の拡大未確認：7ショット");
    EXPECT_EQ(model.content()->confirmTitle, "未確認を含む採用をコピー");

    model.backToInspection();
    // Going back clears the plan and executes nothing, so no file is copied on the way.
    EXPECT_EQ(output.calls, std::vector<std::string>{"clearOutput"});
    EXPECT_FALSE(output.published.outputPlan);
    ASSERT_TRUE(check.inspection().inspecting());
    std::set<platform::Uuid> opened;
    // Collected into a set, so neither the order of the shots nor their split into batches
    // matters. Comparing with all thirteen shows that the check is not limited to the seven
    // pending ones.
    for (const InspectionBatch& batch : check.session().batches)
        opened.insert(batch.shotIDs.begin(), batch.shotIDs.end());
    EXPECT_EQ(opened, std::set<platform::Uuid>(check.singleShots.begin(), check.singleShots.end()))
        << "the shots confirmed earlier come back with the pending ones";
}

}  // namespace
}  // namespace selvarin
