// The agent's "open" over the fake application: what it refuses before it
// touches anything, how a damaged receipt of a repeated id is refused, and
// how the watcher records an opening that ended without the project it was
// started for; and how the folder of a saved project opens only through
// its saved grant.
#include "agent/AgentProjectOpenMethod.h"

#include "agent/AgentPhotoLibrary.h"
#include "agent/AgentRig.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::Uuid;
using testing::AgentRig;
using testing::TempFolder;

class OpenMethod : public ::testing::Test {
protected:
    void SetUp() override {
        AgentProjectSources projects;
        const AgentPhotoLibraryServices libraries = libraryServices();
        projects.libraries = [libraries] { return AgentPhotoLibraryStore::load(libraries); };
        projects.grants = [this] { return grants; };
        projects.savedProject = [this](const std::string& root, const Uuid& projectID) {
            return saved && saved->projectRootPath == root && saved->projectID == projectID ? saved
                                                                                              : std::optional<ProjectRecord>();
        };
        projects.files = &files;
        AgentProjectOpenSources sources;
        sources.projects = projects;
        sources.savedContext = [this](const AccessGrant& grant) -> std::shared_ptr<ActiveProjectContext> {
            ++savedContextsMade;
            if (!resolveGrant) throw AccessFailure::authorization();
            return resolveGrant(grant);
        };
        sources.openContext = [this](const fs::path& folder) {
            ++contextsMade;
            return std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(folder, false), std::nullopt,
                                                          ActiveProjectContext::Role::external, std::nullopt,
                                                          std::nullopt, rig.test.services().access());
        };
        sources.mainQueue = &rig.loop;
        sources.now = [this] { return rig.test.wallClock; };
        rig.families.control =
            std::make_shared<AgentControlMethods>(projects, std::make_shared<AgentProjectOpenMethod>(sources));
        receiver = rig.startReceiver();

        const fs::path root = library.path() / "Shoots";
        testing::writeFile(root / "Wedding" / "a.jpg", "x");
        AgentPhotoLibraryStore::add(root, libraries);
        candidate = control("projects").at("candidates").at(0).at("candidateID");
    }

    AgentPhotoLibraryServices libraryServices() {
        return AgentPhotoLibraryServices{&rig.test.preferences(), &rig.test.services().bookmarks(), std::nullopt};
    }
    SelvarinAgentRequest request(std::string method, std::optional<std::string> candidateID = std::nullopt) const {
        SelvarinAgentRequest out;
        out.id = Uuid::random();
        out.session = receiver->session();
        out.projectID = receiver->session();
        out.method = std::move(method);
        out.createdAt = rig.wallSeconds();
        out.expiresAt = rig.wallSeconds() + 60;
        out.arguments.candidateID = std::move(candidateID);
        return out;
    }
    Json control(const std::string& method, std::optional<std::string> candidateID = std::nullopt) {
        return rig.families.control->execute(*receiver, request(method, std::move(candidateID)), *rig.app);
    }
    Json control(const SelvarinAgentRequest& sent) { return rig.families.control->execute(*receiver, sent, *rig.app); }
    // The message of what `call` throws.
    static std::string refusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "answered";
    }

    AgentRig rig;
    platform::PosixFileSystem files;
    TempFolder library;
    std::shared_ptr<SelvarinAutomationService> receiver;
    std::string candidate;
    int contextsMade = 0;
    // The saved project of the folder and its grants, as the candidates and the opening see them.
    std::vector<AccessGrant> grants;
    std::optional<ProjectRecord> saved;
    // What a saved grant resolves to; none: its resolution is refused.
    std::function<std::shared_ptr<ActiveProjectContext>(const AccessGrant&)> resolveGrant;
    int savedContextsMade = 0;
};

// A state of the application, and what "open" answers in it.
struct Refusal {
    std::string name;
    std::function<void(testing::FakeAgentApplication&, SelvarinAgentRequest&, std::string& candidate)> make;
    std::string message;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class OpenRefusal : public OpenMethod, public ::testing::WithParamInterface<Refusal> {};

TEST_P(OpenRefusal, StartsNothingAndWritesNoReceipt) {
    SelvarinAgentRequest sent = request("open", candidate);
    GetParam().make(*rig.app, sent, candidate);
    EXPECT_EQ(refusal([&] { control(sent); }), GetParam().message);
    EXPECT_TRUE(rig.app->openedFolders.empty());
    EXPECT_EQ(contextsMade, 0);
    EXPECT_FALSE(fs::exists(receiver->controlReceiptPath(sent.id)));
    EXPECT_FALSE(receiver->activeID());
}

INSTANTIATE_TEST_SUITE_P(
    OpenMethod, OpenRefusal,
    ::testing::Values(
        Refusal{"NoCandidate",
                [](auto&, SelvarinAgentRequest& r, std::string&) { r.arguments.candidateID.reset(); },
                SelvarinAgentFailure::invalid().message()},
        Refusal{"AnotherProjectID", [](auto&, SelvarinAgentRequest& r, std::string&) { r.projectID = Uuid::random(); },
                SelvarinAgentFailure::stale().message()},
        Refusal{"ARevisionWithNoProjectOpen", [](auto&, SelvarinAgentRequest& r, std::string&) { r.revision = 3; },
                SelvarinAgentFailure::stale().message()},
        Refusal{"TheUserIsOpeningAProject", [](auto& app, auto&, std::string&) { app.opening = true; },
                SelvarinAgentFailure::stale().message()},
        Refusal{"AnImportOfferWaits", [](auto& app, auto&, std::string&) { app.offerPending = true; },
                SelvarinAgentFailure::stale().message()},
        Refusal{"AFaceAnalysisRuns", [](auto& app, auto&, std::string&) { app.work.faceReviewBusy = true; },
                SelvarinAgentFailure::busy().message()},
        Refusal{"DecisionsAreStaged", [](auto& app, auto&, std::string&) { app.work.explicitDecisionsStaged = true; },
                SelvarinAgentFailure::busy().message()},
        Refusal{"TheCandidateWasNeverListed",
                [](auto&, SelvarinAgentRequest& r, std::string&) { r.arguments.candidateID = std::string(64, '0'); },
                AccessFailure::identity().message()}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(OpenMethod, ARepeatedIdWithADamagedReceiptIsRefusedAndNotRun) {
    const SelvarinAgentRequest sent = request("open", candidate);
    const fs::path receipt = receiver->controlReceiptPath(sent.id);
    for (const auto& [content, message] :
         {std::pair<std::string, std::string>{"[]", SelvarinAgentFailure::invalid().message()},
          {"{}", SelvarinAgentFailure::invalid().message()},
          {R"({"phase":"running"})", SelvarinAgentFailure::invalid().message()},
          {R"({"phase":"running","request":7})", SelvarinAgentFailure::invalid().message()}}) {
        testing::writeFile(receipt, content);
        EXPECT_EQ(refusal([&] { control(sent); }), message) << content;
    }
    testing::writeFile(receipt, "{not json");
    EXPECT_NE(refusal([&] { control(sent); }), "answered");
    EXPECT_TRUE(rig.app->openedFolders.empty());
}

// How an opening the agent started ended, and the message its record carries.
struct Ending {
    std::string name;
    std::function<void(testing::FakeAgentApplication&)> make;
    std::string message;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class OpenEnding : public OpenMethod, public ::testing::WithParamInterface<Ending> {};

TEST_P(OpenEnding, IsRecordedAsFailedAndCancelledInTheStore) {
    const SelvarinAgentRequest sent = request("open", candidate);
    const Json running = control(sent);
    ASSERT_EQ(running.at("phase"), "running");
    ASSERT_EQ(rig.app->openedFolders.size(), 1u);
    const Uuid generation = rig.app->scan;
    EXPECT_EQ(receiver->ownedOpenGeneration(), generation);

    rig.app->opening = false;
    GetParam().make(*rig.app);
    rig.tick();
    const Json record = platform::parseJson(testing::readFile(rig.linkRoot() / "jobs" / (sent.id.text() + ".json")));
    EXPECT_EQ(record.at("phase"), "failed");
    EXPECT_EQ(record.at("message"), GetParam().message);
    EXPECT_EQ(record.at("saved"), false);
    EXPECT_EQ(rig.app->cancelledOpenings, std::vector<Uuid>{generation});
    EXPECT_EQ(rig.app->status, AgentProjectOpenMethod::kFailedStatus);
    EXPECT_FALSE(receiver->activeID());
    EXPECT_FALSE(receiver->ownedOpenGeneration());
}

INSTANTIATE_TEST_SUITE_P(
    OpenMethod, OpenEnding,
    ::testing::Values(
        Ending{"WithoutAProject", [](auto&) {}, SelvarinAgentFailure::interrupted().message()},
        Ending{"InAnImportOffer",
               [](auto& app) {
                   app.context = app.openingContext;
                   app.offerPending = true;
               },
               SelvarinAgentFailure::interrupted().message()},
        Ending{"RefusedWithTheStoresMessage", [](auto& app) { app.errorMessage = "読込停止"; }, "読込停止"},
        Ending{"ReplacedByAnotherOpening",
               [](auto& app) {
                   app.scan = Uuid::random();
                   app.opening = true;
               },
               SelvarinAgentFailure::interrupted().message()}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST_F(OpenMethod, TheAnswerIsTheRunningRecordStoredBeforeTheStoreIsAsked) {
    rig.app->showingFaceReview = true;
    rig.app->errorMessage = "前の失敗";
    const SelvarinAgentRequest sent = request("open", candidate);
    const Json running = control(sent);
    EXPECT_EQ(running.at("phase"), "running");
    EXPECT_EQ(running.at("candidateID"), candidate);
    EXPECT_EQ(running.at("operationID"), sent.id.text());
    const Json stored = platform::parseJson(testing::readFile(receiver->controlReceiptPath(sent.id)));
    EXPECT_EQ(stored.at("request"), sent.encoded());
    EXPECT_EQ(stored.at("phase"), "running");
    EXPECT_FALSE(rig.app->showingFaceReview);
    EXPECT_TRUE(rig.app->errorMessage.empty()) << "an earlier failure is not this opening's";
    EXPECT_EQ(rig.app->openingContext->root(), library.path() / "Shoots" / "Wedding");
    EXPECT_EQ(receiver->activeID(), sent.id);
    // Every other operation waits.
    EXPECT_EQ(refusal([&] { receiver->idle(*rig.app, true); }), SelvarinAgentFailure::busy().message());
}

// The folder of a saved project opens through its saved grant, whose access
// must lead back to the same folder and project; the folder is never opened
// afresh in its place.
class SavedProjectOpen : public OpenMethod {
protected:
    void SetUp() override {
        OpenMethod::SetUp();
        folder = library.path() / "Shoots" / "Wedding";
        ProjectRecord project = ProjectRecord::makeNew(folder.string(), rig.test.wallClock);
        project.revision = 4;
        AssetRecord photo;
        photo.id = Uuid::random();
        photo.shotID = Uuid::random();
        photo.originalName = "a.jpg";
        photo.originalRelativePath = photo.currentRelativePath = "a.jpg";
        photo.ext = "jpg";
        project.assets.push_back(photo);
        saved = project;
        AccessGrant grant;
        grant.id = Uuid::random();
        grant.projectID = project.projectID;
        grant.path = folder.string();
        grant.fileIdentity = AgentPhotoLibraryStore::checkFolder(folder);
        grant.updatedAt = rig.test.wallClock;
        grants = {grant};
        resolveGrant = [this](const AccessGrant& g) { return contextAt(fs::path(g.path), g.projectID); };
        // Listed again now that the folder has a saved project: its candidate names it.
        const Json listed = control("projects").at("candidates").at(0);
        ASSERT_EQ(listed.at("savedProjectID"), project.projectID.text()) << listed.dump();
        ASSERT_EQ(listed.at("grantID"), grant.id.text());
        candidate = listed.at("candidateID");
    }

    std::shared_ptr<ActiveProjectContext> contextAt(const fs::path& root, std::optional<Uuid> projectID) {
        return std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(root, false), grants.front().id,
                                                      ActiveProjectContext::Role::external, projectID, std::nullopt,
                                                      rig.test.services().access());
    }

    fs::path folder;
    TempFolder elsewhere;
};

TEST_F(SavedProjectOpen, UsesTheSavedGrantsAccess) {
    const SelvarinAgentRequest sent = request("open", candidate);
    const Json running = control(sent);
    EXPECT_EQ(running.at("phase"), "running");
    EXPECT_EQ(savedContextsMade, 1);
    EXPECT_EQ(contextsMade, 0) << "the folder is not opened afresh";
    ASSERT_TRUE(rig.app->openingContext);
    EXPECT_EQ(rig.app->openingContext->root(), folder);
    EXPECT_EQ(rig.app->openingContext->projectID(), saved->projectID);
    EXPECT_EQ(rig.app->openingContext->grantID(), grants.front().id);
}

class SavedGrantRefusal;

// What became of the saved grant between the listing and the opening, and
// what "open" answers then.
struct GrantChange {
    std::string name;
    std::function<void(SavedGrantRefusal&)> make;
    std::string message;
};

void PrintTo(const GrantChange& change, std::ostream* out) { *out << change.name; }

class SavedGrantRefusal : public SavedProjectOpen, public ::testing::WithParamInterface<GrantChange> {
public:
    using SavedProjectOpen::contextAt;
    using SavedProjectOpen::elsewhere;
    using SavedProjectOpen::grants;
    using SavedProjectOpen::resolveGrant;
    using SavedProjectOpen::saved;
};

TEST_P(SavedGrantRefusal, OpensNothingAndWritesNoReceipt) {
    GetParam().make(*this);
    const SelvarinAgentRequest sent = request("open", candidate);
    EXPECT_EQ(refusal([&] { control(sent); }), GetParam().message);
    EXPECT_TRUE(rig.app->openedFolders.empty());
    EXPECT_EQ(contextsMade, 0) << "a refused grant is never replaced by a fresh access";
    EXPECT_FALSE(fs::exists(receiver->controlReceiptPath(sent.id)));
    EXPECT_FALSE(receiver->activeID());
}

INSTANTIATE_TEST_SUITE_P(
    OpenMethod, SavedGrantRefusal,
    ::testing::Values(
        GrantChange{"TheGrantWasForgotten", [](SavedGrantRefusal& t) { t.grants.clear(); },
                    AccessFailure::identity().message()},
        GrantChange{"TheGrantNowNamesAnotherProject",
                    [](SavedGrantRefusal& t) {
                        t.grants.front().projectID = Uuid::random();
                        t.saved->projectID = *t.grants.front().projectID;
                    },
                    AccessFailure::identity().message()},
        GrantChange{"TheSavedRecordIsGone", [](SavedGrantRefusal& t) { t.saved.reset(); },
                    AccessFailure::identity().message()},
        GrantChange{"TheGrantCannotBeResolved", [](SavedGrantRefusal& t) { t.resolveGrant = nullptr; },
                    AccessFailure::authorization().message()},
        GrantChange{"TheGrantLeadsToAnotherFolder",
                    [](SavedGrantRefusal& t) {
                        t.resolveGrant = [&t](const AccessGrant& g) { return t.contextAt(t.elsewhere.path(), g.projectID); };
                    },
                    AccessFailure::identity().message()},
        GrantChange{"TheGrantIsBoundToAnotherProject",
                    [](SavedGrantRefusal& t) {
                        t.resolveGrant = [&t](const AccessGrant& g) { return t.contextAt(fs::path(g.path), Uuid::random()); };
                    },
                    AccessFailure::identity().message()},
        GrantChange{"TheGrantIsBoundToNoProject",
                    [](SavedGrantRefusal& t) {
                        t.resolveGrant = [&t](const AccessGrant& g) { return t.contextAt(fs::path(g.path), std::nullopt); };
                    },
                    AccessFailure::identity().message()},
        GrantChange{"TheGrantResolvesToNothing",
                    [](SavedGrantRefusal& t) {
                        t.resolveGrant = [](const AccessGrant&) { return std::shared_ptr<ActiveProjectContext>(); };
                    },
                    AccessFailure::identity().message()}),
    [](const ::testing::TestParamInfo<GrantChange>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
