// The keep-copy and organisation roads through the store: preparation,
// confirmation, the background run and the return of its result.
#include "output/store/FileOperations.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputServices.h"
#include "output/ShootRig.h"
#include "platform/JsonTree.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ShootRig;

// Holds back the store's background work so that a test decides when it runs. The two runners only
// collect the work they are given, and results come back through rig.loop, so a test can look at
// the store between a request, its work and the return of the result.
class KeepCopyStore : public ::testing::Test {
protected:
    testing::StoreRig rig;
    ShootRig shoot;
    std::vector<platform::Work> preparations;
    std::vector<platform::Work> runs;
    // Members are built in the order they are declared and destroyed in reverse, so rig and the
    // two lists must stay above store: the initialiser reads rig, and the runners it installs push
    // into the lists for as long as the store lives.
    AppStore store{[this] {
        AppStore::Environment environment = rig.environment();
        environment.fileOperationRunners.runOutputPreparation = [this](platform::Work w) {
            preparations.push_back(std::move(w));
        };
        environment.fileOperationRunners.runFileOperation = [this](platform::Work w) { runs.push_back(std::move(w)); };
        return environment;
    }()};

    void SetUp() override {
        rig.persistence.access->addRoot(shoot.root);
        // Each shot adds two assets, the RAW before the JPEG: 0 and 1 belong to DSC00001, 2 and 3
        // to DSC00002. The first shot counts as kept from the start and the second does not, so a
        // first keep-copy takes asset 0 and keep(2) gives a later one something new. Tests use
        // these indexes directly, so a change of order here breaks them.
        shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00"});
        shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .rawReview = ReviewState::unreviewed,
                       .jpegReview = ReviewState::unreviewed});
        openProject(shoot.project);
    }

    void openProject(const ProjectRecord& project) {
        // beginOpen must come first, because finishOpen is handed the scanRequest that the store
        // holds after it.
        store.core().beginOpen(project.projectRootPath, project.projectID);
        store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project), ProjectV12Record::bootstrap(project),
                         std::nullopt, std::nullopt, false, store.core().openRequest().scanRequest, nullptr);
        rig.loop.runUntilIdle();
    }
    // Runs the work handed off, each on a thread of its own as the queues would.
    static void runAll(std::vector<platform::Work>& work) {
        // The list is emptied before anything runs, so work that is handed off meanwhile lands in
        // the list for a later call and cannot disturb this loop. Each thread is joined before the
        // next starts, so the work runs one after another in the order it was queued.
        auto taken = std::move(work);
        work.clear();
        for (auto& w : taken) std::thread(std::move(w)).join();
    }
    // Goes the whole way from request to plan: the request queues work, runAll does it off this
    // thread, and the loop then delivers the result to the store. Without the last step the plan
    // would never show up in state().
    void prepare() {
        store.fileOperations().prepareOutput();
        runAll(preparations);
        rig.loop.runUntilIdle();
    }
    // Needs a plan from prepare(). Tests that look at the store while the copy is under way call
    // executeOutput themselves and run the work later.
    void execute() {
        store.fileOperations().executeOutput();
        runAll(runs);
        rig.loop.runUntilIdle();
    }
    // Hands out the store's own services, so that a test looks for journals in the same data root
    // the store writes to.
    OutputServices journals() {
        OutputServices services = store.fileOperations().outputServices();
        return services;
    }
    // Commits straight through the core, as a decision that is already confirmed. The ASSERT ends
    // only this helper when it fails; the calling test goes on.
    void keep(std::size_t index) {
        ProjectRecord changed = *store.core().project();
        changed.assets[index].review = ReviewState::keep;
        ASSERT_TRUE(store.core().commitProjectDomainMutation(changed, store.core().open().v12Record, std::nullopt, std::nullopt));
    }
};

TEST_F(KeepCopyStore, AConfirmedKeepCopyIsVerifiedCommittedSavedAndClosed) {
    prepare();
    ASSERT_TRUE(store.fileOperations().state().outputPlan) << store.core().save().activity;
    EXPECT_EQ(store.core().save().activity, "採用コピーの予定を作成しました");
    // A copy, because starting the run clears the plan from the state, while the checks below
    // still need its items and its generationID.
    const OutputPlan plan = *store.fileOperations().state().outputPlan;
    store.fileOperations().executeOutput();
    EXPECT_TRUE(store.core().isFileOperationRunning());
    EXPECT_FALSE(store.fileOperations().state().outputPlan);
    EXPECT_EQ(store.core().save().activity, "コピー・SHA-256検証中…");
    store.fileOperations().executeOutput();  // a second press does nothing
    EXPECT_EQ(runs.size(), 1u);
    runAll(runs);
    rig.loop.runUntilIdle();

    EXPECT_FALSE(store.core().isFileOperationRunning());
    EXPECT_FALSE(store.core().save().errorMessage) << *store.core().save().errorMessage;
    // Both endings count as success: the first says the copy and the project record are saved, the
    // second that the record is saved locally but has not reached the project folder.
    EXPECT_TRUE(store.core().save().activity == "採用コピーとProject記録保存が完了" ||
                store.core().save().activity == "採用コピーとローカルProject記録を保存／案件フォルダ未反映")
        << store.core().save().activity;
    // Follows each planned item to its asset by ID and reads the path from the asset's new record,
    // so the record and the file are checked together: the copy must hold the same bytes as its
    // source.
    for (const auto& item : plan.items) {
        const auto& asset = *std::find_if(store.core().project()->assets.begin(), store.core().project()->assets.end(),
                                          [&](const AssetRecord& a) { return a.id == item.assetID; });
        ASSERT_EQ(asset.outputRecords.size(), 1u);
        EXPECT_EQ(testing::fileBytes(shoot.root / asset.outputRecords[0].outputRelativePath),
                  testing::fileBytes(shoot.root / item.source));
    }
    const auto open = LocalOperationJournal::discoverOutputTransactions(journals(), shoot.project.projectID, false);
    EXPECT_TRUE(open.journals.empty());
    // A finished keep-copy leaves nothing of its own behind: no journal or
    // previous copy, no staging folder in the records folder.
    const fs::path journalFolder = journals().dataRoot() / LocalOperationJournal::kFolder;
    // The journal's file name comes from the plan's generationID, with the earlier copy beside it
    // under .previous.json.
    EXPECT_FALSE(fs::exists(journalFolder / (plan.generationID.text() + ".json")));
    EXPECT_FALSE(fs::exists(journalFolder / (plan.generationID.text() + ".previous.json")));
    EXPECT_FALSE(fs::exists(shoot.root / shoot.project.recordsRelativePath / "output-staging"));
}

// A second keep-copy after a completed one closes as completed too, with no
// output record added twice.
// A keep-copy or an organisation that starts takes the storage: the pending
// portable and inspection draft saves are cancelled.
TEST_F(KeepCopyStore, StartingACopyCancelsThePendingPortableAndDraftSaves) {
    prepare();
    ASSERT_TRUE(store.fileOperations().state().outputPlan);
    // This commit comes after the plan is ready, so the plan stays usable and the copy below still
    // starts. A commit during planning drops the plan instead, as
    // ACommittedDecisionDuringPlanningDropsThePlan shows.
    keep(2);
    store.core().scheduleInspectionDraft();
    // The handles are taken before the start, so that the checks look at the very work that was
    // pending, whatever the store's own fields hold afterwards.
    const auto draft = store.core().save().draftSaveWork;
    const auto portable = store.core().save().saveWork;
    ASSERT_TRUE(draft);
    store.fileOperations().executeOutput();
    ASSERT_TRUE(store.core().isFileOperationRunning());
    EXPECT_TRUE(draft->isCancelled());
    // A portable save need not be pending at this point, so its handle may be null. The draft's
    // may not, which the ASSERT above makes sure of.
    if (portable) EXPECT_TRUE(portable->isCancelled());
    // The copy is still run to its end, so the test does not finish with a file operation under
    // way.
    runAll(runs);
    rig.loop.runUntilIdle();
}

TEST_F(KeepCopyStore, ASecondKeepCopyClosesAsCompleted) {
    prepare();
    execute();
    ASSERT_FALSE(store.core().save().errorMessage);
    // The first round copied asset 0. Keeping asset 2 now gives the second plan a new photo while
    // asset 0 is still kept, which is the case where a second record for asset 0 could slip in.
    keep(2);
    prepare();
    ASSERT_TRUE(store.fileOperations().state().outputPlan);
    execute();
    EXPECT_FALSE(store.core().save().errorMessage) << *store.core().save().errorMessage;
    EXPECT_TRUE(LocalOperationJournal::discoverOutputTransactions(journals(), shoot.project.projectID, false)
                    .journals.empty());
    // "RAW優先": the RAW of each kept shot, each recorded once.
    EXPECT_EQ(store.core().project()->assets[0].outputRecords.size(), 1u);
    EXPECT_TRUE(store.core().project()->assets[1].outputRecords.empty());
    EXPECT_EQ(store.core().project()->assets[2].outputRecords.size(), 1u);
    EXPECT_TRUE(store.core().project()->assets[3].outputRecords.empty());
}

// The run's result has to be merged into the project as it is now. If the store put back the
// project it had at the start, asset 3 would lose its reject; if it kept only the newer project,
// asset 0 would lose its output record. Both are checked at the end.
TEST_F(KeepCopyStore, ADecisionTakenWhileCopyingSurvives) {
    prepare();
    store.fileOperations().executeOutput();
    ProjectRecord changed = *store.core().project();
    changed.assets[3].review = ReviewState::reject;
    // Decisions are refused while a file operation runs through the decision
    // operations; the commit path itself takes a change made meanwhile.
    ASSERT_TRUE(store.core().commitProjectDomainMutation(changed, store.core().open().v12Record, std::nullopt, std::nullopt));
    runAll(runs);
    rig.loop.runUntilIdle();
    EXPECT_EQ(store.core().project()->assets[3].review, ReviewState::reject);
    EXPECT_EQ(store.core().project()->assets[0].outputRecords.size(), 1u);
}

// While a copy runs, opening another project must leave the current one in place, give the reason
// and leave no open request behind. The run must then still find its own project to record the
// result in.
TEST_F(KeepCopyStore, TheProjectIsNotSwitchedWhileAFileOperationRuns) {
    prepare();
    store.fileOperations().executeOutput();
    ShootRig other;
    // The other root gets access too, so that the refusal can only come from the running
    // operation.
    rig.persistence.access->addRoot(other.root);
    openProject(other.project);
    EXPECT_EQ(store.core().project()->projectID, shoot.project.projectID);
    EXPECT_EQ(store.core().save().errorMessage, "ファイル操作の完了まで案件を切り替えられません");
    EXPECT_FALSE(store.core().openRequest().isOpeningProject);
    runAll(runs);
    rig.loop.runUntilIdle();
    EXPECT_EQ(store.core().project()->assets[0].outputRecords.size(), 1u);
}

// The commit falls between the request and the return of its result, so the finished plan
// describes a project that has changed. The store drops it and asks for a new try.
TEST_F(KeepCopyStore, ACommittedDecisionDuringPlanningDropsThePlan) {
    store.fileOperations().prepareOutput();
    EXPECT_TRUE(store.fileOperations().state().isPreparingOutput);
    keep(2);
    runAll(preparations);
    rig.loop.runUntilIdle();
    EXPECT_FALSE(store.fileOperations().state().outputPlan);
    EXPECT_EQ(store.core().save().activity, "状態が変わったため採用コピーの準備を中止しました。必要ならもう一度実行してください");
}

TEST_F(KeepCopyStore, ASecondPreparationCancelsTheFirstAndItsResultIsDropped) {
    store.fileOperations().prepareOutput();
    store.fileOperations().prepareOutput();
    EXPECT_EQ(store.core().save().activity, "採用コピーの準備中…");
    ASSERT_EQ(preparations.size(), 2u);
    // The work is run by hand, one piece at a time and from a copy of the list's entry, because
    // runAll would finish both preparations before either result could be looked at.
    std::thread(preparations[0]).join();
    rig.loop.runUntilIdle();
    EXPECT_FALSE(store.fileOperations().state().outputPlan);
    // The late result of the first preparation must neither become the plan nor end the preparing
    // state, which by now belongs to the second.
    EXPECT_TRUE(store.fileOperations().state().isPreparingOutput);
    std::thread(preparations[1]).join();
    rig.loop.runUntilIdle();
    EXPECT_TRUE(store.fileOperations().state().outputPlan);
}

TEST_F(KeepCopyStore, UnconfirmedEditsOnScreenBlockThePreparation) {
    // Marks asset 3 as a keep that is shown in the view but not yet committed. The refusal comes
    // before any work is handed off, which is why preparations must stay empty.
    AppStoreTestAccess::setViewPendingKeepIDs(store.core(), {shoot.project.assets[3].id});
    store.fileOperations().prepareOutput();
    EXPECT_TRUE(preparations.empty());
    EXPECT_EQ(store.core().save().activity, "未確定の採否・調整を確定するか取り消してから、採用コピーを実行してください");
}

// --- Organisation -------------------------------------------------------------------

// A shoot whose folder "card" an organisation moved into the all-data folder,
// its record committed with the photo still under "card", and a journal that
// tells the move as completed.
class OrganizationStore : public KeepCopyStore {
protected:
    // A loose file at the top of the folder, as a card dump leaves it, and the
    // organisation planned for it; the project as committed with the file there.
    ProjectRecord planLooseFile() {
        ProjectRecord project = *store.core().project();
        // The file is moved first and the record is then committed with the same new path, so disk
        // and project agree before the organisation is planned.
        fs::rename(shoot.root / project.allDataRelativePath / "DSC00001.ARW", shoot.root / "DSC00001.ARW");
        project.assets[0].currentRelativePath = "DSC00001.ARW";
        EXPECT_TRUE(store.core().commitProjectDomainMutation(project, store.core().open().v12Record, std::nullopt, std::nullopt));
        // Planning an organisation goes through the file operation runner, so its work lands in
        // runs and not in preparations.
        store.fileOperations().prepareOrganization();
        runAll(runs);
        rig.loop.runUntilIdle();
        return project;
    }
    platform::Uuid interruptedOrganisation() {
        ProjectRecord project = *store.core().project();
        const fs::path all = shoot.root / project.allDataRelativePath;
        fs::create_directories(all / "card");
        fs::rename(all / "DSC00001.ARW", all / "card" / "DSC00001.ARW");
        // The record is left behind the disk on purpose: the file now lies at card/DSC00001.ARW
        // inside the all-data folder, while the project still names it card/DSC00001.ARW from the
        // root. Only the journal row below links the two.
        project.assets[0].currentRelativePath = "card/DSC00001.ARW";
        EXPECT_TRUE(store.core().commitProjectDomainMutation(project, store.core().open().v12Record, std::nullopt, std::nullopt));
        const platform::Uuid operation = platform::Uuid::random();
        const platform::Json row = {{"source", "card"},
                                    {"destination", project.allDataRelativePath + "/card"},
                                    {"status", "completed"},
                                    {"completed_at", "2024-05-01T10:00:00Z"}};
        // The row is completed but the journal is not, as the last argument says. That pair is
        // what makes the recovery offer the move; a completed journal would raise nothing.
        LocalOperationJournal::save(journals(), operation, "organization", *store.core().project(), {row}, false);
        return operation;
    }
};

TEST_F(OrganizationStore, AConfirmedOrganisationIsReflectedInTheRecord) {
    const ProjectRecord project = planLooseFile();
    ASSERT_TRUE(store.fileOperations().state().organizationPlan) << store.core().save().errorMessage.value_or("");
    ASSERT_EQ(store.fileOperations().state().organizationPlan->moves.size(), 1u);
    store.fileOperations().executeOrganization();
    EXPECT_EQ(store.core().save().activity, "整理実行中…");
    runAll(runs);
    rig.loop.runUntilIdle();
    EXPECT_EQ(store.core().save().activity, "初回整理の実ファイルとProject記録をローカル保存済み");
    // The planned move puts the all-data folder in front of the old path: DSC00001.ARW becomes
    // that folder plus /DSC00001.ARW, in the record and on disk alike.
    EXPECT_EQ(store.core().project()->assets[0].currentRelativePath, project.allDataRelativePath + "/DSC00001.ARW");
    EXPECT_TRUE(fs::exists(shoot.root / store.core().project()->assets[0].currentRelativePath));
    store.fileOperations().refreshOperationRecovery(std::nullopt);
    EXPECT_TRUE(store.fileOperations().state().organizationRecoveries.empty());  // a completed one raises nothing
}

TEST_F(OrganizationStore, StartingAnOrganisationCancelsThePendingDraftSave) {
    planLooseFile();
    ASSERT_TRUE(store.fileOperations().state().organizationPlan);
    store.core().scheduleInspectionDraft();
    const auto draft = store.core().save().draftSaveWork;
    ASSERT_TRUE(draft);
    store.fileOperations().executeOrganization();
    ASSERT_TRUE(store.core().isFileOperationRunning());
    EXPECT_TRUE(draft->isCancelled());
    runAll(runs);
    rig.loop.runUntilIdle();
}

TEST_F(OrganizationStore, AnInterruptedOrganisationOffersItsCompletedMovesAndAppliesThemWithoutMovingFiles) {
    const ProjectRecord project = *store.core().project();
    const platform::Uuid operation = interruptedOrganisation();

    store.fileOperations().refreshOperationRecovery(std::nullopt);
    ASSERT_EQ(store.fileOperations().state().organizationRecoveries.size(), 1u);
    // A reference into the store's list, which applying the recovery empties, so report must not
    // be used after that call.
    const auto& report = store.fileOperations().state().organizationRecoveries[0];
    EXPECT_EQ(report.operationID, operation);
    EXPECT_TRUE(report.canApply);
    ASSERT_EQ(report.details.size(), 1u);
    EXPECT_EQ(report.details[0], "移動済み：card → " + project.allDataRelativePath + "/card");

    // The files are listed before and after, since applying may change only paths in the record:
    // the move itself took place before the interruption.
    const auto before = shoot.originals();
    store.fileOperations().applyOrganizationRecovery(operation);
    EXPECT_EQ(store.core().project()->assets[0].currentRelativePath, project.allDataRelativePath + "/card/DSC00001.ARW");
    EXPECT_EQ(shoot.originals(), before);
    EXPECT_TRUE(store.fileOperations().state().organizationRecoveries.empty());
}

// Rows of an interrupted organisation's journal that are not moves the
// organisation makes, or not of its form, are refused: the recovery says so,
// applies nothing of them, and still offers the good moves of every journal.
struct ForeignRowCase {
    const char* name;
    // A function and not a ready row, because the paths depend on the folder names of the project,
    // which the fixture opens only when the test runs.
    std::function<platform::Json(const ProjectRecord&)> row;
};

void PrintTo(const ForeignRowCase& c, std::ostream* out) { *out << c.name; }

class OrganizationRecoveryRows : public OrganizationStore, public ::testing::WithParamInterface<ForeignRowCase> {};

TEST_P(OrganizationRecoveryRows, AreRefusedAndTheGoodMovesAreStillOffered) {
    const ProjectRecord project = *store.core().project();
    const platform::Uuid good = interruptedOrganisation();
    const platform::Uuid foreign = platform::Uuid::random();
    LocalOperationJournal::save(journals(), foreign, "organization", *store.core().project(), {GetParam().row(project)},
                                false);

    store.fileOperations().refreshOperationRecovery(std::nullopt);
    // A copy of the list, so that refused and offered stay valid while the recoveries are applied
    // below.
    const auto reports = store.fileOperations().state().organizationRecoveries;
    ASSERT_EQ(reports.size(), 2u);
    // The two reports are told apart by operation ID, so the test does not depend on their order.
    const auto& refused = reports[0].operationID == foreign ? reports[0] : reports[1];
    const auto& offered = reports[0].operationID == good ? reports[0] : reports[1];
    EXPECT_FALSE(refused.canApply);
    EXPECT_TRUE(refused.completedRows.empty());
    EXPECT_GE(refused.details.size(), 2u) << "nothing moved, and the refused row named";
    EXPECT_TRUE(offered.canApply);

    const auto before = store.core().project()->assets;
    // The refused journal is applied first and must change no asset. The good one is applied after
    // it, which shows that the refusal did not use up or block its moves.
    store.fileOperations().applyOrganizationRecovery(foreign);
    EXPECT_EQ(store.core().project()->assets, before);
    store.fileOperations().applyOrganizationRecovery(good);
    EXPECT_EQ(store.core().project()->assets[0].currentRelativePath, project.allDataRelativePath + "/card/DSC00001.ARW");
    // Every path in the record must lead to a real file, so a bad row that had rewritten some
    // other asset would show here as well.
    for (const auto& asset : store.core().project()->assets) EXPECT_TRUE(fs::exists(shoot.root / asset.currentRelativePath));
}

// A row of the right form for a completed move. The cases below spoil one thing about it, so that
// a refusal has a single cause.
platform::Json moveRow(const std::string& source, const std::string& destination) {
    return {{"source", source}, {"destination", destination}, {"status", "completed"}, {"completed_at", "2024-05-01T10:00:00Z"}};
}

// The case names become part of the test names, where GoogleTest takes only letters, digits and
// underscores; that is why they are written as one word.
INSTANTIATE_TEST_SUITE_P(
    OrganizationStore, OrganizationRecoveryRows,
    ::testing::Values(
        ForeignRowCase{"theAllDataFolderItself",
                       [](const ProjectRecord& p) {
                           // The destination follows the usual rule of all-data folder plus
                           // source, so only the source can be at fault. With a folder named 00
                           // the row reads 00 to 00/00, a folder moved into itself.
                           return moveRow(p.allDataRelativePath, p.allDataRelativePath + "/" + p.allDataRelativePath);
                       }},
        ForeignRowCase{"theKeptOutputFolder",
                       [](const ProjectRecord& p) {
                           return moveRow(p.selectedRelativePath, p.allDataRelativePath + "/" + p.selectedRelativePath);
                       }},
        ForeignRowCase{"insideTheAllDataFolder",
                       [](const ProjectRecord& p) {
                           // With an all-data folder named 00 this reads 00/DSC00002.ARW to
                           // 00/00/DSC00002.ARW: the source already lies where an organisation
                           // puts things.
                           const std::string inside = p.allDataRelativePath + "/DSC00002.ARW";
                           return moveRow(inside, p.allDataRelativePath + "/" + inside);
                       }},
        ForeignRowCase{"theParentFolder", [](const ProjectRecord& p) { return moveRow("..", p.allDataRelativePath + "/.."); }},
        ForeignRowCase{"aSourceThatIsNotText",
                       [](const ProjectRecord& p) {
                           // The same good move that interruptedOrganisation records, with only
                           // the type of one field changed.
                           platform::Json row = moveRow("card", p.allDataRelativePath + "/card");
                           row["source"] = 5;
                           return row;
                       }},
        ForeignRowCase{"aDestinationThatIsNotText",
                       [](const ProjectRecord&) {
                           // The destination x is replaced on the next line, so it never counts
                           // and the project is not needed.
                           platform::Json row = moveRow("card", "x");
                           row["destination"] = platform::Json::array();
                           return row;
                       }},
        ForeignRowCase{"aStatusThatIsNotText",
                       [](const ProjectRecord& p) {
                           platform::Json row = moveRow("card", p.allDataRelativePath + "/card");
                           row["status"] = true;
                           return row;
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
