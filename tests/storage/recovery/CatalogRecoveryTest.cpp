/*
 * Pins down how a catalog recovery plan is turned into JSON and back, how record versions and
 * identities are read from raw bytes, and when leftover recovery records stop a project. Small
 * builders produce plans, journals and snapshots. The guard tests write these into a temporary
 * folder, run one CatalogRecovery check against it, and compare the thrown issue's reason and
 * candidate path. Within a guard test the files usually pile up from step to step, so the order of
 * steps matters; between tests nothing on disk is shared.
 */
#include "storage/recovery/CatalogRecovery.h"

#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "storage/recovery/CatalogRecoveryPlan.h"
#include "storage/PersistenceFakes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;
using testing::TempFolder;
using testing::writeFile;
using testing::FakeLocations;

// Both ids also serve as file names through text(). kOther has two roles: the id of a foreign
// project, and the id of the plans and journals built below.
const Uuid kProject = *Uuid::parse("11111111-2222-3333-4444-555555555555");
const Uuid kOther = *Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
const std::string kRoot = "/photos/shoot";

// The root is pasted into the JSON text without escaping, so it must hold no quotes or
// backslashes. Root and id sit inside a nested "project" object under snake_case keys.
std::string snapshotFor(const std::string& root, const Uuid& id) {
    return R"({"project":{"project_root_path":")" + root + R"(","project_id":")" + id.text() + R"("}})";
}

// Only the project id varies here; the plan's own id is fixed to kOther, which also names the
// staging and backup folders. With id set to kOther, plan and project therefore share one id.
CatalogRecoveryPlan planOf(const std::string& root, const Uuid& id) {
    CatalogRecoveryPlan plan;
    plan.id = kOther;
    plan.project = testing::sampleProject(root, 1);
    plan.project.projectID = id;
    plan.binding = StorageBinding{1, id, "fsid-1:2", "f"};
    plan.entries = {{"Projects/" + id.text() + ".recovery.json",
                     "RecoveryStaging/" + kOther.text() + "/Projects/" + id.text() + ".recovery.json", "00"}};
    // Reuses the entry's target so that the prior state refers to exactly the path the plan
    // writes.
    plan.prior = {{plan.entries[0].target, "missing"}};
    plan.backup = "Backups/Recovery-" + kOther.text();
    return plan;
}

// The version is changed on an otherwise complete plan, so a refusal of version 2 can only come
// from the version.
std::string planFor(const std::string& root, const Uuid& id, int version = 1) {
    CatalogRecoveryPlan plan = planOf(root, id);
    plan.version = version;
    return CatalogRecovery::encode(plan.toJson());
}

TEST(CatalogRecoveryPlan, writesSortedCompactEscapedAndReadsBack) {
    const CatalogRecoveryPlan plan = planOf("/photos/shoot", kProject);
    const std::string bytes = CatalogRecovery::encode(plan.toJson());
    // An absent journal leaves its key out altogether instead of writing null.
    EXPECT_EQ(bytes.find("outputJournal"), std::string::npos);
    EXPECT_NE(bytes.find("\"backup\":\"Backups\\/Recovery-"), std::string::npos);
    // Key order is checked by comparing positions in the bytes. The closing quote in the search
    // text matters: "project" with both quotes does not match longer keys such as
    // "project_root_path".
    EXPECT_LT(bytes.find("\"backup\""), bytes.find("\"binding\""));
    EXPECT_LT(bytes.find("\"prior\""), bytes.find("\"project\""));
    EXPECT_EQ(CatalogRecoveryPlan::fromJson(platform::parseJson(bytes)), plan);

    platform::Json json = plan.toJson();
    // Null reads the same as a missing key for the optional journal, whereas removing "prior"
    // below makes decoding fail.
    json["outputJournal"] = nullptr;
    EXPECT_FALSE(CatalogRecoveryPlan::fromJson(json).outputJournal);
    json.erase("prior");
    EXPECT_THROW(CatalogRecoveryPlan::fromJson(json), platform::JsonDecodeError);
}

ExternalCopyJournal journalOf(const Uuid& project) {
    ExternalCopyJournal journal;
    journal.id = kOther;
    journal.projectID = project;
    journal.revision = 3;
    journal.destinationPath = "/media/out/採用";
    journal.destinationIdentity = "fsid-9:10";
    journal.sourceBinding = StorageBinding{1, project, "fsid-1:2", "f"};
    // One step is placed and has a 64-character string, the other is unplaced and has none, so a
    // round trip covers both states of the optional field.
    journal.steps = {ExternalCopyStep{CopyItem{kProject, "a/DSC1.ARW", "DSC1.ARW", 12}, std::string(64, 'a'), true},
                     ExternalCopyStep{CopyItem{kProject, "a/DSC1.xmp", "DSC1.xmp", 4}, std::nullopt, false}};
    journal.phase = ExternalCopyPhase::failed;
    journal.detail = "previous/バックアップから復旧。";
    // The time has whole seconds in UTC, which lets the test below expect the identical text in
    // the encoded plan.
    journal.updatedAt = *platform::parseIso8601("2024-05-01T09:30:15Z");
    return journal;
}

TEST(CatalogRecoveryPlan, carriesTheOutputJournalInTheJournalsOwnKeys) {
    CatalogRecoveryPlan plan = planOf("/photos/shoot", kProject);
    plan.outputJournal = journalOf(kProject);
    const std::string bytes = CatalogRecovery::encode(plan.toJson());
    // Matching from the opening brace shows that the journal's keys are sorted too:
    // "destinationIdentity" comes first, ahead of "destinationPath" and "detail".
    EXPECT_NE(bytes.find("\"outputJournal\":{\"destinationIdentity\":\"fsid-9:10\",\"destinationPath\":\"\\/media"),
              std::string::npos);
    EXPECT_NE(bytes.find("\"phase\":\"failed\""), std::string::npos);
    EXPECT_NE(bytes.find("\"updatedAt\":\"2024-05-01T09:30:15Z\""), std::string::npos);
    EXPECT_LT(bytes.find("\"id\""), bytes.find("\"outputJournal\""));
    EXPECT_LT(bytes.find("\"outputJournal\""), bytes.find("\"prior\""));
    EXPECT_EQ(CatalogRecoveryPlan::fromJson(platform::parseJson(bytes)), plan);
    // Compares parsed trees, so the embedded journal must have the same keys and values as one
    // encoded on its own, while differences in text layout do not count.
    EXPECT_EQ(platform::parseJson(bytes)["outputJournal"],
              platform::parseJson(encodeExternalCopyJournal(*plan.outputJournal)));
}

TEST(CatalogRecoveryPlan, aMalformedOutputJournalFailsToDecode) {
    CatalogRecoveryPlan plan = planOf("/photos/shoot", kProject);
    plan.outputJournal = journalOf(kProject);
    const platform::Json good = plan.toJson();
    // Proves that the unedited plan decodes, so each failure below is caused by its edit. The
    // assert ends the test here if that baseline is broken.
    ASSERT_NO_THROW(CatalogRecoveryPlan::fromJson(good));

    using Edit = void (*)(platform::Json&);
    // The edits cover a wrong container type, an empty object, missing keys at the top and inside
    // a step, an unknown phase name, a number in place of the date text, and a key in another
    // spelling. Null is not among them, because it decodes as "no journal".
    const Edit edits[] = {
        [](platform::Json& j) { j = "journal"; },
        [](platform::Json& j) { j = platform::Json::array(); },
        [](platform::Json& j) { j = platform::Json::object(); },
        [](platform::Json& j) { j.erase("phase"); },
        [](platform::Json& j) { j["phase"] = "done"; },
        [](platform::Json& j) { j["steps"][0].erase("placed"); },
        [](platform::Json& j) { j["updatedAt"] = 736241415; },
        [](platform::Json& j) {
            // The value is copied before the old key is erased, so the id itself stays correct and
            // only the key's spelling is wrong.
            j["project_id"] = j["projectID"];
            j.erase("projectID");
        },
    };
    // Each edit starts from a fresh copy of the good plan, so damage does not add up across cases.
    for (Edit edit : edits) {
        platform::Json json = good;
        edit(json["outputJournal"]);
        EXPECT_THROW(CatalogRecoveryPlan::fromJson(json), platform::JsonDecodeError) << json["outputJournal"].dump();
    }
}

// A false result does not mean the record is valid: text that is not JSON also gives false. True
// needs a whole number other than 1, and an outer version 1 does not hide a nested 2. Strings such
// as "2", fractions such as 1.5, and 1.0 do not count as unknown.
TEST(CatalogRecoveryUnknown, onlyWholeVersionsOtherThanOneAreUnknown) {
    struct Case {
        const char* bytes;
        bool expected;
    };
    const Case cases[] = {
        {R"({"version":2})", true},
        {R"({"version":"2"})", false},
        {R"({"version":1,"project":{"schema_version":2}})", true},
        {R"([{"schemaVersion":3}])", true},
        {R"({"storageBinding":{"version":2}})", true},
        {R"({"storageBinding":2})", false},
        {R"({"localViewResume":{"version":1}})", false},
        {R"({"a":{"b":[{"schemaVersion":1.5}]}})", false},
        {R"({"version":1.0,"schemaVersion":1})", false},
        {R"(not json)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CatalogRecovery::unknown(c.bytes), c.expected) << c.bytes;
}

TEST(CatalogRecoveryIdentity, readsTheNestedProjectAndTheChosenKeyOnly) {
    // Once a "project" object is present, the root comes from it and the outer "rootPath" is
    // ignored.
    auto identity = CatalogRecovery::rootAndID(R"({"project":{"project_root_path":"/a"},"rootPath":"/b"})");
    EXPECT_EQ(identity.rootPath, "/a");
    // "project_root_path" is chosen because it is present. Its value 5 is not text, so the root
    // stays empty instead of falling back to "/b". The id "X" comes back as plain text, with no
    // check that it is a UUID.
    identity = CatalogRecovery::rootAndID(R"({"project_root_path":5,"rootPath":"/b","projectID":"X"})");
    EXPECT_FALSE(identity.rootPath);
    EXPECT_EQ(identity.projectID, "X");
    identity = CatalogRecovery::rootAndID("[1]");
    EXPECT_FALSE(identity.rootPath);
    EXPECT_FALSE(identity.projectID);
}

// what() joins the reason, one space and a fixed advice text, while reason() gives the first part
// alone. An issue built from a reason only has no candidate.
TEST(CatalogRecoveryIssue, messageIsTheReasonAndTheAdvice) {
    const CatalogRecoveryIssue issue("未対応の版の復旧候補です。");
    EXPECT_EQ(std::string(issue.what()),
              "未対応の版の復旧候補です。 元記録は保持しています。設定の『保存記録の復旧を確認…』で検証済みのprevious/"
              "バックアップを確認してください。新規案件として上書きしません。");
    EXPECT_FALSE(issue.candidate());
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder.
// The paths are only computed here; neither Data nor RecoveryPending is created, which lets tests
// begin with them missing.
class CatalogRecoveryGuards : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path data() const { return folder.path() / "Data"; }
    fs::path pending() const { return data() / "RecoveryPending"; }
};

TEST_F(CatalogRecoveryGuards, pendingOpenPassesWithoutPlansAndIgnoresOtherFiles) {
    EXPECT_NO_THROW(CatalogRecovery::checkPendingOpen(platform::realFileSystem(), kRoot, kProject, data()));
    writeFile(pending() / "note.txt", "x");
    EXPECT_NO_THROW(CatalogRecovery::checkPendingOpen(platform::realFileSystem(), kRoot, kProject, data()));
    // This plan is valid but differs from the request in both root and project id, so it does not
    // concern the project being opened.
    writeFile(pending() / (kOther.text() + ".json"), planFor("/elsewhere", kOther));
    EXPECT_NO_THROW(CatalogRecovery::checkPendingOpen(platform::realFileSystem(), kRoot, kProject, data()));
}

TEST_F(CatalogRecoveryGuards, pendingOpenRefusesAPlanOfThisFolderWithThePlanAsCandidate) {
    const fs::path plan = pending() / (kOther.text() + ".json");
    // The plan carries kOther as project id while kProject is being opened, so the shared root
    // alone is enough for a refusal.
    writeFile(plan, planFor(kRoot, kOther));
    try {
        CatalogRecovery::checkPendingOpen(platform::realFileSystem(), kRoot, kProject, data());
        // FAIL records the failure and returns from the test; it is reached only if the check did
        // not throw.
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_EQ(issue.reason(), "記録の復旧が未確定です。");
        EXPECT_EQ(issue.candidate(), plan);
    }
}

// The request names an unrelated root and no id, yet each plan blocks it. Compare the valid plan
// for "/elsewhere" above, which is passed over: a plan that cannot be verified is not dismissed as
// somebody else's, and it is not offered as a candidate either.
TEST_F(CatalogRecoveryGuards, anUnverifiablePlanBlocksEveryProject) {
    platform::Json damagedJournal = platform::parseJson(planFor("/x", kOther));
    // Everything but the journal stays valid, so this case shows that a damaged journal alone
    // makes the whole plan unverifiable.
    damagedJournal["outputJournal"] = platform::Json{{"version", 1}};
    for (const std::string& bytes : {std::string("{broken"), planFor("/x", kOther, 2), std::string(R"({"version":1})"),
                                     CatalogRecovery::encode(damagedJournal)}) {
        writeFile(pending() / "plan.json", bytes);
        try {
            CatalogRecovery::checkPendingOpen(platform::realFileSystem(), "/unrelated", std::nullopt, data());
            FAIL() << bytes;
        } catch (const CatalogRecoveryIssue& issue) {
            EXPECT_EQ(issue.reason(), "未確定復旧の記録を検証できません。");
            EXPECT_FALSE(issue.candidate());
        }
    }
}

TEST_F(CatalogRecoveryGuards, requireNoPendingLooksOnlyAtTheProjectsOwnPath) {
    // An empty object would count as unverifiable in checkPendingOpen, but here only the path
    // named after the requested project matters.
    writeFile(pending() / (kOther.text() + ".json"), "{}");
    EXPECT_NO_THROW(CatalogRecovery::requireNoPending(kProject, data()));
    // A directory at that path is refused as well, so existence decides and no readable plan is
    // needed.
    fs::create_directories(pending() / (kProject.text() + ".json"));
    EXPECT_THROW(CatalogRecovery::requireNoPending(kProject, data()), CatalogRecoveryIssue);
}

TEST_F(CatalogRecoveryGuards, requireNoAnyPendingCountsJsonNamesOnly) {
    writeFile(pending() / "note.txt", "x");
    EXPECT_NO_THROW(CatalogRecovery::requireNoAnyPending(data()));
    // The content is not JSON; the .json name alone is enough.
    writeFile(pending() / "x.json", "x");
    EXPECT_THROW(CatalogRecovery::requireNoAnyPending(data()), CatalogRecoveryIssue);
}

TEST_F(CatalogRecoveryGuards, orphanCheckOffersTheProjectsPreviousSnapshot) {
    LocalPersistenceLocations local(folder.path() / "support");
    const fs::path projects = folder.path() / "Projects";
    EXPECT_NO_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, local));
    // A previous snapshot passes when both its id and its root belong to another project.
    writeFile(projects / (kOther.text() + ".recovery.previous.json"), snapshotFor("/another", kOther));
    EXPECT_NO_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, local));
    // The content matches the project exactly, but the file name does not have the form of a
    // project record, so it is ignored.
    writeFile(projects / "notes.json", snapshotFor(kRoot, kProject));
    EXPECT_NO_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, local));

    const fs::path previous = projects / (kProject.text() + ".recovery.previous.json");
    writeFile(previous, snapshotFor(kRoot, kProject));
    try {
        CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, local);
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_EQ(issue.reason(), "current snapshotがなく、previous・補助記録・バックアップが残っています（" +
                                      kProject.text() + "）。");
        EXPECT_EQ(issue.candidate(), previous);
    }
}

TEST_F(CatalogRecoveryGuards, orphanCheckReportsACompanionWithoutCandidate) {
    LocalPersistenceLocations local(folder.path() / "support");
    const fs::path projects = folder.path() / "Projects";
    // This companion holds another project's id and no root, and it is still refused, unlike the
    // foreign snapshot above that names "/another". The reason quotes the id found in the record,
    // not the requested one.
    writeFile(projects / (kOther.text() + ".p1.json"), R"({"projectID":")" + kOther.text() + R"("})");
    try {
        CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, local);
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_NE(issue.reason().find(kOther.text()), std::string::npos);
        EXPECT_FALSE(issue.candidate());
    }
}

TEST_F(CatalogRecoveryGuards, externalOrphanCheckLooksIntoBindingsAndBackups) {
    FakeLocations external(folder.path() / "internal", folder.path());
    // With external storage the check also covers Bindings and Backups under the data folder.
    external.external = true;
    const fs::path projects = external.projects();
    fs::create_directories(projects);
    EXPECT_NO_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, external));

    writeFile(data() / "Bindings" / (kOther.text() + ".json"), R"({"version":1})");
    EXPECT_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, external), CatalogRecoveryIssue);
    // Removed so that the next refusal can only come from the backup; the same is done with
    // Backups before the link case.
    fs::remove_all(data() / "Bindings");

    // The snapshot lies one folder deeper, which shows that the backup search descends into
    // subfolders.
    writeFile(data() / "Backups" / "old" / (kProject.text() + ".recovery.json"), snapshotFor(kRoot, kProject));
    EXPECT_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, external), CatalogRecoveryIssue);
    fs::remove_all(data() / "Backups");

    fs::create_directories(data() / "Backups");
    // The link's target need not exist for create_symlink. A link among the backups ends the check
    // with an AccessFailure, not with the recovery issue expected in the cases above.
    fs::create_symlink("/etc/hostname", data() / "Backups" / "link.json");
    EXPECT_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, projects, external), AccessFailure);
}

TEST_F(CatalogRecoveryGuards, externalOrphanCheckStopsBeyondTenThousandBackups) {
    FakeLocations external(folder.path() / "internal", folder.path());
    external.external = true;
    const fs::path backups = data() / "Backups";
    fs::create_directories(backups);
    // Fills the folder to exactly the limit, which still passes, and the .txt file does not count
    // towards it. One more .json then stops the search. Its content is the same harmless "{}", so
    // the count alone causes the refusal.
    for (std::size_t i = 0; i < CatalogRecovery::kMaxBackupScan; ++i)
        writeFile(backups / ("b" + std::to_string(i) + ".json"), "{}");
    writeFile(backups / "ignored.txt", "x");
    EXPECT_NO_THROW(CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, external.projects(), external));
    writeFile(backups / "one-more.json", "{}");
    try {
        CatalogRecovery::requireNoOrphan(platform::realFileSystem(), kRoot, kProject, external.projects(), external);
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_EQ(issue.reason(), "復旧控えが多いため自動探索を停止しました。");
    }
}

// damaged() returns the issue instead of throwing it, and takes the original error as an exception
// pointer so that its message can be used.
TEST_F(CatalogRecoveryGuards, damagedExplainsByVersionThenPreviousThenUnderlying) {
    const fs::path current = folder.path() / (kProject.text() + ".recovery.json");
    const auto underlying = std::make_exception_ptr(AccessFailure::invalidPath());

    writeFile(current, R"({"version":3})");
    auto issue = CatalogRecovery::damaged(platform::realFileSystem(), current, kRoot, kProject, underlying);
    EXPECT_EQ(issue.reason(), "currentは未対応の記録版です。対応版を使ってください。旧previousへは戻しません。");
    EXPECT_FALSE(issue.candidate());

    // With unreadable content and no previous file, the reason ends with a line break and the
    // underlying error's text.
    writeFile(current, "garbage");
    issue = CatalogRecovery::damaged(platform::realFileSystem(), current, kRoot, kProject, underlying);
    EXPECT_EQ(issue.reason(), std::string("currentと対応するpreviousを検証できません。別の検証済みバックアップが必要です。\n") +
                                  AccessFailure::invalidPath().what());

    const fs::path previous = folder.path() / (kProject.text() + ".recovery.previous.json");
    // The previous snapshot has the right root but a different id inside, and it is still offered
    // as the candidate. The underlying error's text is then left out of the reason.
    writeFile(previous, snapshotFor(kRoot, kOther));
    issue = CatalogRecovery::damaged(platform::realFileSystem(), current, kRoot, kProject, underlying);
    EXPECT_EQ(issue.reason(), "current記録を検証できません。previous候補があります。");
    EXPECT_EQ(issue.candidate(), previous);
}

}  // namespace
}  // namespace selvarin
