// The record transfers through the real store: a state backup exported from
// one home and imported into a fresh one, its records and recent projects
// coming back; a catalog package exported, previewed and restored into an
// empty folder; the gate closed by what the store has in flight; the busy
// flag, the progress and the status lines as the window reads them.
#include "store/transfer/RecordTransfer.h"

#include "platform/InMemoryPreferenceStore.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/StateBackup.h"
#include "storage/backup/TransferFakes.h"
#include "storage/backup/TransferTexts.h"
#include "storage/failures/StorageFailure.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "store/AppStore.h"
#include "store/StoreTestRig.h"
#include "workspace/sheets/RecordTransferSheetModel.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
namespace texts = TransferTexts;
using testing::readFile;
using testing::writeFile;

// The rig's loop, with the posts of other threads held back while `held`
// is set, to be let through one at a time.
class HeldQueue final : public platform::MainQueue {
public:
    // The loop is borrowed and must outlive the queue; in a TransferHome it belongs to the rig.
    explicit HeldQueue(platform::ManualMainLoop& loop) : loop_(loop) {}

    // Set before the worker is stepped, so that the posts of that step are the ones caught.
    bool held = false;

    // The mutex is let go before the loop is called, so the queue's own lock is not held while the
    // loop takes the work.
    void post(platform::Work work) override {
        {
            const std::lock_guard lock(mutex_);
            // Posts made on the main thread pass even while `held` is set; only those of other
            // threads wait.
            if (held && !loop_.isMainThread()) {
                waiting_.push_back(std::move(work));
                return;
            }
        }
        loop_.post(std::move(work));
    }
    // Delayed work goes straight to the loop and is not affected by `held`.
    platform::WorkItemHandle postAfter(platform::Clock::Duration delay, platform::Work work) override {
        return loop_.postAfter(delay, std::move(work));
    }
    bool isMainThread() const override { return loop_.isMainThread(); }

    // Runs the first post held back; false when none is.
    bool runOneHeld() {
        // The work is moved out under the lock but run after it: work that posts to this queue
        // again would otherwise lock the same mutex twice and hang. It runs on the calling thread,
        // without a turn of the loop.
        platform::Work work;
        {
            const std::lock_guard lock(mutex_);
            if (waiting_.empty()) return false;
            work = std::move(waiting_.front());
            waiting_.pop_front();
        }
        work();
        return true;
    }
    // Lets every post through again.
    void release() {
        // The lock is kept until the waiting posts have been handed over in their order of
        // arrival, so a new post from another thread cannot get ahead of them.
        const std::lock_guard lock(mutex_);
        held = false;
        for (auto& work : waiting_) loop_.post(std::move(work));
        waiting_.clear();
    }

private:
    platform::ManualMainLoop& loop_;
    // Guards `waiting_`, and `held` where post and release use it.
    std::mutex mutex_;
    std::deque<platform::Work> waiting_;
};

// One home: its data folders, the preferences a backup carries, and a store
// over the rig's persistence whose transfers work on that home, with fake
// dialogs and a worker the test steps.
struct TransferHome {
    // The order of the members matters. Later ones are built from earlier ones (`queue` from the
    // rig's loop, `localProjects` from `folders`), and the store, which is given the addresses of
    // several of them, comes last so that it is destroyed first.
    testing::StoreRig& rig;
    HeldQueue queue{rig.loop};
    testing::DataFolders folders;
    fs::path localProjects = folders.support / "Ostrelle" / "Projects";
    std::optional<testing::CatalogFolder> catalog;  // the external data folder's records, when it is in use
    // Optional so that the constructor can build it after the selected data location has been
    // written.
    std::optional<ExternalStorage> storage;
    platform::InMemoryPreferenceStore preferences;
    testing::FakeDialogs dialogs;
    std::shared_ptr<testing::SteppedWorker> worker = std::make_shared<testing::SteppedWorker>();
    std::optional<testing::FakeAdoption> adoption;
    std::optional<AppStore> store;

    // `external`: the external data folder is the selected data location.
    explicit TransferHome(testing::StoreRig& storeRig, bool external = false, bool adopts = false) : rig(storeRig) {
        // The catalog comes first because its ID has to be in `folders` before the selection is
        // written, and the storage is made from folders.environment() only after that.
        if (external) {
            catalog.emplace(folders.external, folders.temp / "photos");
            folders.catalogID = catalog->catalogID;
            folders.writeSelection();
        }
        storage.emplace(folders.environment());
        if (adopts) adoption.emplace(*storage, folders.bookmarks, rig.loop);
        // Starts from the rig's own environment and replaces the main queue and the transfer
        // services, so two homes on one rig share its loop but not their folders, preferences or
        // dialogs.
        AppStore::Environment environment = rig.environment();
        environment.mainQueue = &queue;
        environment.transfer.files = &platform::realFileSystem();
        environment.transfer.storage = &*storage;
        environment.transfer.preferences = &preferences;
        environment.transfer.bookmarks = &folders.bookmarks;
        environment.transfer.dialogs = &dialogs;
        environment.transfer.worker = worker;
        // Answers that the free space is unknown, whatever folder is asked about, so the outcome
        // does not depend on the disk the test runs on.
        environment.transfer.freeSpace = [](const fs::path&) { return std::nullopt; };
        // Without a fake the adoption is left as the rig's environment has it.
        if (adoption) environment.transfer.adoption = &*adoption;
        store.emplace(std::move(environment));
        // The start-up restore the store schedules ends, as it would with nothing to reopen.
        AppStoreTestAccess::setStartupRestorePhase(*store, StartupRestorePhase::idle);
    }

    RecordTransfer& transfer() { return store->transfer(); }
    const SaveState& save() const { return store->core().save(); }
    void settle() { testing::settle(rig.loop, *worker); }

    // Puts the record where a home without an external folder keeps its projects, as
    // "<id>.recovery.json", and gives it back so that a test can compare the imported bytes with
    // it.
    testing::SavedProject addLocalProject(const std::string& name) {
        testing::SavedProject saved = testing::savedProject(folders.temp / "photos" / name);
        writeFile(localProjects / (saved.id() + ".recovery.json"), saved.snapshotBytes());
        return saved;
    }
};

// Each test gets a new rig and a new `chosen` folder, which stands for the folder the user picks
// for an export.
class RecordTransferStore : public ::testing::Test {
protected:
    testing::StoreRig rig;
    testing::TempFolder chosen{testing::fastTemporaryParent()};
};

TEST_F(RecordTransferStore, AStateBackupOfOneHomeBringsItsRecordsAndRecentProjectsIntoAFreshOne) {
    TransferHome first(rig);
    const testing::SavedProject a = first.addLocalProject("案件A");
    const testing::SavedProject b = first.addLocalProject("案件B");
    // 案件A comes first in the file but 案件B has the larger number, 7e8 + 50 against 7e8. The checks
    // at the end expect B first, so the order shown cannot simply be the order of the file.
    std::vector<RecentProjectEntry> recent = {testing::recentEntry("/photos/案件A", 7e8, false),
                                              testing::recentEntry("/photos/案件B", 7e8 + 50, false)};
    writeFile(first.folders.support / "Selvarin" / "RecentProjects.json", RecentProjectRegistry::encode(recent));
    first.preferences.setValue("Selvarin.simpleInterface", true);

    ASSERT_TRUE(first.transfer().canTransferSavedRecords());
    first.transfer().exportStateBackup();
    ASSERT_EQ(first.dialogs.panels.size(), 1u);
    first.dialogs.choose(chosen.path());
    // The panel is answered but the worker has not been stepped, so the export is still under way
    // here.
    EXPECT_TRUE(first.store->core().isFileOperationRunning());
    EXPECT_FALSE(first.transfer().canTransferSavedRecords()) << "a second transfer must wait";
    first.settle();

    const auto backups = testing::entriesStartingWith(chosen.path(), StateMigration::kBackupPrefix);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(first.save().activity, texts::kExported + backups[0].string());
    EXPECT_FALSE(first.save().errorMessage);
    EXPECT_FALSE(first.store->core().isFileOperationRunning());
    EXPECT_FALSE(first.transfer().state().progress) << "the indication ends with the step";

    // A second home on the same rig, with folders and preferences of its own: what is found in it
    // later can only have come through the backup.
    TransferHome fresh(rig);
    fresh.transfer().importStateBackup();
    ASSERT_EQ(fresh.dialogs.panels.size(), 1u);
    fresh.dialogs.choose(backups[0]);
    fresh.settle();
    ASSERT_EQ(fresh.dialogs.alerts.size(), 1u);
    EXPECT_EQ(fresh.dialogs.alerts[0].message, texts::stateImportQuestion(4));  // two records, the list, the preferences
    EXPECT_TRUE(fresh.store->core().isFileOperationRunning()) << "busy while the question stands";
    fresh.dialogs.answer(true);
    fresh.settle();

    // The message is dereferenced only if the check fails, since gtest evaluates the streamed part
    // just then, and in that case the optional holds a value.
    EXPECT_FALSE(fresh.save().errorMessage) << *fresh.save().errorMessage;
    EXPECT_EQ(fresh.save().activity, texts::kStateImported);
    EXPECT_EQ(readFile(fresh.localProjects / (a.id() + ".recovery.json")), a.snapshotBytes());
    EXPECT_EQ(readFile(fresh.localProjects / (b.id() + ".recovery.json")), b.snapshotBytes());
    const auto& shown = fresh.store->opening().state().recentProjects;
    ASSERT_EQ(shown.size(), 2u) << "the store shows the imported list";
    EXPECT_EQ(shown[0].path, "/photos/案件B");
    EXPECT_EQ(shown[1].path, "/photos/案件A");
    EXPECT_EQ(fresh.preferences.value("Selvarin.simpleInterface"), platform::PreferenceValue(true));
    EXPECT_FALSE(fresh.store->core().isFileOperationRunning());
    EXPECT_TRUE(fresh.transfer().canTransferSavedRecords());
}

// Takes one package through the whole round: export, preview question, choice of a destination,
// restore, and the offer to use the restored folder, which is declined here. The home keeps its
// records in the external folder, so the same export call that writes a state backup for a local
// home writes a catalog package.
TEST_F(RecordTransferStore, ACatalogPackageIsExportedPreviewedAndRestoredIntoAnEmptyFolder) {
    TransferHome home(rig, true);
    home.catalog->addProject("外部案件A");
    home.catalog->addProject("外部案件B");

    home.transfer().exportStateBackup();  // the external data folder is in use: its catalog goes out
    home.dialogs.choose(chosen.path());
    home.settle();
    const auto packages = testing::entriesStartingWith(chosen.path(), CatalogTransfer::kPackagePrefix);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(home.save().activity, texts::catalogExported(packages[0]));
    EXPECT_TRUE(testing::entriesStartingWith(chosen.path(), StateMigration::kBackupPrefix).empty());

    // The package is passed in by path, so no panel asks for it.
    home.transfer().importExternalCatalogBackup(packages[0]);
    home.settle();
    ASSERT_EQ(home.dialogs.alerts.size(), 1u);
    EXPECT_EQ(home.dialogs.alerts[0].message, texts::catalogRestoreQuestion(2));
    ASSERT_TRUE(home.dialogs.alerts[0].scrollingText);
    EXPECT_NE(home.dialogs.alerts[0].scrollingText->find("外部案件A"), std::string::npos);
    home.dialogs.answer(true);
    // The second panel asks for the destination; the first was the export's. It is there as soon
    // as the question is answered, without a settle in between.
    ASSERT_EQ(home.dialogs.panels.size(), 2u);
    const fs::path parent = home.folders.temp / "restore";
    fs::create_directories(parent);
    home.dialogs.choose(parent);
    home.settle();

    const auto restored = testing::entriesStartingWith(parent, "Selvarin_Restored_");
    ASSERT_EQ(restored.size(), 1u);
    // Compares the whole tree below Data with the source, so a missing, extra or changed file
    // fails the test.
    EXPECT_EQ(testing::filesBelow(restored[0] / "Data"), testing::filesBelow(home.folders.external / "Data"));
    ASSERT_EQ(home.dialogs.alerts.size(), 2u);
    EXPECT_EQ(home.dialogs.alerts[1].message, texts::kCatalogAdoptQuestion);
    // Declining leaves the restored folder in place; the status line then names it for later use.
    home.dialogs.answer(false);  // "後で選ぶ"
    home.settle();
    EXPECT_EQ(home.save().activity, texts::catalogRestoredLater(restored[0]));
    EXPECT_FALSE(home.save().errorMessage);
    EXPECT_FALSE(home.store->core().isFileOperationRunning());
}

// The same restore, but with the last question answered yes. No fake adoption is asked for, so the
// change of folder goes through the real storage service.
TEST_F(RecordTransferStore, ARestoredCatalogIsAdoptedByTheDataFolderServiceItself) {
    TransferHome home(rig, true);
    home.catalog->addProject("外部案件");
    // Taken before the import, so that the comparison at the end is with the state that was
    // exported.
    const auto records = home.catalog->records();
    // Made directly with CatalogTransfer and not through the store, so the dialogs and status
    // lines seen below belong to the import alone.
    const fs::path package =
        CatalogTransfer(platform::realFileSystem()).exportCatalog(home.catalog->root, chosen.path());

    home.transfer().importExternalCatalogBackup(package);
    home.settle();
    home.dialogs.answer(true);
    const fs::path parent = home.folders.temp / "restore";
    fs::create_directories(parent);
    home.dialogs.choose(parent);
    home.settle();
    home.dialogs.answer(true);  // "この保存先を使う"
    home.settle();

    const auto restored = testing::entriesStartingWith(parent, "Selvarin_Restored_");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_FALSE(home.save().errorMessage);
    EXPECT_EQ(home.save().activity, texts::catalogAdopted(restored[0]));
    EXPECT_EQ(home.store->recovery().state().storageMessage, texts::kCatalogAdoptedStorage);
    // The service the store was given has switched to the restored folder, without being built
    // again.
    EXPECT_EQ(home.storage->root(false, 0), restored[0]);
    // The adopted catalog is the saved choice, and holds every record of the one exported, byte for byte.
    ExternalStorage relaunched(home.folders.environment());
    // `relaunched` is a new service over the same folders, as after a restart, so it can find the
    // restored folder only through what the adoption saved.
    EXPECT_EQ(relaunched.root(false, 0), restored[0]);
    EXPECT_EQ(testing::filesBelow(restored[0]), records);
    EXPECT_FALSE(home.store->core().isFileOperationRunning());
}

TEST_F(RecordTransferStore, TheRunningStepsNewestProgressIsShownUntilTheTransferEnds) {
    TransferHome home(rig);
    // Several records make the step report more than once; with a single report, showing only the
    // newest would prove nothing.
    for (int i = 0; i < 3; ++i) home.addLocalProject("案件" + std::to_string(i));
    home.transfer().exportStateBackup();
    home.dialogs.choose(chosen.path());
    EXPECT_FALSE(transferProgressOf(home.store->core(), home.transfer()).shown) << "nothing reported yet";
    // Set after the panel is answered and before the worker runs, so both the progress reports and
    // the outcome of the step are caught in the queue.
    home.queue.held = true;
    ASSERT_EQ(home.worker->runQueued(), 1u);

    // The step reported file by file and ended; its newest report reaches the main thread before its outcome.
    ASSERT_TRUE(home.queue.runOneHeld());
    const TransferProgressContent shown = transferProgressOf(home.store->core(), home.transfer());
    EXPECT_TRUE(shown.shown);
    // Without this, a total of 0 would let the next check pass with nothing counted.
    ASSERT_GT(shown.total, 0);
    // One post has been let through and it already shows the final count, so earlier counts are
    // not played back one by one.
    EXPECT_EQ(shown.done, shown.total) << "only the newest report is shown";
    EXPECT_EQ(shown.count, std::to_string(shown.total) + " / " + std::to_string(shown.total) + "件");

    // Lets the rest through, the outcome of the step among it; the settle then runs it, and the
    // progress disappears with the busy flag.
    home.queue.release();
    home.settle();
    EXPECT_FALSE(transferProgressOf(home.store->core(), home.transfer()).shown);
    EXPECT_FALSE(home.store->core().isFileOperationRunning());
}

// A transfer cancels a save that was waiting, so the edit would stay unsaved if nothing scheduled
// the save again. The test keeps the handle of the first save and looks for a different, live one
// after the transfer.
TEST_F(RecordTransferStore, APortableSaveWaitingWhenATransferBeganIsScheduledAgainWhenItEnds) {
    TransferHome home(rig);
    home.addLocalProject("案件");
    const ProjectRecord project = rig.makeProject("開いている案件");
    home.store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                     ProjectV12Record::bootstrap(project), std::nullopt, 1, false,
                                     home.store->core().openRequest().scanRequest, nullptr);
    home.store->core().schedulePortableSave();
    // Kept as a copy, because the store's own handle is replaced when the save is scheduled again.
    const platform::WorkItemHandle waiting = home.store->core().save().saveWork;
    ASSERT_TRUE(waiting);

    home.transfer().exportStateBackup();
    home.dialogs.choose(chosen.path());
    EXPECT_TRUE(waiting->isCancelled()) << "the busy flag stops the scheduled save";
    // The rescheduled save stays due later, so the loop is run only as far as it is idle now.
    home.worker->runQueued();
    rig.loop.runUntilIdle();
    ASSERT_FALSE(home.store->core().isFileOperationRunning());
    ASSERT_FALSE(home.save().errorMessage) << *home.save().errorMessage;
    const platform::WorkItemHandle again = home.store->core().save().saveWork;
    ASSERT_TRUE(again);
    // A different handle shows that a new save was scheduled and the cancelled one was not merely
    // left in place.
    EXPECT_NE(again, waiting);
    EXPECT_FALSE(again->isCancelled());
}

// ---- the gate ---------------------------------------------------------------

struct InFlight {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores, as gtest requires.
    const char* name;
    // The reason the gate must give while the state set up by `begin` lasts.
    TransferBlocker blocker;
    std::function<void(TransferHome&)> begin;
};

// gtest finds this by argument-dependent lookup and prints the case by its name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const InFlight& c, std::ostream* out) { *out << c.name; }

class RecordTransferGate : public RecordTransferStore, public ::testing::WithParamInterface<InFlight> {};

TEST_P(RecordTransferGate, ClosesEveryTransferWithoutAPanel) {
    TransferHome home(rig);
    home.addLocalProject("案件");
    GetParam().begin(home);
    // Only the first blocker is reported, so `begin` must not bring about another state that is
    // checked earlier, or it would hide the one meant.
    EXPECT_EQ(firstTransferBlocker(home.transfer().conditions()), GetParam().blocker);
    EXPECT_FALSE(home.transfer().canTransferSavedRecords());

    // Each refusal writes the same errorMessage field, so it is checked after every call, before
    // the next one replaces it.
    home.transfer().exportStateBackup();
    EXPECT_EQ(home.save().errorMessage, texts::kExportRefused);
    home.transfer().importStateBackup();
    EXPECT_EQ(home.save().errorMessage, texts::kStateImportRefused);
    // The empty `chosen` folder serves as the path, since a refusal needs no real package.
    home.transfer().importExternalCatalogBackup(chosen.path());
    EXPECT_EQ(home.save().errorMessage, texts::kCatalogImportRefused);
    // Gives any work that was queued in spite of the refusals the chance to run, so that the empty
    // panels, alerts and folder below mean something.
    home.settle();
    EXPECT_TRUE(home.dialogs.panels.empty());
    EXPECT_TRUE(home.dialogs.alerts.empty());
    EXPECT_TRUE(testing::namesIn(chosen.path()).empty());
}

// One case for each blocker, each setting a single state. The names give tests such as
// "Each/RecordTransferGate.ClosesEveryTransferWithoutAPanel/faceReview". The hooks belong to the
// rig, which is new for each case, so nothing set here reaches the next one.
INSTANTIATE_TEST_SUITE_P(
    Each, RecordTransferGate,
    ::testing::Values(
        InFlight{"startupRestore", TransferBlocker::startupRestore,
                 [](TransferHome& home) {
                     // Takes back the idle phase that the TransferHome constructor set.
                     AppStoreTestAccess::setStartupRestorePhase(*home.store, StartupRestorePhase::scheduled);
                 }},
        InFlight{"fileOperation", TransferBlocker::fileOperation,
                 [](TransferHome& home) { home.store->core().setFileOperationRunning(true); }},
        InFlight{"faceReview", TransferBlocker::faceReview, [](TransferHome& home) { home.rig.hooks.faceReviewBusy = true; }},
        InFlight{"faceCullProposal", TransferBlocker::faceCullProposal,
                 [](TransferHome& home) { home.rig.hooks.faceProposalWaiting = true; }},
        InFlight{"outputPreparation", TransferBlocker::outputPreparation,
                 [](TransferHome& home) { home.rig.hooks.preparingOutput = true; }},
        InFlight{"outputPlan", TransferBlocker::outputPlan,
                 [](TransferHome& home) { home.rig.hooks.outputPlanWaiting = true; }},
        InFlight{"liveExposure", TransferBlocker::liveExposure,
                 [](TransferHome& home) { home.store->loupe().liveLoupe().setExposure(0.5); }}),
    [](const ::testing::TestParamInfo<InFlight>& info) { return std::string(info.param.name); });

TEST_F(RecordTransferStore, AnImportWhileAProjectIsOpenIsRefusedEvenWithTheGateOpen) {
    TransferHome home(rig);
    const ProjectRecord project = rig.makeProject("開いている案件");
    home.store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                     ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                     home.store->core().openRequest().scanRequest, nullptr);
    // Both conditions are asserted first: the refusal texts are the same as those of a closed
    // gate, so only an open gate shows that the open project is what stops the imports.
    ASSERT_TRUE(home.store->core().project());
    ASSERT_TRUE(home.transfer().canTransferSavedRecords());
    home.transfer().importStateBackup();
    EXPECT_EQ(home.save().errorMessage, texts::kStateImportRefused);
    home.transfer().importExternalCatalogBackup(chosen.path());
    EXPECT_EQ(home.save().errorMessage, texts::kCatalogImportRefused);
    EXPECT_TRUE(home.dialogs.panels.empty());
}

// With no transfer services the gate must stay closed and each call must still answer with its own
// refusal text, legacy import included.
TEST_F(RecordTransferStore, WithoutItsServicesTheStoreRefusesEveryTransfer) {
    AppStore& bare = rig.store;  // the rig's store is given no data folder service
    EXPECT_FALSE(bare.transfer().available());
    EXPECT_FALSE(bare.transfer().canTransferSavedRecords());
    bare.transfer().exportStateBackup();
    EXPECT_EQ(bare.core().save().errorMessage, texts::kExportRefused);
    bare.transfer().importLegacyProjects();
    EXPECT_EQ(bare.core().save().errorMessage, texts::kLegacyImportRefused);
}

}  // namespace
}  // namespace selvarin
