#include "storage/persistence/PersistenceService.h"

#include "model/OLError.h"
#include "platform/JsonReader.h"
#include "platform/Sha256.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/PersistenceFakes.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

struct Stop {};

class PortableSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root);
        rig.access->roots.push_back(root);
        extension = ProjectExtensionRecord::bootstrap(project);
        v12 = ProjectV12Record::bootstrap(project);
    }

    fs::path records() const { return root / project.recordsRelativePath; }
    PortableSaveJournal journal() const {
        return PortableSaveJournal::fromJson(platform::parseJson(readFile(records() / ".selvarin-portable-save.json")));
    }
    std::vector<std::string> stagingFolders() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(records()))
            if (entry.path().filename().string().rfind(".selvarin-save-", 0) == 0) out.push_back(entry.path().filename());
        return out;
    }
    // The record set as it stands in the records folder.
    std::map<std::string, std::string> installedSet() const {
        std::map<std::string, std::string> out;
        for (const char* name : {"project.json", "project.ostrelle-v1_1.json", "project.ostrelle-v1_2.json",
                                 "判定一覧.csv", "ファイル名対応表.csv"})
            out[name] = readFile(records() / name);
        return out;
    }
    void saveNext(PersistenceService& service) {
        const std::int64_t before = project.revision;
        project.revision += 1;
        project.assets[0].review = project.revision % 2 ? ReviewState::keep : ReviewState::reject;
        service.savePortable(project, extension, v12, before);
    }
    template <class Failure>
    Failure expectThrows(const std::function<void()>& run) {
        try {
            run();
        } catch (const Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        throw Stop{};
    }

    testing::TempFolder folder;
    testing::PersistenceRig rig{folder.path()};
    fs::path root = folder.path() / "shoot";
    ProjectRecord project = testing::sampleProject(root);
    ProjectExtensionRecord extension;
    ProjectV12Record v12;
};

TEST_F(PortableSaveTest, aFirstSaveCreatesTheWholeSetAndEndsCompleted) {
    PersistenceService service(rig.services());
    extension.coreRevision = 0;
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

TEST_F(PortableSaveTest, withoutCompanionsThreeFilesAreInstalledInNameOrderProjectLast) {
    std::vector<std::string> installed;
    std::vector<PortableSaveCheckpoint> points;
    PersistenceService service(
        rig.services(), [&](PortableSaveCheckpoint point) { points.push_back(point); },
        [&](const std::string& name, AtomicRecordCheckpoint point) {
            if (point == AtomicRecordCheckpoint::afterRename && name.find(".previous.") == std::string::npos)
                installed.push_back(name);
        });
    service.savePortable(project, std::nullopt, std::nullopt, std::nullopt);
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
    project.revision = 2;
    for (const auto expected : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{5}}) {
        const auto failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, expected); });
        EXPECT_EQ(failure.kind(), OLError::Kind::staleRevision);
    }
    EXPECT_EQ(installedSet(), before);
    EXPECT_TRUE(stagingFolders().empty());
    service.savePortable(project, extension, v12, 1);
    EXPECT_EQ(readFile(records() / "project.previous.json"), before.at("project.json"));
}

TEST_F(PortableSaveTest, refusesAnInstalledRecordOfAnotherSchemaOrProject) {
    PersistenceService service(rig.services());
    ProjectRecord foreign = project;
    foreign.schemaVersion = 2;
    writeFile(records() / "project.json", PersistenceService::portableBytes(foreign.toJson(PersistenceService::coding())));
    auto failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, 1); });
    EXPECT_EQ(failure.description(), "未知の案件schemaです。上書きしません");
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

    PortableSaveJournal other;
    other.transactionID = platform::Uuid::random();
    other.projectID = project.projectID;
    other.targetRevision = 7;
    other.phase = PortableSaveJournal::Phase::installing;
    other.stagingDirectory = ".selvarin-save-" + other.transactionID.text();
    writeFile(records() / ".selvarin-portable-save.json", PersistenceService::portableBytes(other.toJson()));
    project.revision = 8;
    failure = expectThrows<OLError>([&] { service.savePortable(project, extension, v12, std::nullopt); });
    EXPECT_EQ(failure.description(), "別の未完了Project保存transactionがあります。手動確認が必要です");
}

TEST_F(PortableSaveTest, anExternalDataFolderGetsTheSnapshotAndTheProjectFolderIsUntouched) {
    rig.locations->external = true;
    PersistenceService service(rig.services());
    service.savePortable(project, extension, v12, std::nullopt);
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
    const Case cases[] = {
        {PortableSaveCheckpoint::afterStage, PortableSaveJournal::Phase::staged, false},
        {PortableSaveCheckpoint::afterFirstAuxiliary, PortableSaveJournal::Phase::installing, false},
        {PortableSaveCheckpoint::afterLastAuxiliary, PortableSaveJournal::Phase::installing, false},
        {PortableSaveCheckpoint::afterProject, PortableSaveJournal::Phase::projectInstalled, true},
    };
    PersistenceService plain(rig.services());
    plain.savePortable(project, extension, v12, std::nullopt);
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
        if (c.projectInstalled) {
            for (const auto& [name, bytes] : now)
                EXPECT_EQ(platform::sha256Hex(bytes), stopped.fileSHA256.at(name)) << name;
        } else {
            EXPECT_EQ(now.at("project.json"), before.at("project.json"));
        }

        // The next save of the same records: the store passes the revision it
        // last knew of the portable record.
        PersistenceService next(rig.services());
        next.savePortable(project, extension, v12, c.projectInstalled ? project.revision : oldRevision);
        const auto done = journal();
        EXPECT_EQ(done.phase, PortableSaveJournal::Phase::completed);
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
    const auto stopped = journal();
    ASSERT_EQ(stopped.phase, PortableSaveJournal::Phase::installing);
    plain.savePortable(project, extension, v12, project.revision - 1);
    EXPECT_EQ(journal().transactionID, stopped.transactionID);

    // Same revision, other bytes: the interrupted install does not apply.
    EXPECT_THROW(saveNext(crashing), AtomicPublicationUncertain);
    project.assets[1].review = ReviewState::hold;
    const auto failure = expectThrows<OLError>([&] { plain.savePortable(project, extension, v12, 0); });
    EXPECT_EQ(failure.kind(), OLError::Kind::staleRevision);
}

TEST(PortableRecordLists, cellsAreQuotedAndFormulaStartsNeutralised) {
    ProjectRecord project = testing::sampleProject("/p", 3);
    project.assets[0].originalName = "-minus";
    project.assets[0].captureTime.raw = "2024:05:01 09:30:00";
    project.assets[0].review = ReviewState::keep;
    project.assets[1].originalName = "a\"b,c\nd";
    project.assets[2].originalName = "x=y";
    OutputRecord first;
    first.generationID = platform::Uuid::random();
    first.outputRelativePath = "01_採用データ_p/2024/out1.jpg";
    OutputRecord second = first;
    second.outputRelativePath = "out2.jpg";
    project.assets[2].outputRecords = {first, second};

    const std::string review = PersistenceService::reviewCSV(project);
    EXPECT_EQ(review.rfind("\xEF\xBB\xBFショットID,元名,相対パス,撮影日時,採否,グループID,出力状態\r\n", 0), 0u);
    EXPECT_NE(review.find(",\"'-minus\",\"" + project.assets[0].currentRelativePath + "\",\"2024:05:01 09:30:00\",\"採用\","),
              std::string::npos);
    EXPECT_NE(review.find("\"a\"\"b,c\nd\""), std::string::npos);
    EXPECT_NE(review.find(",\"\",\"未判定\","), std::string::npos);
    EXPECT_NE(review.find("\"x=y\""), std::string::npos);
    EXPECT_NE(review.find("\"出力済み\"\r\n"), std::string::npos);

    const std::string mapping = PersistenceService::mappingCSV(project);
    const std::string path = project.assets[2].currentRelativePath;
    EXPECT_EQ(mapping, "\xEF\xBB\xBF元相対パス,新ファイル名,出力相対パス,出力世代ID\r\n\"" + path +
                           "\",\"out1.jpg\",\"01_採用データ_p/2024/out1.jpg\",\"" + first.generationID.text() +
                           "\"\r\n\"" + path + "\",\"out2.jpg\",\"out2.jpg\",\"" + first.generationID.text() + "\"\r\n");
}

TEST(PortableRecordLists, emptyProjectsGiveTheHeaderLines) {
    ProjectRecord project = testing::sampleProject("/p", 0);
    EXPECT_EQ(PersistenceService::reviewCSV(project),
              "\xEF\xBB\xBFショットID,元名,相対パス,撮影日時,採否,グループID,出力状態\r\n\r\n");
    EXPECT_EQ(PersistenceService::mappingCSV(project), "\xEF\xBB\xBF元相対パス,新ファイル名,出力相対パス,出力世代ID\r\n");
}

}  // namespace
}  // namespace selvarin
