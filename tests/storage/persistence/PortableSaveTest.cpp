/*
 * Drives the portable save against a real temporary folder and checks what it leaves on disk: the
 * record files, the journal that tracks the save through its phases, and the staging folder. Most
 * scenarios first save revision 1, then break off a later save by throwing from a checkpoint hook,
 * look at what is left, and save again with a chosen expected revision. That argument decides
 * whether the service resumes, supersedes or refuses. The project in memory is shared by the steps
 * of a test, so its revision must be tracked along with the one on disk. The last tests check the
 * two CSV lists as exact bytes.
 */
#include "storage/persistence/PersistenceService.h"

#include "model/OLError.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/PersistenceFakes.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Thrown by checkpoint hooks to break off a save as a killed process would. It has no base class,
// so handlers for std::exception do not catch it. The tests expect a save stopped this way to
// leave its staging folder, while one that fails with a PosixError removes it.
struct Stop {};

// Holds one project with its two companion records and the rig that supplies the services. Tests
// build their own PersistenceService from the rig, because hooks and the remembered installed
// revision belong to a service, while the files in the folder outlive it.
class PortableSaveTest : public ::testing::Test {
protected:
    // The root folder is created and registered for access before any test saves. Both companions
    // are derived from the project as it stands here and are not rebuilt when a test raises the
    // revision.
    void SetUp() override {
        fs::create_directories(root);
        rig.access->addRoot(root);
        extension = ProjectExtensionRecord::bootstrap(project);
        v12 = ProjectV12Record::bootstrap(project);
    }

    fs::path records() const { return root / project.recordsRelativePath; }
    // Reads the file anew at each call, so a journal kept in a variable stays a snapshot that
    // later saves do not change.
    PortableSaveJournal journal() const {
        return PortableSaveJournal::fromJson(platform::parseJson(readFile(records() / ".selvarin-portable-save.json")));
    }
    // Needs an existing records folder: the directory iterator throws when it is missing, so call
    // this after a save has created it.
    std::vector<std::string> stagingFolders() const {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the name, which makes this a prefix
        // test.
        for (const auto& entry : fs::directory_iterator(records()))
            if (entry.path().filename().string().rfind(".selvarin-save-", 0) == 0) out.push_back(entry.path().filename());
        return out;
    }
    // The record set as it stands in the records folder.
    std::map<std::string, std::string> installedSet() const {
        // Reads all five names whether or not a save wrote them, so it suits saves made with both
        // companions.
        std::map<std::string, std::string> out;
        for (const char* name : {"project.json", "project.ostrelle-v1_1.json", "project.ostrelle-v1_2.json",
                                 "判定一覧.csv", "ファイル名対応表.csv"})
            out[name] = readFile(records() / name);
        return out;
    }
    // Raises the revision in memory before saving and does not take it back when the save throws.
    // After a stopped save the project is therefore one ahead of the base: 2 in memory for a base
    // of 1.
    void saveNext(PersistenceService& service) {
        const std::int64_t before = project.revision;
        project.revision += 1;
        // Alternates the first asset's decision, so successive saves differ in content as well as
        // in revision: revision 2 gives reject, revision 3 gives keep.
        project.assets[0].review = project.revision % 2 ? ReviewState::keep : ReviewState::reject;
        service.savePortable(project, extension, v12, before);
    }
    // Returns a copy of the caught failure so that the caller can check its kind or text. An
    // exception of another type passes through and fails the test.
    template <class Failure>
    Failure expectThrows(const std::function<void()>& run) {
        try {
            run();
        } catch (const Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        // There is no Failure to return here, so the test is ended by an exception after the
        // failure has been recorded.
        throw Stop{};
    }

    // The order of these members matters: rig and root are built from the folder's path and
    // project from root. Being first, the folder is also destroyed last, after the rig that works
    // in it.
    testing::TempFolder folder;
    testing::PersistenceRig rig{folder.path()};
    fs::path root = folder.path() / "shoot";
    ProjectRecord project = testing::sampleProject(root);
    ProjectExtensionRecord extension;
    ProjectV12Record v12;
};

TEST_F(PortableSaveTest, aFirstSaveCreatesTheWholeSetAndEndsCompleted) {
    PersistenceService service(rig.services());
    // A stale value on purpose: the written companion must carry the project's revision, not the
    // one held in memory.
    extension.coreRevision = 0;
    // With no installed record there is nothing to compare 42 with, so the save goes through and
    // the journal merely records the number.
    service.savePortable(project, extension, v12, 42);
    const auto set = installedSet();
    EXPECT_EQ(set.at("project.json"), PersistenceService::portableBytes(project.toJson(PersistenceService::coding())));
    const auto written = ProjectExtensionRecord::fromJson(
        platform::JsonReader(platform::parseJson(set.at("project.ostrelle-v1_1.json")), PersistenceService::coding()));
    EXPECT_EQ(written.coreRevision, project.revision);
    const auto j = journal();
    EXPECT_EQ(j.phase, PortableSaveJournal::Phase::completed);
    EXPECT_EQ(j.fileSHA256.size(), 5u);
    EXPECT_EQ(j.expectedRevision, 42);
    EXPECT_TRUE(stagingFolders().empty());
    EXPECT_FALSE(fs::exists(records() / "判定一覧.previous.json"));
}

// Without companions the set shrinks to the project and the two CSV lists, and the atomic-write
// hook shows the order in which they reach their final names.
TEST_F(PortableSaveTest, withoutCompanionsThreeFilesAreInstalledInNameOrderProjectLast) {
    std::vector<std::string> installed;
    std::vector<PortableSaveCheckpoint> points;
    PersistenceService service(
        rig.services(), [&](PortableSaveCheckpoint point) { points.push_back(point); },
        [&](const std::string& name, AtomicRecordCheckpoint point) {
            // A file counts as installed once it is renamed. Previous copies and the journal go
            // through the same hook and are left out, so the list holds just the files of the set.
            if (point == AtomicRecordCheckpoint::afterRename && name.find(".previous.") == std::string::npos &&
                name != ".selvarin-portable-save.json")
                installed.push_back(name);
        });
    service.savePortable(project, std::nullopt, std::nullopt, std::nullopt);
    // In byte order "project.json" would come first, since its p is 0x70 and both Japanese names
    // start at 0xE3 or above. It comes last because its arrival marks the new revision as
    // installed; the auxiliaries must be in place before it.
    EXPECT_EQ(installed, (std::vector<std::string>{"ファイル名対応表.csv", "判定一覧.csv", "project.json"}));
    EXPECT_EQ(points, (std::vector<PortableSaveCheckpoint>{PortableSaveCheckpoint::afterStage,
                                                           PortableSaveCheckpoint::afterFirstAuxiliary,
                                                           PortableSaveCheckpoint::afterLastAuxiliary,
                                                           PortableSaveCheckpoint::afterProject}));
    EXPECT_EQ(journal().fileSHA256.size(), 3u);
}

TEST_F(PortableSaveTest, anExpectedRevisionMustMatchTheInstalledRecord) {
    PersistenceService service(rig.services());
    service.savePortable(project, extension, v12, std::nullopt);
    const auto before = installedSet();
    // The installed record has revision 1. No expected revision and the wrong number 5 are both
    // refused as stale, and the 1 passed at the end is accepted.
    project.revision = 2;
    for (const auto expected : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{5}}) {
        const auto failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, expected); });
        EXPECT_EQ(failure.kind(), OLError::Kind::staleRevision);
    }
    // A refusal must come without side effects: the installed bytes are the same and no staging
    // folder remains.
    EXPECT_EQ(installedSet(), before);
    EXPECT_TRUE(stagingFolders().empty());
    service.savePortable(project, extension, v12, 1);
    // The successful save keeps the bytes of the record it replaced under the .previous name.
    EXPECT_EQ(readFile(records() / "project.previous.json"), before.at("project.json"));
}

TEST_F(PortableSaveTest, refusesAnInstalledRecordOfAnotherSchemaOrProject) {
    PersistenceService service(rig.services());
    ProjectRecord foreign = project;
    // Project and revision still match, so the schema number alone causes this refusal.
    foreign.schemaVersion = 2;
    writeFile(records() / "project.json", PersistenceService::portableBytes(foreign.toJson(PersistenceService::coding())));
    auto failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, 1); });
    EXPECT_EQ(failure.description(), "未知の案件schemaです。上書きしません");
    // A newly made sample also has revision 1, which equals the expected revision passed below.
    // The save is still refused as stale, so a matching number is not enough when the record
    // belongs to another project.
    foreign = testing::sampleProject(root);
    writeFile(records() / "project.json", PersistenceService::portableBytes(foreign.toJson(PersistenceService::coding())));
    failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, 1); });
    EXPECT_EQ(failure.kind(), OLError::Kind::staleRevision);
}

TEST_F(PortableSaveTest, aDamagedOrForeignJournalStopsTheSaveAndIsKept) {
    PersistenceService service(rig.services());
    writeFile(records() / ".selvarin-portable-save.json", "not a journal");
    auto failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, std::nullopt); });
    EXPECT_EQ(failure.description(), "案件保存transaction記録が壊れています。削除・上書きせず停止しました");
    EXPECT_EQ(readFile(records() / ".selvarin-portable-save.json"), "not a journal");

    // A well-formed, unfinished journal, unlike the unreadable one above: it parses, but names
    // another project's transaction.
    PortableSaveJournal other;
    other.transactionID = platform::Uuid::random();
    other.projectID = platform::Uuid::random();
    other.targetRevision = 7;
    other.phase = PortableSaveJournal::Phase::installing;
    other.stagingDirectory = ".selvarin-save-" + other.transactionID.text();
    writeFile(records() / ".selvarin-portable-save.json", PersistenceService::portableBytes(other.toJson()));
    // Puts the save above the journal's target of 7, so it cannot be refused for being older. The
    // foreign project ID is what stops it.
    project.revision = 8;
    failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, std::nullopt); });
    EXPECT_EQ(failure.description(), "別の未完了Project保存transactionがあります。手動確認が必要です");
}

TEST_F(PortableSaveTest, anExternalDataFolderGetsTheSnapshotAndTheProjectFolderIsUntouched) {
    rig.locations->external = true;
    PersistenceService service(rig.services());
    service.savePortable(project, extension, v12, std::nullopt);
    // With external storage not even the records folder is created under the project root; the
    // state goes to the recovery file instead.
    EXPECT_FALSE(fs::exists(records()));
    EXPECT_TRUE(fs::exists(PersistenceService::recoveryFile(rig.locations->projects(), project.projectID)));
}

// A save stopped after each phase of its journal leaves either the previous
// record set or the new one complete, and the next save of the same records
// finishes the transaction.
TEST_F(PortableSaveTest, aSaveStoppedInEveryPhaseIsResolvedByTheNextSave) {
    struct Case {
        PortableSaveCheckpoint stopAt;
        PortableSaveJournal::Phase phaseLeft;
        bool projectInstalled;
    };
    // Both auxiliary stops leave the phase at installing: the journal's phase does not tell how
    // many auxiliaries have arrived. Only the last stop finds the new project.json in place.
    const Case cases[] = {
        {PortableSaveCheckpoint::afterStage, PortableSaveJournal::Phase::staged, false},
        {PortableSaveCheckpoint::afterFirstAuxiliary, PortableSaveJournal::Phase::installing, false},
        {PortableSaveCheckpoint::afterLastAuxiliary, PortableSaveJournal::Phase::installing, false},
        {PortableSaveCheckpoint::afterProject, PortableSaveJournal::Phase::projectInstalled, true},
    };
    PersistenceService plain(rig.services());
    plain.savePortable(project, extension, v12, std::nullopt);
    // The passes build on each other: each starts from the set completed by the one before, so the
    // project goes from revision 1 to 5 over the four cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stopAt));
        const auto before = installedSet();
        const std::int64_t oldRevision = project.revision;
        PersistenceService crashing(rig.services(), [&](PortableSaveCheckpoint point) {
            if (point == c.stopAt) throw Stop{};
        });
        EXPECT_THROW(saveNext(crashing), Stop);
        const auto stopped = journal();
        EXPECT_EQ(stopped.phase, c.phaseLeft);
        EXPECT_EQ(stagingFolders().size(), 1u);
        const auto now = installedSet();
        // Once the project is installed, all five files must match the journal's hashes. Before
        // that only project.json is sure to be old, since some auxiliaries may already be new.
        if (c.projectInstalled) {
            for (const auto& [name, bytes] : now)
                EXPECT_EQ(platform::sha256Hex(bytes), stopped.fileSHA256.at(name)) << name;
        } else {
            EXPECT_EQ(now.at("project.json"), before.at("project.json"));
        }

        // The next save of the same records: the store passes the revision it
        // last knew of the portable record.
        PersistenceService next(rig.services());
        // In the first pass project.json still holds 1, so 1 is expected while 2 is saved. In the
        // last pass the stopped save already installed 5, so 5 is both expected and saved.
        next.savePortable(project, extension, v12, c.projectInstalled ? project.revision : oldRevision);
        const auto done = journal();
        EXPECT_EQ(done.phase, PortableSaveJournal::Phase::completed);
        // The same transaction ID shows that the stopped transaction was resumed rather than
        // replaced. After an installed project the test leaves open which ID the journal carries.
        if (!c.projectInstalled) {
            EXPECT_EQ(done.transactionID, stopped.transactionID);
        }
        EXPECT_TRUE(stagingFolders().empty());
        for (const auto& [name, bytes] : installedSet())
            EXPECT_EQ(platform::sha256Hex(bytes), done.fileSHA256.at(name)) << name;
    }
}

TEST_F(PortableSaveTest, aProjectInstalledJournalDoesNotBlockTheNextRevision) {
    PersistenceService plain(rig.services());
    plain.savePortable(project, extension, v12, std::nullopt);
    PersistenceService crashing(rig.services(), [](PortableSaveCheckpoint point) {
        if (point == PortableSaveCheckpoint::afterProject) throw Stop{};
    });
    EXPECT_THROW(saveNext(crashing), Stop);
    // The stopped save left revision 2 on disk and in memory, so this one saves revision 3 and
    // expects 2. The leftover journal must not count as a conflict.
    saveNext(plain);
    EXPECT_EQ(journal().phase, PortableSaveJournal::Phase::completed);
    EXPECT_EQ(journal().targetRevision, project.revision);
}

TEST_F(PortableSaveTest, aRetryWhoseProjectIsAlreadyInstalledWaivesTheExpectedRevision) {
    PersistenceService plain(rig.services());
    plain.savePortable(project, extension, v12, std::nullopt);
    PersistenceService crashing(rig.services(), {}, [&](const std::string& name, AtomicRecordCheckpoint point) {
        if (name == "project.json" && point == AtomicRecordCheckpoint::afterRename) throw Stop{};
    });
    // A stop after the rename is a publication of unknown outcome.
    EXPECT_THROW(saveNext(crashing), AtomicPublicationUncertain);
    // The stop falls between the rename of project.json and the next journal write, so the journal
    // still says installing although the new record is on disk.
    const auto stopped = journal();
    ASSERT_EQ(stopped.phase, PortableSaveJournal::Phase::installing);
    // Expects 1 while the disk holds 2. This is accepted because the installed record is the very
    // one being saved, and the unchanged transaction ID shows that the stopped save was finished.
    plain.savePortable(project, extension, v12, project.revision - 1);
    EXPECT_EQ(journal().transactionID, stopped.transactionID);

    // Same revision, other bytes: the interrupted install does not apply.
    EXPECT_THROW(saveNext(crashing), AtomicPublicationUncertain);
    // Both memory and disk are at revision 3, but this edit makes the bytes differ. The waiver no
    // longer applies, and the expected 0 does not match the installed 3.
    project.assets[1].review = ReviewState::hold;
    const auto failure = expectThrows<OLError>([&] { plain.savePortable(project, extension, v12, 0); });
    EXPECT_EQ(failure.kind(), OLError::Kind::staleRevision);
}

// Temporaries of killed writes are removed when their folder is next written;
// young ones (a write may still be under way) and other helpers' are kept.
TEST_F(PortableSaveTest, staleRecordTemporariesAreRemovedWhenTheFolderIsNextWritten) {
    PersistenceService service(rig.services());
    service.savePortable(project, extension, v12, std::nullopt);
    const fs::path projects = rig.locations->projects();
    // The recovery folder may not exist yet, and the planted files must be there before the first
    // write to it.
    fs::create_directories(projects);
    const std::string stale = ".selvarin-record-" + platform::Uuid::random().text();
    const std::string young = ".selvarin-record-" + platform::Uuid::random().text();
    // Each name is kept for its own reason: the first is recent, the second has another helper's
    // pattern, and the third has the record prefix but no UUID after it.
    const std::vector<std::string> kept{young, ".preferences.json.ABC123.tmp", ".selvarin-record-notes"};
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const fs::path& folder : {records(), projects}) {
        writeFile(folder / stale, "partial");
        // The time is set after the write, since writing the file would make it recent again.
        fs::last_write_time(folder / stale, old);
        for (const auto& name : kept) {
            writeFile(folder / name, "partial");
            // The two foreign names are made as old as the stale file, so that their names and not
            // their age must save them.
            if (name != young) fs::last_write_time(folder / name, old);
        }
    }
    // Two saves are needed because each cleans the folder it writes: this one the records folder,
    // the recovery save the projects folder.
    saveNext(service);
    service.saveRecovery(project, extension, v12);
    for (const fs::path& folder : {records(), projects}) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(fs::exists(folder / stale));
        for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
}

// Where a save of revision N+1 is stopped: after a step of the save itself, at
// a step of the atomic write of one file, or inside the n-th journal write.
struct InterruptedSave {
    // Becomes part of the generated test name, so it must be unique and hold only characters that
    // GoogleTest accepts there. PrintTo is found by argument-dependent lookup and shows this name
    // in place of raw bytes.
    std::string name;
    friend void PrintTo(const InterruptedSave& c, std::ostream* os) { *os << c.name; }
    std::optional<PortableSaveCheckpoint> portable;
    std::string file;  // with `atomic`: the file whose write stops
    std::optional<AtomicRecordCheckpoint> atomic;
    // Zero means that the write is not counted, as for files other than the journal.
    int journalWrite = 0;  // with `atomic` on the journal: which of its writes (1-based)
};

// Builds 28 stops: four between the steps of the save, and for each of the four atomic-write
// points one on the project, one on an auxiliary and four on the journal.
std::vector<InterruptedSave> interruptedSaves() {
    std::vector<InterruptedSave> out{
        {"afterStage", PortableSaveCheckpoint::afterStage, "", std::nullopt, 0},
        {"afterFirstAuxiliary", PortableSaveCheckpoint::afterFirstAuxiliary, "", std::nullopt, 0},
        {"afterLastAuxiliary", PortableSaveCheckpoint::afterLastAuxiliary, "", std::nullopt, 0},
        {"afterProject", PortableSaveCheckpoint::afterProject, "", std::nullopt, 0},
    };
    const std::pair<const char*, AtomicRecordCheckpoint> points[] = {
        {"BeforeWrite", AtomicRecordCheckpoint::beforeWrite},
        {"BeforeSync", AtomicRecordCheckpoint::beforeSync},
        {"BeforeRename", AtomicRecordCheckpoint::beforeRename},
        {"AfterRename", AtomicRecordCheckpoint::afterRename},
    };
    for (const auto& [word, point] : points) {
        out.push_back({std::string("project") + word, std::nullopt, "project.json", point, 0});
        out.push_back({std::string("auxiliary") + word, std::nullopt, "判定一覧.csv", point, 0});
        // A full save writes its journal four times, once for each phase: staged, installing,
        // projectInstalled and completed.
        for (int write = 1; write <= 4; ++write)
            out.push_back({"journal" + std::to_string(write) + word, std::nullopt, ".selvarin-portable-save.json",
                           point, write});
    }
    return out;
}

// The first parameter says where the save of the next revision stops. The second says whether the
// following save expects the revision found on disk (true) or the base (false).
class InterruptedPortableSaveTest : public PortableSaveTest,
                                    public ::testing::WithParamInterface<std::tuple<InterruptedSave, bool>> {};

// A stopped save leaves an unfinished journal for revision N+1; the next
// decision's save (N+2) supersedes it, whether the store still expects the
// base revision or learned the folder's revision on reopening, and leaves one
// complete set and no staging folder.
TEST_P(InterruptedPortableSaveTest, aNewerSaveOfTheSameProjectSupersedesTheStoppedOne) {
    const auto& [stop, expectInstalled] = GetParam();
    PersistenceService plain(rig.services());
    plain.savePortable(project, extension, v12, std::nullopt);
    const std::int64_t base = project.revision;

    int journalWrites = 0;
    PersistenceService crashing(
        rig.services(),
        [&](PortableSaveCheckpoint point) {
            // An empty optional compares unequal to any point, so stops inside an atomic write
            // never fire here.
            if (stop.portable == point) throw Stop{};
        },
        [&](const std::string& name, AtomicRecordCheckpoint point) {
            // Counts before the checks below, so a write already has its own number at its
            // beforeWrite point and keeps it until the next one begins. For journal2AfterRename
            // the count is 1 during the first write, becomes 2 as the second begins, and the stop
            // fires at that write's rename.
            if (name == ".selvarin-portable-save.json" && point == AtomicRecordCheckpoint::beforeWrite) ++journalWrites;
            if (!stop.atomic || name != stop.file || point != *stop.atomic) return;
            if (stop.journalWrite != 0 && stop.journalWrite != journalWrites) return;
            throw Stop{};
        });
    // Which of the two exceptions arrives depends on the point: a stop after a rename surfaces as
    // AtomicPublicationUncertain, an earlier one as Stop.
    try {
        saveNext(crashing);
        ADD_FAILURE() << "the save was not stopped";
    } catch (const Stop&) {
    } catch (const AtomicPublicationUncertain&) {
    }
    // With a base of 1, a stop before the rename of journal write 1 leaves the earlier save's
    // completed journal with target 1. A stop after the rename of write 4 leaves the new completed
    // one with target 2. Hence the target is checked only for an unfinished journal.
    const auto left = journal();
    if (left.phase != PortableSaveJournal::Phase::completed) {
        EXPECT_EQ(left.targetRevision, base + 1);
    } else {
        // Only a stop before the first journal write or after the last one leaves it completed.
        EXPECT_TRUE(stop.journalWrite == 1 || stop.journalWrite == 4) << phaseWord(left.phase);
    }

    const auto installed = platform::parseJson(readFile(records() / "project.json")).at("revision").get<std::int64_t>();
    ASSERT_TRUE(installed == base || installed == base + 1) << installed;
    // A completed journal leaves nothing to supersede: the store knows the
    // folder's revision from that save or from reopening.
    const bool completed = left.phase == PortableSaveJournal::Phase::completed;
    // For afterProject the disk holds 2, and the false variant still passes 1, which the
    // unfinished journal must make acceptable. After journal4AfterRename the journal is completed,
    // so both variants pass 2.
    const std::optional<std::int64_t> expected = expectInstalled || completed ? installed : base;
    // The stopped save was already counted in memory, so this makes base + 2: 3 for a base of 1.
    project.revision += 1;
    project.assets[1].review = ReviewState::hold;
    plain.savePortable(project, extension, v12, expected);

    const auto done = journal();
    EXPECT_EQ(done.phase, PortableSaveJournal::Phase::completed);
    EXPECT_EQ(done.targetRevision, project.revision);
    EXPECT_TRUE(stagingFolders().empty());
    for (const auto& [name, bytes] : installedSet())
        EXPECT_EQ(platform::sha256Hex(bytes), done.fileSHA256.at(name)) << name;
    // The hashes above prove only that the files agree with the journal. This ties the set to the
    // state in memory, so a completed but superseded revision would fail.
    EXPECT_EQ(installedSet().at("project.json"), PersistenceService::portableBytes(project.toJson(PersistenceService::coding())));
}

// 28 stops with both flag values give 56 tests; the suffix keeps the two variants of a stop apart.
INSTANTIATE_TEST_SUITE_P(EveryStop, InterruptedPortableSaveTest,
                         ::testing::Combine(::testing::ValuesIn(interruptedSaves()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) ? "_expectingInstalled" : "_expectingBase");
                         });

TEST_F(PortableSaveTest, aStoppedSaveIsNotSupersededWhenTheFolderWasChangedOrTheSaveIsOlder) {
    PersistenceService plain(rig.services());
    plain.savePortable(project, extension, v12, std::nullopt);
    PersistenceService crashing(rig.services(), [](PortableSaveCheckpoint point) {
        if (point == PortableSaveCheckpoint::afterStage) throw Stop{};
    });
    EXPECT_THROW(saveNext(crashing), Stop);  // the journal is left staged for revision 2
    const auto stopped = readFile(records() / ".selvarin-portable-save.json");

    // An older state of the project does not replace the stopped save.
    project.revision = 1;
    // The expected 1 matches the installed record, so the revision check alone would let this
    // through. The staged journal for revision 2 is what blocks it.
    auto failure = expectThrows<OLError>([&] { plain.savePortable(project, extension, v12, 1); });
    EXPECT_EQ(failure.description(), "別の未完了Project保存transactionがあります。手動確認が必要です");

    // Somebody else installed another record of the project meanwhile.
    ProjectRecord theirs = project;
    // The same project at revision 9, which is neither the base 1 nor the target 2 of the stopped
    // save.
    theirs.revision = 9;
    writeFile(records() / "project.json", PersistenceService::portableBytes(theirs.toJson(PersistenceService::coding())));
    const auto before = installedSet();
    project.revision = 3;
    // Revision 3 is newer than the stopped target, but neither the old base nor the number
    // actually on disk helps: the installed record is not one that the stopped save could have
    // left.
    for (const auto expected : {std::optional<std::int64_t>{1}, std::optional<std::int64_t>{9}}) {
        failure = expectThrows<OLError>([&] { plain.savePortable(project, extension, v12, expected); });
        EXPECT_EQ(failure.description(), "別の未完了Project保存transactionがあります。手動確認が必要です");
    }
    // The refusals leave journal, records and staging folder as they were, so the manual check
    // that the message asks for still finds everything.
    EXPECT_EQ(readFile(records() / ".selvarin-portable-save.json"), stopped);
    EXPECT_EQ(installedSet(), before);
    EXPECT_EQ(stagingFolders().size(), 1u);
}

// The disk turns read-only right after "project.json" is installed: the n-th
// journal write after it fails. The service reports what it installed, and
// both the retry of the same state and the next decision's save succeed
// without reopening, with the revision the store knew before.
class ReadOnlyAfterInstallTest : public PortableSaveTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// Uses one service throughout, because it must remember the revision it installed before the
// journal write failed.
TEST_P(ReadOnlyAfterInstallTest, theRetryRecognisesItsOwnInstalledRecord) {
    const auto& [failingWrite, newerDecision] = GetParam();
    PersistenceService service(rig.services());
    service.savePortable(project, extension, v12, std::nullopt);
    const std::int64_t base = project.revision;
    bool installed = false;
    int writesAfter = 0;
    bool readOnly = true;
    // The hooks are set after the first save, and counting starts once project.json is renamed.
    // The staged and installing writes thus pass, count 1 is the projectInstalled write and count
    // 2 the completed one.
    service.setCheckpointHooks({}, [&](const std::string& name, AtomicRecordCheckpoint point) {
        if (name == "project.json" && point == AtomicRecordCheckpoint::afterRename) installed = true;
        if (!readOnly || !installed || name != ".selvarin-portable-save.json" || point != AtomicRecordCheckpoint::beforeWrite)
            return;
        // The equality makes just this one write fail. A PosixError stands for an ordinary I/O
        // failure, which the service can clean up after, unlike Stop.
        if (++writesAfter == failingWrite) throw platform::PosixError(EROFS, "write");
    });
    EXPECT_THROW(saveNext(service), platform::PosixError);
    EXPECT_EQ(service.installedPortableRevision(), base + 1);
    // The phase left is installing when the first later write fails and projectInstalled when the
    // second does; both are unfinished.
    EXPECT_NE(journal().phase, PortableSaveJournal::Phase::completed);
    EXPECT_TRUE(stagingFolders().empty()) << "a failed save removes its staging folder";

    // The hook stays attached, so this flag makes it return before it counts or throws during the
    // next save.
    readOnly = false;
    if (newerDecision) {
        project.revision += 1;
        project.assets[1].review = ReviewState::hold;
    }
    // Passes 1 although the disk holds 2. The service must recognise that 2 as its own work, for
    // the same state as well as for the newer revision 3.
    service.savePortable(project, extension, v12, base);
    EXPECT_EQ(service.installedPortableRevision(), project.revision);
    const auto done = journal();
    EXPECT_EQ(done.phase, PortableSaveJournal::Phase::completed);
    EXPECT_EQ(done.targetRevision, project.revision);
    EXPECT_TRUE(stagingFolders().empty());
    for (const auto& [name, bytes] : installedSet())
        EXPECT_EQ(platform::sha256Hex(bytes), done.fileSHA256.at(name)) << name;
}

// Two failing writes with both follow-up saves give four tests.
INSTANTIATE_TEST_SUITE_P(EachLaterJournalWrite, ReadOnlyAfterInstallTest,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param) == 1 ? "projectInstalledWrite" : "completedWrite") +
                                    (std::get<1>(info.param) ? "_nextDecision" : "_sameState");
                         });

TEST(PortableRecordLists, cellsAreQuotedAndFormulaStartsNeutralised) {
    ProjectRecord project = testing::sampleProject("/p", 3);
    // A leading minus could be read as a formula by a spreadsheet, so the cell must come out as
    // '-minus with an apostrophe in front.
    project.assets[0].originalName = "-minus";
    project.assets[0].captureTime.raw = "2024:05:01 09:30:00";
    project.assets[0].review = ReviewState::keep;
    // The quote is doubled, while the comma and the line feed stay as they are inside the quoted
    // cell.
    project.assets[1].originalName = "a\"b,c\nd";
    // The equals sign is not the first character, so this cell must stay unchanged.
    project.assets[2].originalName = "x=y";
    OutputRecord first;
    first.generationID = platform::Uuid::random();
    first.outputRelativePath = "01_採用データ_p/2024/out1.jpg";
    // Copied after the generation ID is set, so both outputs share one generation.
    OutputRecord second = first;
    second.outputRelativePath = "out2.jpg";
    project.assets[2].outputRecords = {first, second};

    const std::string review = PersistenceService::reviewCSV(project);
    // The list starts with the UTF-8 byte order mark and an unquoted header ending in CRLF, unlike
    // the quoted data cells.
    EXPECT_EQ(review.rfind("\xEF\xBB\xBFショットID,元名,相対パス,撮影日時,採否,グループID,出力状態\r\n", 0), 0u);
    EXPECT_NE(review.find(",\"'-minus\",\"" + project.assets[0].currentRelativePath + "\",\"2024:05:01 09:30:00\",\"採用\","),
              std::string::npos);
    EXPECT_NE(review.find("\"a\"\"b,c\nd\""), std::string::npos);
    // An asset without capture time or decision gives an empty quoted cell followed by the
    // undecided word.
    EXPECT_NE(review.find(",\"\",\"未判定\","), std::string::npos);
    EXPECT_NE(review.find("\"x=y\""), std::string::npos);
    EXPECT_NE(review.find("\"出力済み\"\r\n"), std::string::npos);

    const std::string mapping = PersistenceService::mappingCSV(project);
    const std::string path = project.assets[2].currentRelativePath;
    // There is one row per output, not per asset: the third asset gives two rows and the others
    // none. The new file name is the last part of the output path, so 01_採用データ_p/2024/out1.jpg
    // gives out1.jpg.
    EXPECT_EQ(mapping, "\xEF\xBB\xBF元相対パス,新ファイル名,出力相対パス,出力世代ID\r\n\"" + path +
                           "\",\"out1.jpg\",\"01_採用データ_p/2024/out1.jpg\",\"" + first.generationID.text() +
                           "\"\r\n\"" + path + "\",\"out2.jpg\",\"out2.jpg\",\"" + first.generationID.text() + "\"\r\n");
}

TEST(PortableRecordLists, emptyProjectsGiveTheHeaderLines) {
    ProjectRecord project = testing::sampleProject("/p", 0);
    // With no assets the two lists end differently: the review list has an empty line after its
    // header, the mapping list stops after the header's CRLF.
    EXPECT_EQ(PersistenceService::reviewCSV(project),
              "\xEF\xBB\xBFショットID,元名,相対パス,撮影日時,採否,グループID,出力状態\r\n\r\n");
    EXPECT_EQ(PersistenceService::mappingCSV(project), "\xEF\xBB\xBF元相対パス,新ファイル名,出力相対パス,出力世代ID\r\n");
}

}  // namespace
}  // namespace selvarin
