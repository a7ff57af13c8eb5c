/*
 * Builds small shoots on disk with ShootRig, asks OutputService for a plan and compares the
 * planned items with literal names. A test first sets the rename settings on rig.project, then
 * calls addShot, which writes the files and appends their records, and last calls makePlan.
 * Earlier outputs are imitated by pushing an OutputRecord onto an asset, so no copy is run here.
 * Records are reached by index, which relies on addShot appending the RAW before the JPEG.
 */
#include "model/OLError.h"
#include "output/OutputService.h"
#include "platform/CancellationError.h"
#include "output/ShootRig.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using testing::ShootRig;
using testing::ShotToWrite;

// Keeps the order of the plan, so a comparison with a literal list checks the sequence of items as
// well as their names.
std::vector<std::string> names(const OutputPlan& plan) {
    std::vector<std::string> out;
    for (const auto& item : plan.items) out.push_back(item.destinationName);
    return out;
}

// Leaves the last argument of makePlan empty, the place where the checkpoint test passes its
// cancellation callback.
OutputPlan planOf(ShootRig& rig, OutputMode mode = OutputMode::both) {
    return OutputService(rig.services()).makePlan(rig.project, mode, {});
}

// --- Which files a kept shot contributes -------------------------------------------

struct ModeCase {
    // Also becomes the suffix of the test name, so it must be unique in the suite and hold only
    // characters GoogleTest accepts there.
    const char* label;
    // GoogleTest finds this by argument-dependent lookup and prints the label for a failed case
    // instead of the raw bytes of the struct.
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.label; }
    OutputMode mode;
    ReviewState raw;
    ReviewState jpeg;
    std::vector<std::string> expected;
};

class ModeSelection : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeSelection, TakesTheKeptFilesTheModeAsksFor) {
    const ModeCase& c = GetParam();
    ShootRig rig;
    rig.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .rawReview = c.raw, .jpegReview = c.jpeg});
    EXPECT_EQ(names(planOf(rig, c.mode)), c.expected);
}

// The two "first" modes choose among kept files only: in rawFirstOnlyJpegKept the RAW is on hold,
// so the JPEG is planned although RAW is preferred. A shot with no kept file contributes nothing,
// even in mode both.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeSelection,
    ::testing::Values(ModeCase{"bothKept", OutputMode::both, ReviewState::keep, ReviewState::keep,
                               {"DSC00001.ARW", "DSC00001.JPG"}},
                      ModeCase{"bothWithJpegRejected", OutputMode::both, ReviewState::keep, ReviewState::reject,
                               {"DSC00001.ARW"}},
                      ModeCase{"rawFirst", OutputMode::rawFirst, ReviewState::keep, ReviewState::keep, {"DSC00001.ARW"}},
                      ModeCase{"rawFirstOnlyJpegKept", OutputMode::rawFirst, ReviewState::hold, ReviewState::keep,
                               {"DSC00001.JPG"}},
                      ModeCase{"jpegFirst", OutputMode::jpegFirst, ReviewState::keep, ReviewState::keep,
                               {"DSC00001.JPG"}},
                      ModeCase{"nothingKept", OutputMode::both, ReviewState::reject, ReviewState::unreviewed, {}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.label); });

// --- Built-in names ------------------------------------------------------------------

struct DefaultNameCase {
    const char* label;
    friend void PrintTo(const DefaultNameCase& c, std::ostream* os) { *os << c.label; }
    bool rename;
    std::string rule;
    std::optional<std::string> capture;
    std::optional<std::string> serial;
    std::vector<std::string> expected;
};

class DefaultNames : public ::testing::TestWithParam<DefaultNameCase> {};

TEST_P(DefaultNames, FollowTheTemplateWithOneSerialPerShot) {
    const DefaultNameCase& c = GetParam();
    ShootRig rig;
    // The slash would act as a path separator in a file name. The expected names show it replaced:
    // 春/祭り becomes 春-祭り.
    rig.project.originalProjectName = "春/祭り";
    rig.project.settings.renameEnabled = c.rename;
    rig.project.settings.renameTemplate = c.rule;
    rig.addShot({.stem = "DSC00001", .capture = c.capture, .serial = c.serial});
    EXPECT_EQ(names(planOf(rig)), c.expected);
}

// RAW and JPEG of one shot carry the same serial, 000001 in these cases. The last two cases fall
// back to the original name because the capture text lacks the "YYYY:MM:DD HH:MM:SS" form. The
// dashed one still gets a parsed date from the rig, so having a parsed date is not enough to fill
// the template.
INSTANTIATE_TEST_SUITE_P(
    Templates, DefaultNames,
    ::testing::Values(
        DefaultNameCase{"renamingOff", false, "yyyy-MM-dd_HH-mm-ss_連番", "2024:05:01 10:00:00", {},
                        {"DSC00001.ARW", "DSC00001.JPG"}},
        DefaultNameCase{"stampAndSerial", true, "yyyy-MM-dd_HH-mm-ss_連番", "2024:05:01 10:00:00", {},
                        {"2024-05-01_10-00-00_000001.ARW", "2024-05-01_10-00-00_000001.JPG"}},
        DefaultNameCase{"dateAndProjectMadeSafe", true, "yyyy-MM-dd_案件名_連番", "2024:05:01 10:00:00", {},
                        {"2024-05-01_春-祭り_000001.ARW", "2024-05-01_春-祭り_000001.JPG"}},
        DefaultNameCase{"bodySerialMadeSafe", true, "yyyy-MM-dd_HH-mm-ss_カメラ別名_連番", "2024:05:01 10:00:00",
                        "AB/12:3", {"2024-05-01_10-00-00_AB-12-3_000001.ARW", "2024-05-01_10-00-00_AB-12-3_000001.JPG"}},
        DefaultNameCase{"unidentifiedBody", true, "yyyy-MM-dd_HH-mm-ss_カメラ別名_連番", "2024:05:01 10:00:00",
                        std::nullopt,
                        {"2024-05-01_10-00-00_カメラ未識別_000001.ARW", "2024-05-01_10-00-00_カメラ未識別_000001.JPG"}},
        DefaultNameCase{"dashedCaptureFallsBack", true, "yyyy-MM-dd_HH-mm-ss_連番", "2024-05-01 10:00:00", {},
                        {"DSC00001.ARW", "DSC00001.JPG"}},
        DefaultNameCase{"shortCaptureFallsBack", true, "yyyy-MM-dd_HH-mm-ss_連番", "2024:05:01", {},
                        {"DSC00001.ARW", "DSC00001.JPG"}}),
    [](const ::testing::TestParamInfo<DefaultNameCase>& info) { return std::string(info.param.label); });

// B is added before A but was captured a second later, so A takes 000013 and B 000014. N has no
// capture time to fill the template with; it keeps its own name and comes last.
TEST(OutputPlan, SerialsFollowCaptureOrderFromTheHighestUsedOne) {
    ShootRig rig;
    rig.project.settings.renameEnabled = true;
    rig.addShot({.stem = "B", .capture = "2024:05:01 10:00:02", .jpeg = false});
    rig.addShot({.stem = "A", .capture = "2024:05:01 10:00:01", .jpeg = false});
    rig.addShot({.stem = "N", .capture = std::nullopt, .jpeg = false});
    // An earlier output of a rejected photo names serial 12.
    rig.addShot({.stem = "OLD", .capture = "2024:04:01 10:00:00", .raw = false, .jpegReview = ReviewState::reject});
    // The OLD shot was added without a RAW, so back() is its JPEG record. That photo is rejected
    // and yields no item, yet the serial in its record still moves the next one to 13.
    rig.project.assets.back().outputRecords.push_back(
        OutputRecord{platform::Uuid::random(), rig.project.selectedRelativePath + "/x_000012.JPG", "aa", {}, {}, false,
                     {}, {}});
    EXPECT_EQ(names(planOf(rig)), (std::vector<std::string>{"2024-05-01_10-00-01_000013.ARW",
                                                             "2024-05-01_10-00-02_000014.ARW", "N.ARW"}));
}

// The two stems differ only in case, so this also checks that names are compared without regard to
// case; on a case-insensitive volume the second copy would otherwise land on the first.
TEST(OutputPlan, SameNamesInTwoFoldersGetTheLaterOneTheIdSuffix) {
    ShootRig rig;
    rig.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .jpeg = false, .folder = "a"});
    rig.addShot({.stem = "dsc00001", .capture = "2024:05:01 10:00:01", .jpeg = false, .folder = "b"});
    const OutputPlan plan = planOf(rig);
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].destinationName, "DSC00001.ARW");
    // The suffix is the first eight characters of the asset's own id. Each shot here has one file,
    // so assets[1] is the later photo.
    EXPECT_EQ(plan.items[1].destinationName, "dsc00001_" + rig.project.assets[1].id.text().substr(0, 8) + ".ARW");
}

TEST(OutputPlan, ASidecarSharedByRawAndJpegIsCopiedOnceAfterTheFirstPhoto) {
    ShootRig rig;
    rig.addShot({.stem = "DSC01234", .capture = "2024:05:01 10:00:00", .sidecar = true});
    const OutputPlan plan = planOf(rig);
    EXPECT_EQ(names(plan), (std::vector<std::string>{"DSC01234.ARW", "DSC01234.xmp", "DSC01234.JPG"}));
    // The sidecar item is tied to the RAW, the photo it follows, and not to the JPEG that shares
    // its stem.
    EXPECT_EQ(plan.items[1].assetID, rig.project.assets[0].id);
    EXPECT_EQ(plan.items[1].source, rig.project.allDataRelativePath + "/DSC01234.xmp");
    // The rig writes the sidecar without an AssetRecord, so there is no recorded size the plan
    // could have taken over.
    EXPECT_GT(plan.items[1].byteSize, 0);
}

TEST(OutputPlan, CarriesTheProjectRevisionAndTheCountsOfTheWholeProject) {
    ShootRig rig;
    rig.addShot({.stem = "A", .capture = "2024:05:01 10:00:00", .rawReview = ReviewState::hold,
                 .jpegReview = ReviewState::unreviewed});
    rig.addShot({.stem = "B", .capture = "2024:05:01 10:00:01", .rawReview = ReviewState::hold,
                 .jpegReview = ReviewState::reject});
    const OutputPlan plan = planOf(rig);
    EXPECT_TRUE(plan.items.empty());
    // Both RAWs are on hold and one JPEG is unreviewed; the rejected JPEG enters neither count.
    // The counts are filled although the plan has no items.
    EXPECT_EQ(plan.heldCount, 2);
    EXPECT_EQ(plan.unreviewedCount, 1);
    EXPECT_EQ(plan.projectID, rig.project.projectID);
    // The ShootRig constructor sets this revision.
    EXPECT_EQ(plan.revision, 3);
    EXPECT_EQ(plan.mode, "RAW＋JPEG");
}

TEST(OutputPlan, APhotoCopiedBeforeKeepsItsNameAfterTheSettingsChanged) {
    ShootRig rig;
    rig.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .jpeg = false});
    rig.project.assets[0].outputRecords.push_back(OutputRecord{
        platform::Uuid::random(), rig.project.selectedRelativePath + "/DSC00001.ARW", "aa", {}, {}, false, {}, {}});
    // Turned on only after the record exists. The name already used must win over the template, or
    // the same photo would be planned again under a second name.
    rig.project.settings.renameEnabled = true;
    EXPECT_EQ(names(planOf(rig)), (std::vector<std::string>{"DSC00001.ARW"}));
}

// The shot's earlier name with another extension (rule b) may not land on a
// name another file of the plan takes: no two items share a destination.
TEST(OutputPlan, NoTwoItemsOfOnePlanShareADestination) {
    ShootRig rig;
    rig.project.settings.renameEnabled = true;
    // Shot 1: its RAW was copied as "X.ARW"; its JPEG is new.
    rig.addShot({.stem = "S1", .capture = "2024:05:01 10:00:00"});
    rig.project.assets[0].outputRecords.push_back(OutputRecord{
        platform::Uuid::random(), rig.project.selectedRelativePath + "/X.ARW", "aa", {}, {}, false, {}, {}});
    // Shot 2: its JPEG was copied as "X.JPG" (named by hand, say); its RAW is new.
    rig.addShot({.stem = "S2", .capture = "2024:05:01 10:00:01"});
    // Each shot adds two records, so indices 0 and 1 belong to S1 and 2 and 3 to S2; this is the
    // JPEG of S2. Carrying the name X over to the JPEG of S1 would give X.JPG, which this record
    // already holds.
    rig.project.assets[3].outputRecords.push_back(OutputRecord{
        platform::Uuid::random(), rig.project.selectedRelativePath + "/X.JPG", "bb", {}, {}, false, {}, {}});
    const OutputPlan plan = planOf(rig);
    std::set<std::string> seen;
    // insert reports false in second when the name is already in the set, so a failure names the
    // duplicate.
    for (const auto& name : names(plan)) EXPECT_TRUE(seen.insert(name).second) << name << " planned twice";
    // Without this count, a plan that avoided the clash by dropping a file would pass.
    EXPECT_EQ(plan.items.size(), 4u);
}

TEST(OutputPlan, ACustomRuleSecondPlanKeepsEarlierNamesAndNeverReusesThemForNewShots) {
    ShootRig rig;
    rig.project.settings.renameTemplate = "custom-v1";
    rig.project.settings.outputNaming = OutputNamingOptions{"採用_{連番}", 1, 4, 1};
    rig.addShot({.stem = "A", .capture = "2024:05:01 10:00:00"});
    const OutputPlan first = planOf(rig);
    EXPECT_EQ(names(first), (std::vector<std::string>{"採用_0001.ARW", "採用_0001.JPG"}));
    // Makes the first plan look carried out. Item i matches asset i because the single shot was
    // added, and planned, as RAW then JPEG.
    for (std::size_t i = 0; i < first.items.size(); ++i)
        rig.project.assets[i].outputRecords.push_back(
            OutputRecord{first.generationID, rig.project.selectedRelativePath + "/" + first.items[i].destinationName,
                         "aa", {}, {}, false, {}, {}});
    // A new shot captured earlier takes ordinal 0, whose name is taken.
    const platform::Uuid shot = rig.addShot({.stem = "B", .capture = "2024:04:01 10:00:00"});
    const OutputPlan second = planOf(rig);
    // Taken from the shot id, not the asset id as with built-in names, so the RAW and JPEG of the
    // new shot keep a common stem.
    const std::string suffix = "_" + shot.text().substr(0, 8);
    EXPECT_EQ(names(second), (std::vector<std::string>{"採用_0001" + suffix + ".ARW", "採用_0001" + suffix + ".JPG",
                                                        "採用_0001.ARW", "採用_0001.JPG"}));
}

// With no serial in the rule both shots produce the same name. The first by capture time keeps it
// bare and the later one is told apart by its shot id.
TEST(OutputPlan, ATemplateOfOnlyTextGivesLaterShotsTheirShotSuffix) {
    ShootRig rig;
    rig.project.settings.renameTemplate = "custom-v1";
    rig.project.settings.outputNaming = OutputNamingOptions{"採用", 1, 4, 1};
    rig.addShot({.stem = "A", .capture = "2024:05:01 10:00:00", .jpeg = false});
    rig.addShot({.stem = "B", .capture = "2024:05:01 10:00:01", .jpeg = false});
    const OutputPlan plan = planOf(rig);
    EXPECT_EQ(names(plan), (std::vector<std::string>{"採用.ARW", "採用_" + rig.project.assets[1].shotID.text().substr(0, 8) +
                                                                       ".ARW"}));
}

// A first run that does not cancel counts how often the callback is asked. The plan is then
// repeated once per count, cancelling at question 1, 2 and so on, so a checkpoint that ignored the
// answer would show up by its number.
TEST(OutputPlan, StopsWithTheCancellationAtEveryCheckpoint) {
    ShootRig rig;
    rig.addShot({.stem = "A", .capture = "2024:05:01 10:00:00"});
    rig.addShot({.stem = "B", .capture = "2024:05:01 10:00:01"});
    int asked = 0;
    OutputService(rig.services()).makePlan(rig.project, OutputMode::both, [&] {
        ++asked;
        return false;
    });
    // Stops the test if the callback is hardly asked, since the loop below would then prove little
    // or not run at all.
    ASSERT_GT(asked, 4);
    for (int stopAt = 1; stopAt <= asked; ++stopAt) {
        int count = 0;
        EXPECT_THROW(OutputService(rig.services()).makePlan(rig.project, OutputMode::both,
                                                            [&] { return ++count >= stopAt; }),
                     platform::CancellationError)
            << "checkpoint " << stopAt;
    }
}

TEST(OutputPlan, AProjectNoOpenFolderCoversIsRefused) {
    ShootRig rig;
    // The rig opened access to its root only. No shot is added, so the refusal has to come from
    // the project path itself and not from a file that cannot be read.
    rig.project.projectRootPath = (rig.folder.path() / "elsewhere").string();
    EXPECT_THROW(planOf(rig), AccessFailure);
}

}  // namespace
}  // namespace selvarin
