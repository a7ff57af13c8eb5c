// The project control methods through the receiver: the project listing with
// its paging and catalog, the control receipts and "control_job", and the
// look-up of a listed candidate for an opening.
#include "agent/AgentControlMethods.h"
#include "agent/AgentRig.h"
#include "agent/AgentWireClient.h"
#include "platform/PosixFileSystem.h"
#include "platform/JsonTree.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::Uuid;
using testing::AgentRig;
using testing::TempFolder;
using testing::writeFile;

class ControlMethods : public ::testing::Test {
protected:
    void SetUp() override {
        // The family is installed before the receiver starts. Tests call `control` directly, and
        // the last one reaches the same object through the mailbox.
        control = std::make_shared<AgentControlMethods>(sources());
        rig.families.control = control;
        receiver = rig.startReceiver();
    }

    // Libraries are kept in the rig's own preferences and bookmarks, so what one test registers
    // does not show up in the next.
    AgentPhotoLibraryServices libraryServices() {
        return AgentPhotoLibraryServices{&rig.test.preferences(), &rig.test.services().bookmarks(), std::nullopt};
    }
    // The sources are functions, not values: libraries and grants are read again at each call. A
    // library added after SetUp is therefore seen by the next listing without building `control`
    // anew.
    AgentProjectSources sources() {
        AgentProjectSources out;
        out.libraries = [this] { return AgentPhotoLibraryStore::load(libraryServices()); };
        out.grants = [this] { return grants; };
        // No folder has a saved project in these tests, which is why a located target carries no
        // savedProjectID.
        out.savedProject = [](const std::string&, const Uuid&) { return std::optional<ProjectRecord>(); };
        out.files = &files;
        return out;
    }
    // The folder is created before it is registered, and it starts without photos; each test adds
    // the files that turn its subfolders into candidates.
    fs::path addLibrary(const std::string& name) {
        const fs::path root = libraries / name;
        fs::create_directories(root);
        AgentPhotoLibraryStore::add(root, libraryServices());
        return root;
    }
    // Control requests carry the session in place of a project id, since they work without an open
    // project. A request for a culling method has to overwrite projectID, as the "apply" test
    // below does.
    SelvarinAgentRequest request(std::string method, SelvarinAgentArguments arguments = {}) const {
        SelvarinAgentRequest out;
        out.id = Uuid::random();
        out.session = receiver->session();
        out.projectID = receiver->session();
        out.method = std::move(method);
        out.createdAt = rig.wallSeconds();
        out.expiresAt = rig.wallSeconds() + 60;
        out.arguments = std::move(arguments);
        return out;
    }
    // Calls the family directly instead of going through the mailbox, so a refusal arrives as an
    // exception whose case can be compared, not as a text in an answer.
    Json projects(std::int64_t offset = 0, std::int64_t limit = 20, std::string query = "") {
        SelvarinAgentArguments arguments;
        arguments.offset = offset;
        arguments.limit = limit;
        arguments.query = std::move(query);
        return control->execute(*receiver, request("projects", arguments), *rig.app);
    }
    std::optional<SelvarinAgentFailure::Case> refusal(const std::function<void()>& call) {
        return testing::failureCaseOf<SelvarinAgentFailure>(call);
    }
    std::vector<std::string> names(const Json& answer) {
        std::vector<std::string> out;
        for (const Json& c : answer.at("candidates")) out.push_back(c.at("name").get<std::string>());
        return out;
    }

    // The functions handed to `control` hold `this` and a pointer to `files`. Members are
    // destroyed from the bottom up, so `receiver` and `control` are released before the data they
    // point to.
    AgentRig rig;
    platform::PosixFileSystem files;
    TempFolder libraries;
    std::vector<AccessGrant> grants;
    std::shared_ptr<AgentControlMethods> control;
    std::shared_ptr<SelvarinAutomationService> receiver;
};

TEST_F(ControlMethods, WithoutALibrarySetupIsRequiredAndTheCatalogIsEmptied) {
    const fs::path root = addLibrary("Shoots");
    writeFile(root / "A" / "a.jpg", "x");
    EXPECT_EQ(projects().at("total"), 1);
    // Shows that the catalog was filled by the listing, without which the check for an empty one
    // at the end would prove nothing.
    EXPECT_EQ(receiver->candidateCatalog().size(), 1u);

    AgentPhotoLibraryStore::remove(root, libraryServices());
    // The whole object is compared, so an "unavailableLibraries" member would fail here: a removed
    // library is not reported as an unreachable one.
    EXPECT_EQ(projects(), (Json{{"libraries", Json::array()},
                                {"total", 0},
                                {"offset", 0},
                                {"candidates", Json::array()},
                                {"setupRequired", true}}));
    EXPECT_TRUE(receiver->candidateCatalog().empty());
}

TEST_F(ControlMethods, ThePageAndItsLimits) {
    const fs::path root = addLibrary("Shoots");
    for (int i = 0; i < 45; ++i) {
        // The leading zero makes the order by name equal the order by number. Offset 20 with limit
        // 20 then covers shoot-20 to shoot-39.
        const std::string name = (i < 10 ? "shoot-0" : "shoot-") + std::to_string(i);
        writeFile(root / name / "a.jpg", "x");
    }
    const Json page = projects(20, 20);
    EXPECT_EQ(page.at("total"), 45);
    EXPECT_EQ(page.at("offset"), 20);
    ASSERT_EQ(page.at("candidates").size(), 20u);
    EXPECT_EQ(page.at("candidates").front().at("name"), "shoot-20");
    EXPECT_EQ(page.at("candidates").back().at("name"), "shoot-39");
    EXPECT_FALSE(page.contains("limit"));
    EXPECT_EQ(page.at("setupRequired"), false);
    EXPECT_EQ(page.at("libraries"), (Json::array({Json{{"libraryID", AgentPhotoLibraryStore::load(libraryServices())
                                                                             .libraries.at(0)
                                                                             .libraryID()},
                                                       {"name", "Shoots"}}})));
    // The catalog holds all 45 candidates and not just the 20 on the page, so a client can open
    // one that it saw on an earlier page.
    EXPECT_EQ(receiver->candidateCatalog().size(), 45u);

    EXPECT_EQ(projects(0, 50).at("candidates").size(), 45u);
    // An offset past the end is a valid question with an empty page, unlike a negative one, which
    // is refused below.
    const Json beyond = projects(60, 20);
    EXPECT_TRUE(beyond.at("candidates").empty());
    EXPECT_EQ(beyond.at("total"), 45);
    // One step outside each limit: 51 where 50 was accepted above, a limit of 0, and an offset of
    // -1. The first pair names its type so that the list can be deduced from it.
    for (const auto& [offset, limit] : {std::pair{0, 51}, {0, 0}, {-1, 20}}) {
        EXPECT_EQ(refusal([&] { projects(offset, limit); }), SelvarinAgentFailure::Case::invalid) << offset << limit;
    }
    EXPECT_EQ(receiver->candidateCatalog().size(), 45u) << "a refused listing keeps the catalog";
}

TEST_F(ControlMethods, AQueryNarrowsTheCatalogAndAnUnreachableLibraryIsReported) {
    const fs::path root = addLibrary("Shoots");
    const fs::path gone = addLibrary("Unplugged");
    writeFile(root / "Wedding" / "a.jpg", "x");
    writeFile(root / "Portraits" / "a.jpg", "x");
    // Removed from the disk but not from the store, so the library is still known and has to be
    // reported rather than silently left out.
    fs::remove_all(gone);
    const Json all = projects();
    EXPECT_EQ(names(all), (std::vector<std::string>{"Portraits", "Wedding"}));
    ASSERT_EQ(all.at("unavailableLibraries").size(), 1u);
    EXPECT_EQ(all.at("unavailableLibraries")[0].at("name"), "Unplugged");

    // Index 0 is "Portraits", because the listing is sorted by name.
    const std::string portraits = all.at("candidates")[0].at("candidateID");
    // "wed" matches "Wedding", so letter case does not count and a part of the name is enough.
    EXPECT_EQ(names(projects(0, 20, "wed")), std::vector<std::string>{"Wedding"});
    // A listing replaces the catalog with what it found. The folder "Portraits" still exists, yet
    // its id can no longer be located until a listing includes it again.
    EXPECT_FALSE(receiver->candidateCatalog().contains(portraits));
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { control->locate(*receiver, portraits); }),
              AccessFailure::Case::identity);
    // The query is checked before the listing runs; 121 characters are too many.
    EXPECT_EQ(refusal([&] { projects(0, 20, std::string(121, 'w')); }), SelvarinAgentFailure::Case::invalid);
}

TEST_F(ControlMethods, ControlJobAnswersTheReceiptAndCallsAForgottenRunInterrupted) {
    const SelvarinAgentRequest open = request("open");
    // A receipt that says "running" is saved while the receiver has no operation in progress. This
    // is the state left behind when a run ends without recording how.
    receiver->saveControl(open, receiver->job(open, "running", Json{{"candidateID", "c"}, {"saved", false}}));
    const fs::path receipt = receiver->controlReceiptPath(open.id);
    EXPECT_EQ(receipt, receiver->controlLedger() / (open.id.text() + ".json"));
    EXPECT_TRUE(receipt.parent_path().string().ends_with("Selvarin/AgentControlReceipts/v1"));
    struct stat status {};
    ASSERT_EQ(::stat(receipt.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The ledger keeps the encoded request beside the outcome. The copy in the client's "jobs"
    // folder leaves it out, and so does the answer of "control_job".
    EXPECT_EQ(platform::parseJson(testing::readFile(receipt)).at("request"), open.encoded());
    EXPECT_FALSE(platform::parseJson(testing::readFile(rig.linkRoot() / "jobs" / (open.id.text() + ".json")))
                     .contains("request"));

    SelvarinAgentArguments target;
    target.targetOperationID = open.id;
    const Json forgotten = control->execute(*receiver, request("control_job", target), *rig.app);
    // "interrupted" is worked out while answering: the receipt says "running", but the receiver is
    // not running that id. The stored file keeps its phase, as checked below.
    EXPECT_EQ(forgotten.at("phase"), "interrupted");
    EXPECT_FALSE(forgotten.contains("request"));
    EXPECT_EQ(forgotten.at("candidateID"), "c");
    EXPECT_EQ(platform::parseJson(testing::readFile(receipt)).at("phase"), "running") << "the receipt is not rewritten";

    // With the id registered as the current operation, the same unchanged receipt is answered as
    // "running".
    receiver->beginOperation(open.id, nullptr);
    EXPECT_EQ(control->execute(*receiver, request("control_job", target), *rig.app).at("phase"), "running");
    receiver->endOperation();
}

TEST_F(ControlMethods, ControlJobFailsForAnIdWithoutControlReceipt) {
    // Without a target the request itself is wrong, hence "invalid". The ids tried further down
    // are well formed and merely have no control receipt, which must give another failure.
    EXPECT_EQ(refusal([&] { control->execute(*receiver, request("control_job"), *rig.app); }),
              SelvarinAgentFailure::Case::invalid);
    // A culling operation's receipt lies in the other ledger.
    rig.openProject();
    SelvarinAgentRequest apply = request("apply");
    apply.projectID = rig.app->openProject->projectID;
    // This receipt exists and is complete, so finding it would mean that "control_job" searched
    // the ledger of the culling operations.
    receiver->publishJob(apply, receiver->job(apply, "completed", Json::object()));
    for (const Uuid& id : {Uuid::random(), apply.id}) {
        SelvarinAgentArguments target;
        target.targetOperationID = id;
        // The first matching handler wins, so the specific failure has to stand before
        // std::exception; the other way round it would be swallowed and the test would pass.
        try {
            control->execute(*receiver, request("control_job", target), *rig.app);
            ADD_FAILURE() << "answered";
        } catch (const SelvarinAgentFailure&) {
            ADD_FAILURE() << "refused as invalid rather than missing";
        } catch (const std::exception&) {
        }
    }
}

TEST_F(ControlMethods, OpenIsRefusedUntilTheOpeningIsProvided) {
    EXPECT_EQ(refusal([&] { control->execute(*receiver, request("open"), *rig.app); }),
              SelvarinAgentFailure::Case::invalid);
    auto opening = std::make_shared<testing::RecordingFamily>();
    // A second instance with the same sources but with an opening. "open" is passed on to it, and
    // the recording family answers with the name of the method it ran.
    AgentControlMethods withOpening(sources(), opening);
    EXPECT_EQ(withOpening.execute(*receiver, request("open"), *rig.app).at("ran"), "open");
}

TEST_F(ControlMethods, AListedCandidateIsFoundAgainWhateverTheLengthOfItsName) {
    const fs::path root = addLibrary("Shoots");
    // 130 characters, longer than a query may be. A look-up that searched for the candidate by its
    // name would be refused for that length.
    const std::string longName(130, 'L');
    // The photos lie one level further down, so the candidate is the inner folder, and the path
    // found must include both levels.
    writeFile(root / longName / "静止画" / "a.jpg", "x");
    const Json listed = projects().at("candidates").at(0);
    const AgentOpenTarget target = control->locate(*receiver, listed.at("candidateID"));
    EXPECT_EQ(target.folder, root / longName / "静止画");
    EXPECT_EQ(target.library.root, root);
    EXPECT_EQ(target.savedProjectID, std::nullopt);
}

// A change between the listing and the opening, and how the look-up refuses it.
struct Change {
    // One row: `make` alters the disk after the listing, and `failure` is the case that the
    // look-up must then end with.
    std::string name;
    std::function<void(const fs::path& root, const fs::path& folder)> make;
    AccessFailure::Case failure;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class ChangedCandidate : public ControlMethods, public ::testing::WithParamInterface<Change> {};

// The id is taken from the listing before the change is made, so the catalog still knows it. The
// refusal has to come from looking at the disk again.
TEST_P(ChangedCandidate, IsNotOpened) {
    const fs::path root = addLibrary("Shoots");
    writeFile(root / "F" / "a.jpg", "x");
    const std::string id = projects().at("candidates").at(0).at("candidateID");
    GetParam().make(root, root / "F");
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { control->locate(*receiver, id); }), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    ControlMethods, ChangedCandidate,
    ::testing::Values(
        Change{"TheFolderWasReplaced",
               [](const fs::path&, const fs::path& folder) {
                   // Moved out of the library, not deleted. While the old folder exists, its inode
                   // number cannot be given to the new one, so the two differ although path, name
                   // and contents are the same.
                   fs::rename(folder, folder.parent_path().parent_path() / "old");
                   writeFile(folder / "a.jpg", "x");
               },
               AccessFailure::Case::identity},
        Change{"ThePhotosWereRemoved", [](const fs::path&, const fs::path& folder) { fs::remove(folder / "a.jpg"); },
               AccessFailure::Case::identity},
        Change{"TheLibraryWasReplaced",
               [](const fs::path& root, const fs::path&) {
                   // The same for the library's root: it is moved beside itself and rebuilt at its
                   // old path, so a comparison of paths alone would notice nothing.
                   fs::rename(root, root.parent_path() / "old-root");
                   writeFile(root / "F" / "a.jpg", "x");
               },
               AccessFailure::Case::identity}),
    [](const ::testing::TestParamInfo<Change>& info) { return info.param.name; });

// The one test here that sends a file and polls for it. It covers what the direct calls skip:
// admission, the hand-over to the control family, and the answer.
TEST_F(ControlMethods, TheControlMethodsReachTheFamilyThroughTheMailbox) {
    const fs::path root = addLibrary("Shoots");
    writeFile(root / "Wedding" / "a.jpg", "x");
    testing::AgentWireClient client(rig.chosen.path());
    const Json request = client.envelope("projects", Json{{"query", "wed"}}, rig.wallSeconds());
    client.send(request);
    rig.tick();
    const auto response = client.response(request.at("id"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->at("ok"), true) << response->dump();
    EXPECT_EQ(response->at("result").at("candidates")[0].at("relativePath"), "Wedding");
}

}  // namespace
}  // namespace selvarin
