/*
 * Checks how the store tells subscribers about changes. Setters mark bits, the bits gather until
 * the main loop turns, and a subscriber then gets them combined in one notification. Told records
 * what arrives, and tests run the loop by hand, so they can look at the state both before and
 * after delivery. Two parameterised suites go through the setters and the ways of replacing the
 * project; the remaining tests cover the hover, a whole commit, unsubscribing, destruction with a
 * notification pending, and the state of a new store.
 */
#include "store/StoreTestRig.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/SaveHealth.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;

// Collects what a subscriber was told.
struct Told {
    // One entry for each notification, holding its combined StoreChange bits.
    std::vector<StoreChanges> notifications;
    // Optional; it runs after the entry is added, so last() already gives the current notification
    // inside it.
    std::function<void()> onNotify;
    // Gives 0, a mask with no bit set, when nothing has arrived.
    StoreChanges last() const { return notifications.empty() ? 0 : notifications.back(); }
};

// The subscription keeps a reference to `told`, which must therefore live for as long as the loop
// may still deliver to it. The returned ID matters only to a test that unsubscribes.
StoreCore::ObserverID listen(AppStore& store, Told& told) {
    return store.core().subscribe([&told](StoreChanges changes) {
        told.notifications.push_back(changes);
        if (told.onNotify) told.onNotify();
    });
}

// The loop runs until idle before a test subscribes, so notifications left over from the opening
// are not counted. The hook calls are cleared last because that run may add some.
class StoreObservationTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot", 8);
        rig.open(project);
        rig.loop.runUntilIdle();
        rig.hooks.calls.clear();
    }
    testing::StoreRig rig;
    ProjectRecord project;
};

// One setter and the single bit it has to raise.
struct SetterCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
    // messages instead of the object's raw bytes.
    friend void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(AppStore&)> assign;
    StoreChange change;
    // The overview board comes up with the flag and tells its own state on the turn after.
    bool boardFollows = false;
};

class SetterChangeBits : public StoreObservationTest, public ::testing::WithParamInterface<SetterCase> {};

// Two assignments before the loop turns must merge into one notification. The mask is compared for
// equality, so a setter that raises an extra bit fails as surely as one that raises none. With
// boardFollows a second notification is expected, which carries the board's bit alone.
TEST_P(SetterChangeBits, anAssignmentIsToldOnceWithItsBitOnTheNextTurn) {
    Told told;
    listen(rig.store, told);
    GetParam().assign(rig.store);
    EXPECT_TRUE(told.notifications.empty());  // never in the middle of the caller's work
    GetParam().assign(rig.store);             // an equal value is told as well, in the same notification
    rig.loop.runUntilIdle();
    ASSERT_EQ(told.notifications.size(), GetParam().boardFollows ? 2u : 1u);
    EXPECT_EQ(told.notifications.front(), bit(GetParam().change));
    if (GetParam().boardFollows) EXPECT_EQ(told.last(), bit(StoreChange::overviewBoard));
}

// Matches no photo or group of the project: the setters are expected to tell of an assignment
// without the ID having to exist.
const Uuid someID = Uuid::random();

// Several rows, such as activeContext, v12Record and extensionRecord, assign the value the store
// already holds. That works because setters tell of an assignment without comparing values. The
// names also become test name suffixes, so GoogleTest needs them unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Store, SetterChangeBits,
    ::testing::Values(
        SetterCase{"selectedGroupID", [](AppStore& s) { s.core().setSelectedGroupID(someID); }, StoreChange::selection},
        SetterCase{"selectedAssetIDs", [](AppStore& s) { s.core().setSelectedAssetIDs({someID}); },
                   StoreChange::selection},
        SetterCase{"viewReferenceAssetID", [](AppStore& s) { s.core().setViewReferenceAssetID(someID); },
                   StoreChange::view},
        SetterCase{"viewABMode", [](AppStore& s) { s.core().setViewABMode(true); }, StoreChange::view},
        SetterCase{"viewPendingKeepIDs", [](AppStore& s) { AppStoreTestAccess::setViewPendingKeepIDs(s.core(), {someID}); },
                   StoreChange::view},
        SetterCase{"personIndex", [](AppStore& s) { s.core().setPersonIndex(3); }, StoreChange::view},
        SetterCase{"localResume",
                   [](AppStore& s) {
                       // Dereferencing the project is fine here because the fixture has opened one
                       // before the case runs.
                       AppStoreTestAccess::setLocalResume(s.core(), LocalViewResume::forProject(*s.core().project()));
                   },
                   StoreChange::view},
        SetterCase{"activeContext",
                   [](AppStore& s) { AppStoreTestAccess::setActiveContext(s.core(), s.core().open().activeContext); },
                   StoreChange::project},
        SetterCase{"localWorkflow", [](AppStore& s) { s.core().setLocalWorkflow(FocusWorkflowRecord{}); },
                   StoreChange::localWorkflow},
        SetterCase{"localDisplayPreferences",
                   [](AppStore& s) { s.core().setLocalDisplayPreferences(LocalDisplayPreferences{}); },
                   StoreChange::displayPreferences},
        SetterCase{"v12Record", [](AppStore& s) { s.core().setV12Record(s.core().open().v12Record); },
                   StoreChange::companionRecords},
        SetterCase{"extensionRecord", [](AppStore& s) { s.core().setExtensionRecord(s.core().open().extensionRecord); },
                   StoreChange::companionRecords},
        SetterCase{"scanSummary", [](AppStore& s) { s.core().setScanSummary(std::nullopt); }, StoreChange::scanSummary},
        SetterCase{"comparisonFinished", [](AppStore& s) { s.navigation().setComparisonFinished(true); },
                   StoreChange::review},
        SetterCase{"groupSearch", [](AppStore& s) { s.navigation().setGroupSearch("A"); }, StoreChange::review},
        SetterCase{"onlyPendingGroups", [](AppStore& s) { s.navigation().setOnlyPendingGroups(true); },
                   StoreChange::review},
        SetterCase{"showingFinishCheck", [](AppStore& s) { s.navigation().setShowingFinishCheck(true); },
                   StoreChange::review},
        SetterCase{"showingOverviewBoard", [](AppStore& s) { s.navigation().setShowingOverviewBoard(true); },
                   StoreChange::review, true},
        SetterCase{"overviewSortOrder",
                   [](AppStore& s) { s.navigation().setOverviewSortOrder(OverviewSortOrder::filename); },
                   StoreChange::review},
        SetterCase{"projectSaveStatus", [](AppStore& s) { s.core().setProjectSaveStatus(SaveStatus::portableSaved); },
                   StoreChange::saveStatus},
        SetterCase{"errorMessage", [](AppStore& s) { s.core().setErrorMessage("x"); }, StoreChange::errorMessage},
        SetterCase{"activity", [](AppStore& s) { s.core().setActivity("x"); }, StoreChange::activity},
        SetterCase{"showingStartBoard", [](AppStore& s) { s.opening().setShowingStartBoard(true); },
                   StoreChange::opening, true},
        SetterCase{"inspectionAdvanceRequested", [](AppStore& s) { s.core().setInspectionAdvanceRequested(true); },
                   StoreChange::presentation},
        SetterCase{"isFileOperationRunning", [](AppStore& s) { s.core().setStorageBusy(false); },
                   StoreChange::fileOperation}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

// The two values are read back at the end to show that they did change, so the silence is not that
// of an assignment that had no effect. A subscriber cannot count on being told when either of
// these fields changes.
TEST_F(StoreObservationTest, plainFieldsTellNobody) {
    Told told;
    listen(rig.store, told);
    AppStoreTestAccess::setViewInstantReturnGroupID(rig.store.core(), someID);
    rig.store.core().setFaceMemoryKey("page");
    rig.loop.runUntilIdle();
    EXPECT_TRUE(told.notifications.empty());
    EXPECT_EQ(rig.store.core().view().viewInstantReturnGroupID, someID);
    EXPECT_EQ(rig.store.core().view().faceMemoryKey, "page");
}

// A way of replacing the open project. `next` builds the replacement from the open record, or
// gives none to close it; identityChanged is true when the project ID or the root path differs, or
// when no project remains.
struct ProjectCase {
    const char* name;
    friend void PrintTo(const ProjectCase& c, std::ostream* os) { *os << c.name; }
    std::function<std::optional<ProjectRecord>(const ProjectRecord&)> next;
    bool identityChanged;
};

class ProjectChangeRule : public StoreObservationTest, public ::testing::WithParamInterface<ProjectCase> {};

// Every replacement renews the generation and the review catalog. Only a change of identity also
// cancels the waiting draft at once, removes its token and returns the view's save state to idle.
// For a mere new revision the draft stays scheduled and the state stays pending until the draft's
// turn comes.
TEST_P(ProjectChangeRule, dropsTheCachesAlwaysAndTheDraftSaveOnlyForAnotherIdentity) {
    // A copy, not a reference, because the store's record is replaced further down while shot IDs
    // and the old content are still needed.
    const ProjectRecord open = *rig.store.core().project();
    // Asks for the catalog before the change so that a cached one exists; otherwise the later
    // check could not tell a renewed catalog from one built for the first time.
    ASSERT_TRUE(rig.store.core().reviewCatalog());
    const Uuid generation = rig.store.core().open().overviewProjectGeneration;
    // A draft of a moved loupe position, waiting to be saved in the workflow.
    rig.store.core().setLocalWorkflow(FocusWorkflowRecord{});
    const Uuid shot = open.assets[0].shotID;
    rig.store.core().inspectionCoordinator().move({0.2, 0.3}, shot, "fp");
    rig.store.core().scheduleInspectionDraft();
    // Kept by handle, since the store's own reference may be gone after the change.
    const auto draft = rig.store.core().save().draftSaveWork;
    // Cleared right before the replacement, so that exactly one recorded assignment can be
    // expected.
    rig.hooks.projectAssignments.clear();

    const std::optional<ProjectRecord> next = GetParam().next(open);
    AppStoreTestAccess::setProject(rig.store, next);

    // Expected for a new revision of the same project too, not just for another project.
    EXPECT_NE(rig.store.core().open().overviewProjectGeneration, generation);
    ASSERT_EQ(rig.hooks.projectAssignments.size(), 1u);
    EXPECT_EQ(rig.hooks.projectAssignments[0].first, next);
    EXPECT_EQ(rig.hooks.projectAssignments[0].second, GetParam().identityChanged);
    if (next) {
        // A catalog of the new record, not the cached one of the old.
        EXPECT_EQ(rig.store.core().reviewCatalog()->representatives.size(),
                  ProjectReviewCatalog(*next).representatives.size());
    } else {
        EXPECT_FALSE(rig.store.core().reviewCatalog());
    }
    // For theNextRevision this reads: not cancelled, token present, state pending. For the other
    // three cases all of it is reversed.
    EXPECT_EQ(draft->isCancelled(), GetParam().identityChanged);
    EXPECT_EQ(rig.store.core().save().draftSaveToken.has_value(), !GetParam().identityChanged);
    EXPECT_EQ(rig.store.core().viewSaveState(),
              GetParam().identityChanged ? ViewSaveState::idle : ViewSaveState::pending);
    // A second on the loop's clock gives a draft that is still scheduled the time to run. The new
    // revision needs this step: its draft was not cancelled, so it has to notice by itself that
    // the record has moved on and leave the loupe position unwritten.
    rig.loop.advance(std::chrono::seconds(1));
    // A draft scheduled for another revision or project never writes; its state goes back to idle.
    EXPECT_FALSE(rig.store.core().workflow().positions.count(shot));
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::idle);
}

INSTANTIATE_TEST_SUITE_P(
    Store, ProjectChangeRule,
    ::testing::Values(
        ProjectCase{"theNextRevision",
                    [](const ProjectRecord& p) {
                        // ID and root path stay the same, so this is the same identity even though
                        // the revision and the photos differ.
                        ProjectRecord r = p;
                        r.revision += 1;
                        r.assets.pop_back();
                        return std::optional<ProjectRecord>(r);
                    },
                    false},
        ProjectCase{"anotherProject",
                    [](const ProjectRecord& p) {
                        ProjectRecord r = p;
                        r.projectID = Uuid::random();
                        return std::optional<ProjectRecord>(r);
                    },
                    true},
        ProjectCase{"theSameProjectAtAnotherRoot",
                    [](const ProjectRecord& p) {
                        // The ID is unchanged and only the path differs, which is enough to count
                        // as another identity.
                        ProjectRecord r = p;
                        r.projectRootPath += "-moved";
                        return std::optional<ProjectRecord>(r);
                    },
                    true},
        ProjectCase{"none", [](const ProjectRecord&) { return std::optional<ProjectRecord>(); }, true}),
    [](const ::testing::TestParamInfo<ProjectCase>& info) { return std::string(info.param.name); });

// Unlike the selection bit, which is raised even for an equal value, the hover reset depends on
// the contents of the list.
TEST_F(StoreObservationTest, onlyAnotherSelectionResetsTheLiveHover) {
    // Copied, so that the first assignment below passes an equal list rather than the store's own.
    const std::vector<Uuid> shown = rig.store.core().view().selectedAssetIDs;
    LiveLoupeState& live = rig.store.loupe().liveLoupe();
    live.setPoint(NormalizedPoint{0.3, 0.6});
    rig.store.core().setSelectedAssetIDs(shown);
    EXPECT_TRUE(live.point()) << "the same list keeps the hover";
    rig.store.core().setSelectedAssetIDs({project.assets[0].id});
    EXPECT_FALSE(live.point()) << "another list resets it";
}

// A commit touches the project, its companion records, the selection and the save state one after
// another. Subscribers must not be told in between, or they would read, for example, a new project
// beside companion records of the old revision.
TEST_F(StoreObservationTest, aSubscriberSeesACommitAsOneNotificationWithTheWholeCommitInPlace) {
    // After this first explicit save a commit schedules a folder save, which the saveScheduled
    // check relies on. The loop then runs so that the save's own notifications are gone before the
    // test subscribes.
    rig.store.core().savePortable(std::nullopt);
    rig.loop.runUntilIdle();
    Told told;
    struct Seen {
        std::int64_t revision, v12Revision, extensionRevision;
        SaveStatus status;
        std::optional<Uuid> group;
        bool saveScheduled;
    };
    std::vector<Seen> seen;
    // Reads the store inside the callback, where a real subscriber would. Reading it after the
    // loop had finished could hide a notification that came too early.
    told.onNotify = [&] {
        const AppStore& s = rig.store;
        seen.push_back({s.core().project()->revision, s.core().open().v12Record->coreRevision,
                        s.core().open().extensionRecord->coreRevision, s.core().save().projectSaveStatus,
                        s.core().view().selectedGroupID, bool(s.core().save().saveWork)});
    };
    listen(rig.store, told);

    ProjectRecord changed = rig.decided(ReviewState::keep);
    // Pointing the last group at the second one makes the commit move the selection as well, which
    // gives the selection bit and the group check something to show.
    changed.settings.lastGroupID = project.groups[1].id;
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                      std::nullopt));
    EXPECT_TRUE(told.notifications.empty());
    rig.loop.runUntilIdle();

    ASSERT_EQ(told.notifications.size(), 1u);
    // Tested bit by bit, so the commit may raise further bits; the one-notification rule is held
    // by the size check above.
    for (const StoreChange change : {StoreChange::project, StoreChange::companionRecords, StoreChange::selection,
                                     StoreChange::saveStatus, StoreChange::viewSaveState})
        EXPECT_TRUE(told.last() & bit(change)) << static_cast<std::uint32_t>(change);
    // `project` is still the record from before the commit. Project and both companion records
    // must carry the same number, one higher, although the v12 record was handed in as it was
    // before the commit.
    const std::int64_t revision = project.revision + 1;
    EXPECT_EQ(seen[0].revision, revision);
    EXPECT_EQ(seen[0].v12Revision, revision);
    EXPECT_EQ(seen[0].extensionRevision, revision);
    EXPECT_EQ(seen[0].status, SaveStatus::localSaved);
    EXPECT_EQ(seen[0].group, project.groups[1].id);
    EXPECT_TRUE(seen[0].saveScheduled);
}

// Both parts leave a change pending when the receiver or the store goes away, and in both the
// loop's next turn must deliver nothing.
TEST_F(StoreObservationTest, anUnsubscribedObserverIsToldNothingAndTheStoreGoneDeliversNothing) {
    Told told;
    const auto id = listen(rig.store, told);
    rig.store.core().setActivity("a");
    // Unsubscribed after the change but before the loop turns, so a notification already on its
    // way has to be held back too.
    rig.store.core().unsubscribe(id);
    rig.loop.runUntilIdle();
    EXPECT_TRUE(told.notifications.empty());

    Told other;
    // Created on the heap so that it can be destroyed while the rig, whose environment it was
    // built from, lives on and can still run its loop.
    auto store = std::make_unique<AppStore>(rig.environment());
    listen(*store, other);
    store->core().setActivity("b");
    store.reset();
    rig.loop.runUntilIdle();
    EXPECT_TRUE(other.notifications.empty());
}

// Construction is examined without running the loop, so the phases seen are those the constructor
// itself leaves behind.
TEST(StoreConstruction, startsTheAgentRestoreThenTheReopening) {
    testing::StoreRig rig;
    EXPECT_EQ(rig.hooks.calls, (std::vector<std::string>{"startAgent:restore"}));
    const AppStore& s = rig.store;
    // The rig's stores reopen nothing by themselves; the application's starts
    // at once, its run waiting for the main loop.
    EXPECT_EQ(s.opening().state().startupRestorePhase, StartupRestorePhase::scheduled);
    {
        // Emptied so that the comparison below covers the second store alone.
        rig.hooks.calls.clear();
        AppStore::Environment environment = rig.environment();
        // Must be set before the store is built, as the reopening is started by the constructor.
        // The phase is then already `restoring`, against `scheduled` for the rig's own store.
        environment.reopenLastProjectAtLaunch = true;
        const AppStore reopening(std::move(environment));
        EXPECT_EQ(rig.hooks.calls, (std::vector<std::string>{"startAgent:restore"}));
        EXPECT_EQ(reopening.opening().state().startupRestorePhase, StartupRestorePhase::restoring);
    }
    // From here on the values are the defaults of a store without a project; a changed default
    // shows up here first.
    EXPECT_FALSE(s.core().project());
    EXPECT_EQ(s.core().save().projectSaveStatus, SaveStatus::noProject);
    EXPECT_EQ(rig.status(), "案件を開いてください");
    EXPECT_EQ(s.core().viewSaveState(), ViewSaveState::idle);
    EXPECT_FALSE(s.core().isFileOperationRunning());
    EXPECT_FALSE(s.core().openRequest().isOpeningProject);
    EXPECT_TRUE(s.core().view().viewEyesOnly);
    EXPECT_EQ(s.images().state().prefetchMemoryBudget, 240'000'000);
    EXPECT_EQ(s.images().state().imagePrefetchDirection, 1);
    EXPECT_EQ(s.images().state().imageMemoryPressureLevel, ImageMemoryPressureLevel::normal);
    EXPECT_TRUE(s.core().presentation().presentation.slots.empty());
    EXPECT_FALSE(s.core().presentation().presentation.batchID);
    // The stamp is set at construction and not left at zero, even though the page is still empty.
    EXPECT_GT(s.core().presentation().presentationStamp, 0.0);
    // Fresh tokens for every store.
    testing::StoreRig second;
    // Compared across two rigs: if stores shared a fixed starting token, a result meant for one
    // could be mistaken for the other's.
    EXPECT_NE(second.store.core().openRequest().scanRequest, s.core().openRequest().scanRequest);
    EXPECT_NE(second.store.core().presentation().presentation.generation,
              s.core().presentation().presentation.generation);
}

}  // namespace
}  // namespace selvarin
