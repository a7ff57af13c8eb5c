/*
 * Tests the storage of grouping repair plans on a real temporary folder. A plan lives in one JSON
 * file per project, while pages, triage receipts and verdict batches are appended as separate
 * files to logs under the project's and plan's ids. Loading merges the page and verdict logs into
 * the saved plan, so most tests save a plan, append or plant files, and then compare what load
 * returns or how it refuses. Refusals are compared as the short texts given by outcomeOf. Scene
 * anchors are read from the triage log against a plan held in memory.
 */
#include "agent/grouping/GroupingRepairStorage.h"

#include "agent/grouping/GroupingShoot.h"
#include "agent/visual/VisualOutcome.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::GroupingShoot;
using testing::outcomeOf;
using testing::verdict;

std::string bytesOf(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = fixtures::readFileBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Creates the parent folders first, so a file can be planted in a log that does not exist yet. The
// temporary stream closes at the end of the statement, so the text is written out before the
// caller goes on.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// `offset` counts shots from zero, so page(15, 5) covers shots 16 to 20. The random evidence id
// doubles as the event name under which callers append the page.
GroupingOverviewRecord page(std::int64_t offset, std::int64_t count, std::vector<std::int64_t> inspect = {}) {
    GroupingOverviewRecord record;
    record.offset = offset;
    record.count = count;
    record.input.evidenceID = Uuid::random();
    record.input.imageSHA256 = testing::hexDigest();
    record.input.note = "全体を確認した";
    record.input.inspectBoundaries = std::move(inspect);
    return record;
}

// The new operation id is also the name a batch has to be logged under; two batches made here
// therefore never share a file, even with the same verdicts.
GroupingDecisionBatch batchOf(std::vector<GroupingRepairDecision> decisions) {
    return GroupingDecisionBatch{Uuid::random(), std::move(decisions)};
}

// A shoot of 20 shots in groups of 8 and 12 with a plan of it, and the
// storage over a support folder of its own.
class RepairStorage : public ::testing::Test {
protected:
    GroupingShoot shoot{{8, 12}};
    testing::TempFolder support;
    platform::PosixFileSystem disk;
    // Holds a pointer to `disk` and the path of `support`, so both have to be declared above it.
    // In the same way `plan` is made from `shoot` and has to follow it.
    GroupingRepairStorage storage{{&disk, support.path()}};
    GroupingRepairPlan plan = shoot.make();

    std::filesystem::path folder() const { return support.path() / GroupingRepairStorage::kFolder; }
    std::filesystem::path planFile() const { return folder() / (plan.projectID.text() + ".json"); }
    // Builds the path by hand, as project id, plan id and kind, without asking the storage. That
    // lets a test hold the storage's own answer against it.
    std::filesystem::path log(GroupingEventKind kind) const {
        return folder() / plan.projectID.text() / plan.id.text() / std::string(groupingEventKindName(kind));
    }
    // The plan with every page acknowledged (boundaries 3 and 9 named) and
    // saved; its verdicts still to come.
    void saveReviewedPlan() {
        // Twenty shots take two pages, 15 and then 5. Boundaries 3 and 9 both fall on the first; 9
        // lies between shots 8 and 9, where the group of 8 meets the group of 12.
        testing::acknowledgeAll(plan, {3, 9});
        storage.save(plan);
    }
};

TEST_F(RepairStorage, AProjectWithoutAPlanHasNone) {
    EXPECT_EQ(storage.load(plan.projectID), std::nullopt);
    // Asking for the files of a log that was never made gives an empty list, not an error.
    EXPECT_TRUE(storage.files(plan, GroupingEventKind::overview).empty());
}

TEST_F(RepairStorage, ASavedPlanReadsBackAndKeepsItsPreviousCopy) {
    storage.save(plan);
    EXPECT_EQ(storage.load(plan.projectID), plan);
    // This also changes the fixture's `plan`, so the load below has to return the reviewed plan
    // and not the first one. The second save is what leaves a previous copy behind.
    saveReviewedPlan();
    EXPECT_EQ(storage.load(plan.projectID), plan);
    EXPECT_TRUE(std::filesystem::exists(folder() / (plan.projectID.text() + ".previous.json")));
    const std::string text = bytesOf(planFile());
    EXPECT_EQ(text, encodeRecord(plan, platform::JsonWriteOptions::platformDefault())) << "compact, sorted keys";
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(RepairStorage, APlanAtTheBoundIsSavedAndOneByteMoreIsRefusedWithTheFileLeftAlone) {
    storage.save(plan);
    const std::string before = bytesOf(planFile());
    GroupingRepairPlan large = plan;
    const auto size = [](const GroupingRepairPlan& p) {
        return static_cast<std::int64_t>(encodeRecord(p, platform::JsonWriteOptions::platformDefault()).size());
    };
    // Each added letter is one byte of JSON, so a plan of N bytes gets kMaximumPlanBytes − N
    // letters and lands exactly on the bound. The small plan has to start below the bound, since a
    // negative difference would turn into a huge unsigned length.
    large.projectDigest += std::string(static_cast<std::size_t>(GroupingRepairStorage::kMaximumPlanBytes - size(large)), 'f');
    ASSERT_EQ(size(large), GroupingRepairStorage::kMaximumPlanBytes);
    GroupingRepairPlan over = large;
    over.projectDigest += 'f';
    // The oversized plan goes first, while the file still holds the small one; the unchanged bytes
    // then show that the refusal came before any replacement. The plan exactly on the bound is
    // saved after it.
    EXPECT_EQ(outcomeOf([&] { storage.save(over); }), "invalid");
    EXPECT_EQ(bytesOf(planFile()), before);
    EXPECT_EQ(outcomeOf([&] { storage.save(large); }), "ok");
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(planFile())), GroupingRepairStorage::kMaximumPlanBytes);
}

// One way of spoiling the stored files and the refusal that load has to answer with. The name
// becomes part of the test's name, so it may hold only letters and digits.
struct LoadCase {
    const char* name;
    // Changes the saved plan file, the logs or both; `plan` is the reviewed plan saved.
    std::function<void(const GroupingRepairStorage&, GroupingRepairPlan&, const std::filesystem::path& planFile)> arrange;
    // The text outcomeOf gives for the load, such as "stale", "invalid" or "conflict".
    const char* outcome;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LoadRefusals : public RepairStorage, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadRefusals, NameWhatIsWrongWithTheFiles) {
    saveReviewedPlan();
    // Runs outside outcomeOf on purpose: if a save or append in the arrangement threw, the test
    // would fail instead of taking that for the refusal expected of load.
    GetParam().arrange(storage, plan, planFile());
    EXPECT_EQ(outcomeOf([&] { storage.load(plan.projectID); }), GetParam().outcome);
}

using Storage = GroupingRepairStorage;
using P = GroupingRepairPlan;
using F = std::filesystem::path;

// Changes a copy and saves it over the plan file. The ids stay the same unless `change` alters
// them, so the fixture's `plan` still leads to the same file and logs.
void resave(const Storage& storage, P& plan, const std::function<void(P&)>& change) {
    P changed = plan;
    change(changed);
    storage.save(changed);
}

// The arrangements use save and append where these accept the content, which shows that load makes
// its own checks. Files that could not come from those calls, such as an oversized event, are
// written directly.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadRefusals,
    ::testing::Values(
        LoadCase{"AnotherProjectsPlanUnderThisName",
                 [](const Storage& s, P& p, const F& file) {
                     // The copy is saved under its own project's name and then renamed over this
                     // project's file, so the file name and the projectID inside it disagree.
                     P other = p;
                     other.projectID = Uuid::random();
                     s.save(other);
                     std::filesystem::rename(file.parent_path() / (other.projectID.text() + ".json"), file);
                 },
                 "stale"},
        LoadCase{"APlanOfVersion2", [](const Storage& s, P& p, const F&) { resave(s, p, [](P& c) { c.version = 2; }); },
                 "stale"},
        LoadCase{"OnePageRecordedTwice",
                 [](const Storage& s, P& p, const F&) {
                     // The repeated page is identical to the first, and the plan is refused all
                     // the same. A page repeated between the plan file and the log, by contrast,
                     // counts as one.
                     resave(s, p, [](P& c) { c.overview.push_back(c.overview.front()); });
                 },
                 "stale"},
        LoadCase{"OnePairJudgedTwice",
                 [](const Storage& s, P& p, const F&) {
                     resave(s, p, [](P& c) {
                         // Both verdicts name the pair of shots 2 and 3. Inside a saved plan a
                         // pair may be judged once, whatever the relations say.
                         c.decisions = {verdict(c, 3, "same_scene"), verdict(c, 3, "uncertain")};
                     });
                 },
                 "stale"},
        LoadCase{"APlanFileOverItsBound",
                 [](const Storage&, P&, const F& file) {
                     // Growing the file pads it with zero bytes to one byte past the bound.
                     std::filesystem::resize_file(file, GroupingRepairStorage::kMaximumPlanBytes + 1);
                 },
                 "invalid"},
        LoadCase{"APlanFileThatIsAFolder",
                 [](const Storage&, P&, const F& file) {
                     // The file has to go first, since a folder cannot be created over an existing
                     // file.
                     std::filesystem::remove(file);
                     std::filesystem::create_directory(file);
                 },
                 "invalid"},
        LoadCase{"APageLoggedUnderAnotherName",
                 [](const Storage& s, P& p, const F&) {
                     // The page's content matches the plan, but the event name is not its evidence
                     // id. A page gives "conflict" here, where a batch under a wrong name gives
                     // "invalid".
                     GroupingOverviewRecord record = p.overview.front();
                     s.append(record, Uuid::random(), p);
                 },
                 "conflict"},
        LoadCase{"APageLoggedWithOtherContent",
                 [](const Storage& s, P& p, const F&) {
                     GroupingOverviewRecord record = p.overview.front();
                     // The append itself succeeds, because saving the plan put nothing in the log
                     // and the name is still free. The clash appears when load finds the same
                     // evidence id with another note in the plan file.
                     record.input.note = "別の所見";
                     s.append(record, record.input.evidenceID, p);
                 },
                 "conflict"},
        LoadCase{"ABatchLoggedUnderAnotherName",
                 [](const Storage& s, P& p, const F&) { s.append(batchOf({verdict(p, 3, "same_scene")}), Uuid::random(), p); },
                 "invalid"},
        LoadCase{"AnEmptyBatch",
                 [](const Storage& s, P& p, const F&) {
                     // Logged under its own operation id, so that having no verdicts is the only
                     // thing wrong with it.
                     const GroupingDecisionBatch batch = batchOf({});
                     s.append(batch, batch.operationID, p);
                 },
                 "invalid"},
        LoadCase{"ABatchOfNine",
                 [](const Storage& s, P& p, const F&) {
                     // Nine copies of one verdict agree with each other, so the number in the
                     // batch is what gets refused, not a contradiction.
                     const GroupingDecisionBatch batch = batchOf(std::vector(9, verdict(p, 3, "same_scene")));
                     s.append(batch, batch.operationID, p);
                 },
                 "invalid"},
        LoadCase{"AVerdictOnNoPairOfThePlan",
                 [](const Storage& s, P& p, const F&) {
                     GroupingRepairDecision stray = verdict(p, 3, "same_scene");
                     // The verdict is otherwise a proper one; only its pair is unknown to the
                     // plan.
                     stray.pairID = Uuid::random();
                     const GroupingDecisionBatch batch = batchOf({stray});
                     s.append(batch, batch.operationID, p);
                 },
                 "invalid"},
        LoadCase{"TwoBatchesThatDisagree",
                 [](const Storage& s, P& p, const F&) {
                     // Each batch is acceptable alone and has its own operation id, so both files
                     // land. The contradiction over boundary 3 shows only when load reads the log
                     // as a whole.
                     for (const char* relation : {"same_scene", "different_scene"}) {
                         const GroupingDecisionBatch batch = batchOf({verdict(p, 3, relation)});
                         s.append(batch, batch.operationID, p);
                     }
                 },
                 "conflict"},
        LoadCase{"ABatchThatDisagreesWithThePlan",
                 [](const Storage& s, P& p, const F&) {
                     // The plan file gets its verdict first. The batch is built from the unchanged
                     // `p`, but the pair ids are the same in both, so the two verdicts meet on one
                     // pair.
                     resave(s, p, [](P& c) { c.decisions = {verdict(c, 3, "same_scene")}; });
                     const GroupingDecisionBatch batch = batchOf({verdict(p, 3, "uncertain")});
                     s.append(batch, batch.operationID, p);
                 },
                 "conflict"},
        LoadCase{"AnEventFileOverItsBound",
                 [](const Storage& s, P& p, const F&) {
                     const F log = s.events(p, GroupingEventKind::overview, true);
                     // The name has to be a proper event name, a UUID with .json, because other
                     // names are passed over. The file is written directly since append refuses a
                     // record of this size.
                     writeText(log / (Uuid::random().text() + ".json"),
                               std::string(GroupingRepairStorage::kMaximumEventBytes + 1, ' '));
                 },
                 "invalid"},
        LoadCase{"ALogOfMoreThan100000Entries",
                 [](const Storage& s, P& p, const F&) {
                     const F log = s.events(p, GroupingEventKind::decisions, true);
                     // The test is <= so that one entry more than kMaximumEvents is created, x0 up
                     // to x followed by the bound. None of these names is an event name, which
                     // shows that the bound counts all entries of the folder. Passing true to
                     // events is what makes the folder, as a plain stream would not.
                     for (std::size_t i = 0; i <= GroupingRepairStorage::kMaximumEvents; ++i) {
                         std::ofstream(log / ("x" + std::to_string(i)));
                     }
                 },
                 "invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepairStorage, LoggedPagesAndBatchesCountEvenWhenThePlanWasNotSavedAfterThem) {
    storage.save(plan);
    // The second page reaches its log before the first.
    const GroupingOverviewRecord second = page(15, 5);
    const GroupingOverviewRecord first = page(0, 15, {3, 9});
    storage.append(second, second.input.evidenceID, plan);
    storage.append(first, first.input.evidenceID, plan);
    GroupingRepairPlan loaded = *storage.load(plan.projectID);
    ASSERT_EQ(loaded.overview, (std::vector{first, second})) << "in page order";
    EXPECT_TRUE(loaded.overviewComplete());

    // Verdicts come back in the order of their pairs, each once.
    const GroupingRepairDecision apart = verdict(plan, 9, "different_scene");
    // The verdict on boundary 9 is logged twice, in both batches, and the batch that also judges
    // boundary 3 arrives last. The expected result is boundary 3 and then boundary 9, once each:
    // identical repeats merge, and the order follows the pairs.
    const GroupingDecisionBatch later = batchOf({apart});
    const GroupingDecisionBatch earlier = batchOf({verdict(plan, 3, "same_scene"), apart});
    storage.append(later, later.operationID, plan);
    storage.append(earlier, earlier.operationID, plan);
    loaded = *storage.load(plan.projectID);
    EXPECT_EQ(loaded.decisions, (std::vector{earlier.decisions[0], later.decisions[0]}));

    // The pages already in the plan file and in the log are one.
    storage.save(loaded);
    EXPECT_EQ(storage.load(plan.projectID), loaded);
}

TEST_F(RepairStorage, AnAppendIsWrittenOnceAndAnotherRecordUnderItsNameIsAConflict) {
    storage.save(plan);
    const GroupingOverviewRecord record = page(0, 15);
    const Uuid id = record.input.evidenceID;
    storage.append(record, id, plan);
    const F file = log(GroupingEventKind::overview) / (id.text() + ".json");
    const auto written = std::filesystem::last_write_time(file);
    const std::string bytes = bytesOf(file);
    // Repeating an append with the same content succeeds without touching the file, as the
    // unchanged write time shows. A caller unsure whether an append landed can therefore make it
    // again.
    EXPECT_EQ(outcomeOf([&] { storage.append(record, id, plan); }), "ok");
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    GroupingOverviewRecord other = record;
    other.input.note = "別の所見";
    // The name is taken by other content, so the first record stays and the second is refused; the
    // byte comparison shows that nothing was overwritten.
    EXPECT_EQ(outcomeOf([&] { storage.append(other, id, plan); }), "conflict");
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_EQ(storage.files(plan, GroupingEventKind::overview), std::vector<std::string>{id.text() + ".json"});
}

TEST_F(RepairStorage, AnEventOverItsBoundIsRefusedUnwritten) {
    storage.save(plan);
    GroupingOverviewRecord record = page(0, 15);
    // The note alone fills the whole bound, so the JSON around it is certain to push the record
    // over.
    record.input.note = std::string(GroupingRepairStorage::kMaximumEventBytes, 'n');
    EXPECT_EQ(outcomeOf([&] { storage.append(record, record.input.evidenceID, plan); }), "invalid");
    EXPECT_TRUE(storage.files(plan, GroupingEventKind::overview).empty());
}

TEST_F(RepairStorage, EachKindHasItsOwnLogOfThePlan) {
    storage.save(plan);
    const GroupingOverviewRecord record = page(0, 15);
    storage.append(record, record.input.evidenceID, plan);
    GroupingTriageReceipt receipt{plan.id, plan.projectID, plan.revision, record.input.evidenceID,
                                  record.input.imageSHA256, std::nullopt};
    // The receipt is logged under the same evidence id as the page, so two files of the same name
    // exist. They stay apart only because each kind has its own folder.
    storage.append(receipt, receipt.evidenceID, plan);
    const GroupingDecisionBatch batch = batchOf({verdict(plan, 3, "same_scene")});
    storage.append(batch, batch.operationID, plan);
    for (const auto& [kind, id] : {std::pair{GroupingEventKind::overview, record.input.evidenceID},
                                   std::pair{GroupingEventKind::triage, receipt.evidenceID},
                                   std::pair{GroupingEventKind::decisions, batch.operationID}}) {
        EXPECT_EQ(storage.events(plan, kind, false), log(kind));
        EXPECT_EQ(storage.files(plan, kind), std::vector<std::string>{id.text() + ".json"}) << groupingEventKindName(kind);
    }
    // Same project but a new plan id. As the logs lie under the plan id, events of the old plan
    // cannot leak into the new one.
    GroupingRepairPlan next = plan;
    next.id = Uuid::random();
    EXPECT_TRUE(storage.files(next, GroupingEventKind::overview).empty()) << "another plan starts with empty logs";
}

TEST_F(RepairStorage, NamesThatAreNoEventArePassedOver) {
    saveReviewedPlan();
    // Passing true creates the log folders; saving the plan alone has not made them.
    const F overview = storage.events(plan, GroupingEventKind::overview, true);
    const F decisions = storage.events(plan, GroupingEventKind::decisions, true);
    // Stands for a write that was cut off midway. Its content would not parse, so the load at the
    // end passes only if such names are skipped before they are read.
    writeText(overview / ".selvarin-record-3f2a.tmp", "{\"half\":");
    writeText(overview / ".DS_Store", "index");
    writeText(decisions / "notes.txt", "not an event");
    writeText(decisions / "not-a-uuid.json", "{}");
    EXPECT_TRUE(storage.files(plan, GroupingEventKind::overview).empty());
    EXPECT_TRUE(storage.files(plan, GroupingEventKind::decisions).empty());
    EXPECT_EQ(storage.load(plan.projectID), plan);
}

TEST_F(RepairStorage, TheFolderIsRefusedThroughALink) {
    testing::TempFolder elsewhere;
    // The link has to be in place before the storage creates anything under the support folder, so
    // this test saves no plan first.
    std::filesystem::create_directory_symlink(elsewhere.path(), support.path() / "Selvarin");
    EXPECT_ANY_THROW(storage.directory());
    EXPECT_ANY_THROW(storage.load(plan.projectID));
}

// The process killed before each file call of an append in turn: the plan
// still loads, with the page or without it, and the append made again lands.
TEST_F(RepairStorage, AnAppendKilledAtAnyCallLeavesThePlanLoadable) {
    storage.save(plan);
    testing::FaultInjectingFileSystem faulty(disk);
    const GroupingRepairStorage through({&faulty, support.path()});
    const GroupingOverviewRecord probe = page(0, 15);
    faulty.reset();
    // A trial append without faults counts the file calls it takes, which gives the range of the
    // loop below. The assertion after it keeps that loop from passing with almost no rounds.
    through.append(probe, probe.input.evidenceID, plan);
    const std::size_t calls = faulty.callCount();
    ASSERT_GT(calls, 3u);
    const F logs = folder() / plan.projectID.text();
    // Removes the project's log folders but not its plan file, which lies beside them. Each round
    // has to begin without these folders, as the counted append did, or its calls would not match
    // the count.
    std::filesystem::remove_all(logs);

    for (std::size_t stop = 1; stop <= calls; ++stop) {
        SCOPED_TRACE("killed before call " + std::to_string(stop));
        const GroupingOverviewRecord record = page(0, 15);
        // File calls fail from number `stop` on, so the append gets through stop − 1 of them. The
        // result is not checked, since the test is about what is left on disk.
        faulty.stopFrom(stop);
        outcomeOf([&] { through.append(record, record.input.evidenceID, plan); });
        faulty.reset();
        std::optional<GroupingRepairPlan> loaded;
        // Loading goes through the plain file system, like a new process after the kill. The page
        // may be missing or whole, but a half-written event must not make the load fail.
        ASSERT_EQ(outcomeOf([&] { loaded = storage.load(plan.projectID); }), "ok");
        EXPECT_TRUE(loaded->overview.empty() || loaded->overview == std::vector{record});
        // Uses the same record and name, so this succeeds both when the killed append left nothing
        // and when its file had already landed.
        EXPECT_EQ(outcomeOf([&] { storage.append(record, record.input.evidenceID, plan); }), "ok");
        EXPECT_EQ(storage.load(plan.projectID)->overview, std::vector{record});
        // Back to a plan without logs for the next round.
        std::filesystem::remove_all(logs);
    }
}

// Scene anchors carried by triage receipts.

VisualSceneSignature greySignature() {
    VisualSceneSignature signature;
    signature.rgb.fill(128);
    signature.meanLuma = 128;
    return signature;
}

// One change to a receipt that would otherwise be accepted, with the outcome that sceneAnchor has
// to give.
struct AnchorCase {
    const char* name;
    std::function<void(GroupingTriageReceipt&, const GroupingRepairPlan&)> change;
    const char* outcome;
    bool anchored;  // when "ok": the anchor is given back
};

void PrintTo(const AnchorCase& c, std::ostream* out) { *out << c.name; }

class SceneAnchors : public RepairStorage, public ::testing::WithParamInterface<AnchorCase> {};

// The first page covers shots 1 to 15; shot 15 is in the second group (9 to 20).
TEST_P(SceneAnchors, FitThePageTheyWereIssuedFor) {
    // Set before the receipt is built, which carries revision 8 as well; the case with revision 7
    // then differs in that alone.
    plan.revision = 8;
    const GroupingOverviewRecord record = page(0, 15);
    // The page is recorded only in memory and the plan is never saved, so sceneAnchor has to work
    // from the plan it is given and the triage log.
    plan.recordOverview(record);
    // Shot numbers count from one while the vector counts from zero, so shots[11] goes with
    // shotIndex 12. That shot lies on the page and in its last group.
    GroupingTriageReceipt receipt{plan.id, plan.projectID, 8, record.input.evidenceID, record.input.imageSHA256,
                                  GroupingSceneAnchor{plan.shots[11].groupID, plan.shots[11].shotID, 12, greySignature()}};
    GetParam().change(receipt, plan);
    // The file is named after the page even when the case changed the receipt's own evidenceID.
    // The receipt is therefore still found under the page, and the mismatch inside it gives the
    // "stale".
    storage.append(receipt, record.input.evidenceID, plan);
    std::optional<GroupingSceneAnchor> anchor;
    EXPECT_EQ(outcomeOf([&] { anchor = storage.sceneAnchor(plan, nullptr, true); }), GetParam().outcome);
    if (std::string(GetParam().outcome) == "ok") {
        EXPECT_EQ(anchor.has_value(), GetParam().anchored);
        if (anchor) EXPECT_EQ(*anchor, *receipt.anchor);
        // Naming the plan's last page outright gives the same anchor as passing no page.
        EXPECT_EQ(storage.sceneAnchor(plan, &plan.overview.back(), false), anchor) << "the page named";
    }
}

using Receipt = GroupingTriageReceipt;

// A receipt of another plan, project, revision, image or page is "stale"; an anchor that does not
// fit its page is "invalid". Shot 15 is the last one allowed, while 16 is refused although it is
// in the same group. Shot 4 is on the page but in the first group, so it is refused too. The shot
// and group ids also have to belong to the given number: shots[12] is shot 13, not 12.
INSTANTIATE_TEST_SUITE_P(
    Receipts, SceneAnchors,
    ::testing::Values(
        AnchorCase{"AnAnchorInTheLastGroupOfThePage", [](Receipt&, const P&) {}, "ok", true},
        AnchorCase{"AnAnchorOnTheLastShotOfThePage",
                   [](Receipt& r, const P& p) { r.anchor = GroupingSceneAnchor{p.shots[14].groupID, p.shots[14].shotID, 15, greySignature()}; },
                   "ok", true},
        AnchorCase{"AReceiptWithoutAnchor", [](Receipt& r, const P&) { r.anchor.reset(); }, "ok", false},
        AnchorCase{"AReceiptOfAnotherPlan", [](Receipt& r, const P&) { r.planID = Uuid::random(); }, "stale", false},
        AnchorCase{"AReceiptOfAnotherProject", [](Receipt& r, const P&) { r.projectID = Uuid::random(); }, "stale", false},
        AnchorCase{"AReceiptOfRevision7ForAPlanOfRevision8", [](Receipt& r, const P&) { r.revision = 7; }, "stale", false},
        AnchorCase{"AReceiptOfAnotherImage", [](Receipt& r, const P&) { r.imageSHA256 = testing::hexDigest('c'); }, "stale",
                   false},
        AnchorCase{"AReceiptOfAnotherPage", [](Receipt& r, const P&) { r.evidenceID = Uuid::random(); }, "stale", false},
        AnchorCase{"AnAnchorPastThePage",
                   [](Receipt& r, const P& p) { r.anchor = GroupingSceneAnchor{p.shots[15].groupID, p.shots[15].shotID, 16, greySignature()}; },
                   "invalid", false},
        AnchorCase{"AnAnchorAtShotZero", [](Receipt& r, const P&) { r.anchor->shotIndex = 0; }, "invalid", false},
        AnchorCase{"AnAnchorInAnEarlierGroup",
                   [](Receipt& r, const P& p) { r.anchor = GroupingSceneAnchor{p.shots[3].groupID, p.shots[3].shotID, 4, greySignature()}; },
                   "invalid", false},
        AnchorCase{"AnAnchorNamingAnotherShot", [](Receipt& r, const P& p) { r.anchor->shotID = p.shots[12].shotID; },
                   "invalid", false},
        AnchorCase{"AnAnchorNamingAnotherGroup", [](Receipt& r, const P& p) { r.anchor->groupID = p.shots[0].groupID; },
                   "invalid", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepairStorage, ASceneAnchorNeedsAPageAndItsReceiptOnlyWhenRequired) {
    // Without a recorded page there is nothing a receipt could belong to, so even a required
    // anchor is simply absent.
    EXPECT_EQ(storage.sceneAnchor(plan, nullptr, true), std::nullopt) << "no page yet";
    const GroupingOverviewRecord record = page(0, 15);
    plan.recordOverview(record);
    EXPECT_EQ(storage.sceneAnchor(plan, nullptr, false), std::nullopt);
    // Once a page is recorded, the last argument decides what a missing receipt means: no anchor
    // when false, a refusal when true.
    EXPECT_NE(outcomeOf([&] { storage.sceneAnchor(plan, nullptr, true); }), "ok") << "the receipt must be there";
}

}  // namespace
}  // namespace selvarin
