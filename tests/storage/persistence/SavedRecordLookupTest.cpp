/*
 * Checks how the service finds a project's saved record on disk and when it refuses to choose one.
 * The tests place bare records or recovery snapshots in the rig's projects folder and then search
 * by root path and optional ID. The outcome is a record, nothing, a `CatalogRecoveryIssue` for
 * leftovers and for damaged or newer records, or an `OLError` for a conflict. Later tests use the
 * same fixture for the companion records, the one-time migration backup and the comparison of a
 * saved snapshot with records in memory.
 */
#include "storage/persistence/PersistenceService.h"

#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "model/OLError.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "storage/PersistenceFakes.h"
#include "storage/failures/StorageFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::Uuid;
using testing::readFile;
using testing::writeFile;

class SavedRecordLookupTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    // Members are initialised in the order they are declared, and each of these uses an earlier
    // one: the rig and the root need the folder, the project needs the root, the service needs the
    // rig. Reordering them would read an object that is not built yet.
    testing::PersistenceRig rig{folder.path()};
    fs::path root = folder.path() / "shoot";
    ProjectRecord project = testing::sampleProject(root);
    PersistenceService service{rig.services()};

    void SetUp() override { rig.access->addRoot(root); }
    fs::path projects() { return rig.locations->projects(); }
    // Without a name the record goes to `<project ID>.json`, so writing a changed copy of the same
    // project replaces its file, while another project gets a file beside it.
    void writeBare(const ProjectRecord& record, const std::string& name = "") {
        writeFile(projects() / (name.empty() ? record.projectID.text() + ".json" : name),
                  PersistenceService::portableBytes(record.toJson(PersistenceService::coding())));
    }
    // The search is always for the fixture's root path; only the ID varies, and passing none
    // leaves the path as the sole way to a match.
    std::optional<ProjectRecord> find(const std::optional<Uuid>& id) {
        return service.findLocalValidated(project.projectRootPath, id, std::nullopt);
    }
    // Turns the expected exception into a value whose reason can be checked. If the search
    // succeeds, the failure is recorded and an empty issue lets the test run on; an exception of
    // another type passes through and fails the test.
    CatalogRecoveryIssue findFailsWithIssue() {
        try {
            find(project.projectID);
        } catch (const CatalogRecoveryIssue& issue) {
            return issue;
        }
        ADD_FAILURE() << "no issue";
        return CatalogRecoveryIssue("");
    }
    // Same pattern for a conflict, with the kind checked here so that callers compare only the
    // message.
    std::string findFailsWithConflict() {
        try {
            find(project.projectID);
        } catch (const OLError& error) {
            EXPECT_EQ(error.kind(), OLError::Kind::conflict);
            return error.description();
        }
        ADD_FAILURE() << "no conflict";
        return {};
    }
};

TEST_F(SavedRecordLookupTest, aMissingOrEmptyFolderHasNoRecordUnlessLeftoversRemain) {
    EXPECT_FALSE(find(project.projectID));
    fs::create_directories(projects());
    EXPECT_FALSE(find(project.projectID));
    // Only the previous snapshot exists, with no current one and no bare record. Reporting nothing
    // here would make a damaged project look like one that was never saved, so an issue naming the
    // ID is expected.
    writeFile(projects() / (project.projectID.text() + ".recovery.previous.json"), "{}");
    const auto issue = findFailsWithIssue();
    EXPECT_NE(issue.reason().find(project.projectID.text()), std::string::npos);
}

// Two rounds: first a bare record of revision 3 beats the snapshot saved before it, then a
// snapshot of the same revision 3 with other content stands against that bare record.
TEST_F(SavedRecordLookupTest, theHigherRevisionWinsAndEqualRevisionsMustAgree) {
    service.saveRecovery(project, std::nullopt, std::nullopt);
    ProjectRecord newer = project;
    newer.revision = 3;
    writeBare(newer);
    EXPECT_EQ(find(project.projectID), newer);

    ProjectRecord disagreeing = project;
    disagreeing.revision = 3;
    disagreeing.assets[0].review = ReviewState::reject;
    // Both the current and the previous snapshot of the first round must go, so that the bare
    // record and the one written below are the only candidates.
    fs::remove(PersistenceService::recoveryFile(projects(), project.projectID));
    fs::remove(projects() / (project.projectID.text() + ".recovery.previous.json"));
    // Put together by hand and written straight to the file, so the disagreement reaches the disk
    // exactly as built. One asset's review is the whole difference, and it is enough to stop the
    // search.
    RecoverySnapshot snapshot{disagreeing, ProjectExtensionRecord::bootstrap(disagreeing),
                              ProjectV12Record::bootstrap(disagreeing), std::nullopt, std::nullopt};
    writeFile(PersistenceService::recoveryFile(projects(), project.projectID),
              PersistenceService::recoveryBytes(snapshot.toJson(PersistenceService::coding())));
    EXPECT_EQ(findFailsWithConflict(), "同じrevisionの記録内容が一致しません。自動で選ばず停止しました");
}

// The search names the first project's ID, yet that does not settle it: a second record for the
// same root path makes the lookup stop instead of picking the one that fits the ID.
TEST_F(SavedRecordLookupTest, twoProjectsOfOneFolderAreRefused) {
    writeBare(project);
    ProjectRecord other = testing::sampleProject(root);
    writeBare(other);
    EXPECT_EQ(findFailsWithConflict(), "同じ場所に複数の案件記録があります。元記録を保持して停止しました");
}

// The stored record still names the old path. The ID alone leads to it, and it comes back with the
// old path unchanged; a search by the new path without an ID finds nothing.
TEST_F(SavedRecordLookupTest, aMovedFolderIsFoundByItsProjectIdOnly) {
    ProjectRecord moved = project;
    moved.projectRootPath = (folder.path() / "old-place").string();
    writeBare(moved);
    EXPECT_EQ(find(project.projectID), moved);
    EXPECT_FALSE(find(std::nullopt));
}

TEST_F(SavedRecordLookupTest, aDamagedOrNewerRecordOfThisFolderIsReportedAndKept) {
    ProjectRecord newer = project;
    newer.schemaVersion = 2;
    writeBare(newer);
    const fs::path file = projects() / (project.projectID.text() + ".json");
    // Kept to show that a refused search leaves the file's bytes as they were.
    const std::string stored = readFile(file);
    EXPECT_EQ(findFailsWithIssue().reason(),
              "currentは未対応の記録版です。対応版を使ってください。旧previousへは戻しません。");
    EXPECT_EQ(readFile(file), stored);

    // The text breaks off after a key but still names this root path, which ties the damage to
    // this project.
    writeFile(file, "{\"project_root_path\":\"" + project.projectRootPath + "\",\"broken\":");
    const auto issue = findFailsWithIssue();
    // `rfind` with position 0 is a test for the beginning: the reason may go on after the line
    // break with details that are not fixed here.
    EXPECT_EQ(issue.reason().rfind("currentと対応するpreviousを検証できません。別の検証済みバックアップが必要です。\n", 0),
              0u);
    EXPECT_FALSE(issue.candidate());
}

// Each stray file has its own ground to be passed over: another root path, a companion's suffix,
// an ending in capitals, a name that is no ID. Three of them are not even JSON, so a search that
// tried to read them as records would not end with the plain result below.
TEST_F(SavedRecordLookupTest, recordsOfOtherFoldersAndOtherNamesAreNotJudged) {
    writeFile(projects() / (Uuid::random().text() + ".json"),
              R"({"project_root_path":"/elsewhere","project_id":"00000000-0000-0000-0000-000000000001","x":1})");
    writeFile(projects() / (project.projectID.text() + ".p1.json"), "not json");
    writeFile(projects() / (project.projectID.text() + ".JSON"), "not json");
    writeFile(projects() / "notes.json", "not json");
    writeBare(project);
    EXPECT_EQ(find(project.projectID), project);
}

// For one project the higher revision wins from either side. A record with another ID does not
// compete at all: revision 99 loses to the first argument. With one side missing the other is
// taken, with both missing the result is empty.
TEST_F(SavedRecordLookupTest, thePortableRecordWinsUnlessTheLocalOneIsNewer) {
    ProjectRecord local = project;
    local.revision = project.revision + 1;
    ProjectRecord foreign = testing::sampleProject(root);
    foreign.revision = 99;
    EXPECT_EQ(PersistenceService::preferredProject(project, project), project);
    EXPECT_EQ(PersistenceService::preferredProject(project, local), local);
    EXPECT_EQ(PersistenceService::preferredProject(local, project), local);
    EXPECT_EQ(PersistenceService::preferredProject(project, foreign), project);
    EXPECT_EQ(PersistenceService::preferredProject(std::nullopt, local), local);
    EXPECT_FALSE(PersistenceService::preferredProject(std::nullopt, std::nullopt));
}

TEST_F(SavedRecordLookupTest, companionLoadersPreferTheSnapshotThenTheNewestFittingFile) {
    // Revision 8 is the ceiling for the companions below: local 7 with portable 9 gives 7, as 9 is
    // ahead of the project; local 3 with portable 7 gives 7, the newest that still fits.
    project.revision = 8;
    auto withRevision = [&](std::int64_t revision) {
        ProjectExtensionRecord record = ProjectExtensionRecord::bootstrap(project);
        record.coreRevision = revision;
        return PersistenceService::portableBytes(record.toJson(PersistenceService::coding()));
    };
    const fs::path local = projects() / (project.projectID.text() + ".p1.json");
    const fs::path portable = root / project.recordsRelativePath / "project.ostrelle-v1_1.json";
    writeFile(local, withRevision(7));
    writeFile(portable, withRevision(9));
    EXPECT_EQ(service.loadExtension(project).coreRevision, 7);
    writeFile(portable, withRevision(7));
    EXPECT_EQ(service.loadExtension(project).coreRevision, 7);
    writeFile(local, withRevision(3));
    EXPECT_EQ(service.loadExtension(project).coreRevision, 7);

    // Once a snapshot exists, its extension is the one returned, although both companion files are
    // still in place.
    service.saveRecovery(project, std::nullopt, std::nullopt);
    const auto fromSnapshot = service.loadExtension(project);
    EXPECT_EQ(fromSnapshot, service.recovery(project)->extensionRecord);

    // A project with a fresh ID has no files at all, and the loader still answers with a record
    // that carries that ID.
    ProjectRecord other = project;
    other.projectID = Uuid::random();
    EXPECT_EQ(service.loadV12(other).projectID, other.projectID);
}

TEST_F(SavedRecordLookupTest, aWorkflowMigrationBackupIsTakenOnceAndNeverReplaced) {
    service.validateWorkflowAndBackup(project);
    const fs::path backup = projects() / "Migration-v14-Backups" / (project.projectID.text() + ".json");
    ASSERT_TRUE(fs::exists(backup));
    const std::string first = readFile(backup);
    EXPECT_NE(first.find("\n"), std::string::npos);  // pretty printed
    // The new revision would change the bytes if the backup were written again, so equal text
    // proves that the second call left it alone.
    project.revision = 2;
    service.validateWorkflowAndBackup(project);
    EXPECT_EQ(readFile(backup), first);
}

TEST_F(SavedRecordLookupTest, aNewerOrMalformedFocusWorkflowStopsTheOpen) {
    const fs::path v12 = projects() / (project.projectID.text() + ".v12.json");
    Json record = ProjectV12Record::bootstrap(project).toJson(PersistenceService::coding());
    // A number in place of the workflow fails while decoding, whereas the object with schema
    // version 2 further down gets the schema message: two refusals at different stages.
    record["focusWorkflow"] = 5;
    writeFile(v12, PersistenceService::portableBytes(record));
    // The admission of the stored files refuses it before the workflow guard.
    EXPECT_THROW(service.validateWorkflowAndBackup(project), platform::JsonDecodeError);
    record["focusWorkflow"] = Json{{"schemaVersion", 2}};
    writeFile(v12, PersistenceService::portableBytes(record));
    try {
        service.validateWorkflowAndBackup(project);
        FAIL();
    } catch (const OLError& error) {
        EXPECT_EQ(error.description(), "未知の記録schemaです。元データは変更しません");
    }
    // Neither refused call may leave a backup behind.
    EXPECT_FALSE(fs::exists(projects() / "Migration-v14-Backups" / (project.projectID.text() + ".json")));
}

TEST_F(SavedRecordLookupTest, updateProofsCompareTheSavedSnapshotWithTheRecordsInMemory) {
    ProjectV12Record history = ProjectV12Record::bootstrap(project);
    history.coreRevision = 0;
    service.saveRecovery(project, std::nullopt, history);
    // The extension is read back from the saved snapshot, so the first comparison starts from
    // records that agree with the disk.
    const auto extension = service.recovery(project)->extensionRecord;
    EXPECT_NO_THROW(service.checkedUpdateProofs(project, extension, history, false));

    ProjectV12Record prepared = history;
    // Only the preparation differs from the saved history. The last argument decides whether that
    // is tolerated: true lets it pass, false throws.
    prepared.preparation.totalShots = 5;
    EXPECT_NO_THROW(service.checkedUpdateProofs(project, extension, prepared, true));
    EXPECT_THROW(service.checkedUpdateProofs(project, extension, prepared, false), SelvarinAgentFailure);

    ProjectRecord newer = project;
    newer.revision = 2;
    EXPECT_THROW(service.checkedUpdateProofs(newer, extension, history, false), SelvarinAgentFailure);
    // With the snapshot gone there is nothing to compare against. The call must still throw, but
    // the type is left open here.
    fs::remove(PersistenceService::recoveryFile(projects(), project.projectID));
    EXPECT_ANY_THROW(service.checkedUpdateProofs(project, extension, history, false));
}

}  // namespace
}  // namespace selvarin
