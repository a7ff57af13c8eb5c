// A whole shoot culled by an AI assistant through the exported culling
// package, end to end: the official Model Context Protocol SDK client
// (tests/agent/mcp/cull-wedding.mjs, installed by scripts/setup) starts the
// exported package's server as a host does, against the application's real
// store with every agent method family, its face review with the real face
// and eye analysis, and a real shoot of portraits on disk, opened by the agent
// from a photo library the user allowed. The application runs as its main
// loop would: the receiver polls every poll interval of real time (and at once
// when a request file appears), and the work of its threads comes back to the
// main loop. The client stops after every step (open, analyze, propose,
// apply, undo, the visual cull session group by group, the grouping repair)
// and the test checks the application's records on disk before it goes on.
#include "agent/AgentFaceCullingMethods.h"
#include "agent/AgentUndoMethod.h"
#include "agent/CullingAgentPackage.h"
#include "agent/grouping/GroupingMethods.h"
#include "agent/grouping/GroupingRepairStorage.h"
#include "agent/store/AgentOpenRig.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"
#include "agent/visual/VisualMethods.h"
#include "agent/ChildProcess.h"
#include "app/SelvarinApp.h"
#include "faces/FaceCullPlanner.h"
#include "faces/FaceEngineRig.h"
#include "faces/FacePhotos.h"
#include "faces/FaceReviewStorage.h"
#include "model/FastUndoEntry.h"
#include "platform/Folders.h"
#include "platform/PosixFileSystem.h"
#include "storage/persistence/PersistenceService.h"
#include "support/SourceTree.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// tests/agent/mcp of this checkout, or the folder SELVARIN_MCP_CLIENT_DIR names.
fs::path clientFolder() {
    // The variable wins whenever it is set, because only a null result from getenv falls through
    // to the source tree. A variable set to an empty text still counts as set and gives an empty
    // path.
    if (const char* named = std::getenv("SELVARIN_MCP_CLIENT_DIR")) return named;
    return testing::sourceTree() / "tests" / "agent" / "mcp";
}

// `image` as a camera JPEG taken at `time` ("YYYY:MM:DD HH:MM:SS") and `subsec`.
void writeShot(const fs::path& file, const imaging::Image& image, const std::string& time, const std::string& subsec) {
    // The encoder is given three bytes a pixel with no gaps, so the picture is first brought to
    // four bytes a pixel and the fourth is dropped. The pixel at x = 2 gives bytes 8, 9 and 10 of
    // its row, and byte 11 is skipped.
    const imaging::Image rgba = imaging::toRgba(image);
    std::vector<std::uint8_t> rgb;
    // The width is widened before the multiplication so that the product is not computed in int.
    // An 800 by 800 frame reserves 800 * 800 * 3 = 1,920,000 bytes.
    rgb.reserve(static_cast<std::size_t>(rgba.width()) * rgba.height() * 3);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x)
            for (int c = 0; c < 3; ++c) rgb.push_back(rgba.row(y)[static_cast<std::size_t>(x) * 4 + c]);
    fixtures::writeFileBytes(file, fixtures::encodeJpegWithMetadata(rgb, rgba.width(), rgba.height(), 92,
                                                                    testing::shootPhoto(time, subsec)));
}

// Hosts the application on the test thread while the client runs as a child process. Unlike the
// other users of the rig, which move the clocks by hand, hostUntilLine ties both of them to real
// time. The small readers below load the stored records again for each check, so a step is judged
// by what was written and not only by what the client reports.
class ShootThroughTheToolServer : public testing::AgentOpenRig {
protected:
    // The order matters: the Qt application comes first, and extendLink must be filled before the
    // base SetUp, which calls it once just before it plugs the link into the store. The library is
    // allowed last because the folder question needs the finished store.
    void SetUp() override {
        qt_ = std::make_unique<QApplication>(argc_, argv_);
        app::applyJapaneseFont(*qt_);
        testing::faceEngine();
        extendLink = [this](AppStore::Environment& environment, AgentLinkSliceServices& slice) {
            environment.hooks.faces = nullptr;  // the face review slice answers for itself
            AgentMethodFamilies& families = slice.link.methods;
            families.undo = std::make_shared<AgentUndoMethod>();
            families.faceCulling = std::make_shared<AgentFaceCullingMethods>();
            slice.faceReports = faceReports;
            // Keeps the same storage services the link gets, so the checks can open the session,
            // inspection and repair records at the place the application writes them.
            visual = slice.visual;
            VisualMethodServices methods;
            methods.storage = slice.visual;
            methods.images = base.imageCache;
            methods.mainQueue = &base.loop;
            // Reads the rig's wall clock at each call, so the methods see the time hostUntilLine
            // last set and not the time of SetUp.
            methods.now = [this] { return wall; };
            methods.renders = std::make_shared<OperationRenderQueue>();
            provideVisualCulling(families, methods);
            provideGroupingRepair(families, methods);
        };
        AgentOpenRig::SetUp();
        allowLibrary(library.path());
    }
    // The store goes before the Qt application, the reverse of the order in which SetUp made them,
    // so nothing in the store outlives the application object it was created under.
    void TearDown() override {
        AgentOpenRig::TearDown();
        qt_.reset();
    }

    // The wedding: three frames of one portrait a moment apart, then two of
    // its mirror image five minutes later.
    fs::path writeShoot() {
        // The capture times carry the expected grouping. The first three frames are half a second
        // apart (10:00:00.100, 10:00:00.600, 10:00:01.100) and the last two start at 10:05:00, so
        // the scan should give one group of three and one of two. Changing a time or adding a
        // frame also changes the counts the test checks at its later steps.
        const fs::path folder = library.path() / "Wedding";
        fs::create_directories(folder);
        const imaging::Image portrait = imaging::resizeImage(testing::astronaut(), 800, 800);
        const imaging::Image mirror = imaging::resizeImage(testing::mirrored(testing::astronaut()), 700, 700);
        writeShot(folder / "DSC01000.JPG", portrait, "2024:06:15 10:00:00", "100");
        writeShot(folder / "DSC01001.JPG", testing::noisy(portrait, 6), "2024:06:15 10:00:00", "600");
        writeShot(folder / "DSC01002.JPG", testing::exposed(portrait, 0.2), "2024:06:15 10:00:01", "100");
        writeShot(folder / "DSC01003.JPG", mirror, "2024:06:15 10:05:00", "000");
        writeShot(folder / "DSC01004.JPG", testing::noisy(mirror, 6, 11), "2024:06:15 10:05:00", "500");
        base.persistence.access->addRoot(folder);
        return folder;
    }

    // Runs the application as its main loop does while `child` runs, until a
    // whole line is in `output` or the child's output ends; false when the
    // hang guard came first.
    bool hostUntilLine(testing::ChildProcess& child, std::string& output) {
        // The five minutes apply to each call, so every step gets the full time and the whole run
        // may take longer.
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(SelvarinAutomationService::kPollInterval);
        // The buffer is looked at before anything is waited for. If one read brought two lines,
        // the second is handed out on the next call without another turn of the loop.
        while (output.find('\n') == std::string::npos) {
            if (Clock::now() > deadline) return false;
            pollfd waits[2] = {{child.output(), POLLIN, 0}, {watch->descriptor(), POLLIN, 0}};
            // The 20 millisecond limit keeps the loop turning when neither descriptor has news,
            // since timers and finished background work also need their turn. An interrupted wait
            // is harmless: the array is rebuilt on each pass with its result fields at 0, so it
            // reads as nothing ready.
            if (::poll(waits, 2, 20) < 0 && errno != EINTR) throw std::runtime_error("poll");
            // The child process lives on the system clock, so the rig's hand-moved clock has to
            // follow it here, before any request is handled in this pass.
            wall = platform::Date::now();
            if (waits[1].revents & POLLIN) {
                watch->drain();
                if (receiver()) receiver()->schedulePoll();  // a request: served at once
            }
            // The last tick is set to now and not moved on by one interval, so a slow pass is not
            // made up for. After a delay of three intervals the loop's clock advances by one, not
            // by three in a burst.
            if (Clock::now() - lastTick >= interval) {
                lastTick = Clock::now();
                base.loop.advance(SelvarinAutomationService::kPollInterval);  // the poll timer, and every other
            }
            pump();
            // A closed pipe may be reported as a hang-up without any readable data, so both flags
            // lead to the read. Bytes still in the pipe come out first, and only then does the
            // read give 0.
            if (waits[0].revents & (POLLIN | POLLHUP)) {
                char chunk[65536];
                const ssize_t got = ::read(child.output(), chunk, sizeof chunk);
                // The child's output has ended. This also returns true, with no newline in the
                // buffer, so the caller must look for one to tell a full line from an ended child.
                // A failed read adds nothing and is tried again until the deadline.
                if (got == 0) return true;
                if (got > 0) output.append(chunk, static_cast<std::size_t>(got));
            }
        }
        return true;
    }

    // What the application holds on disk for the open project.
    RecoverySnapshot onDisk() {
        // Needs an open project, since project() is dereferenced; the test therefore calls this
        // only from the steps after the opening.
        const std::optional<RecoverySnapshot> snapshot =
            PersistenceService(base.persistence.services()).recovery(*project());
        if (!snapshot) throw std::runtime_error("no records on disk");
        return *snapshot;
    }
    // Keyed by file name, which works because the five names of the shoot differ; two photos of
    // the same name would share one entry.
    std::map<std::string, ReviewState> reviewsOnDisk() {
        std::map<std::string, ReviewState> out;
        for (const AssetRecord& asset : onDisk().project.assets) out[asset.originalName] = asset.review;
        return out;
    }
    // Reads the receiver's own receipt file, a different record from the job file that the rig's
    // client reads. The operation must be a valid id, because the parsed result is used without a
    // check.
    json receipt(const std::string& operation) {
        return json::parse(testing::readFile(receiver()->receiptPath(*platform::Uuid::parse(operation), std::nullopt)));
    }
    // Throws for an unknown shot, so an id from the client that does not belong to the open
    // project stops the test instead of comparing as an empty name.
    std::string nameOfShot(const std::string& shotID) {
        for (const AssetRecord& asset : project()->assets)
            if (asset.shotID.text() == shotID) return asset.originalName;
        throw std::runtime_error("no shot " + shotID);
    }

    // Shared with the link in SetUp, so the test can load the report that the agent's analysis
    // saved. It is rooted in the rig's temporary folder, which exists by now because base class
    // members are built first.
    std::shared_ptr<FaceReviewStorage> faceReports = std::make_shared<FaceReviewStorage>(
        FaceReviewStorage::Services{platform::Folders::under(base.folder.path() / "home"), &platform::realFileSystem()});
    VisualStorageServices visual;
    // Null until the test makes it; hostUntilLine uses it without a check, so it must be set
    // before the first call.
    std::unique_ptr<testing::RequestWatch> watch;
    Clock::time_point lastTick = Clock::now();

private:
    // QApplication holds on to the argument count by reference and to the argument array, so these
    // are members and stand before qt_, which makes them outlive it. The array ends with a null
    // pointer, as the one given to main does, and the name is a writable array because the entries
    // are not const.
    int argc_ = 1;
    char name_[16] = "selvarin_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> qt_;
};

// Works as a lockstep: the child prints one JSON line naming its step, the branch for that name
// compares it with the stored records, and "go" releases the child for the next one. The variables
// declared before the loop carry facts from one step to a later one, such as the proposal that
// "applied" is checked against.
TEST_F(ShootThroughTheToolServer, AnAssistantCullsAWholeShootAndEveryStepIsOnDisk) {
    const fs::path sdk = clientFolder();
    ASSERT_TRUE(fs::exists(sdk / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json"))
        << "the SDK client is not installed: run scripts/setup (npm ci in tests/agent/mcp)";
    const fs::path shoot = writeShoot();
    // Declared before the child process, so the folder that holds the running launcher is removed
    // only after the child object is gone.
    testing::TempFolder exported;
    platform::PosixFileSystem files;
    // The package is made to name the folder where SetUp switched the link on, which is how the
    // server started from it reaches this store.
    const fs::path package = CullingAgentPackage::exportPackage(
        files, platform::Folders::resourceFolder() / CullingAgentPackage::kResourceFolder, exported.path(),
        chosen.path(), {});
    // Watching begins before the child starts, so its first request file cannot appear unnoticed.
    watch = std::make_unique<testing::RequestWatch>(client.root() / "requests");
    testing::ChildProcess assistant(
        {"node", (sdk / "cull-wedding.mjs").string(), (package / CullingAgentPackage::kLauncher).string(),
         "Wedding"},
        true);

    std::string output;
    std::string previous;
    std::map<std::string, ReviewState> afterSession;
    json proposal, shots;
    // Running totals for the "staged" step, which comes once for each group: the groups staged so
    // far and the distinct shots looked at so far.
    std::size_t staged = 0;
    std::set<std::string> looked;
    for (;;) {
        ASSERT_TRUE(hostUntilLine(assistant, output)) << "the assistant is stuck after " << previous;
        const std::size_t end = output.find('\n');
        ASSERT_NE(end, std::string::npos) << "the assistant ended after " << previous << ": " << output;
        const json step = json::parse(output.substr(0, end));
        // Removes only the line just handled and its newline; whatever followed it stays for the
        // next turn.
        output.erase(0, end + 1);
        const std::string name = step.at("step");
        SCOPED_TRACE(name);
        // The error text is read only when the check fails, because the streamed message is not
        // evaluated otherwise. Steps without an "error" entry therefore pass through here without
        // throwing.
        ASSERT_NE(name, "failed") << step.at("error").get<std::string>();
        // Leaves before previous is updated and before "go" is sent, so previous still names the
        // last step that was checked.
        if (name == "done") break;

        if (name == "listed") {
            EXPECT_EQ(project(), nullptr);
            EXPECT_EQ(step.at("candidates"), 1);
        } else if (name == "opened") {
            ASSERT_NE(project(), nullptr);
            EXPECT_EQ(project()->projectRootPath, shoot.string());
            ASSERT_EQ(project()->assets.size(), 5u);
            ASSERT_EQ(project()->groups.size(), 2u) << "the portraits, then the two taken five minutes later";
            EXPECT_EQ(project()->groups[0].assetIDs.size(), 3u);
            EXPECT_EQ(step.at("status").at("projectID"), project()->projectID.text());
            EXPECT_EQ(step.at("status").at("revision"), project()->revision);
            const std::optional<ProjectRecord> saved = PersistenceService(base.persistence.services())
                                                           .findLocalValidated(shoot.string(), project()->projectID,
                                                                               std::nullopt);
            ASSERT_TRUE(saved) << "the opened project's records are on disk";
            EXPECT_EQ(saved->assets.size(), 5u);
        } else if (name == "analyzed") {
            EXPECT_EQ(step.at("record").at("analyzedAssets"), 5);
            EXPECT_EQ(step.at("record").at("analysisSaved"), true);
            const std::optional<FaceReviewReport> report = faceReports->loadUnvalidated(project()->projectID);
            ASSERT_TRUE(report) << "the analysis is saved";
            ASSERT_EQ(report->assets.size(), 5u);
            EXPECT_EQ(step.at("total"), 5);
            // The key is worked out again from the stored report and compared with the one the
            // client was given, which ties the client's answer to this very report.
            EXPECT_EQ(step.at("reportKey"), FaceCullPlanner::reportKey(*report)) << "the agent reads the saved one";
            std::size_t withFaces = 0;
            // Counts photos and not faces: a photo with two faces still adds 1.
            for (const FaceAssetReview& photo : report->assets) withFaces += photo.faces.empty() ? 0 : 1;
            EXPECT_GE(withFaces, 3u) << "the portraits' faces are found";
        } else if (name == "proposed") {
            proposal = step.at("proposal");
            EXPECT_EQ(proposal.at("decisions").size(), 5u) << "every undecided shot";
            EXPECT_EQ(onDisk().project.revision, project()->revision) << "proposing saves nothing";
        } else if (name == "applied") {
            const json& apply = step.at("apply");
            ASSERT_EQ(apply.at("saved"), true) << apply.dump();
            EXPECT_EQ(step.at("status").at("revision"), apply.at("revision")) << "the status after the change";
            const RecoverySnapshot disk = onDisk();
            EXPECT_EQ(disk.project.revision, apply.at("revision").get<std::int64_t>());
            // Counts the decisions to keep, not the photos in them, because one decision may name
            // several asset ids and the answer's keptShots is compared with this number. The check
            // for at least one afterwards makes sure the comparison inside the loop ran for
            // something.
            std::size_t kept = 0;
            for (const json& decision : proposal.at("decisions")) {
                if (decision.at("review") != "keep") continue;
                ++kept;
                for (const json& id : decision.at("assetIDs"))
                    for (const AssetRecord& asset : disk.project.assets)
                        if (asset.id.text() == id) EXPECT_EQ(asset.review, ReviewState::keep) << asset.originalName;
            }
            EXPECT_EQ(apply.at("keptShots"), kept);
            EXPECT_GE(kept, 1u);
            ASSERT_FALSE(disk.v12.undoHistory.empty());
            EXPECT_TRUE(disk.v12.undoHistory.back().isAgentStep(*platform::Uuid::parse(apply.at("undoToken").get<std::string>())));
            EXPECT_EQ(receipt(apply.at("operationID")).at("phase"), "completed");
            EXPECT_EQ(client.jobFile(apply.at("operationID"))->at("phase"), "completed");
        } else if (name == "undone") {
            const json& undo = step.at("undo");
            ASSERT_EQ(undo.at("saved"), true) << undo.dump();
            EXPECT_EQ(step.at("status").at("revision"), undo.at("revision"));
            // Nothing had been decided before the proposal was applied, so taking that one step
            // back must leave every photo unreviewed.
            for (const auto& [photo, review] : reviewsOnDisk()) EXPECT_EQ(review, ReviewState::unreviewed) << photo;
            const RecoverySnapshot disk = onDisk();
            ASSERT_FALSE(disk.v12.redoHistory.empty());
            EXPECT_TRUE(disk.v12.redoHistory.back().isAgentStep(
                *platform::Uuid::parse(undo.at("undoneOperationID").get<std::string>())));
        } else if (name == "begun") {
            // Kept for the "repaired" step, which looks up the first shot of this list by name.
            shots = step.at("shots");
            EXPECT_EQ(shots.size(), 5u) << "every shot, page by page";
            const std::optional<VisualCullSession> session = VisualCullSessionStorage(visual).load(project()->projectID);
            ASSERT_TRUE(session);
            EXPECT_EQ(session->id.text(), step.at("session").at("sessionID"));
            EXPECT_EQ(session->shots.size(), 5u);
            EXPECT_TRUE(session->groups.empty());
        } else if (name == "staged") {
            ++staged;
            for (const json& choice : step.at("choices")) looked.insert(choice.at("shotID").get<std::string>());
            // The client reports a running total, two images for each distinct shot. With the
            // group of three staged first it is 2 * 3 = 6, and after the group of two 2 * 5 = 10.
            // A set is used so that a shot named twice would count once.
            EXPECT_EQ(step.at("images"), 2 * looked.size()) << "every sheet and crop reached the client as an image";
            const std::optional<VisualCullSession> session = VisualCullSessionStorage(visual).load(project()->projectID);
            ASSERT_TRUE(session);
            EXPECT_EQ(session->groups.size(), staged);
            const VisualInspectionReport report = VisualInspectionStorage(visual).load(*project());
            EXPECT_EQ(report.entries.size(), 2 * looked.size()) << "a whole look and a detail of each shot";
        } else if (name == "finished") {
            const json& finish = step.at("finish");
            ASSERT_EQ(finish.at("saved"), true) << finish.dump();
            EXPECT_EQ(step.at("status").at("revision"), finish.at("revision"));
            // Kept so that the grouping repair can be shown to leave these decisions as they are.
            afterSession = reviewsOnDisk();
            // The first shot of each group kept, the others rejected.
            const std::map<std::string, ReviewState> expected{{"DSC01000.JPG", ReviewState::keep},
                                                              {"DSC01001.JPG", ReviewState::reject},
                                                              {"DSC01002.JPG", ReviewState::reject},
                                                              {"DSC01003.JPG", ReviewState::keep},
                                                              {"DSC01004.JPG", ReviewState::reject}};
            EXPECT_EQ(afterSession, expected);
            const RecoverySnapshot disk = onDisk();
            EXPECT_TRUE(disk.v12.undoHistory.back().isAgentStep(*platform::Uuid::parse(finish.at("operationID").get<std::string>())));
            const std::optional<VisualCullSession> session = VisualCullSessionStorage(visual).load(project()->projectID);
            ASSERT_TRUE(session);
            EXPECT_EQ(session->savedRevision, disk.project.revision);
        } else if (name == "planned") {
            const json& plan = step.at("plan");
            const std::optional<GroupingRepairPlan> saved = GroupingRepairStorage(visual).load(project()->projectID);
            ASSERT_TRUE(saved) << "the plan is saved";
            EXPECT_EQ(saved->id.text(), plan.at("planID"));
            EXPECT_EQ(saved->revision, project()->revision);
            // Five shots in a row have 5 - 1 = 4 neighbouring pairs.
            EXPECT_EQ(saved->pairs.size(), 4u);
        } else if (name == "overviewed") {
            EXPECT_EQ(step.at("status").at("overviewComplete"), true);
            for (const json& page : step.at("pages")) EXPECT_EQ(page.at("images"), 1);
            const std::optional<GroupingRepairPlan> saved = GroupingRepairStorage(visual).load(project()->projectID);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->overview.size(), step.at("pages").size()) << "every acknowledged page is logged";
        } else if (name == "judged") {
            EXPECT_EQ(step.at("status").at("remainingPairs"), 0);
            const std::optional<GroupingRepairPlan> saved = GroupingRepairStorage(visual).load(project()->projectID);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->decisions.size(), step.at("verdicts").size());
            std::size_t splits = 0;
            // Each comparison adds 0 or 1, so this is the number of pairs judged to be different
            // scenes.
            for (const GroupingRepairDecision& decision : saved->decisions) splits += decision.relation == "different_scene";
            EXPECT_EQ(splits, 1u);
        } else if (name == "repaired") {
            const json& apply = step.at("apply");
            ASSERT_EQ(apply.at("saved"), true) << apply.dump();
            EXPECT_EQ(step.at("status").at("revision"), apply.at("revision"));
            const RecoverySnapshot disk = onDisk();
            // The one split divides the group of three into one and two, so the two groups become
            // three and the first holds a single photo.
            ASSERT_EQ(disk.project.groups.size(), 3u) << "the first portrait on its own";
            ASSERT_EQ(disk.project.groups[0].assetIDs.size(), 1u);
            EXPECT_EQ(nameOfShot(shots.at(0).at("shotID")), "DSC01000.JPG");
            EXPECT_EQ(reviewsOnDisk(), afterSession) << "the repair changes groups, not decisions";
            EXPECT_TRUE(disk.v12.undoHistory.back().isAgentStep(*platform::Uuid::parse(apply.at("operationID").get<std::string>())));
            const std::optional<GroupingRepairPlan> saved = GroupingRepairStorage(visual).load(project()->projectID);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->finishedOperationID, platform::Uuid::parse(apply.at("operationID").get<std::string>()));
        } else {
            // An unknown step ends the test at once, without sending "go", so a step added to the
            // client script needs its own branch here.
            FAIL() << "a step the test does not know: " << step.dump();
        }
        previous = name;
        // Sent only after the checks of this step, so the client cannot change the records while
        // they are being compared. The count of 3 covers the newline and also catches a partial
        // write.
        ASSERT_EQ(::write(assistant.input(), "go\n", 3), 3);
    }
    // Shows that the client got as far as the grouping repair before it said it was done, and did
    // not finish early.
    EXPECT_EQ(previous, "repaired");
    EXPECT_EQ(assistant.wait(), 0);
}

}  // namespace
}  // namespace selvarin
