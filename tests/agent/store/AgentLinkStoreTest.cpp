// The agent link over the real store: an agent that knows only the link
// folder looks at a shoot, saves a keep through the store's commit path as
// one labelled step, takes it back through the link and gets both answers
// again from their receipts; and the store's side of the link (the undo
// refusals, the visual inspection reload, the switch) checked on the store.
#include "agent/AgentUndoMethod.h"
#include "agent/screens/GroupingPanels.h"
#include "agent/store/AgentLinkDriver.h"
#include "agent/AgentWireClient.h"
#include "agent/store/AgentLink.h"
#include "agent/visual/SteppedRenderQueue.h"
#include "agent/visual/VisualMethods.h"
#include "agent/visual/VisualShoot.h"
#include "faces/FaceReviewService.h"
#include "model/FastUndoEntry.h"
#include "platform/JsonTree.h"
#include "storage/LocationsFixtures.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/locations/AppStorageLocations.h"
#include "store/StoreTestRig.h"
#include "store/links/StoreLinks.h"
#include "support/QtTestApplication.h"

#include "agent/AgentFakes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace selvarin {
namespace {

using json = nlohmann::json;
using testing::AgentWireClient;
using testing::SteppedRenderQueue;

// Runs a real store over the rig's services and speaks to it as an agent would, through files in
// the chosen folder. SetUp builds the store with the agent link plugged in; a test then opens a
// shoot, connects, and sends requests whose work the driver's ticks carry out. The loop,
// transport, background jobs and renders all wait in queues until the test runs them, so a test
// can look at the state between two steps. openShoot must come before anything that reads
// project().
class AgentLinkStoreTest : public testing::QtTest, public testing::AgentLinkDriver {
protected:
    // The driver advances the same loop the store runs on, so one tick moves the store's timers
    // and the link's uptime clock together.
    platform::ManualMainLoop& linkLoop() override { return base.loop; }
    void SetUp() override {
        QtTest::SetUp();
        // The environment is filled in completely before the store is constructed from it, because
        // it is moved into the constructor. The link's services are likewise complete before
        // plugInto receives them.
        AppStore::Environment environment = base.environment();
        environment.hooks.agent = nullptr;  // the slice answers for the agent link
        environment.hooks.faces = nullptr;  // and the face review slice for itself
        // The reopening at launch finds nothing to reopen, so the link is not held back for it.
        environment.reopenLastProjectAtLaunch = true;
        environment.startupTargetProvider = [] { return std::optional<StartupProjectTarget>(); };
        // Opening work and the link's own work, set below, go into the same vector. pump() runs
        // them, while running just the main loop leaves them waiting, which is how the inspection
        // tests hold a reload half way.
        environment.opening.runInBackground = [this](platform::Work work) { background.push_back(std::move(work)); };
        AgentLinkSliceServices services;
        // This assigns the whole link structure, so the undo and visual methods have to be added
        // to services.link.methods after it; set earlier, they would be overwritten.
        services.link = linkServices(base.accessServices.services());
        services.bookmarks = &bookmarks;
        // The same file access and support folder as in saveInspectionReport, so a report written
        // by a test is found by the link's reload.
        services.visual = {&base.accessServices.services().files(),
                           AppStorageLocations::internalSupport(base.accessServices.services().folders())};
        services.runInBackground = [this](platform::Work work) { background.push_back(std::move(work)); };
        services.link.methods.undo = std::make_shared<AgentUndoMethod>();
        VisualMethodServices visual;
        visual.storage = services.visual;
        visual.images = base.imageCache;
        visual.renders = renders;
        visual.mainQueue = &base.loop;
        visual.now = [this] { return wall; };
        provideVisualCulling(services.link.methods, visual);
        AgentLink::plugInto(environment, services);
        // The recovery snapshot is written as the store writes it, until a test makes the disk refuse it.
        environment.recoveryWriter = [this](const ProjectRecord& record,
                                            const std::optional<ProjectExtensionRecord>& extension,
                                            const std::optional<ProjectV12Record>& history) {
            // Throwing here stands for a full disk. The writer reaches the store through the
            // fixture's member, which is still null while the AppStore constructor runs, so it can
            // serve only saves made after construction.
            if (refuseWrites) throw std::runtime_error("No space left on device");
            AppStoreTestAccess::persistence(store->core()).saveRecovery(record, extension, history);
        };
        store = std::make_unique<AppStore>(std::move(environment));
        // Runs the work queued at launch, so the check that follows sees the startup reopening
        // settled and each test starts with the link free to answer.
        pump();
        ASSERT_FALSE(agent().startupRestorePending());
    }
    void TearDown() override {
        // The store goes first, while the rig, the loop and the transport it was given still
        // exist. Tasks the transport still holds are run next, before Qt is torn down.
        store.reset();
        transport_->runAll();
        QtTest::TearDown();
    }

    AgentLink& agent() { return *store->agentLink(); }
    // Reads the project as it stands at the call, so tests copy the revision into a number before
    // a step they want to compare with. The pointer is not checked: a project must be open.
    const ProjectRecord& project() const { return *store->core().project(); }

    // A shoot of `count` 640 × 480 JPEG photos in one group, opened in the store with its folder access.
    void openShoot(std::size_t count) {
        // Replacing the member destroys the shoot opened before it. A test that opens a second
        // project must move the first one out beforehand if its shoot has to outlive the switch.
        shoot = std::make_unique<testing::VisualShoot>(std::vector<std::size_t>{count}, 640, 480);
        const std::filesystem::path root = shoot->root();
        // The root is made known to the rig's folder access before the lease on it is requested
        // below.
        base.persistence.access->addRoot(root);
        const ProjectRecord& opened = shoot->project;
        const auto context = std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(root, false), std::nullopt, ActiveProjectContext::Role::external,
            opened.projectID, ProjectAccessCoordinator::identity(root), base.accessServices.services().access());
        // Ends an opening directly, with no scan before it. The current scanRequest is passed
        // along, and the companion records are fresh ones, so the undo history starts empty and
        // tests can count steps from zero.
        store->opening().finishOpen(opened, ProjectExtensionRecord::bootstrap(opened),
                                    ProjectV12Record::bootstrap(opened), std::nullopt, std::nullopt, false,
                                    store->core().openRequest().scanRequest, context);
        // Also runs the inspection reload that opening a project queues, so a test finds the
        // display already settled when this helper returns.
        pump();
    }

    void connect() {
        // The link is given the folder the driver's client writes into. A failed assertion below
        // leaves just this helper, not the test that called it.
        agent().useChosenFolder(chosen.path());
        ASSERT_TRUE(agent().linkSwitch().agentEnabled()) << agent().agentStatus();
        pump();
    }

    // An image request answered "running", then drawn; its completed job file and its id.
    json image(const std::string& method, const json& arguments, std::string& id) {
        json request;
        const json accepted = call(method, arguments, &request);
        if (accepted.value("ok", false) != true) throw std::runtime_error(accepted.dump());
        // The request's id is also the name of its job file, and the tests pass it on as the
        // evidence id, so it is handed back to the caller.
        id = request.at("id").get<std::string>();
        // Renders wait in their own queue that the driver's pump does not touch. That is why the
        // first answer arrives before anything is drawn; the pump after this line then delivers
        // the finished drawing to the link, which completes the job file.
        renders->runAll();
        pump();
        return *client.jobFile(id);
    }

    // An agent's step committed through the store's path, as its methods commit: the first photo kept.
    platform::Uuid commitAgentStep() {
        const platform::Uuid operation = platform::Uuid::random();
        ProjectRecord changed = store->core().editableProject();
        AssetRecord& photo = changed.assets[0];
        // Taken before the review is changed on the next line. `photo` refers into `changed`, so
        // building this later would record keep on both sides and leave undo nothing to restore.
        const ReviewChange before{photo.id, photo.review, std::nullopt, std::nullopt, std::nullopt};
        photo.review = ReviewState::keep;
        const ReviewChange after{photo.id, photo.review, std::nullopt, std::nullopt, std::nullopt};
        // The step is added to a companion history made for the changed project, and both are
        // committed in one call, so the decision and its undo entry are saved together. The
        // operation id travels inside the step's label, where the undo method can match it against
        // the requested target.
        ProjectV12Record history = store->core().companionForNewStep(changed);
        store->core().recordUndoStep(history,
                                     FastUndoEntry::recorded("AIの採否" + FastUndoEntry::agentLabelSuffix(operation),
                                                             {before}, {after}, std::nullopt, std::nullopt, {}, {}));
        // EXPECT is used because an ASSERT cannot return from a function that yields a value.
        EXPECT_TRUE(store->core().commitProjectDomainMutation(changed, history, std::nullopt, std::nullopt));
        pump();
        return operation;
    }

    // `report` written where the display's reload reads the open project's.
    void saveInspectionReport(const VisualInspectionReport& report) {
        const auto folder = VisualInspectionStorage({&base.accessServices.services().files(),
                                                     AppStorageLocations::internalSupport(
                                                         base.accessServices.services().folders())})
                                .directory();
        std::filesystem::create_directories(folder);
        // The file is named after the open project, whatever the report says about itself. This
        // lets a test place a report that belongs to another folder exactly where the reload will
        // read it.
        std::ofstream out(folder / (project().projectID.text() + ".json"));
        out << report.toJson(platform::JsonCoding::platformDefault()).dump();
    }

    // Follows the order of the project's assets, so position 0 is the photo that the tests' keep
    // decisions fall on.
    std::vector<ReviewState> reviews() const {
        std::vector<ReviewState> out;
        for (const AssetRecord& asset : project().assets) out.push_back(asset.review);
        return out;
    }

    testing::StoreRig base;
    testing::FakeBookmarks bookmarks;
    std::shared_ptr<SteppedRenderQueue> renders = std::make_shared<SteppedRenderQueue>();
    bool refuseWrites = false;
    std::unique_ptr<testing::VisualShoot> shoot;
    // Declared last, so it would be destroyed before the rig, bookmarks and render queue it uses,
    // even without the reset in TearDown.
    std::unique_ptr<AppStore> store;
};

// With r as the revision at opening, the test goes through r (looking), r + 1 (the keep) and r + 2
// (the undo). Undoing brings back the reviews but never the old revision number. The calls build
// on one another: the three images give the evidence ids, the observations refer to them, and the
// proposal cites them.
TEST_F(AgentLinkStoreTest, AKeepSavedThroughTheLinkIsOneStepThatTheLinkTakesBackAndReplays) {
    openShoot(2);
    connect();
    const std::int64_t opened = project().revision;
    const json queue = call("visual_queue", json::object());
    ASSERT_EQ(queue.value("ok", false), true) << queue.dump();
    const json shots = queue.at("result").at("shots");
    ASSERT_EQ(shots.size(), 2u);
    std::string contact;
    const json sheet = image("visual_compare", {{"allowImageTransfer", true}, {"offset", 0}, {"limit", 2}}, contact);
    json proposal = sheet.at("proposalTemplate");
    // The contact sheet covers both shots, so its template holds a decision for each. Keeping just
    // the first makes the expected result one keep and one unreviewed photo.
    proposal["decisions"] = json::array({proposal.at("decisions")[0]});
    proposal["decisions"][0]["review"] = "keep";
    std::string whole;
    const json individual =
        image("visual_compare", {{"allowImageTransfer", true}, {"offset", 0}, {"limit", 1}}, whole);
    std::string crop;
    const json detail = image("visual_detail",
                              {{"allowImageTransfer", true},
                               {"allowDetailTransfer", true},
                               {"detail",
                                {{"assetID", shots[0].at("representativeID")},
                                 {"centerX", 0.5},
                                 {"centerY", 0.4},
                                 {"pixelWidth", 256},
                                 {"pixelHeight", 256}}}},
                              crop);
    // Ties a note to the picture it was made from, through the request id and the hash of the
    // delivered image. All three observations concern the first shot, yet three entries are
    // expected afterwards: entries are counted by observation, not by shot.
    const auto observation = [&](const std::string& id, const json& delivered, const std::string& note) {
        return json{{"evidenceID", id},
                    {"imageSHA256", delivered.at("imageSHA256")},
                    {"shotID", shots[0].at("shotID")},
                    {"note", note},
                    {"judgment", "keep_candidate"}};
    };
    const json observed = call("visual_observe", {{"observations",
                                                   {observation(contact, sheet, "一覧で確認"),
                                                    observation(whole, individual, "全体の構図と表情を確認"),
                                                    observation(crop, detail, "目元のピントを原寸で確認")}}});
    ASSERT_EQ(observed.at("ok"), true) << observed.dump();
    // The store publishes what the agent looked at for the board.
    EXPECT_EQ(agent().currentVisualInspectionEntries().size(), 3u);
    EXPECT_EQ(agent().state().visualInspectionMessage, VisualMethodTexts::kInspectionSaved);
    EXPECT_EQ(project().revision, opened) << "looking changes nothing";

    json applyRequest;
    const json applied =
        call("visual_apply", {{"proposal", proposal}, {"visualEvidence", {whole, crop, contact}}}, &applyRequest);
    ASSERT_EQ(applied.at("ok"), true) << applied.dump();
    EXPECT_EQ(applied.at("result").at("saved"), true);
    // The id of the apply request becomes the operation id. The same value marks the undo step,
    // finds the job and names the target of the undo.
    const std::string operation = applyRequest.at("id").get<std::string>();
    const auto operationID = *platform::Uuid::parse(operation);
    EXPECT_EQ(reviews(), (std::vector<ReviewState>{ReviewState::keep, ReviewState::unreviewed}));
    EXPECT_EQ(project().revision, opened + 1);
    // This reference is used just for the two checks below. After the next request the history is
    // read from the open record again, since a commit may replace it.
    const auto& history = store->core().open().v12Record->undoHistory;
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history.back().isAgentStep(operationID)) << history.back().label;
    EXPECT_EQ(base.snapshot(project()).project.revision, project().revision) << "the recovery snapshot has the step";

    // Sent again, the request names a revision that has moved on: refused, nothing applied twice;
    // its job is answered from the receipt.
    EXPECT_EQ(answer(applyRequest).at("error"), SelvarinAgentFailure::stale().message());
    EXPECT_EQ(store->core().open().v12Record->undoHistory.size(), 1u);
    const json job = call("job", {{"targetOperationID", operation}});
    ASSERT_EQ(job.value("ok", false), true) << job.dump();
    EXPECT_EQ(job.at("result"), applied.at("result"));

    json undoRequest;
    const json undone = call("undo", {{"targetOperationID", operation}}, &undoRequest);
    ASSERT_EQ(undone.at("ok"), true) << undone.dump();
    EXPECT_EQ(undone.at("result").at("phase"), "completed");
    EXPECT_EQ(undone.at("result").at("revision"), opened + 2);
    EXPECT_EQ(undone.at("result").at("undoneOperationID"), operation);
    EXPECT_EQ(reviews(), (std::vector<ReviewState>{ReviewState::unreviewed, ReviewState::unreviewed}));
    EXPECT_TRUE(store->core().open().v12Record->undoHistory.empty());
    ASSERT_EQ(store->core().open().v12Record->redoHistory.size(), 1u);
    // The same undo request is sent again after its response file was removed. Unlike the repeated
    // apply, which is refused as stale, it gets its first result back although the revision it
    // names has passed.
    const json undoReplayed = answer(undoRequest);
    ASSERT_TRUE(undoReplayed.contains("result")) << undoReplayed.dump();
    EXPECT_EQ(undone.at("result"), undoReplayed.at("result"));

    // The step is in the redo history now: a new undo of it is refused.
    const json again = call("undo", {{"targetOperationID", operation}});
    EXPECT_EQ(again.at("error"), SelvarinAgentFailure::conflict().message());
    // Still r + 2: neither the replayed undo nor the refused one made a commit.
    EXPECT_EQ(project().revision, opened + 2);
}

TEST_F(AgentLinkStoreTest, UndoRefusesAStepThatIsNotTheAgentsNewestAndChangesNothing) {
    openShoot(2);
    connect();
    // An agent step followed by the user's own decision.
    const platform::Uuid operation = commitAgentStep();
    // The history now holds the agent's step with the user's reject on top. Taking back the older
    // step would have to reach past the user's decision, so the link must refuse it and leave both
    // steps in place.
    store->decisions().setReview(ReviewState::reject, {project().assets[1].id});
    pump();
    const std::int64_t before = project().revision;

    json request;
    const json refused = call("undo", {{"targetOperationID", operation.text()}}, &request);
    EXPECT_EQ(refused.at("error"), SelvarinAgentFailure::conflict().message());
    EXPECT_EQ(project().revision, before);
    EXPECT_EQ(store->core().open().v12Record->undoHistory.size(), 2u);
    EXPECT_FALSE(client.jobFile(request.at("id").get<std::string>())) << "no running record for a refused undo";
    // An undo that names no target gets the same conflict answer; it does not fall back to the
    // newest step.
    EXPECT_EQ(call("undo", json::object()).at("error"), SelvarinAgentFailure::conflict().message());
}

TEST_F(AgentLinkStoreTest, AnUndoTheStoreCouldNotSaveIsAnsweredAsFailedNotAsDone) {
    openShoot(1);
    connect();
    const platform::Uuid operation = commitAgentStep();
    const std::int64_t before = project().revision;

    // Work left over from the agent's step runs while writes still succeed, so the refusal
    // switched on next meets only what comes after it.
    tick();
    refuseWrites = true;
    json request;
    const json undone = call("undo", {{"targetOperationID", operation.text()}}, &request);
    // The request itself was accepted, so "ok" is true. The failed save shows in the result's
    // phase and message, which is where an agent has to look before it believes the undo happened.
    ASSERT_EQ(undone.value("ok", false), true) << undone.dump();
    EXPECT_EQ(undone.at("result").at("phase"), "failed");
    EXPECT_EQ(undone.at("result").at("message"), SelvarinAgentFailure::save().message());
    EXPECT_FALSE(undone.at("result").contains("saved"));
    EXPECT_EQ(project().revision, before);
    EXPECT_EQ(reviews(), std::vector<ReviewState>{ReviewState::keep}) << "the refused commit changed nothing";
    EXPECT_EQ(store->core().open().v12Record->undoHistory.size(), 1u);
}

TEST_F(AgentLinkStoreTest, TheInspectionDisplayLoadsForTheOpenProjectAndIsLoadedAgainWhenTheProjectMoves) {
    openShoot(2);
    EXPECT_EQ(agent().state().visualInspectionMessage, AgentLinkTexts::kInspectionNone);
    EXPECT_EQ(agent().state().visualInspectionProjectID, project().projectID);

    // A decision committed while the reload reads: the files it read are as they were, so its outcome stands.
    agent().refreshVisualInspection();
    EXPECT_EQ(agent().state().visualInspectionMessage, AgentLinkTexts::kInspectionLoading);
    // The reload is queued but has not run, so the decision below is committed while it is under
    // way.
    ASSERT_EQ(background.size(), 1u);
    store->decisions().setReview(ReviewState::keep, {project().assets[0].id});
    pump();
    EXPECT_EQ(agent().state().visualInspectionMessage, AgentLinkTexts::kInspectionNone);
    EXPECT_EQ(agent().state().visualInspectionProjectID, project().projectID);

    // A report of another folder cannot be used: nothing counts as inspected.
    VisualInspectionReport foreign = VisualInspectionReport::empty(project());
    foreign.rootKey = std::string(64, '0');
    saveInspectionReport(foreign);
    agent().refreshVisualInspection();
    pump();
    EXPECT_EQ(agent().state().visualInspectionMessage, AgentLinkTexts::kInspectionUnavailable);
    EXPECT_TRUE(agent().currentVisualInspectionEntries().empty());
    // The project id is cleared when a report is unusable, whereas finding no report keeps it set.
    // That separates "could not be read" from "nothing inspected yet".
    EXPECT_FALSE(agent().state().visualInspectionProjectID);
}

// Decisions come faster than the display's reload reads; the board asks for
// a reload at every revision it shows. The reload under way ends and its
// entries show, no other is started; a change of which photo is in which shot
// while one reads keeps its outcome from showing.
TEST_F(AgentLinkStoreTest, TheInspectionReloadEndsWhileDecisionsComeAndShowsOnlyWhatStillHolds) {
    openShoot(2);
    VisualInspectionReport report = VisualInspectionReport::empty(project());
    report.entries.push_back(shoot->entry(shoot->shots().front(), "individual", "keep_candidate"));
    // Written after opening has already loaded an empty display, so the entry appears only once a
    // new reload is asked for.
    saveInspectionReport(report);
    const auto runOldestReload = [&] {
        ASSERT_FALSE(background.empty());
        // The job is moved out and erased before it runs, because running it may queue another
        // reload in the same vector. Only the loop is run afterwards, not pump(), so a newly
        // queued reload stays there to be counted.
        platform::Work work = std::move(background.front());
        background.erase(background.begin());
        work();
        base.loop.runUntilIdle();
    };
    const auto shows = [&](std::size_t entries) {
        return agent().state().visualInspectionMessage ==
                   (entries ? AgentLinkTexts::kInspectionShown : AgentLinkTexts::kInspectionNone) &&
               agent().currentVisualInspectionEntries().size() == entries;
    };
    agent().refreshVisualInspection();
    ASSERT_EQ(background.size(), 1u);

    // The decisions fall on the second photo while the report's entry is about the first one's
    // shot, so they move the revision without touching what the entry describes.
    const platform::Uuid second = project().assets[1].id;
    const auto decide = [&](ReviewState review) {
        store->decisions().setReview(review, {second});
        base.loop.runUntilIdle();
        agent().refreshVisualInspection();  // as the board does for the new revision
    };
    // Each review differs from the one before it, so none of the three is a repeat of the current
    // state. All three refresh requests arrive while the first reload waits, and must not queue a
    // second.
    for (const ReviewState review : {ReviewState::keep, ReviewState::reject, ReviewState::keep}) decide(review);
    runOldestReload();
    EXPECT_TRUE(shows(1)) << "read before the decisions: " << agent().state().visualInspectionMessage;
    EXPECT_TRUE(background.empty()) << "the decisions started no reload";
    ASSERT_EQ(agent().currentVisualInspectionEntries().size(), 1u);
    EXPECT_EQ(agent().currentVisualInspectionEntries().front().shotID, shoot->shots().front().shotID);
    decide(ReviewState::reject);
    EXPECT_TRUE(shows(1)) << "after a decision: " << agent().state().visualInspectionMessage;
    EXPECT_TRUE(background.empty()) << "a decision starts no reload";

    // The second photo joins the first one's shot: the entry names a shot that is no longer as it was.
    agent().refreshVisualInspection();
    ASSERT_EQ(background.size(), 1u);
    ProjectRecord changed = store->core().editableProject();
    // The first shot now has two photos where the entry was made for one. The report file stays as
    // it was, so the later reload reads the same entry again and has to leave it out by itself.
    changed.assets[1].shotID = changed.assets[0].shotID;
    ASSERT_TRUE(store->core().commitProjectDomainMutation(changed, store->core().companionForNewStep(changed),
                                                          std::nullopt, std::nullopt));
    base.loop.runUntilIdle();
    agent().refreshVisualInspection();
    runOldestReload();
    EXPECT_TRUE(agent().currentVisualInspectionEntries().empty()) << "the outcome read before the change is not shown";
    EXPECT_EQ(agent().state().visualInspectionMessage, AgentLinkTexts::kInspectionLoading);
    ASSERT_EQ(background.size(), 1u) << "read again once, for the project as it is";
    pump();
    EXPECT_TRUE(shows(0)) << agent().state().visualInspectionMessage;
}

TEST_F(AgentLinkStoreTest, TheBoardSeesTheCullSessionOnlyAtTheRevisionItStandsFor) {
    openShoot(2);
    VisualCullSession session;
    session.id = platform::Uuid::random();
    session.projectID = project().projectID;
    // With r as this revision, the unsaved session shows at r. Once marked as saved at r + 1 it is
    // hidden at r, shows when the user's keep brings the project to r + 1, and is hidden again by
    // the reject that makes r + 2.
    session.revision = project().revision;
    agent().setVisualCullSession(session);
    EXPECT_TRUE(agent().currentVisualCullSession()) << "an unsaved session stands for its base revision";

    // A saved session stands for the revision its save made, never for its base.
    session.savedOperationID = platform::Uuid::random();
    session.savedRevision = project().revision + 1;
    agent().setVisualCullSession(session);
    EXPECT_FALSE(agent().currentVisualCullSession());
    EXPECT_FALSE(store->core().links().agent().currentVisualCullSession());
    store->decisions().setReview(ReviewState::keep, {project().assets[0].id});
    pump();
    ASSERT_EQ(project().revision, *session.savedRevision);
    EXPECT_TRUE(agent().currentVisualCullSession());
    const auto shared = store->core().links().agent().currentVisualCullSession();
    ASSERT_TRUE(shared);
    EXPECT_EQ(store->core().links().agent().currentVisualCullSession(), shared) << "one value, not a copy per ask";
    EXPECT_EQ(store->core().links().agent().currentVisualCullSessionID(), session.id);
    // A new hand-over at the same revision is a new value with its verdicts, and the board's key moves.
    const auto generation = store->core().links().agent().overviewEvidenceGeneration();
    // The board's value exposes the choices as a list for each group, so this single choice is
    // read back below as groups[0][0].
    session.groups.push_back(VisualCullGroup{platform::Uuid::random(),
                                             {VisualCullChoice{project().assets[1].shotID, "keep", 1, "良い", {}, {}}}});
    agent().setVisualCullSession(session);
    EXPECT_NE(store->core().links().agent().overviewEvidenceGeneration(), generation);
    const auto handedOver = store->core().links().agent().currentVisualCullSession();
    ASSERT_TRUE(handedOver);
    ASSERT_EQ(handedOver->groups.size(), 1u);
    EXPECT_EQ(handedOver->groups[0][0].verdict, "keep");
    store->decisions().setReview(ReviewState::reject, {project().assets[0].id});
    pump();
    EXPECT_FALSE(agent().currentVisualCullSession()) << "any later change hides it";
}

TEST_F(AgentLinkStoreTest, AGroupingRepairMayBeAskedForOnlyWithAProjectOpenAndNothingUnderWay) {
    // An empty result means that a repair may be asked for; otherwise the text is the reason it
    // may not. With no project open, the reason asks the user to open the photo folder first.
    EXPECT_EQ(agent().groupingAssistanceUnavailableReason(), "先に対象の写真フォルダを開いてください。");
    openShoot(2);
    EXPECT_FALSE(agent().groupingAssistanceUnavailableReason());
    store->navigation().setShowingFinishCheck(true);
    EXPECT_EQ(agent().groupingAssistanceUnavailableReason(),
              "進行中の処理・提案・出力の確認を終えてから依頼してください。");
    EXPECT_TRUE(agent().workState().finishCheckShown) << "the agent's own admission sees the finish check too";
    store->navigation().setShowingFinishCheck(false);
    EXPECT_FALSE(agent().groupingAssistanceUnavailableReason());
}

TEST_F(AgentLinkStoreTest, WhatTheAgentLinkHeldForAProjectGoesWhenAnotherOpens) {
    openShoot(2);
    agent().prepareVisualFaceReport();
    ASSERT_TRUE(agent().faceReviewReport());
    EXPECT_EQ(agent().faceReviewReport()->assetCount(), 2u);
    EXPECT_EQ(agent().statusInputs().faceReviewStatus, AgentLinkTexts::kIdentityFaceReport);
    // Fills the display by hand, so the empty entries expected after the second opening prove that
    // they were cleared and not just never set.
    agent().setVisualInspection(project().projectID, {VisualInspectionEntry{}}, "shown");
    const platform::Uuid evidence = agent().state().overviewEvidenceGeneration;

    // Keeps the first shoot alive through the switch. openShoot would otherwise destroy it while
    // its project is still the one open in the store.
    auto first = std::move(shoot);
    openShoot(1);
    EXPECT_FALSE(agent().faceReviewReport()) << "the report of the other project is not offered";
    EXPECT_EQ(agent().statusInputs().faceReviewStatus, FaceReviewText::kNotAnalyzed);
    EXPECT_EQ(agent().statusInputs().faceReviewProgress, 0);
    EXPECT_NE(agent().state().overviewEvidenceGeneration, evidence);
    EXPECT_TRUE(agent().currentVisualInspectionEntries().empty());
    EXPECT_EQ(agent().state().visualInspectionMessage, AgentLinkTexts::kInspectionNone) << "loaded for the new one";
    EXPECT_EQ(agent().state().visualInspectionProjectID, project().projectID);
}

TEST_F(AgentLinkStoreTest, TheSwitchPublishesItsStateAndTheReceiverFollowsTheOpenProject) {
    EXPECT_EQ(agent().agentStatus(), "このコンピュータ内の連携フォルダを初回に選んでください。") << "tried at launch";
    openShoot(1);
    connect();
    EXPECT_EQ(agent().agentStatus(), AgentLinkSwitch::kOnStatus);
    // The state file is written as the link polls, so a tick is needed before the client can read
    // the open project's id and revision from it.
    tick();
    const std::optional<json> status = client.state();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("projectID"), project().projectID.text());
    EXPECT_EQ(status->at("revision"), project().revision);

    StoreChanges seen = 0;
    // Changes are gathered with OR, so the agent bit remains visible however many other
    // notifications come before or after it.
    store->core().subscribe([&seen](StoreChanges changes) { seen |= changes; });
    agent().setAgentAutoConnect(false);
    EXPECT_FALSE(agent().agentAutoConnect());
    agent().stopAgentConnection();
    EXPECT_EQ(agent().agentStatus(), AgentLinkSwitch::kOffStatus);
    EXPECT_FALSE(agent().linkSwitch().automationService());
    // No time passes here, unlike in tick(): switching off writes its last state without waiting
    // for a poll. The state file stays in the folder with "enabled" false, so an agent can tell
    // that the link was turned off.
    pump();
    EXPECT_NE(seen & bit(StoreChange::agent), 0u) << "the board and settings hear of the switch";
    EXPECT_EQ(client.state()->at("enabled"), false);
}

}  // namespace
}  // namespace selvarin
