/*
 * Checks how operation journals are written, encoded again during a run, closed, and found again
 * on disk. Keep-copy journals are built by journalOf and stepFor and saved with saveOutput,
 * organisation journals go through save, and both kinds land in one folder under the text of their
 * operation ID. The tests then read the raw bytes back, decode them, or let
 * discoverOutputTransactions sort them by kind, project and state. Closing works on the saved
 * file, so a journal has to be saved before markOutputCompleted is called.
 */
#include "model/OLError.h"
#include "output/LocalOperationJournal.h"
#include "output/ShootRig.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ShootRig;

// Takes the project and the clock as they are at the call: the snapshot is a copy, so shots must
// be added to the rig first. The phase and the completed flag keep their defaults, and there are
// no steps yet.
OutputTransactionJournal journalOf(const ShootRig& rig) {
    OutputTransactionJournal journal;
    journal.operationID = platform::Uuid::random();
    journal.projectID = rig.project.projectID;
    journal.projectRootPath = rig.project.projectRootPath;
    journal.projectRevision = rig.project.revision;
    journal.mode = "RAW優先";
    journal.projectSnapshot = rig.project;
    journal.createdAt = rig.clock;
    journal.updatedAt = rig.clock;
    return journal;
}

// The source path is the asset's own, while the staging and destination paths are only text with
// no file behind them, since these tests look at the journal and not at copying. A file A.ARW gets
// the destination k/A.ARW, which the output records below repeat in order to match.
OutputTransactionStep stepFor(const AssetRecord& asset, const std::string& digest, OutputTransactionPhase phase) {
    OutputTransactionStep step;
    step.assetID = asset.id;
    step.sourceRelativePath = asset.currentRelativePath;
    step.stagingRelativePath = "r/output-staging/x/" + asset.originalName;
    step.destinationRelativePath = "k/" + asset.originalName;
    step.sha256 = digest;
    step.phase = phase;
    return step;
}

class OperationJournal : public ::testing::Test {
protected:
    ShootRig rig;
    // Builds the path of a saved journal; the suffix .previous.json gives the copy of the save
    // before it.
    fs::path file(const platform::Uuid& id, const char* suffix = ".json") {
        return rig.journalFolder() / (id.text() + suffix);
    }
};

TEST_F(OperationJournal, TheFirstSaveLeavesNoPreviousCopyAndTheSecondKeepsTheFirstsBytes) {
    OutputTransactionJournal journal = journalOf(rig);
    LocalOperationJournal::saveOutput(rig.services(), journal);
    EXPECT_FALSE(fs::exists(file(journal.operationID, ".previous.json")));
    // Read before the second save, which replaces this file.
    const std::string first = testing::fileBytes(file(journal.operationID));
    // The change makes the second save differ from the first. Without it, equal bytes could not
    // show which of the two the previous copy holds.
    journal.phase = OutputTransactionPhase::copying;
    LocalOperationJournal::saveOutput(rig.services(), journal);
    EXPECT_EQ(testing::fileBytes(file(journal.operationID, ".previous.json")), first);
    // Pretty, sorted, slashes as they are, whole-second dates, no absent keys.
    EXPECT_NE(first.find("\n  \"completed\" : false"), std::string::npos);
    // The literal stands for a backslash followed by a slash. Keep-copy journals write slashes
    // plainly, unlike organisation journals, which escape them.
    EXPECT_EQ(first.find("\\/"), std::string::npos);
    EXPECT_EQ(first.find("\"sha256\""), std::string::npos);
    EXPECT_EQ(decodeOutputTransactionJournal(first).operationID, journal.operationID);
}

// A run keeps parts of its journal's text between saves; after any change the
// text must still be exactly the journal's own encoding, or the file written
// at a step would describe an earlier one.
TEST_F(OperationJournal, TheRunsJournalTextIsTheJournalsOwnEncodingAfterEveryChange) {
    rig.addShot({.stem = "DSC00001"});
    // A shot without a RAW adds one asset, so there are three in all and as many steps.
    rig.addShot({.stem = "DSC00002", .raw = false});
    OutputTransactionJournal journal = journalOf(rig);
    // One text object serves every change below, because the parts it keeps from one encoding to
    // the next are what the test is about.
    OutputJournalText text;
    platform::Date now = rig.clock;
    const auto expectSame = [&](const char* after) {
        // Time moves on by a second at each check, so a text that kept an old time would differ.
        // The run's text is given the new time as an argument, while the expected encoding gets it
        // through a stamped copy of the journal.
        now = platform::Date::fromSecondsSince1970(now.secondsSince1970() + 1);
        OutputTransactionJournal stamped = journal;
        stamped.updatedAt = now;
        EXPECT_EQ(text.encode(journal, now), encodeOutputTransactionJournal(stamped)) << "after " << after;
    };

    expectSame("no steps");
    for (const auto& asset : rig.project.assets)
        journal.steps.push_back(stepFor(asset, "ab12", OutputTransactionPhase::planned));
    expectSame("the steps were planned");
    journal.steps[1].phase = OutputTransactionPhase::copying;
    journal.steps[1].sha256 = "cd34";
    journal.phase = OutputTransactionPhase::copying;
    expectSame("one step changed");
    // The quotes, the backslash and the tab in this name all have to be escaped in JSON, and the
    // Japanese text must come through as well.
    journal.steps[0].destinationRelativePath = "採用/\"引用\"/a\\b\tc";
    journal.steps[0].detail = "既存の採用コピーを確認済み";
    expectSame("a step took names that need escapes");
    ProjectRecord updated = rig.project;
    updated.assets[0].outputRecords.push_back(OutputRecord{journal.operationID, "k/x.JPG", "cd34", now,
                                                           updated.assets[0].currentRelativePath, false,
                                                           std::nullopt, std::nullopt});
    // Gives the new project to the journal and to the text in one call. The next line checks the
    // journal's side, expectSame the text's.
    text.replaceSnapshot(journal, updated);
    EXPECT_EQ(journal.projectSnapshot, updated);
    expectSame("the snapshot was replaced");
    // The list gets shorter here, so a part kept for the dropped step must not appear in the text
    // any more.
    journal.steps.pop_back();
    journal.completed = true;
    expectSame("a step was dropped and the journal completed");
}

// A new snapshot renders again only the photos that changed; the text must
// still be the whole record's encoding whatever changed, however many photos
// there are and whatever the names hold.
TEST_F(OperationJournal, TheRunsJournalTextIsTheJournalsOwnEncodingAfterEverySnapshot) {
    // Three shots with a RAW and a JPEG each give six assets, 0 to 5.
    for (int shot = 1; shot <= 3; ++shot) rig.addShot({.stem = "DSC0000" + std::to_string(shot)});
    OutputTransactionJournal journal = journalOf(rig);
    for (const auto& asset : rig.project.assets)
        journal.steps.push_back(stepFor(asset, "ab12", OutputTransactionPhase::planned));
    OutputJournalText text;
    platform::Date now = rig.clock;
    // This copy takes the changes and is handed over anew at each check, while rig.project keeps
    // the original photos for later.
    ProjectRecord project = rig.project;
    const auto expectSame = [&](const char* after) {
        text.replaceSnapshot(journal, project);
        now = platform::Date::fromSecondsSince1970(now.secondsSince1970() + 1);
        OutputTransactionJournal stamped = journal;
        stamped.updatedAt = now;
        EXPECT_EQ(text.encode(journal, now), encodeOutputTransactionJournal(stamped)) << "after " << after;
    };

    expectSame("the first snapshot");
    project.assets[2].outputRecords.push_back(OutputRecord{journal.operationID, "k/a.JPG", "cd34", now,
                                                           project.assets[2].currentRelativePath, false,
                                                           std::nullopt, std::nullopt});
    expectSame("one photo gained a record");
    // The first and the last photo change while those between them stay as they were, so kept and
    // new parts have to be joined in the right order.
    project.assets[0].review = ReviewState::reject;
    project.assets[5].outputRecords.push_back(project.assets[2].outputRecords[0]);
    expectSame("two photos changed");
    // The name holds a line break followed by text that looks like the empty assets list in the
    // pretty encoding. Escaped, it stays inside one string, and it must not be taken for the place
    // where the real list stands.
    project.groups.push_back(GroupRecord{platform::Uuid::random(), "群\n    \"assets\" : []", {project.assets[1].id}});
    project.originalProjectName = "名\n    \"groups\" : []";
    expectSame("the groups and the name hold the lists' own lines");
    // Every later photo moves up one place, so what was at 2 is now at 1: a part kept by position
    // alone would belong to the wrong photo.
    project.assets.erase(project.assets.begin() + 1);
    expectSame("a photo went");
    // The photo removed above comes back at the end, so the same photos now stand in another order
    // than at the start.
    project.assets.push_back(rig.project.assets[1]);
    expectSame("a photo came");
    project.assets.clear();
    project.groups.clear();
    expectSame("no photos and no groups");
}

TEST_F(OperationJournal, AnOrganisationJournalIsOneEscapedLine) {
    const platform::Uuid id = platform::Uuid::random();
    platform::Json row = {{"source", "a/b"}, {"destination", "00/a/b"}, {"status", "planned"}};
    LocalOperationJournal::save(rig.services(), id, "organization", rig.project, {row}, false);
    const std::string bytes = testing::fileBytes(file(id));
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    // In the file the source reads a\/b, with the slash escaped.
    EXPECT_NE(bytes.find("a\\/b"), std::string::npos);
    EXPECT_EQ(platform::parseJson(bytes)["schema_version"], 1);
}

TEST_F(OperationJournal, ClosingFailsWithoutTouchingTheFileUntilEveryStepIsRecorded) {
    rig.addShot({.stem = "A", .capture = "2024:05:01 10:00:00", .jpeg = false});
    OutputTransactionJournal journal = journalOf(rig);
    const AssetRecord& asset = rig.project.assets[0];
    // The step is still historyPending, so closing must fail even though the project below holds a
    // matching record. The phase alone is the reason.
    journal.steps.push_back(stepFor(asset, "ab12", OutputTransactionPhase::historyPending));
    LocalOperationJournal::saveOutput(rig.services(), journal);
    const std::string bytes = testing::fileBytes(file(journal.operationID));

    ProjectRecord project = rig.project;
    // This record agrees with the step in all that closing compares: the operation ID, the
    // destination k/A.ARW and the digest ab12.
    project.assets[0].outputRecords.push_back(
        OutputRecord{journal.operationID, "k/A.ARW", "ab12", rig.clock, {}, false, {}, {}});
    try {
        LocalOperationJournal::markOutputCompleted(rig.services(), journal.operationID, project);
        // Reached only if closing did not throw. It ends the test, and the catch below takes
        // nothing but an OLError.
        FAIL();
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), LocalOperationJournal::kNotPersisted);
    }
    EXPECT_EQ(testing::fileBytes(file(journal.operationID)), bytes);

    // The digest is compared exactly: another letter case is not the same record.
    journal.steps[0].phase = OutputTransactionPhase::historyConfirmed;
    // The phase is now right, so the digest is the only difference left: AB12 in the step against
    // ab12 in the record.
    journal.steps[0].sha256 = "AB12";
    LocalOperationJournal::saveOutput(rig.services(), journal);
    EXPECT_THROW(LocalOperationJournal::markOutputCompleted(rig.services(), journal.operationID, project), OLError);

    journal.steps[0].sha256 = "ab12";
    LocalOperationJournal::saveOutput(rig.services(), journal);
    LocalOperationJournal::markOutputCompleted(rig.services(), journal.operationID, project);
    // Read back from disk, because closing changes the saved file and the local journal knows
    // nothing of it. Both the journal and its step must have moved on to completed.
    const auto closed = decodeOutputTransactionJournal(testing::fileBytes(file(journal.operationID)));
    EXPECT_TRUE(closed.completed);
    EXPECT_EQ(closed.phase, OutputTransactionPhase::completed);
    EXPECT_EQ(closed.steps[0].phase, OutputTransactionPhase::completed);
    // Closing again succeeds.
    EXPECT_NO_THROW(LocalOperationJournal::markOutputCompleted(rig.services(), journal.operationID, project));
}

TEST_F(OperationJournal, AnAdoptedStepIsCarriedByTheEarlierGenerationsRecord) {
    rig.addShot({.stem = "A", .capture = "2024:05:01 10:00:00", .jpeg = false});
    OutputTransactionJournal journal = journalOf(rig);
    journal.steps.push_back(stepFor(rig.project.assets[0], "ab12", OutputTransactionPhase::historyConfirmed));
    ProjectRecord project = rig.project;
    // The record has the step's destination and digest but a random operation ID, as if an earlier
    // run had made the copy.
    project.assets[0].outputRecords.push_back(
        OutputRecord{platform::Uuid::random(), "k/A.ARW", "ab12", rig.clock, {}, false, {}, {}});
    EXPECT_FALSE(LocalOperationJournal::stepRecorded(journal.steps[0], journal.operationID, project));
    // The detail alone turns the answer: without it a record of another operation does not count
    // for this step, with it the same record does.
    journal.steps[0].detail = LocalOperationJournal::kAdoptedDetail;
    EXPECT_TRUE(LocalOperationJournal::stepRecorded(journal.steps[0], journal.operationID, project));
}

TEST_F(OperationJournal, ClosingAnUnknownOperationFails) {
    // Nothing was saved under this ID, so there is no file to close, and the error must be a
    // different one from that for unrecorded steps.
    try {
        LocalOperationJournal::markOutputCompleted(rig.services(), platform::Uuid::random(), rig.project);
        FAIL();
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), LocalOperationJournal::kNotFound);
    }
}

// --- Discovery --------------------------------------------------------------------

TEST_F(OperationJournal, NoFolderIsAnEmptyDiscovery) {
    // The widest question there is, with no project filter and completed journals included, asked
    // before any save has made the folder.
    const auto found = LocalOperationJournal::discoverOutputTransactions(rig.services(), std::nullopt, true);
    EXPECT_TRUE(found.journals.empty());
    EXPECT_TRUE(found.issues.empty());
}

// One unusable journal file and the issue expected from it. In bytes, @P stands for the project's
// ID, which is not known until the test has made its rig; detailStart is compared as a prefix
// only; namesProject tells whether the issue can still name a project although the file is
// unusable.
struct IssueCase {
    const char* label;
    friend void PrintTo(const IssueCase& c, std::ostream* os) { *os << c.label; }
    std::string bytes;
    OutputJournalIssue::Kind kind;
    std::string detailStart;
    bool namesProject;
};

class DiscoveryIssue : public ::testing::TestWithParam<IssueCase> {};

TEST_P(DiscoveryIssue, AnUnusableFileBecomesAnIssueThatSaysWhy) {
    const IssueCase& c = GetParam();
    ShootRig rig;
    fs::create_directories(rig.journalFolder());
    const platform::Uuid id = platform::Uuid::random();
    std::string bytes = c.bytes;
    // Runs until no @P is left. It ends because the text of an ID holds no such mark.
    for (std::size_t at; (at = bytes.find("@P")) != std::string::npos;) bytes.replace(at, 2, rig.project.projectID.text());
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before discovery reads them.
    std::ofstream(rig.journalFolder() / (id.text() + ".json")) << bytes;
    // This file must only set hasPreviousCandidate. Exactly one issue is expected, so it may not
    // be read as a journal of its own.
    std::ofstream(rig.journalFolder() / (id.text() + ".previous.json")) << "{}";
    // The search is limited to one project, yet a file whose project cannot be read must be
    // reported too, as the cases with namesProject false show.
    const auto found = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, true);
    ASSERT_EQ(found.issues.size(), 1u);
    const auto& issue = found.issues[0];
    EXPECT_EQ(issue.id, id);
    EXPECT_EQ(issue.kind, c.kind);
    EXPECT_TRUE(issue.detail.starts_with(c.detailStart)) << issue.detail;
    EXPECT_TRUE(issue.hasPreviousCandidate);
    EXPECT_EQ(issue.projectID.has_value(), c.namesProject);
    EXPECT_TRUE(found.journals.empty());
}

// The kind depends on how far reading gets. A version that is a number but not a known one, such
// as 3, is unsupported; the version "2" given as text, or a phase nobody knows, makes the file
// corrupted.
INSTANTIATE_TEST_SUITE_P(
    Files, DiscoveryIssue,
    ::testing::Values(
        IssueCase{"notJson", "{", OutputJournalIssue::Kind::corrupted, "", false},
        IssueCase{"arrayRoot", "[]", OutputJournalIssue::Kind::corrupted, "journalのJSONルートがobjectではありません",
                  false},
        IssueCase{"otherSchema", R"({"schemaVersion":3,"projectID":"@P"})", OutputJournalIssue::Kind::unsupported,
                  "未対応schema version 3", true},
        IssueCase{"versionAsText", R"({"schemaVersion":"2","projectID":"@P"})", OutputJournalIssue::Kind::corrupted, "",
                  true},
        IssueCase{"unknownPhase",
                  R"({"schemaVersion":2,"projectID":"@P","projectRootPath":"/x","phase":"lost"})",
                  OutputJournalIssue::Kind::corrupted, "", true},
        IssueCase{"snakeCaseNotAnOrganisation", R"({"schema_version":1,"project_id":"@P","kind":"other"})",
                  OutputJournalIssue::Kind::unsupported, "未対応schema version 1", true}),
    [](const ::testing::TestParamInfo<IssueCase>& info) { return std::string(info.param.label); });

// An organisation journal is its own kind: never an issue; a completed one is
// left out unless asked for, an unfinished one is listed with its rows.
TEST_F(OperationJournal, OrganisationJournalsAreToldApartFromKeepCopyJournals) {
    const platform::Uuid done = platform::Uuid::random();
    const platform::Uuid cut = platform::Uuid::random();
    platform::Json row = {{"source", "a"}, {"destination", "00/a"}, {"status", "completed"}, {"completed_at", "x"}};
    // The two journals have the same rows and differ only in the last argument, so that flag and
    // not the row's status decides which one is left out.
    LocalOperationJournal::save(rig.services(), done, "organization", rig.project, {row}, true);
    LocalOperationJournal::save(rig.services(), cut, "organization", rig.project, {row}, false);
    ShootRig other;
    // Saved through the first rig's services, so it lies in the same folder and only the project
    // filter can keep it out.
    LocalOperationJournal::save(rig.services(), platform::Uuid::random(), "organization", other.project, {}, false);

    const auto open = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false);
    EXPECT_TRUE(open.issues.empty());
    EXPECT_TRUE(open.journals.empty());
    ASSERT_EQ(open.organizations.size(), 1u);
    EXPECT_EQ(open.organizations[0].operationID, cut);
    EXPECT_EQ(open.organizations[0].rows, std::vector<platform::Json>{row});
    // Of the three journals in the folder, the two of this project are listed once completed ones
    // are asked for.
    EXPECT_EQ(LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, true)
                  .organizations.size(),
              2u);
}

// The order follows the clock at the time of saving, not createdAt. With a start at T, later is
// created at T and saved at T+10, while earlier is created at T+10 and saved at T-10, and earlier
// must come first. It is also saved second, so the order of saving does not decide either.
TEST_F(OperationJournal, JournalsComeOldestFirstAndOtherProjectsAreLeftOut) {
    OutputTransactionJournal later = journalOf(rig);
    rig.clock = rig.clock.addingSeconds(10);
    LocalOperationJournal::saveOutput(rig.services(), later);
    OutputTransactionJournal earlier = journalOf(rig);
    rig.clock = rig.clock.addingSeconds(-20);
    LocalOperationJournal::saveOutput(rig.services(), earlier);
    OutputTransactionJournal foreign = journalOf(rig);
    foreign.projectID = platform::Uuid::random();
    LocalOperationJournal::saveOutput(rig.services(), foreign);

    const auto found = LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, false);
    ASSERT_EQ(found.journals.size(), 2u);
    EXPECT_EQ(found.journals[0].operationID, earlier.operationID);
    EXPECT_EQ(found.journals[1].operationID, later.operationID);
    // Without a project filter the foreign journal is counted as well, which shows that it was
    // saved and only left out above.
    EXPECT_EQ(LocalOperationJournal::discoverOutputTransactions(rig.services(), std::nullopt, false).journals.size(), 3u);
}

}  // namespace
}  // namespace selvarin
