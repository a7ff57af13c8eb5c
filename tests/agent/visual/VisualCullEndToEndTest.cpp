// AI visual culling from outside: an agent that knows only the mailbox and
// its files runs a cull session over a small shoot, fetching contact sheets
// and crops, acknowledging what it saw, staging every group and finishing,
// while the poll runs as in the application and the images are drawn off
// the main thread.
#include "agent/AgentRig.h"
#include "agent/AgentWireClient.h"
#include "agent/visual/SteppedRenderQueue.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualMethods.h"
#include "imaging/ImageCache.h"
#include "model/FastUndoEntry.h"
#include "platform/JsonTree.h"
#include "storage/PersistenceFakes.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/locations/AppStorageLocations.h"
#include "support/PhotoFixtures.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <map>

namespace selvarin {
namespace {

using json = nlohmann::json;
using testing::AgentRig;
using testing::AgentWireClient;
using testing::SteppedRenderQueue;

// Drives culling requests against three generated photos, in groups of two and one, and checks
// both the answers and the project they leave behind. The helpers build on one another: call()
// sends a request and ticks the rig until it is answered, image() adds the drawing step, and
// inspect() fetches and acknowledges two images of one shot. inspect() leaves their operation IDs
// in `evidence`, where choice() reads them, so a shot must be inspected before it can be chosen.
// stageEverything() runs this whole path and leaves `session` and `shots` filled for a test to
// finish.
class VisualCullEndToEnd : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        openShoot({2, 1});
        access->addRoot(rig.photos.path());
        imaging::ImageCache::Services cacheServices;
        cacheServices.access = access;
        cacheServices.mainQueue = &rig.loop;
        // The shift gives 8,589,934,592, which a 32-bit int cannot hold, hence the ULL. The fixed
        // figure keeps the cache's setup the same on each machine.
        cacheServices.physicalMemory = 8ULL << 30;
        VisualMethodServices services;
        services.storage = {&rig.test.services().files(),
                            AppStorageLocations::internalSupport(rig.test.services().folders())};
        services.images = std::make_shared<imaging::ImageCache>(std::move(cacheServices));
        // The fixture keeps its own pointer to this queue, so image() decides when the drawing
        // runs and can look at the state before it.
        services.renders = renders;
        services.mainQueue = &rig.loop;
        // The clock is read through the rig at each call, not copied here, so a test that moves
        // wallClock moves the services' time with it.
        services.now = [this] { return rig.test.wallClock; };
        provideVisualCulling(rig.families, services);
        receiver = rig.startReceiver();
    }
    void TearDown() override {
        // The receiver goes while the rig, the render queue and the Qt base are still whole; left
        // to the destructor, it would outlive QtTest::TearDown().
        receiver.reset();
        QtTest::TearDown();
    }

    // A shoot of JPEG photos in groups, opened with its folder access.
    void openShoot(const std::vector<std::size_t>& groups) {
        ProjectRecord project = ProjectRecord::makeNew(rig.photos.path().string(), rig.test.wallClock);
        project.revision = 3;
        // Counts on across the groups, so no two photos share a name or a pattern frame: {2, 1}
        // gives DSC_100.jpg and DSC_101.jpg in the first group and DSC_102.jpg in the second.
        int frame = 0;
        for (const std::size_t count : groups) {
            GroupRecord group{platform::Uuid::random(), "G", {}};
            for (std::size_t i = 0; i < count; ++i, ++frame) {
                AssetRecord asset;
                asset.id = platform::Uuid::random();
                // A fresh shot ID for each asset makes each photo a shot of its own, which is why
                // the tests can count three shots for three files.
                asset.shotID = platform::Uuid::random();
                asset.currentRelativePath = asset.originalRelativePath = asset.originalName =
                    "DSC_" + std::to_string(100 + frame) + ".jpg";
                asset.ext = "jpg";
                // Membership is written on both sides, here and in group.assetIDs below; a change
                // to one must be made to the other.
                asset.groupID = group.id;
                fixtures::PhotoFixtureOptions options;
                options.width = 640;
                options.height = 480;
                options.pattern = fixtures::FixturePattern::photographic;
                options.frame = frame;
                fixtures::writeJpegFixture(rig.photos.path() / asset.currentRelativePath, options);
                group.assetIDs.push_back(asset.id);
                project.assets.push_back(asset);
            }
            // push_back copies the group, so this has to wait until its asset IDs are complete;
            // IDs added afterwards would not reach the project.
            project.groups.push_back(group);
        }
        rig.app->openProject = project;
        rig.app->context = std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(rig.photos.path(), false), std::nullopt, ActiveProjectContext::Role::external,
            project.projectID, ProjectAccessCoordinator::identity(rig.photos.path()), rig.test.services().access());
        // Built from the same record as openProject, after all assets and groups are in, so both
        // describe the same shoot.
        rig.app->v12 = ProjectV12Record::bootstrap(project);
    }

    // Sends one request and polls until it is answered; its answer.
    json call(const std::string& method, const json& arguments, std::string* id = nullptr) {
        rig.tick();  // "state.json" carries the revision of the last change
        const json request = client.envelope(method, arguments, rig.wallSeconds());
        const std::string sent = request.at("id").get<std::string>();
        // Handed out before sending, so the caller has the ID even when the wait below ends in an
        // exception.
        if (id) *id = sent;
        client.send(request);
        // The answer is looked for before each tick, so polling stops as soon as it is there. Ten
        // ticks is the limit, which turns a request that is never answered into a failure instead
        // of a hang.
        for (int i = 0; i < 10 && !client.response(sent); ++i) rig.tick();
        const std::optional<json> response = client.response(sent);
        // GoogleTest's ASSERT macros need a function returning void, so a helper that returns a
        // value throws instead, and the test fails with this text. A refusal is still an answer
        // and is returned as usual.
        if (!response) throw std::runtime_error(method + " was not answered");
        return *response;
    }

    // An image request answered "running", then drawn; its completed job file.
    json image(const std::string& method, const json& arguments, std::string& id) {
        const json accepted = call(method, arguments, &id);
        // A missing "ok" counts as false. Throwing here shows the whole refusal, where reading
        // "result" from it would only report a missing key.
        if (accepted.value("ok", false) != true) throw std::runtime_error(accepted.dump());
        EXPECT_EQ(accepted.at("result").at("phase"), "running");
        // The request stays the receiver's active one while its drawing waits in the queue; it is
        // released only after the drawing and the pump below.
        EXPECT_TRUE(receiver->activeID());
        // runAll() joins each worker, so the drawing is over when it returns. The pump that
        // follows gives the main loop its turn before the job is expected to be complete.
        renders->runAll();
        rig.pump();
        EXPECT_FALSE(receiver->activeID());
        return *client.jobFile(id);
    }

    // Looks at `shot` whole on its own and in a crop, acknowledging both with `judgment`.
    void inspect(const json& shot, const std::string& judgment) {
        std::string sheet;
        // "index" counts from 1 and "offset" from 0, so the shot with index 2 is fetched with
        // offset 1. A limit of 1 is what makes the view "individual" and not "contact".
        const json whole = image("visual_compare",
                                 {{"allowImageTransfer", true}, {"offset", shot.at("index").get<int>() - 1}, {"limit", 1}},
                                 sheet);
        EXPECT_EQ(whole.at("viewKind"), "individual");
        std::string crop;
        // Read as fractions of the 640 by 480 photo, the centre lies at 320, 192. A 256-pixel crop
        // then spans 192 to 448 across and 64 to 320 down, so it fits without being cut at an
        // edge.
        const json detail = image("visual_detail",
                                  {{"allowImageTransfer", true},
                                   {"allowDetailTransfer", true},
                                   {"detail",
                                    {{"assetID", shot.at("representativeID")},
                                     {"centerX", 0.5},
                                     {"centerY", 0.4},
                                     {"pixelWidth", 256},
                                     {"pixelHeight", 256}}}},
                                  crop);
        EXPECT_EQ(detail.at("viewKind"), "detail");
        EXPECT_EQ(detail.at("detailInfo").at("pixelWidth"), 256);
        // Both looks are acknowledged in one request. Each entry pairs an image's operation ID
        // with the digest from that same image's job file; swapping the digests would break the
        // pairing.
        const json observed = call("visual_observe",
                                   {{"observations",
                                     {{{"evidenceID", sheet},
                                       {"imageSHA256", whole.at("imageSHA256")},
                                       {"shotID", shot.at("shotID")},
                                       {"note", "全体の構図と表情を確認"},
                                       {"judgment", judgment}},
                                      {{"evidenceID", crop},
                                       {"imageSHA256", detail.at("imageSHA256")},
                                       {"shotID", shot.at("shotID")},
                                       {"note", "目元のピントを原寸で確認"},
                                       {"judgment", judgment}}}}});
        ASSERT_EQ(observed.at("ok"), true) << observed.dump();
        // Reached only when the acknowledgement was accepted. A failed ASSERT returns from this
        // helper alone, and choice() would then throw for the shot because its key is absent.
        evidence[shot.at("shotID").get<std::string>()] = {sheet, crop};
    }

    json choice(const json& shot, const std::string& verdict, int rank) {
        // Both evidence.at() and shot.at() throw on a missing key, so a shot that was never
        // inspected cannot slip through with an empty evidence list.
        return {{"shotID", shot.at("shotID")},
                {"verdict", verdict},
                {"rank", rank},
                {"reason", "比較して判断"},
                {"evidenceIDs", evidence.at(shot.at("shotID").get<std::string>())}};
    }

    // Begins a session and stages every group: keep and reject in the first, uncertain in the second.
    void stageEverything() {
        // The ID of the begin request becomes the session's ID: call() writes it to `session`, and
        // later requests send it as cullSessionID.
        const json begun =
            call("visual_session_begin", {{"picksPerGroup", 1}, {"includeRejects", true}, {"inspectionMode", "all_details"}},
                 &session);
        ASSERT_EQ(begun.at("ok"), true) << begun.dump();
        EXPECT_EQ(begun.at("result").at("planSaved"), true);
        const json queue = call("visual_queue", {{"offset", 0}, {"limit", 50}});
        // The queue follows the shoot's order here: shots 0 and 1 belong to the first group and
        // shot 2 to the second. The staging below relies on that.
        shots = queue.at("result").at("shots");
        ASSERT_EQ(shots.size(), 3u);
        std::string contact;
        // This contact sheet is fetched but never acknowledged, so it adds nothing to `evidence`
        // or to the inspection entries counted later.
        const json sheet = image("visual_compare", {{"allowImageTransfer", true}, {"offset", 0}, {"limit", 3}}, contact);
        EXPECT_EQ(sheet.at("viewKind"), "contact");
        EXPECT_EQ(sheet.at("count"), 3);
        inspect(shots[0], "keep_candidate");
        inspect(shots[1], "reject_candidate");
        inspect(shots[2], "uncertain");
        const json status = call("visual_session_status", {{"cullSessionID", session}});
        // Nothing is staged yet, so the next group is the first one, with its two shots.
        EXPECT_EQ(status.at("result").at("nextGroupShots").size(), 2u);
        // A group is staged with a choice for each of its shots, ranked from 1. One keep matches
        // the picksPerGroup of 1 the session began with.
        const json first = call("visual_session_stage",
                                {{"cullSessionID", session},
                                 {"cullGroup",
                                  {{"groupID", shots[0].at("groupID")},
                                   {"choices", {choice(shots[0], "keep", 1), choice(shots[1], "reject", 2)}}}}});
        ASSERT_EQ(first.at("ok"), true) << first.dump();
        EXPECT_EQ(first.at("result").at("checkedGroups"), 1);
        const json second = call("visual_session_stage",
                                 {{"cullSessionID", session},
                                  {"cullGroup", {{"groupID", shots[2].at("groupID")}, {"choices", {choice(shots[2], "uncertain", 1)}}}}});
        ASSERT_EQ(second.at("ok"), true) << second.dump();
        EXPECT_EQ(second.at("result").at("allChecked"), true);
    }

    // Follows the order of the project's assets, which is the order openShoot() made them, so
    // expected lists read as first group, then second.
    std::vector<ReviewState> reviews() const {
        std::vector<ReviewState> out;
        for (const AssetRecord& asset : rig.app->openProject->assets) out.push_back(asset.review);
        return out;
    }

    // Declared first because `client` takes its path from the rig while being initialised. It is
    // also destroyed last, after the members that work with its loop and files.
    AgentRig rig;
    AgentWireClient client{rig.chosen.path()};
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::shared_ptr<SteppedRenderQueue> renders = std::make_shared<SteppedRenderQueue>();
    std::shared_ptr<SelvarinAutomationService> receiver;
    std::map<std::string, std::vector<std::string>> evidence;  // shot → its image operations
    std::string session;
    json shots;
};

TEST_F(VisualCullEndToEnd, ASessionFromBeginToFinishSavesItsVerdictsAsOneStep) {
    stageEverything();
    EXPECT_EQ(rig.app->identityReportInstalled, true);
    // The session began with includeRejects true, so a finish that says false is refused. The
    // refusal does not use up the session: the matching finish below succeeds.
    const json early = call("visual_session_finish", {{"cullSessionID", session}, {"includeRejects", false}});
    EXPECT_EQ(early.at("error"), SelvarinAgentFailure::invalid().message());

    std::string finish;
    const json finished = call("visual_session_finish", {{"cullSessionID", session}, {"includeRejects", true}}, &finish);
    ASSERT_EQ(finished.at("ok"), true) << finished.dump();
    EXPECT_EQ(finished.at("result").at("phase"), "completed");
    EXPECT_EQ(finished.at("result").at("keptShots"), 1);
    EXPECT_EQ(finished.at("result").at("rejectedShots"), 1);
    // The third shot was staged as "uncertain", which leaves its review as it was.
    EXPECT_EQ(reviews(), (std::vector<ReviewState>{ReviewState::keep, ReviewState::reject, ReviewState::unreviewed}));
    ASSERT_EQ(rig.app->v12->undoHistory.size(), 1u);
    // The finish request's own ID marks the undo step, and the same ID comes back below as
    // undoToken and savedOperationID.
    EXPECT_TRUE(rig.app->v12->undoHistory.back().isAgentStep(*platform::Uuid::parse(finish)));
    EXPECT_EQ(rig.app->status, "全グループの比較を完了。採用・不採用を一括保存しました。要確認は未判定のままです");

    const json status = call("visual_session_status", {{"cullSessionID", session}});
    ASSERT_EQ(status.at("ok"), true) << status.dump();
    EXPECT_EQ(status.at("result").at("saved"), true);
    EXPECT_EQ(status.at("result").at("undoToken"), finish);
    EXPECT_EQ(status.at("result").at("choices").size(), 3u);
    EXPECT_FALSE(status.at("result").contains("nextGroupShots"));
    ASSERT_TRUE(rig.app->visualCullSession);
    EXPECT_EQ(rig.app->visualCullSession->savedOperationID, platform::Uuid::parse(finish));
    // Three shots with two acknowledged images each, one whole and one crop, make six entries.
    EXPECT_EQ(rig.app->visualInspectionEntries.size(), 6u);
}

TEST_F(VisualCullEndToEnd, AFinishCutOffAfterItsCommitIsReconciledAsSaved) {
    stageEverything();
    rig.app->interruptAfterCommit = true;
    std::string finish;
    const json cut = call("visual_session_finish", {{"cullSessionID", session}, {"includeRejects", true}}, &finish);
    EXPECT_EQ(cut.at("ok"), false);
    // The cut is lifted before asking, so the status request itself runs undisturbed. The agent
    // was told the finish failed, yet the status finds it saved under that finish's ID.
    rig.app->interruptAfterCommit = false;
    const json status = call("visual_session_status", {{"cullSessionID", session}});
    ASSERT_EQ(status.at("ok"), true) << status.dump();
    EXPECT_EQ(status.at("result").at("saved"), true);
    EXPECT_EQ(status.at("result").at("undoToken"), finish);
    // Still one step: learning that the finish was saved must not save it a second time.
    EXPECT_EQ(rig.app->v12->undoHistory.size(), 1u);
}

TEST_F(VisualCullEndToEnd, AFinishCutOffBeforeItsCommitIsOpenAgainAndCanBeSentAnew) {
    stageEverything();
    rig.app->interruptBeforeCommit = true;
    const json cut = call("visual_session_finish", {{"cullSessionID", session}, {"includeRejects", true}});
    EXPECT_EQ(cut.at("ok"), false);
    rig.app->interruptBeforeCommit = false;
    const json status = call("visual_session_status", {{"cullSessionID", session}});
    ASSERT_EQ(status.at("ok"), true) << status.dump();
    // The agent got the same kind of failure as after a cut behind the commit; only the status
    // tells the two apart. The staged choices survive, so the finish can be repeated without
    // inspecting again.
    EXPECT_EQ(status.at("result").at("saved"), false);
    EXPECT_EQ(status.at("result").at("allChecked"), true);
    const json again = call("visual_session_finish", {{"cullSessionID", session}, {"includeRejects", true}});
    ASSERT_EQ(again.at("ok"), true) << again.dump();
    // The single step comes from the second finish, since the first one left nothing behind.
    EXPECT_EQ(rig.app->v12->undoHistory.size(), 1u);
}

TEST_F(VisualCullEndToEnd, TheQueueAndTheStatusArePagedWithinTheirBounds) {
    const json page = call("visual_queue", {{"offset", 1}, {"limit", 1}});
    ASSERT_EQ(page.at("ok"), true) << page.dump();
    EXPECT_EQ(page.at("result").at("totalShots"), 3);
    EXPECT_EQ(page.at("result").at("offset"), 1);
    ASSERT_EQ(page.at("result").at("shots").size(), 1u);
    EXPECT_EQ(page.at("result").at("shots")[0].at("index"), 2);
    // An offset past the last shot gives an empty page, not a refusal; a negative one is refused
    // below.
    EXPECT_TRUE(call("visual_queue", {{"offset", 5}}).at("result").at("shots").empty());
    // With the limit of 50 accepted in stageEverything(), the refusals of 0 and 51 pin both ends
    // of the range.
    for (const json& refused : {json{{"limit", 51}}, json{{"limit", 0}}, json{{"offset", -1}}}) {
        EXPECT_EQ(call("visual_queue", refused).at("error"), SelvarinAgentFailure::invalid().message()) << refused;
    }
    ASSERT_EQ(call("visual_session_begin", {{"picksPerGroup", 1}}, &session).at("ok"), true);
    const json status = call("visual_session_status", {{"cullSessionID", session}, {"limit", 1}});
    ASSERT_EQ(status.at("ok"), true) << status.dump();
    EXPECT_EQ(status.at("result").at("groups").size(), 1u);
    for (const int limit : {0, 51}) {
        EXPECT_EQ(call("visual_session_status", {{"cullSessionID", session}, {"limit", limit}}).at("error"),
                  SelvarinAgentFailure::invalid().message());
    }
    // A well-formed ID that no session has is answered as stale, unlike the out-of-range limits,
    // which are invalid.
    EXPECT_EQ(call("visual_session_status", {{"cullSessionID", client.newID()}}).at("error"),
              SelvarinAgentFailure::stale().message());
}

TEST_F(VisualCullEndToEnd, ARefusedComparisonLeavesTheFaceReportAlone) {
    // The three cases are a limit too large, an offset just past the last of three shots (0 to 2),
    // and a crop of an asset the project does not have. Unlike visual_queue, a comparison refuses
    // an offset past the end.
    for (const json& refused : {json{{"allowImageTransfer", true}, {"limit", 17}},
                                json{{"allowImageTransfer", true}, {"offset", 3}},
                                json{{"allowImageTransfer", true}, {"allowDetailTransfer", true},
                                     {"detail", {{"assetID", client.newID()}, {"centerX", 0.5}, {"centerY", 0.5},
                                                 {"pixelWidth", 64}, {"pixelHeight", 64}}}}}) {
        const std::string method = refused.contains("detail") ? "visual_detail" : "visual_compare";
        EXPECT_EQ(call(method, refused).at("error"), SelvarinAgentFailure::invalid().message()) << refused;
    }
    // The refusal has to come before any face report is prepared, and must leave no request active
    // that would block the next.
    EXPECT_EQ(rig.app->faceReportPreparations, 0);
    EXPECT_FALSE(rig.app->report);
    EXPECT_FALSE(receiver->activeID());
}

TEST_F(VisualCullEndToEnd, AnAcknowledgementMustQuoteTheDeliveredImage) {
    std::string sheet;
    const json whole = image("visual_compare", {{"allowImageTransfer", true}, {"offset", 0}, {"limit", 1}}, sheet);
    const std::string shot = whole.at("shots")[0].at("shotID");
    std::string digest = whole.at("imageSHA256");
    // Swaps the first digit for another hex digit, so the digest keeps its length and form but is
    // sure to differ: '0' becomes '1', anything else becomes '0'.
    digest[0] = digest[0] == '0' ? '1' : '0';
    const auto observe = [&](const std::string& imageDigest, const std::string& note) {
        return call("visual_observe",
                    {{"observations",
                      {{{"evidenceID", sheet}, {"imageSHA256", imageDigest}, {"shotID", shot}, {"note", note},
                        {"judgment", "keep_candidate"}}}}});
    };
    EXPECT_EQ(observe(digest, "見た").at("error"), SelvarinAgentFailure::stale().message());
    ASSERT_EQ(observe(whole.at("imageSHA256"), "見た").at("ok"), true);
    // Repeating the same acknowledgement is accepted and still counts one; the same image with
    // another note is a conflict, so a recorded note is not overwritten.
    EXPECT_EQ(observe(whole.at("imageSHA256"), "見た").at("result").at("acknowledgedComparisons"), 1);
    EXPECT_EQ(observe(whole.at("imageSHA256"), "別の所見").at("error"), SelvarinAgentFailure::conflict().message());
    EXPECT_EQ(rig.app->visualInspectionEntries.size(), 1u);
    EXPECT_EQ(rig.app->visualInspectionMessage, "AIの確認履歴を保存しました。採否・編集は変更していません");
    json seventeen = json::array();
    // The repeated entry is one that was just accepted on its own, so the refusal concerns the
    // list and not its content.
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back({{"evidenceID", sheet}, {"imageSHA256", whole.at("imageSHA256")}, {"shotID", shot},
                             {"note", "見た"}, {"judgment", "keep_candidate"}});
    }
    EXPECT_EQ(call("visual_observe", {{"observations", seventeen}}).at("error"), SelvarinAgentFailure::invalid().message());
    // The image is handed out again while the project is unchanged.
    const json again = call("visual_result", {{"allowImageTransfer", true}, {"targetOperationID", sheet}});
    ASSERT_EQ(again.at("ok"), true) << again.dump();
    EXPECT_EQ(again.at("result").at("comparisonJPEG"), whole.at("comparisonJPEG"));
    EXPECT_FALSE(again.at("result").contains("request"));
}

TEST_F(VisualCullEndToEnd, KeepsAreSavedOnlyFromAWholeLookAndACropOfTheShot) {
    const json queue = call("visual_queue", json::object());
    shots = queue.at("result").at("shots");
    std::string contact;
    const json sheet = image("visual_compare", {{"allowImageTransfer", true}, {"offset", 0}, {"limit", 2}}, contact);
    ASSERT_TRUE(sheet.contains("proposalTemplate"));
    json proposal = sheet.at("proposalTemplate");
    EXPECT_EQ(proposal.at("decisions").size(), 2u);
    EXPECT_EQ(proposal.at("decisions")[0].at("review"), "hold");
    // Only the first shot's decision is kept and turned from "hold" to "keep"; the second shot is
    // left out of the proposal entirely.
    proposal["decisions"] = json::array({proposal.at("decisions")[0]});
    proposal["decisions"][0]["review"] = "keep";
    const json observed = call("visual_observe", {{"observations",
                                                   {{{"evidenceID", contact},
                                                     {"imageSHA256", sheet.at("imageSHA256")},
                                                     {"shotID", shots[0].at("shotID")},
                                                     {"note", "一覧で確認"},
                                                     {"judgment", "keep_candidate"}}}}});
    ASSERT_EQ(observed.at("ok"), true) << observed.dump();
    // The contact sheet was acknowledged as a keep candidate, but it shows two shots together, so
    // it stands for neither the individual look nor the crop that a keep needs.
    const json onlyContact = call("visual_apply", {{"proposal", proposal}, {"visualEvidence", {contact}}});
    EXPECT_EQ(onlyContact.at("error"),
              "全体の個別確認と原寸拡大の確認理由が必要です。画像取得だけでは選別を保存できません");
    EXPECT_EQ(call("visual_apply", {{"proposal", proposal}, {"visualEvidence", {contact}}, {"includeHolds", true}})
                  .at("error"),
              SelvarinAgentFailure::invalid().message());

    inspect(shots[0], "keep_candidate");
    // A copy, so adding the contact sheet leaves `evidence` unchanged. Citing it beside the two
    // required looks does no harm.
    std::vector<std::string> cited = evidence.at(shots[0].at("shotID").get<std::string>());
    cited.push_back(contact);
    // The proposal is the one refused above, unchanged; only the cited evidence differs, so the
    // earlier refusals did not spoil it.
    const json applied = call("visual_apply", {{"proposal", proposal}, {"visualEvidence", cited}});
    ASSERT_EQ(applied.at("ok"), true) << applied.dump();
    EXPECT_EQ(applied.at("result").at("saved"), true);
    EXPECT_EQ(applied.at("result").at("keptShots"), 1);
    // The second shot was on the sheet but not in the proposal, so it stays unreviewed like the
    // third.
    EXPECT_EQ(reviews(), (std::vector<ReviewState>{ReviewState::keep, ReviewState::unreviewed, ReviewState::unreviewed}));
    EXPECT_EQ(rig.app->v12->undoHistory.size(), 1u);
}

}  // namespace
}  // namespace selvarin
